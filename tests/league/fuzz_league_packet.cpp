// The importer's reading of a packet from any bytes, at the hub and at a
// member: it must never read past them, and whatever it accepts must come
// out of the encoder again byte for byte (a packet has exactly one form).
#include <cstdlib>
#include <cstring>

#include "league/packet.h"

namespace {

struct Keys {
  SecretKey secret{};
  PublicKey public_key{};
};

Keys fuzz_keys(uint8_t seed) {
  uint8_t bytes[kSeedSize];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  Keys keys;
  key_pair_from_seed(bytes, keys.secret, keys.public_key);
  return keys;
}

const FtnAddress kHub{21, 1, 100}, kMember{21, 1, 101};

LeagueConfig reader(bool hub, const Keys& hub_keys, const Keys& member_keys) {
  LeagueConfig c;
  c.tag = "TRIV";
  c.hub = kHub;
  c.is_hub = hub;
  c.address = hub ? kHub : FtnAddress{21, 1, 102};
  c.hub_key = hub_keys.public_key;
  if (hub) c.members = {{kMember, member_keys.public_key}};
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Keys hub_keys = fuzz_keys(1), member_keys = fuzz_keys(2);
  static const LeagueConfig hub = reader(true, hub_keys, member_keys), member = reader(false, hub_keys, member_keys);
  // A copy of exactly `size` bytes, so that the sanitizer sees a read past it.
  std::vector<uint8_t> bytes(data, data + size);
  Packet packet;
  if (decode_packet(bytes.data(), bytes.size(), hub, packet)) {
    if (encode_packet(packet, member_keys.secret) != bytes) std::abort();
  }
  if (decode_packet(bytes.data(), bytes.size(), member, packet)) {
    std::vector<uint8_t> again = encode_packet(packet, packet.origin == kHub ? hub_keys.secret : member_keys.secret);
    if (packet.origin != kHub) again = endorse_packet(again, member_keys.public_key, hub_keys.secret);
    if (again != bytes) std::abort();
  }
  // The same bytes signed by the member reach the checks behind the
  // signatures, at the hub and, endorsed, at another member.
  if (size >= kPacketHeaderSize + kPacketTrailerSize && std::memcmp(data, kPacketMagic, 4) == 0) {
    Packet sealed;
    sealed.tag = "TRIV";
    sealed.origin = kMember;
    sealed.sequence = 1u + data[24];
    sealed.board = "Fuzz";
    // A season name made of the bytes where the season stands, when they are one.
    const char* at = reinterpret_cast<const char*>(data + kPkSeason);
    std::string season(at, strnlen(at, kPacketSeasonMax));
    if (valid_season_name(season)) sealed.season = season;
    size_t count = (size - kPacketHeaderSize - kPacketTrailerSize) / kPlayerRecordSize;
    for (size_t i = 0; i < count && i < 64; ++i) {
      uint8_t record[kPlayerRecordSize];
      std::memcpy(record, data + kPacketHeaderSize + i * kPlayerRecordSize, sizeof record);
      player_struct p;
      decode_player(record, p);
      if (sound_player(p) && league_name_ok(p)) sealed.records.push_back(p);
    }
    if (!sealed.records.empty()) {
      std::vector<uint8_t> out = encode_packet(sealed, member_keys.secret);
      Packet back;
      if (!decode_packet(out.data(), out.size(), hub, back)) std::abort();
      out = endorse_packet(out, member_keys.public_key, hub_keys.secret);
      if (!decode_packet(out.data(), out.size(), member, back)) std::abort();
    }
  }
  return 0;
}
