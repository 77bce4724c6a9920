// The importer's reading of a packet from any bytes: it must never read
// past them, and whatever it accepts must come out of the encoder again
// byte for byte (a packet has exactly one form).
#include <cstdlib>
#include <cstring>

#include "league/packet.h"

namespace {

std::array<uint8_t, kKeySize> fuzz_key() {
  std::array<uint8_t, kKeySize> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::array<uint8_t, kKeySize> key = fuzz_key();
  // A copy of exactly `size` bytes, so that the sanitizer sees a read past it.
  std::vector<uint8_t> bytes(data, data + size);
  Packet packet;
  if (decode_packet(bytes.data(), bytes.size(), "TRIV", key, packet)) {
    std::vector<uint8_t> again = encode_packet(packet, key);
    if (again != bytes) std::abort();
  }
  // The same bytes resealed under the key reach the checks behind the MAC.
  if (size >= kPacketHeaderSize + kPacketTrailerSize && std::memcmp(data, kPacketMagic, 4) == 0) {
    Packet sealed;
    sealed.tag = "TRIV";
    sealed.origin = FtnAddress{static_cast<uint16_t>(1 + data[16] % 3), data[18], data[20]};
    sealed.sequence = 1u + data[24];
    sealed.board = "Fuzz";
    size_t count = (size - kPacketHeaderSize - kPacketTrailerSize) / kPlayerRecordSize;
    for (size_t i = 0; i < count && i < 64; ++i) {
      uint8_t record[kPlayerRecordSize];
      std::memcpy(record, data + kPacketHeaderSize + i * kPlayerRecordSize, sizeof record);
      player_struct p;
      decode_player(record, p);
      sealed.records.push_back(p);
    }
    if (!sealed.records.empty()) {
      std::vector<uint8_t> out = encode_packet(sealed, key);
      Packet back;
      Verdict verdict = decode_packet(out.data(), out.size(), "TRIV", key, back);
      // Sealed right, it can fail only on a record's own fields.
      if (!verdict && verdict.rejection != Rejection::kMalformed) std::abort();
    }
  }
  return 0;
}
