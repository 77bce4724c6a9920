/*
 * Builds, endorses, checks and names league packets. encode_packet lays out the header and the
 * fixed-size records and signs them; at the hub, endorse_packet fills in the rest of the trailer;
 * decode_packet checks the result on the receiving board and reads it back. Each signature, and
 * the CRC after them, covers all the bytes before it, so the trailer has to be filled from front
 * to back with the CRC last. The only state kept between calls is that libsodium has been started.
 */
#include "league/packet.h"

#include <sodium.h>

#include <cassert>
#include <cstring>

#include "common/plural.h"
#include "common/questions.h"
#include "league/bytes.h"
#include "league/crc32.h"

namespace {

// libsodium writes a signature of its own fixed size straight into the trailer; were the layout's
// size to differ, it would run into the next field or leave a gap.
static_assert(kSignatureSize == crypto_sign_BYTES);

void sodium_ready() {
  // A local static is initialised once, even with several threads. sodium_init gives 1 when the
  // library was started before, hence the test for 0 or more.
  static const bool ready = sodium_init() >= 0;
  assert(ready);
  (void)ready;
}

void sign(const uint8_t* data, size_t size, const SecretKey& key, uint8_t* signature) {
  sodium_ready();
  crypto_sign_detached(signature, nullptr, data, size, key.data());
}

bool signed_by(const uint8_t* data, size_t size, const uint8_t* signature, const uint8_t* key) {
  sodium_ready();
  return crypto_sign_verify_detached(signature, data, size, key) == 0;
}

bool all_zero(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (data[i] != 0) return false;
  return true;
}

// Needs everything before the CRC in place, signatures included. For a packet without records the
// trailer starts at 100 and the CRC at 260, so bytes 0 to 259 are summed.
void seal_crc(uint8_t* trailer_start, const uint8_t* packet) {
  size_t before = static_cast<size_t>(trailer_start - packet) + kPtCrc;
  put_u32(trailer_start + kPtCrc, crc32(packet, before));
}

Verdict reject(Rejection why, std::string reason) { return Verdict{why, std::move(reason)}; }

}  // namespace

bool league_name_ok(const player_struct& record) {
  if (!field_terminated(record.player)) return false;
  bool visible = false;
  for (char c : field_text(record.player)) {
    // Where char is signed, 0xFF would be -1 and be taken for a control byte; unsigned, the upper
    // half of the code page passes.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 0x7F) return false;
    // Blanks: the space, and 0xFF, the no-break space of code page 437.
    if (u != ' ' && u != 0xFF) visible = true;
  }
  // A name of nothing but blanks ends here as false, and so does an empty one, for which the loop
  // never runs.
  return visible;
}

std::vector<uint8_t> encode_packet(const Packet& packet, const SecretKey& origin_key) {
  [[maybe_unused]] bool close = packet.kind == PacketKind::kSeasonClose;
  // The conditions decode_packet will put to the packet, held here as the caller's duty: a close
  // has two different season names and no records, scores have records and no next season.
  assert(close ? packet.records.empty() && valid_season_name(packet.season) &&
                     valid_season_name(packet.next_season) && packet.season != packet.next_season
               : !packet.records.empty() && packet.records.size() <= kPacketMaxRecords &&
                     (packet.season.empty() || valid_season_name(packet.season)) && packet.next_season.empty());
  assert(valid_tag(packet.tag) && packet.board.size() <= kBoardNameMax);
  size_t body = kPacketHeaderSize + packet.records.size() * kPlayerRecordSize;
  // Starting from zeros leaves the origin key and the hub signature blank, which is how
  // decode_packet knows a packet that no hub has endorsed.
  std::vector<uint8_t> out(body + kPacketTrailerSize, 0);
  uint8_t* p = out.data();
  std::memcpy(p, kPacketMagic, sizeof kPacketMagic);
  put_u16(p + kPkVersion, kPacketVersion);
  put_u16(p + kPkCount, static_cast<uint16_t>(packet.records.size()));
  put_text(p + kPkTag, kTagMax, packet.tag);
  put_u16(p + kPkZone, packet.origin.zone);
  put_u16(p + kPkNet, packet.origin.net);
  put_u16(p + kPkNode, packet.origin.node);
  put_u16(p + kPkKind, static_cast<uint16_t>(packet.kind));
  put_u32(p + kPkSequence, packet.sequence);
  put_text(p + kPkBoard, kBoardNameMax, packet.board);
  put_text(p + kPkSeason, kPacketSeasonMax, packet.season);
  put_text(p + kPkNextSeason, kPacketSeasonMax, packet.next_season);
  for (size_t i = 0; i < packet.records.size(); ++i) {
    // decode_packet turns down a whole packet for one bad record, so each must pass the same two
    // tests before it is sent.
    assert(sound_player(packet.records[i]) && league_name_ok(packet.records[i]));
    uint8_t bytes[kPlayerRecordSize];
    encode_player(packet.records[i], bytes);
    std::memcpy(p + kPacketHeaderSize + i * kPlayerRecordSize, bytes, sizeof bytes);
  }
  // Covers header and records only, not the trailer, so that the hub can add its endorsement later
  // without spoiling this signature.
  sign(p, body, origin_key, p + body + kPtOriginSignature);
  seal_crc(p + body, p);
  return out;
}

std::vector<uint8_t> endorse_packet(std::vector<uint8_t> bytes, const PublicKey& origin_key,
                                    const SecretKey& hub_key) {
  assert(bytes.size() >= kPacketHeaderSize + kPacketTrailerSize);
  uint8_t* p = bytes.data();
  // Counted back from the end, so the buffer must be exactly one packet, as decode_packet has made
  // sure of by then.
  uint8_t* trailer = p + bytes.size() - kPacketTrailerSize;
  // The key goes in before the hub signs, because the hub's signature covers it: that is what ties
  // this key to this packet for the other members.
  std::memcpy(trailer + kPtOriginKey, origin_key.data(), origin_key.size());
  sign(p, static_cast<size_t>(trailer - p) + kPtHubSignature, hub_key, trailer + kPtHubSignature);
  // The endorsement changed bytes that the old CRC covered, so it is computed anew.
  seal_crc(trailer, p);
  return bytes;
}

Verdict decode_packet(const uint8_t* data, size_t size, const LeagueConfig& config, Packet& packet) {
  // The magic first: a file that is not a packet at all is named so.
  size_t magic = size < sizeof kPacketMagic ? size : sizeof kPacketMagic;
  if (magic > 0 && std::memcmp(data, kPacketMagic, magic) != 0)
    return reject(Rejection::kMalformed, "malformed: not a league packet (no QLPK magic)");
  // The count's offset is also the end of the version field, so from here on the version can be
  // read, and nothing after it yet.
  if (size < kPkCount) return reject(Rejection::kTruncated, "truncated: " + counted(size, "byte", "bytes"));
  // The version comes before the full length, because the sizes used below hold for this version
  // alone; another one would be misreported as truncated or too long.
  uint16_t version = get_u16(data + kPkVersion);
  if (version < kPacketVersion)
    return reject(Rejection::kUnknownVersion,
                  "old version " + std::to_string(version) + ": the sending board's quorleague is older than " +
                      "version " + std::to_string(kPacketVersion) + " (packets signed by each board, naming " +
                      "their season) and must be updated before its scores count");
  if (version > kPacketVersion)
    return reject(Rejection::kUnknownVersion, "unknown version " + std::to_string(version) + ": newer than " +
                                                  "this quorleague's version " + std::to_string(kPacketVersion) +
                                                  "; update quorleague on this board");
  if (size < kPacketHeaderSize)
    return reject(Rejection::kTruncated, "truncated: " + counted(size, "byte", "bytes") + ", shorter than a header");
  size_t count = get_u16(data + kPkCount);
  // From here the length must match the count exactly. Two records make 100 bytes of header, two
  // records' worth and 164 of trailer; one byte less is truncated, one more malformed.
  size_t body = kPacketHeaderSize + count * kPlayerRecordSize;
  size_t expected = body + kPacketTrailerSize;
  if (size < expected)
    return reject(Rejection::kTruncated, "truncated: " + std::to_string(size) + " of " + std::to_string(expected) +
                                             " bytes for " + counted(count, "record", "records"));
  if (size > expected)
    return reject(Rejection::kMalformed,
                  "malformed: " + counted(size - expected, "byte", "bytes") + " after the packet's end");
  const uint8_t* trailer = data + body;
  // Checked before any signature, so that damage on the way is reported as such and not as a wrong
  // key.
  if (get_u32(trailer + kPtCrc) != crc32(data, body + kPtCrc))
    return reject(Rejection::kMalformed, "malformed: the CRC-32 does not match (damaged in transit)");
  std::string_view their_tag = get_text(data + kPkTag, kTagMax);
  if (their_tag != config.tag)
    return reject(Rejection::kOtherLeague, "other league \"" + std::string(their_tag) + "\"");

  // Whose it is: the hub knows every member's key, a member only the hub's
  // and what the hub vouches for.
  FtnAddress origin{get_u16(data + kPkZone), get_u16(data + kPkNet), get_u16(data + kPkNode)};
  std::string from = format_address(origin);
  if (origin == config.address)
    return reject(Rejection::kOwnPacket, "sent by this board itself (" + from + ")");
  // One byte other than zero in the 96 of key and hub signature makes the packet count as
  // endorsed, so a half-filled endorsement is not passed over.
  bool endorsed = !all_zero(trailer + kPtOriginKey, kPublicKeySize + kSignatureSize);
  const uint8_t* origin_key = nullptr;
  if (config.is_hub) {
    const Member* member = config.member(origin);
    if (!member) return reject(Rejection::kNotMember, "not a member: " + from + " has no member line in " +
                                                          std::string(kConfigFile));
    if (endorsed)
      return reject(Rejection::kNotMember, "not a member's own packet: " + from + "'s packet comes endorsed by " +
                                               "a hub, and this board is the hub");
    // The key comes from the hub's own configuration, never from the packet.
    origin_key = member->key.data();
  } else if (origin == config.hub) {
    if (endorsed)
      return reject(Rejection::kMalformed, "malformed: the hub's own packet carries an endorsement");
    origin_key = config.hub_key.data();
  } else {
    if (!endorsed)
      return reject(Rejection::kNotMember, "not passed on by the hub: scores of " + from + " count only as " +
                                               "the hub " + format_address(config.hub) + " forwards them");
    if (!signed_by(data, body + kPtHubSignature, trailer + kPtHubSignature, config.hub_key.data()))
      return reject(Rejection::kWrongSignature,
                    "wrong signature: not endorsed by the hub " + format_address(config.hub) + "'s key");
    // This key was carried by the packet itself. It may be used only because the hub's signature,
    // which covers it, has just been verified; the two steps must stay in this order.
    origin_key = trailer + kPtOriginKey;
  }
  // The three ways above differ only in where the key comes from. The signed bytes are the same
  // header and records, endorsed or not.
  if (!signed_by(data, body, trailer + kPtOriginSignature, origin_key))
    return reject(Rejection::kWrongSignature, "wrong signature: not signed by " + from + "'s key");
  uint16_t kind = get_u16(data + kPkKind);
  // Tested after the signature, so the origin is proven by now and a member cannot close the
  // season by naming itself the hub.
  if (kind == static_cast<uint16_t>(PacketKind::kSeasonClose) && origin != config.hub)
    return reject(Rejection::kNotHub, "not the hub's: " + from + " sent a season close, which only the hub " +
                                          format_address(config.hub) + " may send");

  // Signed by its origin: what is left wrong is a fault of its program.
  Packet p;
  // Fields are gathered in a local packet and moved out only on success, so the caller's packet is
  // left as it was by every rejection.
  p.tag = their_tag;
  p.origin = origin;
  p.sequence = get_u32(data + kPkSequence);
  p.board = get_text(data + kPkBoard, kBoardNameMax);
  p.season = get_text(data + kPkSeason, kPacketSeasonMax);
  p.next_season = get_text(data + kPkNextSeason, kPacketSeasonMax);
  if (!text_padding_clean(data + kPkTag, kTagMax) || !text_padding_clean(data + kPkBoard, kBoardNameMax) ||
      !text_padding_clean(data + kPkSeason, kPacketSeasonMax) ||
      !text_padding_clean(data + kPkNextSeason, kPacketSeasonMax))
    return reject(Rejection::kMalformed, "malformed: bytes after a text");
  // Must precede the cast below, which would accept any number and yield a kind that has no name.
  if (kind != static_cast<uint16_t>(PacketKind::kScores) && kind != static_cast<uint16_t>(PacketKind::kSeasonClose))
    return reject(Rejection::kMalformed, "malformed: kind " + std::to_string(kind) + ", neither scores nor a close");
  p.kind = static_cast<PacketKind>(kind);
  if (!valid_address(p.origin)) return reject(Rejection::kMalformed, "malformed: origin address out of range");
  if (p.sequence == 0) return reject(Rejection::kMalformed, "malformed: sequence number 0");
  if (p.board.empty() || !printable_text(p.board)) return reject(Rejection::kMalformed, "malformed: board name");
  // A close is finished inside this branch; what follows applies to scores alone.
  if (p.kind == PacketKind::kSeasonClose) {
    if (!valid_season_name(p.season) || !valid_season_name(p.next_season) || p.season == p.next_season)
      return reject(Rejection::kMalformed, "malformed: a close names no season that ends and one that begins");
    if (count != 0) return reject(Rejection::kMalformed, "malformed: a close that holds scores");
    packet = std::move(p);
    return Verdict{};
  }
  // An empty season is allowed for scores, as the league's first season has no name yet, but a
  // next season belongs to a close only.
  if ((!p.season.empty() && !valid_season_name(p.season)) || !p.next_season.empty())
    return reject(Rejection::kMalformed, "malformed: season name");
  if (count == 0) return reject(Rejection::kMalformed, "malformed: no records");
  p.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t bytes[kPlayerRecordSize];
    std::memcpy(bytes, data + kPacketHeaderSize + i * kPlayerRecordSize, sizeof bytes);
    decode_player(bytes, p.records[i]);
    // Records are counted from 1 in the messages: a fault at index 0 is reported as record 1.
    if (!sound_player(p.records[i]))
      return reject(Rejection::kMalformed,
                    "malformed: record " + std::to_string(i + 1) + " has no name or a score outside 0 to 100");
    if (!league_name_ok(p.records[i]))
      return reject(Rejection::kMalformed, "malformed: record " + std::to_string(i + 1) + "'s name is not " +
                                               "zero-terminated text with a visible character");
  }
  packet = std::move(p);
  return Verdict{};
}

std::string packet_file_name(const Packet& packet) {
  // The four numbers are written without leading zeros, in the form own_packet_name looks for when
  // the spool is read.
  return packet.tag + "_" + std::to_string(packet.origin.zone) + "_" + std::to_string(packet.origin.net) + "_" +
         std::to_string(packet.origin.node) + "_" + std::to_string(packet.sequence) + kPacketSuffix;
}

bool is_packet_file_name(std::string_view name) {
  // The last ".qlp" counts, and something must stand before it. "A.qlp" and "A.qlp.12" pass;
  // ".qlp", "A.qlp." and "A.qlp.bak" do not. own_packet_name is stricter and takes no number after
  // the suffix.
  size_t at = name.rfind(kPacketSuffix);
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + std::strlen(kPacketSuffix));
  if (rest.empty()) return true;
  if (rest.front() != '.' || rest.size() == 1) return false;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}
