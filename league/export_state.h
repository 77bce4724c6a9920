// LEAGUE.STA, a league board's export state: how many records of
// PLAYER.DAT have been exported, the last sequence number used, the
// CRC-32 of those records (which tells a score file started afresh from
// one that grew), and the season the board's scores are played in.
// Lines "records N", "sequence S", "check XXXXXXXX", then "season NAME"
// once the league's seasons have names, and "closing NAME" while the
// close of that season is under way.
#ifndef QUORBIT_LEAGUE_EXPORT_STATE_H
#define QUORBIT_LEAGUE_EXPORT_STATE_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/players.h"

constexpr char kExportState[] = "LEAGUE.STA";

struct ExportState {
  uint64_t records = 0;
  uint32_t sequence = 0;
  uint32_t check = 0;
  // The running season: empty for the league's first, which is named
  // when the hub closes it.
  std::string season;
  // A season whose close has begun (this state counts it) and not ended:
  // every run finishes it before it does anything else.
  std::string closing;
};

// The CRC-32 of records as PLAYER.DAT stores them, a record at a time.
class RecordsCheck {
 public:
  void add(const player_struct& record);
  uint32_t value() const { return crc_; }

 private:
  uint32_t crc_ = 0;
};

// A missing file is the state of a board that has exported nothing yet.
bool load_state(const std::filesystem::path& door, ExportState& state, std::string& error);
bool save_state(const std::filesystem::path& door, const ExportState& state, std::string& error);

#endif  // QUORBIT_LEAGUE_EXPORT_STATE_H
