// Little-endian fields of the league's stored and sent records, read and
// written one byte at a time so that no layout depends on the host.
#ifndef QUORBIT_LEAGUE_BYTES_H
#define QUORBIT_LEAGUE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline void put_u16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get_u16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
inline uint32_t get_u32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}

// A text field of `size` bytes: the text, then zeros to the field's end.
// The text must fit; a text of exactly `size` bytes has no zero.
inline void put_text(uint8_t* at, size_t size, std::string_view text) {
  size_t n = text.size() < size ? text.size() : size;
  std::memset(at, 0, size);
  std::memcpy(at, text.data(), n);
}
// The text of such a field: up to its first zero or its end.
inline std::string_view get_text(const uint8_t* at, size_t size) {
  size_t n = 0;
  while (n < size && at[n] != 0) ++n;
  return std::string_view(reinterpret_cast<const char*>(at), n);
}
// True when every byte after the text is zero, as put_text leaves it.
inline bool text_padding_clean(const uint8_t* at, size_t size) {
  size_t n = get_text(at, size).size();
  for (size_t i = n; i < size; ++i)
    if (at[i] != 0) return false;
  return true;
}

// True when the text holds no control byte (below 32, or 127): a name that
// cannot move a caller's cursor or change their screen.
inline bool printable_text(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 0x7F) return false;
  }
  return true;
}

#endif  // QUORBIT_LEAGUE_BYTES_H
