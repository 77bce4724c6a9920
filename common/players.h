// The score record that quordoor appends to PLAYER.DAT at the end of every
// scored run and that quorleague reads. PLAYER.DAT is nothing but records
// of 35 bytes one after the other, oldest first, with no header.
#ifndef QUORBIT_COMMON_PLAYERS_H
#define QUORBIT_COMMON_PLAYERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr size_t kPlayerNameSize = 31;  // 30 characters and a zero
constexpr size_t kPlayerScoreOffset = kPlayerNameSize;
constexpr size_t kPlayerRecordSize = kPlayerScoreOffset + 4;
static_assert(kPlayerRecordSize == 35);

struct player_struct {
  char player[kPlayerNameSize];
  float score;  // share of right answers in per cent, 0 to 100
};

// The 35 stored bytes of a record and back: the name as it is, the score
// as an IEEE 754 single, little-endian.
void encode_player(const player_struct& record, uint8_t (&bytes)[kPlayerRecordSize]);
void decode_player(const uint8_t (&bytes)[kPlayerRecordSize], player_struct& record);

// One whole record from the stream's position; false (record untouched)
// when the stream ends before 35 bytes, as it does at a torn last record.
bool read_player(FILE* file, player_struct& record);

// True for a record a run can have written: a name and a score from 0 to
// 100. A damaged score file holds others, which no list or packet takes.
bool sound_player(const player_struct& record);

// A name as lists show it: up to its zero, with control bytes shown as
// blanks so that a damaged or hostile score file cannot send terminal
// commands to the caller.
std::string shown_player_name(const player_struct& record);
// The same for any text from outside (a board's name from the league).
std::string shown_text(std::string_view text);

#endif  // QUORBIT_COMMON_PLAYERS_H
