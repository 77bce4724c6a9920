// The machine's character set and the text around it: code page 437 read
// both ways, and UTF-8 encoded and decoded by the rules of RFC 3629, which
// the caller's line, the window and quoredit's files all rely on.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/utf8.h"

namespace {

TEST(CodePage437, UpperHalfMatchesTheSystemsCharacterSetTables) {
  iconv_t cd = ::iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    ASSERT_NE(::iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), expected) << "byte " << b;
    EXPECT_EQ(unicode_to_cp437(expected), b) << "typed U+" << std::hex << static_cast<uint32_t>(expected);
  }
  ::iconv_close(cd);
}

// The PC's glyphs of the control bytes, as the IBM character set draws
// them: shown on a screen, but a typed glyph never becomes a control code.
TEST(CodePage437, ControlBytesShowTheirGlyphsAndAreNeverTyped) {
  struct Case {
    uint8_t byte;
    char32_t shown;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.shown) << "byte " << int{c.byte};
    if (c.shown != U' ') EXPECT_EQ(unicode_to_cp437(c.shown), -1) << "byte " << int{c.byte};
  }
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), static_cast<char32_t>(b));
    EXPECT_EQ(unicode_to_cp437(static_cast<char32_t>(b)), b);
  }
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1) << "the euro sign came after code page 437";
  EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), -1);
}

std::string encoded(char32_t ch) {
  char out[3];
  return std::string(out, encode_utf8(ch, out));
}

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  EXPECT_EQ(encoded(U'A'), "A");
  EXPECT_EQ(encoded(0x7F), "\x7F");
  EXPECT_EQ(encoded(0x80), "\xC2\x80");
  EXPECT_EQ(encoded(0x7FF), "\xDF\xBF");
  EXPECT_EQ(encoded(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(encoded(0x2591), "\xE2\x96\x91");
  EXPECT_EQ(encoded(0xFFFD), "\xEF\xBF\xBD");
}

// Text held whole: the first character's code point and length, or 0.
TEST(Utf8, DecodesOneCharacterOrNothingFromText) {
  struct Case {
    std::string_view in;
    size_t length;
    char32_t ch;
  } cases[] = {
      {"a", 1, U'a'},
      {"\xC3\xA9t\xC3\xA9", 2, 0xE9},
      {"\xE2\x96\x91", 3, 0x2591},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      // Malformed, each by its own rule.
      {"", 0, 0},
      {"\x80", 0, 0},                // a continuation byte alone
      {"\xC3", 0, 0},                // cut short by the end
      {"\xC3" "a", 0, 0},            // cut short by a byte that is no continuation
      {"\xC0\xAF", 0, 0},            // overlong "/"
      {"\xE0\x80\xAF", 0, 0},        // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", 0, 0},    // overlong "/" in four bytes
      {"\xED\xA0\x80", 0, 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},    // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t ch = 0;
    size_t n = decode_utf8(c.in, ch);
    EXPECT_EQ(n, c.length) << testing::PrintToString(std::string(c.in));
    if (n) EXPECT_EQ(ch, c.ch) << testing::PrintToString(std::string(c.in));
  }
}

// A stream read a byte at a time: what each stretch of bytes yields, a
// character or one malformed mark each ('?'), and nothing lost when a
// sequence is cut short by the start of the next character.
std::string decoded_stream(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  for (char c : bytes) {
    Utf8Decoder::Result r;
    do {
      r = decoder.feed(static_cast<uint8_t>(c));
      if (r.kind == Utf8Decoder::Kind::kCharacter) out += encoded(r.ch <= 0xFFFF ? r.ch : 0xFFFD);
      if (r.kind == Utf8Decoder::Kind::kMalformed) out += '?';
    } while (r.again);
  }
  if (decoder.mid_sequence()) out += "...";
  return out;
}

TEST(Utf8, DecodesAStreamAndMarksEachMalformedStretchOnce) {
  struct Case {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xC3" "a", "?a"},                   // the letter that cut the sequence is kept
      {"\xE2\x96" "\xC3\xA9", "?\xC3\xA9"},  // so is a character that starts there
      {"\x80\x80", "??"},                   // each stray continuation byte
      {"\xC0\xAF", "??"},                   // C0 never starts a character
      {"\xED\xA0\x80" "x", "?x"},           // a whole surrogate is one mark
      {"\xE2\x96", "..."},                  // still waiting for its last byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(decoded_stream(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

}  // namespace
