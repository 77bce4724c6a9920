// Each player once at their best score, gathered a record at a time with
// memory that grows with the number of distinct players and not with the
// number of records: a score file of ten years, or of ten million runs,
// is read as a stream.
#ifndef QUORBIT_LEAGUE_RANKING_H
#define QUORBIT_LEAGUE_RANKING_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/players.h"

// One player at the best score they have: each name (letter case aside)
// once, with the score of their best run, the most recent of equal ones.
struct Ranked {
  std::string name;  // as lists show it (shown_player_name)
  float score = 0;
  uint64_t order = 0;  // the place of that run, later is more recent
};

// Best first; equal scores: the most recent first.
bool ranks_before(const Ranked& a, const Ranked& b);

class Ranking {
 public:
  Ranking();
  // Takes the `order`-th record of a file, with `order` growing from call
  // to call. Records that are not sound (a damaged file) are left out.
  void add(const player_struct& record, uint64_t order);

  size_t players() const { return used_; }
  uint64_t scores() const { return scores_; }  // the sound records taken
  // The `count` best players, best first.
  std::vector<Ranked> best(size_t count) const;

 private:
  // An entry of the open-addressing table: 24 bytes a player, with the
  // name's bytes (as the best run spelt it) in the name store.
  struct Entry {
    uint64_t order;
    uint64_t name;  // where its bytes start in the store, times 256, plus their count; 0: a free entry
    float score;
    uint32_t hash;  // of the name, kept for the table's growth and to pass most other names unread
  };
  static_assert(sizeof(Entry) == 24);

  char* name_bytes(const Entry& e) const;
  std::string_view name_of(const Entry& e) const;
  uint64_t store_name(std::string_view name);
  Ranked ranked(const Entry& e) const;
  void grow();

  std::vector<Entry> table_;
  size_t used_ = 0;
  uint64_t scores_ = 0;
  // Names in fixed blocks, so that the store never moves what it holds
  // and never holds twice its size while it grows.
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = 0;
};

#endif  // QUORBIT_LEAGUE_RANKING_H
