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
#include "league/season_name.h"

constexpr uint8_t kPacketMagic[4] = {'Q', 'L', 'P', 'K'};
// Version 1 was sealed with one key the whole league shared; version 2
// named no season.
constexpr uint16_t kPacketVersion = 3;
constexpr size_t kPacketHeaderSize = 100;
// A season's name as packets carry it.
constexpr size_t kPacketSeasonMax = kSeasonNameMax;
// After the records: the origin's signature, the hub's endorsement (the
// origin's public key and the hub's signature, zeros until the hub passes
// the packet on), then the CRC-32 of everything before it.
constexpr size_t kSignatureSize = 64;
constexpr size_t kPacketCrcSize = 4;
constexpr size_t kPtOriginSignature = 0, kPtOriginKey = kPtOriginSignature + kSignatureSize,
                 kPtHubSignature = kPtOriginKey + kPublicKeySize, kPtCrc = kPtHubSignature + kSignatureSize,
                 kPacketTrailerSize = kPtCrc + kPacketCrcSize;
static_assert(kPacketTrailerSize == 164);
constexpr size_t kPacketMaxRecords = 65535;
constexpr size_t kPacketMaxSize = kPacketHeaderSize + kPacketMaxRecords * kPlayerRecordSize + kPacketTrailerSize;
// Offsets in the header.
constexpr size_t kPkVersion = 4, kPkCount = 6, kPkTag = 8, kPkZone = 16, kPkNet = 18, kPkNode = 20, kPkKind = 22,
                 kPkSequence = 24, kPkBoard = 28, kPkSeason = kPkBoard + kBoardNameMax,
                 kPkNextSeason = kPkSeason + kPacketSeasonMax;
static_assert(kPkTag + kTagMax == kPkZone && kPkSeason == 68 && kPkNextSeason == 84 &&
              kPkNextSeason + kPacketSeasonMax == kPacketHeaderSize);
// File names of packets end so; the mailer may add ".1", ".2" to a name
// that is already in its inbound.
constexpr char kPacketSuffix[] = ".qlp";

// What a packet carries: scores, or the hub's word that a season ends.
enum class PacketKind : uint16_t { kScores = 1, kSeasonClose = 2 };

struct Packet {
  std::string tag;
  FtnAddress origin;
  uint32_t sequence = 0;
  std::string board;  // the origin board's name
  std::vector<player_struct> records;  // none in a close
  PacketKind kind = PacketKind::kScores;
  // Scores: the season they were played in, empty for the league's first
  // season, which has no name before the hub closes it. A close: the name
  // the season that ends is kept under.
  std::string season;
  std::string next_season;  // a close's: the season that begins; empty for scores
};

enum class Rejection {
  kNone,
  kTruncated,
  kMalformed,
  kUnknownVersion,
  kOtherLeague,
  kOwnPacket,
  kNotMember,
  kNotHub,
  kWrongSignature,
  kReplayed,
  kClosedSeason,
};

// A one-line reason, for the bad/ folder and the sysop.
struct Verdict {
  Rejection rejection = Rejection::kNone;
  std::string reason;
  explicit operator bool() const { return rejection == Rejection::kNone; }
};

// The packet's bytes as its origin sends them: signed with the origin's
// secret key, not yet endorsed, with their CRC-32. Scores must be 1 to
// kPacketMaxRecords records whose names pass league_name_ok; a close
// holds none and names both seasons.
std::vector<uint8_t> encode_packet(const Packet& packet, const SecretKey& origin_key);

// The hub's endorsement of a packet that `decode_packet` accepted from a
// member: the member's public key as the hub's configuration has it and
// the hub's signature of all before it. The origin's signature stays.
std::vector<uint8_t> endorse_packet(std::vector<uint8_t> bytes, const PublicKey& origin_key,
                                    const SecretKey& hub_key);

// Checks and reads a packet for the board of `config`: its length, magic
// and version, CRC-32, league, then whose it is and every signature, then
// every field. The hub takes a member's packet as the member signed it; a
// member takes the hub's own packets, and the other members' only as the
// hub endorsed them. A season close counts only from the hub. Replays and
// seasons are the importer's to judge.
Verdict decode_packet(const uint8_t* data, size_t size, const LeagueConfig& config, Packet& packet);

// True for a player's name as a packet may carry it: a zero within the
// field, and before it at least one visible character and no control
// byte. The export leaves out a record with any other.
bool league_name_ok(const player_struct& record);

// "LEAGUE_1_100_2_17.qlp": unique per league, origin and sequence number.
std::string packet_file_name(const Packet& packet);

// True for a file name the importer takes as a league packet.
bool is_packet_file_name(std::string_view name);

#endif  // QUORBIT_LEAGUE_PACKET_H
