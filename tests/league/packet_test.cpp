// The league packet: what one board's export seals is what another's
// import reads, and every way a packet can be wrong is named.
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

// Encoding, reseal and decode share this key. The cases that need a foreign MAC take test_key(2)
// or test_key(9) instead.
const std::array<uint8_t, kKeySize> kKey = test_key(1);

Packet sample() {
  // Three records put record 1 at byte 68, record 2 at 103 and record 3 at 138, and the bad cases
  // below rely on those offsets. The scores include a fraction and 100, which is still accepted
  // while 100.5 is not, and one name holds a byte beyond ASCII.
  return Packet{"TRIV", FtnAddress{21, 1, 101}, 7, "Board A",
                {player("Ann Arbor", 70.0f), player("Bob Brown", 66.666672f), player("Zo\x81 Z", 100.0f)}};
}

// Seals changed bytes again with a right CRC-32 and MAC, computed here
// with libsodium's one-shot HMAC: a member with the key whose program
// wrote a wrong field.
void reseal(std::vector<uint8_t>& bytes) {
  // The CRC covers the header and records, and the MAC covers those plus the CRC, so the CRC has
  // to be in place before the MAC is computed. In the 209-byte sample body is 173: the CRC fills
  // bytes 173 to 176 and the MAC 177 to 208.
  size_t body = bytes.size() - kPacketTrailerSize;
  put_u32(bytes.data() + body, crc32(bytes.data(), body));
  crypto_auth_hmacsha256(bytes.data() + body + kPacketCrcSize, bytes.data(), body + kPacketCrcSize, kKey.data());
}

// The expected tag is fixed to TRIV, so a test with a different tag has to call decode_packet
// itself.
Verdict decode(const std::vector<uint8_t>& bytes, Packet& out) {
  return decode_packet(bytes.data(), bytes.size(), "TRIV", kKey, out);
}

TEST(LeaguePacket, RoundTripKeepsEveryFieldInTheDocumentedLayout) {
  Packet in = sample();
  std::vector<uint8_t> bytes = encode_packet(in, kKey);
  // The sum is 209 bytes. It is an assertion because the checks below index fixed offsets in the
  // buffer.
  ASSERT_EQ(bytes.size(), 68u + 3 * 35 + 4 + 32);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QLPK");
  EXPECT_EQ(get_u16(&bytes[4]), 1);
  EXPECT_EQ(get_u16(&bytes[6]), 3);
  // The length 8 is passed because a string built from the literal alone would end at the first
  // zero and leave the padding unchecked.
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), std::string("TRIV\0\0\0\0", 8));
  EXPECT_EQ(get_u16(&bytes[16]), 21);
  EXPECT_EQ(get_u16(&bytes[18]), 1);
  EXPECT_EQ(get_u16(&bytes[20]), 101);
  EXPECT_EQ(get_u32(&bytes[24]), 7u);
  EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 35), "Board A");
  // The records are PLAYER.DAT's own 35 bytes.
  EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 68 + 35), player_bytes("Ann Arbor", 70.0f));
  // The MAC is plain HMAC-SHA256 over everything before it.
  EXPECT_EQ(crypto_auth_hmacsha256_verify(&bytes[bytes.size() - 32], bytes.data(), bytes.size() - 32, kKey.data()),
            0);
  // The key itself is nowhere in the packet.
  std::string text(bytes.begin(), bytes.end());
  // Eight bytes are enough to look for: if the whole key were in the packet, its first eight bytes
  // would be there too.
  EXPECT_EQ(text.find(std::string(kKey.begin(), kKey.begin() + 8)), std::string::npos);

  Packet out;
  Verdict verdict = decode(bytes, out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.tag, "TRIV");
  EXPECT_EQ(out.origin, (FtnAddress{21, 1, 101}));
  EXPECT_EQ(out.sequence, 7u);
  EXPECT_EQ(out.board, "Board A");
  ASSERT_EQ(out.records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(field_text(out.records[i].player), field_text(in.records[i].player));
    EXPECT_EQ(out.records[i].score, in.records[i].score);
  }
  // The name joins tag, zone, net, node and sequence number with underscores.
  EXPECT_EQ(packet_file_name(out), "TRIV_21_1_101_7.qlp");
}

// At 8 and 40 characters neither field has room for a closing zero, so the decoder must stop at
// the field's width instead of searching for one.
TEST(LeaguePacket, LongestTagAndBoardNameFillTheirFields) {
  Packet in = sample();
  in.tag = "ABCDEFGH";
  in.board = std::string(40, 'B');
  std::vector<uint8_t> bytes = encode_packet(in, kKey);
  Packet out;
  Verdict verdict = decode_packet(bytes.data(), bytes.size(), "ABCDEFGH", kKey, out);
  ASSERT_TRUE(verdict) << verdict.reason;
  EXPECT_EQ(out.board, in.board);
}

// The spoil function changes a correctly sealed sample in place. A case aimed at a check that
// comes after the CRC and MAC has to seal the bytes again, or the seal is what gets reported.
struct BadCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> spoil;
  Rejection rejection;
  const char* reason;  // the start of the reason given
};

// Without the new seal, a bad zone, net or reserved field would show up as a CRC mismatch and its
// own check would not be reached.
void set_u16_resealed(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  put_u16(&b[at], v);
  reseal(b);
}

// The cases also pin the order of the checks. The six-byte text file is malformed, not truncated,
// so the magic is judged before the length; version 0 cut to 30 bytes is an unknown version, so
// the version also comes before the length; version 2 is not resealed, so it comes before the CRC
// too.
const BadCase kBadCases[] = {
    {"an empty file", [](auto& b) { b.clear(); }, Rejection::kTruncated, "truncated"},
    {"the magic alone", [](auto& b) { b.resize(4); }, Rejection::kTruncated, "truncated"},
    {"half a header", [](auto& b) { b.resize(40); }, Rejection::kTruncated, "truncated"},
    {"the last byte of the MAC missing", [](auto& b) { b.pop_back(); }, Rejection::kTruncated, "truncated"},
    {"a record missing", [](auto& b) { b.erase(b.begin() + 68, b.begin() + 68 + 35); }, Rejection::kTruncated,
     "truncated"},
    {"a byte after its end", [](auto& b) { b.push_back(0); }, Rejection::kMalformed, "malformed: 1 bytes after"},
    {"another magic", [](auto& b) { b[0] = 'X'; }, Rejection::kMalformed, "malformed: not a league packet"},
    {"a text file", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, Rejection::kMalformed,
     "malformed: not a league packet"},
    {"version 2", [](auto& b) { put_u16(&b[4], 2); }, Rejection::kUnknownVersion, "unknown version 2"},
    {"version 0, short", [](auto& b) { put_u16(&b[4], 0), b.resize(30); }, Rejection::kUnknownVersion,
     "unknown version 0"},
    {"a score damaged in transit", [](auto& b) { b[68 + 31] ^= 0x40; }, Rejection::kMalformed,
     "malformed: the CRC-32"},
    {"another league's tag", [](auto& b) { b[8] = 'X', reseal(b); }, Rejection::kOtherLeague,
     "other league \"XRIV\""},
    {"a MAC byte changed", [](auto& b) { b.back() ^= 1; }, Rejection::kWrongMac, "wrong MAC"},
    {"sealed with another key",
     [](auto& b) { b = encode_packet(sample(), test_key(2)); }, Rejection::kWrongMac, "wrong MAC"},
    {"forged: CRC right, MAC of another key",
     [](auto& b) {
       // "Ann Arbor" becomes "Qnn Arbor", still a valid name, and the CRC is made right again, so
       // only the MAC can give this packet away.
       b[68] = 'Q';
       size_t body = b.size() - kPacketTrailerSize;
       put_u32(&b[body], crc32(b.data(), body));
       auto other = test_key(9);
       crypto_auth_hmacsha256(&b[body + 4], b.data(), body + 4, other.data());
     },
     Rejection::kWrongMac, "wrong MAC"},
    {"a score above 100",
     [](auto& b) { put_u32(&b[68 + 31], std::bit_cast<uint32_t>(100.5f)), reseal(b); }, Rejection::kMalformed,
     "malformed: record 1 has no name or a score"},
    {"a score that is not a number",
     [](auto& b) { put_u32(&b[68 + 35 + 31], 0x7FC00000u), reseal(b); }, Rejection::kMalformed,
     "malformed: record 2 has no name or a score"},
    {"a negative score", [](auto& b) { put_u32(&b[68 + 70 + 31], std::bit_cast<uint32_t>(-1.0f)), reseal(b); },
     Rejection::kMalformed, "malformed: record 3 has no name or a score"},
    {"a record without a name", [](auto& b) { b[68] = 0, reseal(b); }, Rejection::kMalformed,
     "malformed: record 1 has no name or a score"},
    {"no records",
     [](auto& b) {
       // The records and the count have to change together. With the count left at 3 the packet
       // would be called truncated, as in the case of the missing record.
       b.erase(b.begin() + 68, b.begin() + 68 + 3 * 35);
       put_u16(&b[6], 0);
       reseal(b);
     },
     Rejection::kMalformed, "malformed: no records"},
    {"zone 0", [](auto& b) { set_u16_resealed(b, 16, 0); }, Rejection::kMalformed, "malformed: origin"},
    {"a net out of range", [](auto& b) { set_u16_resealed(b, 18, 40000); }, Rejection::kMalformed,
     "malformed: origin"},
    {"sequence number 0", [](auto& b) { put_u32(&b[24], 0), reseal(b); }, Rejection::kMalformed,
     "malformed: sequence"},
    {"the reserved field set", [](auto& b) { set_u16_resealed(b, 22, 1); }, Rejection::kMalformed, "malformed"},
    {"a byte after the tag's zero", [](auto& b) { b[14] = 'Y', reseal(b); }, Rejection::kMalformed, "malformed"},
    {"an escape in the board's name", [](auto& b) { b[29] = 0x1B, reseal(b); }, Rejection::kMalformed,
     "malformed: board name"},
    {"no board name", [](auto& b) { b[28] = 0, std::memset(&b[29], 0, 39), reseal(b); }, Rejection::kMalformed,
     "malformed: board name"},
};

TEST(LeaguePacket, EveryFaultIsRejectedWithItsReason) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = encode_packet(sample(), kKey);
    c.spoil(bytes);
    Packet out = sample();
    // The sample's own number is 7, so 12345 survives only if decoding neither fills nor resets
    // the caller's packet on a rejection.
    out.sequence = 12345;
    Verdict verdict = decode(bytes, out);
    EXPECT_EQ(verdict.rejection, c.rejection) << verdict.reason;
    // A search limited to position 0 finds the text only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(verdict.reason.rfind(c.reason, 0), 0u) << verdict.reason;
    EXPECT_EQ(out.sequence, 12345u) << "a rejected packet left its fields behind";
  }
}

// A name needs something before ".qlp", and after it either nothing or a dot and digits.
// "x.qlp.1.qlp" passes because it ends in ".qlp" itself.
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

TEST(LeagueCrc32, StandardCheckValue) {
  const char* text = "123456789";
  // The length 9 leaves out the literal's closing zero, which would change the sum.
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(crc32(nullptr, 0), 0u);
}

}  // namespace
