/*
 * Folds a stream of score records into one hash table entry per player, then picks the highest
 * entries on request. `add` hashes the name with letter case folded, probes the table linearly and
 * either claims a free entry or raises the one it finds. The spellings live apart in fixed blocks,
 * which entries address by offset. `best` only reads, so it may be called between adds as well as
 * after them.
 */
#include "league/ranking.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/questions.h"

namespace {

constexpr size_t kFirstTableSize = 1024;  // a power of two
constexpr size_t kNameBlock = 64 * 1024;
static_assert(kNameBlock >= kPlayerNameSize);

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// FNV-1a over the name with its letters folded to capitals.
uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(folded(c));
    h *= 16777619u;
  }
  return h;
}

bool same_player(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

}  // namespace

bool ranks_before(const Ranked& a, const Ranked& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.order > b.order;
}

Ranking::Ranking() : table_(kFirstTableSize, Entry{0, 0, 0, 0}) {}

char* Ranking::name_bytes(const Entry& e) const {
  // The upper 56 bits are an offset over the blocks laid end to end: 65541 is byte 5 of block 1.
  uint64_t at = e.name >> 8;
  return blocks_[at / kNameBlock].get() + at % kNameBlock;
}

std::string_view Ranking::name_of(const Entry& e) const { return std::string_view(name_bytes(e), e.name & 0xFF); }

uint64_t Ranking::store_name(std::string_view name) {
  // A name never spans two blocks: one that does not fit leaves the rest of the block unused.
  if (blocks_.empty() || block_used_ + name.size() > kNameBlock) {
    blocks_.push_back(std::make_unique<char[]>(kNameBlock));
    block_used_ = 0;
  }
  uint64_t at = (blocks_.size() - 1) * kNameBlock + block_used_;
  std::memcpy(blocks_.back().get() + block_used_, name.data(), name.size());
  block_used_ += name.size();
  return at;
}

void Ranking::add(const player_struct& record, uint64_t order) {
  if (!sound_player(record)) return;
  ++scores_;
  std::string_view name = field_text(record.player);
  assert(!name.empty() && name.size() <= kPlayerNameSize);
  uint32_t h = name_hash(name);
  size_t mask = table_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Entry& e = table_[i];
    // A stored name has a length above 0 in its low byte, so even the one at offset 0 differs from
    // a free entry.
    if (e.name == 0) {
      e = Entry{order, store_name(name) << 8 | name.size(), record.score, h};
      // At 1024 entries the 717th player doubles the table (7170 > 7168). Free entries thus
      // remain, which ends each probe; `e` is invalid after the growth.
      if (++used_ * 10 > table_.size() * 7) grow();
      return;
    }
    if (e.hash != h) continue;
    if (!same_player(name_of(e), name)) continue;
    assert(order > e.order);
    if (record.score >= e.score) {
      // The same player's name folds to the same length: it is written
      // over in place, as this run spelt it.
      e.score = record.score;
      e.order = order;
      std::memcpy(name_bytes(e), name.data(), name.size());
    }
    return;
  }
}

void Ranking::grow() {
  std::vector<Entry> old(table_.size() * 2, Entry{0, 0, 0, 0});
  old.swap(table_);  // `old` now holds the entries, `table_` the room for them
  size_t mask = table_.size() - 1;
  for (const Entry& e : old) {
    // The kept hash places an entry without reading its name, and the name's bytes stay put.
    if (e.name == 0) continue;
    size_t i = e.hash & mask;
    while (table_[i].name != 0) i = (i + 1) & mask;
    table_[i] = e;
  }
}

Ranked Ranking::ranked(const Entry& e) const {
  player_struct record{};
  std::string_view name = name_of(e);
  std::memcpy(record.player, name.data(), name.size());
  return Ranked{shown_player_name(record), e.score, e.order};
}

std::vector<Ranked> Ranking::best(size_t count) const {
  // A heap of the best so far with the least of them on top.
  auto before = [](const Entry* a, const Entry* b) {
    if (a->score != b->score) return a->score > b->score;
    return a->order > b->order;
  };
  std::vector<const Entry*> heap;
  for (const Entry& e : table_) {
    // A `count` of 0 must stop here, before `front` is asked of an empty heap.
    if (e.name == 0 || count == 0) continue;
    if (heap.size() < count) {
      heap.push_back(&e);
      std::push_heap(heap.begin(), heap.end(), before);
    } else if (before(&e, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), before);
      heap.back() = &e;
      std::push_heap(heap.begin(), heap.end(), before);
    }
  }
  // Sorting by `before` puts the best first.
  std::sort_heap(heap.begin(), heap.end(), before);
  std::vector<Ranked> out;
  for (const Entry* e : heap) out.push_back(ranked(*e));
  return out;
}
