// The league packet: the scores one board sends to the others, in one
// file that the mailer carries. docs/league-packet.md gives the layout.
#ifndef QUORBIT_LEAGUE_PACKET_H
#define QUORBIT_LEAGUE_PACKET_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/players.h"
#include "league/address.h"
#include "league/config.h"

constexpr uint8_t kPacketMagic[4] = {'Q', 'L', 'P', 'K'};
constexpr uint16_t kPacketVersion = 1;
constexpr size_t kPacketHeaderSize = 68;
constexpr size_t kPacketCrcSize = 4;
constexpr size_t kPacketMacSize = 32;
constexpr size_t kPacketTrailerSize = kPacketCrcSize + kPacketMacSize;
constexpr size_t kPacketMaxRecords = 65535;
constexpr size_t kPacketMaxSize = kPacketHeaderSize + kPacketMaxRecords * kPlayerRecordSize + kPacketTrailerSize;
// Offsets in the header.
constexpr size_t kPkVersion = 4, kPkCount = 6, kPkTag = 8, kPkZone = 16, kPkNet = 18, kPkNode = 20,
                 kPkReserved = 22, kPkSequence = 24, kPkBoard = 28;
static_assert(kPkBoard + kBoardNameMax == kPacketHeaderSize && kPkTag + kTagMax == kPkZone);
// File names of packets end so; the mailer may add ".1", ".2" to a name
// that is already in its inbound.
constexpr char kPacketSuffix[] = ".qlp";

struct Packet {
  std::string tag;
  FtnAddress origin;
  uint32_t sequence = 0;
  std::string board;  // the origin board's name
  std::vector<player_struct> records;
};

enum class Rejection {
  kNone,
  kTruncated,
  kMalformed,
  kUnknownVersion,
  kOtherLeague,
  kWrongMac,
  kReplayed,
  kOwnPacket,
};

// A one-line reason, for the bad/ folder and the sysop.
struct Verdict {
  Rejection rejection = Rejection::kNone;
  std::string reason;
  explicit operator bool() const { return rejection == Rejection::kNone; }
};

// The packet's bytes, sealed with CRC-32 and the league's HMAC-SHA256.
// The packet must hold 1 to kPacketMaxRecords records.
std::vector<uint8_t> encode_packet(const Packet& packet, const std::array<uint8_t, kKeySize>& key);

// Checks and reads a packet for the league `tag` under `key`: its length,
// magic and version, CRC-32, league, MAC and then every field. Replays are
// the importer's to judge.
Verdict decode_packet(const uint8_t* data, size_t size, std::string_view tag,
                      const std::array<uint8_t, kKeySize>& key, Packet& packet);

// "LEAGUE_1_100_2_17.qlp": unique per league, origin and sequence number.
std::string packet_file_name(const Packet& packet);

// True for a file name the importer takes as a league packet.
bool is_packet_file_name(std::string_view name);

#endif  // QUORBIT_LEAGUE_PACKET_H
