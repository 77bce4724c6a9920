/*
 * Turns score records into stored bytes and back field by field, so neither struct padding nor
 * host byte order affects the layout. Reading accepts any 35 bytes; judging the values is left to
 * a separate check.
 */
#include "common/players.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/questions.h"

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

void encode_player(const player_struct& record, uint8_t (&bytes)[kPlayerRecordSize]) {
  std::memcpy(bytes, record.player, kPlayerNameSize);
  uint32_t bits = std::bit_cast<uint32_t>(record.score);
  // Lowest byte first: 75.0 has the bits 42960000h and is stored as 00 00 96 42.
  for (int i = 0; i < 4; ++i) bytes[kPlayerScoreOffset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void decode_player(const uint8_t (&bytes)[kPlayerRecordSize], player_struct& record) {
  std::memcpy(record.player, bytes, kPlayerNameSize);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[kPlayerScoreOffset + i]) << (8 * i);
  record.score = std::bit_cast<float>(bits);
}

bool read_player(FILE* file, player_struct& record) {
  uint8_t bytes[kPlayerRecordSize];
  // Filling a local buffer first keeps a short read from touching the record.
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  decode_player(bytes, record);
  return true;
}

bool sound_player(const player_struct& r) {
  return !field_text(r.player).empty() && std::isfinite(r.score) && r.score >= 0.0f && r.score <= 100.0f;
}

std::string shown_player_name(const player_struct& record) { return shown_text(field_text(record.player)); }

std::string shown_text(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, bytes 80h-FFh would otherwise compare below the blank and be wiped
    // out.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 0x7F) c = ' ';
  }
  return shown;
}
