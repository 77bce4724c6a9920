/*
 * Turns a Packet into sealed bytes and back, and builds and recognises the file names that go with
 * it. The bytes are a fixed header, the player records, a CRC-32 and a MAC, each seal covering all
 * that stands before it. Encoding therefore fills them in that order, while decoding checks the
 * length, the CRC, the league and the MAC before it looks at the remaining fields. Both directions
 * share mac_of, so they agree on the key and on the bytes covered.
 */
#include "league/packet.h"

#include <sodium.h>

#include <cassert>
#include <cstring>

#include "common/questions.h"
#include "league/bytes.h"
#include "league/crc32.h"

namespace {

void mac_of(const uint8_t* data, size_t size, const std::array<uint8_t, kKeySize>& key,
            uint8_t (&mac)[kPacketMacSize]) {
  static_assert(kPacketMacSize == crypto_auth_hmacsha256_BYTES);
  // A function-local static, so libsodium is set up once, at the first MAC; sodium_init gives 1,
  // not an error, when it was already done elsewhere.
  static const bool sodium_ready = sodium_init() >= 0;
  assert(sodium_ready);
  (void)sodium_ready;
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, data, size);
  crypto_auth_hmacsha256_final(&state, mac);
  // The state is derived from the league key. A plain memset just before the return could be
  // optimised away; sodium_memzero is not.
  sodium_memzero(&state, sizeof state);
}

Verdict reject(Rejection why, std::string reason) { return Verdict{why, std::move(reason)}; }

}  // namespace

std::vector<uint8_t> encode_packet(const Packet& packet, const std::array<uint8_t, kKeySize>& key) {
  assert(!packet.records.empty() && packet.records.size() <= kPacketMaxRecords);
  assert(valid_tag(packet.tag) && packet.board.size() <= kBoardNameMax);
  size_t body = kPacketHeaderSize + packet.records.size() * kPlayerRecordSize;
  // Zero filled because nothing below writes the reserved field, and decode_packet refuses a
  // packet where it is not 0.
  std::vector<uint8_t> out(body + kPacketTrailerSize, 0);
  uint8_t* p = out.data();
  std::memcpy(p, kPacketMagic, sizeof kPacketMagic);
  put_u16(p + kPkVersion, kPacketVersion);
  put_u16(p + kPkCount, static_cast<uint16_t>(packet.records.size()));
  put_text(p + kPkTag, kTagMax, packet.tag);
  put_u16(p + kPkZone, packet.origin.zone);
  put_u16(p + kPkNet, packet.origin.net);
  put_u16(p + kPkNode, packet.origin.node);
  put_u32(p + kPkSequence, packet.sequence);
  put_text(p + kPkBoard, kBoardNameMax, packet.board);
  for (size_t i = 0; i < packet.records.size(); ++i) {
    uint8_t bytes[kPlayerRecordSize];
    encode_player(packet.records[i], bytes);
    std::memcpy(p + kPacketHeaderSize + i * kPlayerRecordSize, bytes, sizeof bytes);
  }
  put_u32(p + body, crc32(p, body));
  uint8_t mac[kPacketMacSize];
  // The MAC covers the CRC too, so the CRC must already be in place.
  mac_of(p, body + kPacketCrcSize, key, mac);
  std::memcpy(p + body + kPacketCrcSize, mac, sizeof mac);
  return out;
}

Verdict decode_packet(const uint8_t* data, size_t size, std::string_view tag,
                      const std::array<uint8_t, kKeySize>& key, Packet& packet) {
  // The magic first: a file that is not a packet at all is named so.
  size_t magic = size < sizeof kPacketMagic ? size : sizeof kPacketMagic;
  // Compares only the bytes that are there: a file holding just "QL" passes here and is reported
  // as truncated below, while "PK" is malformed. An empty file skips the comparison.
  if (magic > 0 && std::memcmp(data, kPacketMagic, magic) != 0)
    return reject(Rejection::kMalformed, "malformed: not a league packet (no QLPK magic)");
  // The count starts at offset 6, where the version ends, so six bytes are enough to name an
  // unknown version before this version's header size is applied.
  if (size < kPkCount) return reject(Rejection::kTruncated, "truncated: " + std::to_string(size) + " bytes");
  uint16_t version = get_u16(data + kPkVersion);
  if (version != kPacketVersion)
    return reject(Rejection::kUnknownVersion, "unknown version " + std::to_string(version));
  if (size < kPacketHeaderSize)
    return reject(Rejection::kTruncated, "truncated: " + std::to_string(size) + " bytes, shorter than a header");
  size_t count = get_u16(data + kPkCount);
  // The count comes from 16 bits, so it is at most 65535 and the product stays small. Nothing past
  // the header is read until the size matches exactly.
  size_t body = kPacketHeaderSize + count * kPlayerRecordSize;
  size_t expected = body + kPacketTrailerSize;
  if (size < expected)
    return reject(Rejection::kTruncated, "truncated: " + std::to_string(size) + " of " + std::to_string(expected) +
                                             " bytes for " + std::to_string(count) + " records");
  if (size > expected)
    return reject(Rejection::kMalformed,
                  "malformed: " + std::to_string(size - expected) + " bytes after the packet's end");
  // Comes before the league and the MAC so that damage is reported as damage, not as a foreign tag
  // or a wrong key.
  if (get_u32(data + body) != crc32(data, body))
    return reject(Rejection::kMalformed, "malformed: the CRC-32 does not match (damaged in transit)");
  std::string_view their_tag = get_text(data + kPkTag, kTagMax);
  if (their_tag != tag) return reject(Rejection::kOtherLeague, "other league \"" + std::string(their_tag) + "\"");
  uint8_t mac[kPacketMacSize];
  mac_of(data, body + kPacketCrcSize, key, mac);
  // sodium_memcmp takes the same time wherever the bytes differ, unlike memcmp.
  bool mac_ok = sodium_memcmp(mac, data + body + kPacketCrcSize, kPacketMacSize) == 0;
  if (!mac_ok) return reject(Rejection::kWrongMac, "wrong MAC: not sealed with this league's key");

  // Sealed by a member: what is left wrong is a fault of its sender.
  Packet p;
  p.tag = their_tag;
  p.origin = FtnAddress{get_u16(data + kPkZone), get_u16(data + kPkNet), get_u16(data + kPkNode)};
  p.sequence = get_u32(data + kPkSequence);
  p.board = get_text(data + kPkBoard, kBoardNameMax);
  if (!text_padding_clean(data + kPkTag, kTagMax) || !text_padding_clean(data + kPkBoard, kBoardNameMax) ||
      get_u16(data + kPkReserved) != 0)
    return reject(Rejection::kMalformed, "malformed: bytes after a text or in the reserved field");
  if (!valid_address(p.origin)) return reject(Rejection::kMalformed, "malformed: origin address out of range");
  // 0 is what a Packet holds until its sequence is set.
  if (p.sequence == 0) return reject(Rejection::kMalformed, "malformed: sequence number 0");
  if (p.board.empty() || !printable_text(p.board)) return reject(Rejection::kMalformed, "malformed: board name");
  // A count of 0 passes the length check with 68 + 36 = 104 bytes, so it is caught here.
  if (count == 0) return reject(Rejection::kMalformed, "malformed: no records");
  p.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t bytes[kPlayerRecordSize];
    std::memcpy(bytes, data + kPacketHeaderSize + i * kPlayerRecordSize, sizeof bytes);
    decode_player(bytes, p.records[i]);
    if (!sound_player(p.records[i]))
      return reject(Rejection::kMalformed,
                    "malformed: record " + std::to_string(i + 1) + " has no name or a score outside 0 to 100");
  }
  // The caller's packet is assigned only now; every rejection leaves it as it was.
  packet = std::move(p);
  return Verdict{};
}

std::string packet_file_name(const Packet& packet) {
  return packet.tag + "_" + std::to_string(packet.origin.zone) + "_" + std::to_string(packet.origin.net) + "_" +
         std::to_string(packet.origin.node) + "_" + std::to_string(packet.sequence) + kPacketSuffix;
}

// Judges the form only, not the tag or the numbers. "A.qlp" and "A.qlp.12" pass; ".qlp", "A.qlp."
// and "A.qlp.1x" do not. The match is case-sensitive, so "A.QLP" fails as well.
bool is_packet_file_name(std::string_view name) {
  size_t at = name.rfind(kPacketSuffix);
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + std::strlen(kPacketSuffix));
  if (rest.empty()) return true;
  if (rest.front() != '.' || rest.size() == 1) return false;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}
