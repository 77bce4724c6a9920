// The league packet: what one board's export signs is what another's
// import reads, the hub's endorsement carries a member's signature to the
// others intact, and every way a packet can be wrong is named.
#include "league/packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "league/bytes.h"
#include "league/crc32.h"
#include "tests/league/league_fixture.h"

namespace {

// Builds packets, alters their bytes, and hands them to the decoder as the hub or as a member
// would read them, comparing the rejection and the opening words of its reason. The two
// configurations differ in what they can check: the hub's lists the key of every member, a
// member's holds only the hub's key. Helpers sign changed bytes again, so that a case gets past
// the CRC and the signature to the check it is meant for. The boards and keys here are shared
// constants, and each packet test works on its own bytes, so no test depends on another.
const FtnAddress kHub{21, 1, 100}, kA{21, 1, 101}, kB{21, 1, 102}, kC{21, 1, 103}, kStranger{21, 1, 199};
// Different seeds give each board a different key pair, which the wrong-key cases rest on. These
// must stand above the helpers and tables that use them.
const TestKeys kHubKeys = test_keys(1), kAKeys = test_keys(2), kBKeys = test_keys(3), kCKeys = test_keys(4),
               kStrangerKeys = test_keys(9);

// The hub's view: it finds a sender's key through the member lines. The stranger is left out on
// purpose, since the no-member-line case needs an address that is not listed, and hub_key stays at
// its default.
LeagueConfig hub_config() {
  LeagueConfig c;
  c.tag = "TRIV";
  c.address = c.hub = kHub;
  c.is_hub = true;
  c.secret_key = kHubKeys.secret;
  c.public_key = kHubKeys.public_key;
  c.members = {{kA, kAKeys.public_key}, {kB, kBKeys.public_key}, {kC, kCKeys.public_key}};
  return c;
}

// A member's view: members stays empty, so this reader knows no other member's key. What it
// accepts from another member must therefore rest on hub_key and on the origin's key carried in
// the endorsement.
LeagueConfig member_config(const FtnAddress& address, const TestKeys& keys) {
  LeagueConfig c;
  c.tag = "TRIV";
  c.address = address;
  c.hub = kHub;
  c.secret_key = keys.secret;
  c.public_key = keys.public_key;
  c.hub_key = kHubKeys.public_key;
  return c;
}

// The valid starting point of most cases: three records, one with a high byte in its name, one
// with a score that has no short decimal form, and one at the top score of 100. The last field,
// the season that begins, is empty because a scores packet that names one is malformed.
Packet sample(const FtnAddress& origin = kA) {
  return Packet{"TRIV", origin, 7, "Board A",
                {player("Ann Arbor", 70.0f), player("Bob Brown", 66.666672f), player("Zo\x81 Z", 100.0f)},
                PacketKind::kScores, "2027-01", ""};
}

// Signs changed bytes again with A's key and a right CRC-32, computed
// here with libsodium directly: a member whose program wrote a wrong field.
void resign(std::vector<uint8_t>& b) {
  // Everything before the trailer is signed. With the sample's three records that is 369 - 164 =
  // 205 bytes. The vector must still hold a whole trailer, or this subtraction wraps around, so
  // cases that cut the packet short don't come through here.
  size_t body = b.size() - kPacketTrailerSize;
  // Only the origin's signature is replaced; the endorsement behind it keeps the bytes it had. The
  // null pointer declines the signature's length, which is fixed at 64 for Ed25519.
  crypto_sign_detached(&b[body], nullptr, b.data(), body, kAKeys.secret.data());
  // The CRC comes second because it covers the signature just written. In the other order it would
  // be out of date and the decoder would stop at the CRC instead of the field under test.
  put_u32(&b[body + kPtCrc], crc32(b.data(), body + kPtCrc));
}

// Where the records start: after the header's two season names.
constexpr size_t kR = 100;

// Passes the vector's real length, which is what lets the decoder tell a truncated packet from one
// with bytes left over.
Verdict decode(const std::vector<uint8_t>& bytes, const LeagueConfig& config, Packet& out) {
  return decode_packet(bytes.data(), bytes.size(), config, out);
}

// Checks the bytes at literal offsets first and decodes them afterwards. A round trip alone would
// still pass if encoder and decoder moved a field together, while packets from boards already in
// use would no longer be read.
TEST(LeaguePacket, RoundTripKeepsEveryFieldInTheDocumentedLayout) {
  Packet in = sample();
  std::vector<uint8_t> bytes = encode_packet(in, kAKeys.secret);
  // Header, three records of 35 bytes, the origin's signature, the origin's key, the hub's
  // signature and the CRC: 100 + 105 + 64 + 32 + 64 + 4 = 369.
  ASSERT_EQ(bytes.size(), kR + 3 * 35 + 64 + 32 + 64 + 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QLPK");
  // The format version. It equals the next field, the record count, only because the sample
  // happens to hold three records; the season close below has a count of 0.
  EXPECT_EQ(get_u16(&bytes[4]), 3);
  EXPECT_EQ(get_u16(&bytes[6]), 3);
  // The explicit length of 8 keeps the zeros in the expected string; without it the string would
  // end at the first one and the padding would go unchecked.
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), std::string("TRIV\0\0\0\0", 8));
  EXPECT_EQ(get_u16(&bytes[16]), 21);
  EXPECT_EQ(get_u16(&bytes[18]), 1);
  EXPECT_EQ(get_u16(&bytes[20]), 101);
  EXPECT_EQ(get_u16(&bytes[22]), 1);  // scores
  EXPECT_EQ(get_u32(&bytes[24]), 7u);
  EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 35), "Board A");
  EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 84), std::string("2027-01\0\0\0\0\0\0\0\0\0", 16));
  // The second season name occupies its 16 bytes even in a scores packet, as zeros, so the records
  // start at 100 for both kinds.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 84, bytes.begin() + kR), std::vector<uint8_t>(16, 0));
  // The records are PLAYER.DAT's own 35 bytes.
  EXPECT_EQ(std::string(bytes.begin() + kR, bytes.begin() + kR + 35), player_bytes("Ann Arbor", 70.0f));
  // A plain Ed25519 signature of everything before it, by the origin.
  const size_t body = kR + 3 * 35;
  // Calls libsodium directly, where 0 means the signature is good, so the check doesn't lean on
  // the decoder's own verification.
  EXPECT_EQ(crypto_sign_verify_detached(&bytes[body], bytes.data(), body, kAKeys.public_key.data()), 0);
  // No endorsement yet, and the CRC-32 of everything before it.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + body + 64, bytes.end() - 4), std::vector<uint8_t>(96, 0));
  // The CRC covers the signature and the endorsement area too, so whoever changes either must
  // compute it anew.
  EXPECT_EQ(get_u32(&bytes[bytes.size() - 4]), crc32(bytes.data(), bytes.size() - 4));
  // The secret key is nowhere in the packet.
  std::string text(bytes.begin(), bytes.end());
  // Looks for the first 8 bytes only. A libsodium Ed25519 secret key is the seed followed by the
  // public key, and the public half may rightly stand in an endorsed packet, so a search for bytes
  // of the second half would prove nothing.
  EXPECT_EQ(text.find(std::string(kAKeys.secret.begin(), kAKeys.secret.begin() + 8)), std::string::npos);

  Packet out;
  // Read as the hub, since a member would refuse a packet from A that has no endorsement.
  Verdict verdict = decode(bytes, hub_config(), out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.tag, "TRIV");
  EXPECT_EQ(out.origin, kA);
  EXPECT_EQ(out.sequence, 7u);
  EXPECT_EQ(out.board, "Board A");
  EXPECT_EQ(out.kind, PacketKind::kScores);
  EXPECT_EQ(out.season, "2027-01");
  ASSERT_EQ(out.records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(field_text(out.records[i].player), field_text(in.records[i].player));
    // Exact equality, not nearness: the float must come back with its value unchanged, which
    // 66.666672 would show if it were rounded on the way.
    EXPECT_EQ(out.records[i].score, in.records[i].score);
  }
  EXPECT_EQ(packet_file_name(out), "TRIV_21_1_101_7.qlp");
}

// An endorsement fills only the area that was zero: the origin's key and the hub's signature, then
// a new CRC. With 205 bytes before the trailer, bytes 0 to 268 stay as A sent them, the key takes
// 269 to 300, and the hub's signature starts at 301.
TEST(LeaguePacket, TheHubsEndorsementKeepsTheOriginsSignature) {
  std::vector<uint8_t> sent = encode_packet(sample(), kAKeys.secret);
  std::vector<uint8_t> passed = endorse_packet(sent, kAKeys.public_key, kHubKeys.secret);
  ASSERT_EQ(passed.size(), sent.size());
  const size_t body = kR + 3 * 35;
  EXPECT_EQ(std::vector<uint8_t>(passed.begin(), passed.begin() + body + 64),
            std::vector<uint8_t>(sent.begin(), sent.begin() + body + 64));
  EXPECT_EQ(std::vector<uint8_t>(passed.begin() + body + 64, passed.begin() + body + 96),
            std::vector<uint8_t>(kAKeys.public_key.begin(), kAKeys.public_key.end()));
  // The hub signs the first 301 bytes, A's signature and A's key included. That ties the key to
  // the packet, so a reader can use it without having a member line for A.
  EXPECT_EQ(crypto_sign_verify_detached(&passed[body + 96], passed.data(), body + 96, kHubKeys.public_key.data()),
            0);
  EXPECT_EQ(get_u32(&passed[passed.size() - 4]), crc32(passed.data(), passed.size() - 4));
  Packet out;
  Verdict verdict = decode(passed, member_config(kB, kBKeys), out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.origin, kA);
}

// 8 and 40 characters fill their fields to the last byte and leave no room for a zero, so the
// reader must stop at the field's width. The hub's tag is changed along with the packet's, or the
// packet would be refused as another league's.
TEST(LeaguePacket, LongestTagAndBoardNameFillTheirFields) {
  Packet in = sample();
  in.tag = "ABCDEFGH";
  in.board = std::string(40, 'B');
  std::vector<uint8_t> bytes = encode_packet(in, kAKeys.secret);
  LeagueConfig hub = hub_config();
  hub.tag = "ABCDEFGH";
  Packet out;
  Verdict verdict = decode(bytes, hub, out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.board, in.board);
}

// Who signed a packet, who passed it on, and who reads it.
TEST(LeaguePacket, EveryScoreCountsOnlyAsItsOriginSignedIt) {
  // Address and key are separate arguments, so a case can claim one board's address and sign with
  // another's key.
  auto signed_by = [](const FtnAddress& origin, const TestKeys& keys) {
    return encode_packet(sample(origin), keys.secret);
  };
  // The last argument is whoever signs the endorsement, not necessarily the hub: one case passes
  // A's keys to let a member endorse its own packet.
  auto endorsed = [](std::vector<uint8_t> b, const TestKeys& origin, const TestKeys& hub) {
    return endorse_packet(std::move(b), origin.public_key, hub.secret);
  };
  // Each case pairs bytes with the board that reads them, because the same packet can be good at
  // one and refused at another: A's plain packet passes at the hub but not at B. In the forgery
  // endorsed by its maker, A's signature matches the A key carried along, so only the check of the
  // hub's signature can stop it. In the case after it the hub's signature is right, and the
  // origin's fails under B's key.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LeagueConfig reader;
    Rejection rejection;
    const char* reason;  // the start of the reason given
  } cases[] = {
      {"a member's own packet at the hub", signed_by(kA, kAKeys), hub_config(), Rejection::kNone, ""},
      {"a board with no member line", signed_by(kStranger, kStrangerKeys), hub_config(), Rejection::kNotMember,
       "not a member: 21:1/199 has no member line in LEAGUE.CFG"},
      {"a member speaking for another", signed_by(kB, kAKeys), hub_config(), Rejection::kWrongSignature,
       "wrong signature: not signed by 21:1/102's key"},
      {"an endorsed packet sent to the hub", endorsed(signed_by(kA, kAKeys), kAKeys, kHubKeys), hub_config(),
       Rejection::kNotMember, "not a member's own packet"},
      {"the hub's packet at a member", signed_by(kHub, kHubKeys), member_config(kB, kBKeys), Rejection::kNone, ""},
      {"the hub's address, another key", signed_by(kHub, kAKeys), member_config(kB, kBKeys),
       Rejection::kWrongSignature, "wrong signature: not signed by 21:1/100's key"},
      {"a member's packet passed on by the hub", endorsed(signed_by(kA, kAKeys), kAKeys, kHubKeys),
       member_config(kB, kBKeys), Rejection::kNone, ""},
      {"a member's packet sent straight to another", signed_by(kA, kAKeys), member_config(kB, kBKeys),
       Rejection::kNotMember, "not passed on by the hub: scores of 21:1/101 count only as the hub 21:1/100"},
      {"a member endorsing its forgery itself", endorsed(signed_by(kB, kAKeys), kAKeys, kAKeys),
       member_config(kC, kCKeys), Rejection::kWrongSignature,
       "wrong signature: not endorsed by the hub 21:1/100's key"},
      {"endorsed with another key than the origin's", endorsed(signed_by(kA, kAKeys), kBKeys, kHubKeys),
       member_config(kC, kCKeys), Rejection::kWrongSignature, "wrong signature: not signed by 21:1/101's key"},
      {"the hub's own packet, endorsed", endorsed(signed_by(kHub, kHubKeys), kHubKeys, kHubKeys),
       member_config(kB, kBKeys), Rejection::kMalformed, "malformed: the hub's own packet carries"},
      {"its own packet back", endorsed(signed_by(kB, kBKeys), kBKeys, kHubKeys), member_config(kB, kBKeys),
       Rejection::kOwnPacket, "sent by this board itself (21:1/102)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Packet out;
    Verdict verdict = decode(c.bytes, c.reader, out);
    EXPECT_EQ(verdict.rejection, c.rejection) << verdict.reason;
    // Finding the text at position 0 means the reason begins with it. An empty expected reason
    // matches whatever is given, so for accepted packets the rejection is the check that counts.
    EXPECT_EQ(verdict.reason.rfind(c.reason, 0), 0u) << verdict.reason;
  }
  // The endorsement's key swapped for the forger's after the hub signed.
  std::vector<uint8_t> swapped = endorsed(signed_by(kA, kAKeys), kAKeys, kHubKeys);
  // The trailer is counted from the packet's end, so this offset holds for whatever number of
  // records stands before it.
  size_t key_at = swapped.size() - kPacketTrailerSize + kPtOriginKey;
  std::memcpy(&swapped[key_at], kStrangerKeys.public_key.data(), kPublicKeySize);
  // The CRC is put right again so that the refusal comes from the hub's signature, which covers
  // the key, and not from the damage check.
  put_u32(&swapped[swapped.size() - 4], crc32(swapped.data(), swapped.size() - 4));
  Packet out;
  EXPECT_EQ(decode(swapped, member_config(kB, kBKeys), out).rejection, Rejection::kWrongSignature);
}

// The hub's close of a season: a packet without records that names the
// season that ends and the one that begins, and counts only as the hub's.
TEST(LeaguePacket, ASeasonCloseIsTheHubsAlone) {
  // The hub's own packet needs no endorsement: a member checks it against hub_key directly.
  Packet close{"TRIV", kHub, 9, "Hub", {}, PacketKind::kSeasonClose, "2027-01", "2027-02"};
  std::vector<uint8_t> bytes = encode_packet(close, kHubKeys.secret);
  // No records, so the trailer follows the header at once: 100 + 164 = 264 bytes.
  ASSERT_EQ(bytes.size(), kR + kPacketTrailerSize);
  EXPECT_EQ(get_u16(&bytes[6]), 0);
  EXPECT_EQ(get_u16(&bytes[22]), 2);
  EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 75), "2027-01");
  EXPECT_EQ(std::string(bytes.begin() + 84, bytes.begin() + 91), "2027-02");
  Packet out;
  Verdict verdict = decode(bytes, member_config(kB, kBKeys), out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.kind, PacketKind::kSeasonClose);
  EXPECT_EQ(out.season, "2027-01");
  EXPECT_EQ(out.next_season, "2027-02");
  EXPECT_TRUE(out.records.empty());

  // The same close with A as its origin. Signed with A's own key it passes the signature check,
  // which leaves the sender's role as the only thing wrong.
  Packet from_a = close;
  from_a.origin = kA;
  // Does for the hub's key what resign does for A's. It works on a copy, so the good close in
  // bytes stays whole for the next case.
  auto spoilt = [&bytes](const std::function<void(std::vector<uint8_t>&)>& spoil) {
    std::vector<uint8_t> b = bytes;
    spoil(b);
    // The position is worked out after the change, because an inserted record moves the trailer 35
    // bytes further back.
    crypto_sign_detached(&b[b.size() - kPacketTrailerSize], nullptr, b.data(), b.size() - kPacketTrailerSize,
                         kHubKeys.secret.data());
    put_u32(&b[b.size() - 4], crc32(b.data(), b.size() - 4));
    return b;
  };
  // The changed closes carry a valid hub signature, so what refuses them is the rule itself: a
  // close holds no scores, and it names a season that begins and differs from the one that ends.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LeagueConfig reader;
    Rejection rejection;
    const char* reason;
  } cases[] = {
      {"a member's close at the hub", encode_packet(from_a, kAKeys.secret), hub_config(), Rejection::kNotHub,
       "not the hub's: 21:1/101 sent a season close, which only the hub 21:1/100 may send"},
      {"a member's close passed on", endorse_packet(encode_packet(from_a, kAKeys.secret), kAKeys.public_key,
                                                    kHubKeys.secret),
       member_config(kB, kBKeys), Rejection::kNotHub, "not the hub's: 21:1/101 sent a season close"},
      {"the hub's address, a member's key", encode_packet(close, kAKeys.secret), member_config(kB, kBKeys),
       Rejection::kWrongSignature, "wrong signature: not signed by 21:1/100's key"},
      {"a close with a score", spoilt([](auto& b) {
         // A record sound in itself, so that only its presence in a close is wrong. Four 'A' bytes
         // read as a float are about 12.08, within 0 to 100, and the zero at byte 30 ends a name
         // of 30 letters.
         b.insert(b.begin() + kR, 35, 'A');
         b[kR + 30] = 0;
         // The count must agree with the added record, or the decoder would report bytes after the
         // packet's end instead.
         put_u16(&b[6], 1);
       }),
       member_config(kB, kBKeys), Rejection::kMalformed, "malformed: a close that holds scores"},
      {"a close without the season that begins", spoilt([](auto& b) { std::memset(&b[84], 0, 16); }),
       member_config(kB, kBKeys), Rejection::kMalformed, "malformed: a close names no season"},
      {"a close that begins the season it ends", spoilt([](auto& b) { std::memcpy(&b[84], "2027-01", 7); }),
       member_config(kB, kBKeys), Rejection::kMalformed, "malformed: a close names no season"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict v = decode(c.bytes, c.reader, out);
    EXPECT_EQ(v.rejection, c.rejection) << v.reason;
    EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << v.reason;
  }
}

// One way to spoil the sample packet, with the answer the hub must give. The change is made in
// place and may alter the length.
struct BadCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> spoil;
  Rejection rejection;
  const char* reason;  // the start of the reason given
};

// Sets one 16-bit header field and signs again as A, so that the field's own value is judged and
// not a stale signature.
void set_u16_resigned(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  put_u16(&b[at], v);
  resign(b);
}

// Cases that don't sign again meet checks made before the signature: magic, version, length and
// CRC. The version is judged before the length, since a 30-byte packet of version 0 is called old,
// not truncated, and a missing record counts as truncation because the count still says 3. A case
// for a field's content has to sign again, or it would end at the CRC. Record n's score lies at
// 100 + 35 * (n - 1) + 31, so record 2's is at 166.
const BadCase kBadCases[] = {
    {"an empty file", [](auto& b) { b.clear(); }, Rejection::kTruncated, "truncated"},
    {"the magic alone", [](auto& b) { b.resize(4); }, Rejection::kTruncated, "truncated"},
    {"half a header", [](auto& b) { b.resize(40); }, Rejection::kTruncated, "truncated"},
    {"the CRC's last byte missing", [](auto& b) { b.pop_back(); }, Rejection::kTruncated, "truncated"},
    {"a record missing", [](auto& b) { b.erase(b.begin() + kR, b.begin() + kR + 35); }, Rejection::kTruncated,
     "truncated"},
    {"a byte after its end", [](auto& b) { b.push_back(0); }, Rejection::kMalformed, "malformed: 1 byte after"},
    {"another magic", [](auto& b) { b[0] = 'X'; }, Rejection::kMalformed, "malformed: not a league packet"},
    {"a text file", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, Rejection::kMalformed,
     "malformed: not a league packet"},
    {"version 1, the shared key's", [](auto& b) { put_u16(&b[4], 1); }, Rejection::kUnknownVersion,
     "old version 1: the sending board's quorleague is older than version 3"},
    {"version 2, which names no season", [](auto& b) { put_u16(&b[4], 2), b.erase(b.begin() + 68, b.begin() + kR); },
     Rejection::kUnknownVersion,
     "old version 2: the sending board's quorleague is older than version 3 (packets signed by each board, naming "
     "their season) and must be updated before its scores count"},
    {"version 1, as long as a version 1 packet",
     [](auto& b) { put_u16(&b[4], 1), b.resize(68 + 3 * 35 + 36); }, Rejection::kUnknownVersion, "old version 1"},
    {"version 4", [](auto& b) { put_u16(&b[4], 4); }, Rejection::kUnknownVersion,
     "unknown version 4: newer than this quorleague's version 3"},
    {"version 0, short", [](auto& b) { put_u16(&b[4], 0), b.resize(30); }, Rejection::kUnknownVersion,
     "old version 0"},
    {"a score damaged in transit", [](auto& b) { b[kR + 31] ^= 0x40; }, Rejection::kMalformed,
     "malformed: the CRC-32"},
    {"another league's tag", [](auto& b) { b[8] = 'X', resign(b); }, Rejection::kOtherLeague,
     "other league \"XRIV\""},
    {"a score changed, CRC right, signature old",
     [](auto& b) {
       // Changes the first letter of record 1's name and mends the CRC but not the signature,
       // which shows that a right CRC alone doesn't get a packet accepted.
       b[kR] = 'Q';
       put_u32(&b[b.size() - 4], crc32(b.data(), b.size() - 4));
     },
     Rejection::kWrongSignature, "wrong signature: not signed by 21:1/101's key"},
    {"a score above 100",
     [](auto& b) { put_u32(&b[kR + 31], std::bit_cast<uint32_t>(100.5f)), resign(b); }, Rejection::kMalformed,
     "malformed: record 1 has no name or a score"},
    {"a score that is not a number",
     [](auto& b) { put_u32(&b[kR + 35 + 31], 0x7FC00000u), resign(b); }, Rejection::kMalformed,
     "malformed: record 2 has no name or a score"},
    {"a negative score", [](auto& b) { put_u32(&b[kR + 70 + 31], std::bit_cast<uint32_t>(-1.0f)), resign(b); },
     Rejection::kMalformed, "malformed: record 3 has no name or a score"},
    {"a record without a name", [](auto& b) { b[kR] = 0, resign(b); }, Rejection::kMalformed,
     "malformed: record 1 has no name or a score"},
    {"a name of blanks", [](auto& b) { std::memcpy(&b[kR + 35], "   \xff\0", 5), resign(b); },
     Rejection::kMalformed, "malformed: record 2's name is not zero-terminated text with a visible character"},
    {"a name of control bytes", [](auto& b) { std::memcpy(&b[kR], "\x01\x07\x1b\0", 4), resign(b); },
     Rejection::kMalformed, "malformed: record 1's name"},
    {"an escape in a name", [](auto& b) { std::memcpy(&b[kR], "Ann\x1b[2J\0", 8), resign(b); },
     Rejection::kMalformed, "malformed: record 1's name"},
    {"31 bytes of name, no zero", [](auto& b) { std::memset(&b[kR + 70], 'N', 31), resign(b); },
     Rejection::kMalformed, "malformed: record 3's name"},
    {"no records",
     [](auto& b) {
       b.erase(b.begin() + kR, b.begin() + kR + 3 * 35);
       // With the count left at 3 the packet would be 105 bytes short of what it announces and be
       // refused as truncated before the rule about empty score packets came up.
       put_u16(&b[6], 0);
       resign(b);
     },
     Rejection::kMalformed, "malformed: no records"},
    {"a net out of range", [](auto& b) { set_u16_resigned(b, 18, 40000); }, Rejection::kNotMember,
     "not a member: 21:40000/101"},
    {"sequence number 0", [](auto& b) { put_u32(&b[24], 0), resign(b); }, Rejection::kMalformed,
     "malformed: sequence"},
    {"no kind", [](auto& b) { set_u16_resigned(b, 22, 0); }, Rejection::kMalformed,
     "malformed: kind 0, neither scores nor a close"},
    {"a kind of a later version", [](auto& b) { set_u16_resigned(b, 22, 3); }, Rejection::kMalformed,
     "malformed: kind 3"},
    {"an escape in the season", [](auto& b) { b[70] = 0x1B, resign(b); }, Rejection::kMalformed,
     "malformed: season name"},
    {"a season that is a path", [](auto& b) { std::memcpy(&b[68], "../x\0\0\0", 7), resign(b); },
     Rejection::kMalformed, "malformed: season name"},
    {"16 bytes of season, then a byte", [](auto& b) { std::memset(&b[68], 'S', 17), resign(b); },
     Rejection::kMalformed, "malformed: season name"},
    {"scores naming a season that begins", [](auto& b) { b[84] = 'N', resign(b); }, Rejection::kMalformed,
     "malformed: season name"},
    {"a byte after the season's zero", [](auto& b) { b[82] = 'Y', resign(b); }, Rejection::kMalformed,
     "malformed: bytes after a text"},
    {"a byte after the tag's zero", [](auto& b) { b[14] = 'Y', resign(b); }, Rejection::kMalformed, "malformed"},
    {"an escape in the board's name", [](auto& b) { b[29] = 0x1B, resign(b); }, Rejection::kMalformed,
     "malformed: board name"},
    {"no board name", [](auto& b) { b[28] = 0, std::memset(&b[29], 0, 39), resign(b); }, Rejection::kMalformed,
     "malformed: board name"},
};

TEST(LeaguePacket, EveryFaultIsRejectedWithItsReason) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.what);
    // Encoded anew for each case, so that one change never adds to another.
    std::vector<uint8_t> bytes = encode_packet(sample(), kAKeys.secret);
    c.spoil(bytes);
    // Filled beforehand with a sequence number that no case uses. If the decoder wrote its fields
    // out before the last check had passed, the 12345 would be gone.
    Packet out = sample();
    out.sequence = 12345;
    Verdict verdict = decode(bytes, hub_config(), out);
    EXPECT_EQ(verdict.rejection, c.rejection) << verdict.reason;
    EXPECT_EQ(verdict.reason.rfind(c.reason, 0), 0u) << verdict.reason;
    EXPECT_EQ(out.sequence, 12345u) << "a rejected packet left its fields behind";
  }
}

// A name needs a closing zero within its 31 bytes, hence 30 letters at most, and at least one
// visible character. Blanks, tabs and 0xFF don't count as visible, while a high byte such as 0x81
// is allowed. One control byte spoils a name that is otherwise readable, as the escape and 0x7F
// cases show.
TEST(LeaguePacket, NamesAPacketMayCarry) {
  struct Case {
    std::string name;  // the field's bytes, up to 31
    bool ok;
  } cases[] = {
      {"Ann Arbor", true},          {" a ", true},         {"Zo\x81", true},      {std::string(30, 'N'), true},
      {std::string(31, 'N'), false}, {"", false},           {"   ", false},        {"\xff\xff", false},
      {"\x01\x02", false},          {"A\x1b[2J", false},   {"Del\x7f", false},    {" \t ", false},
  };
  for (const Case& c : cases) {
    player_struct p{};
    // The structure starts as zeros, so shorter names are terminated by what is already there, and
    // 31 letters leave no zero at all. A longer name in the table would write past the field.
    std::memcpy(p.player, c.name.data(), c.name.size());
    p.score = 50;
    EXPECT_EQ(league_name_ok(p), c.ok) << '"' << c.name << '"';
  }
}

TEST(LeaguePacket, FileNamesTheImporterTakes) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {
      {"TRIV_1_2_3_4.qlp", true}, {"x.qlp.1", true},      {"x.qlp.12", true}, {"x.qlp.", false},
      {"x.qlp.a", false},         {".qlp", false},        {"x.pkt", false},   {"x.qlpx", false},
      {"x.qlp.fwd", false},       {"x.qlp.1.qlp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_packet_file_name(c.name), c.taken) << c.name;
}

// 0xCBF43926 is the published check value of the common CRC-32 for these nine digits, so a
// different polynomial, bit order or final inversion would show here. Zero bytes give 0, and the
// null pointer must not be read.
TEST(LeagueCrc32, StandardCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
}

}  // namespace
