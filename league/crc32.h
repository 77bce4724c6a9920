// CRC-32 as zip, PNG and Ethernet compute it (reflected polynomial
// 0xEDB88320, initial value and final xor all ones).
#ifndef QUORBIT_LEAGUE_CRC32_H
#define QUORBIT_LEAGUE_CRC32_H

#include <cstddef>
#include <cstdint>

uint32_t crc32(const uint8_t* data, size_t size);

// The CRC-32 of the bytes `crc` was computed over followed by `data`: a
// stream's CRC-32 a piece at a time, from 0 for no bytes.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);

#endif  // QUORBIT_LEAGUE_CRC32_H
