// The RIP stream parser: which bytes become commands, how they are framed
// and escaped, which handler each command letter reaches with which
// parameter text, and how MegaNums read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip_fixture.h"

namespace {

using riptest::dispatched;
using riptest::mega;
using riptest::RipTest;

// Feeds byte streams to the emulator and compares what dispatched() recorded, a list of
// "HANDLER:parameters" strings, with what the stream should produce. Framing and escaping are
// checked by a table of streams run as parameterized tests, and the command letters by a second
// table of length rules. The remaining tests cover the non-ANSI switch, overlong commands, the
// hidden cursor and the untouched screen, and call MegaNum directly. The record grows as commands
// arrive, so a test that feeds several times has to clear it or count on the earlier entries.
struct StreamCase {
  const char* name;
  std::string input;
  std::vector<std::string> commands;
  // Both count from 0, while ANSI positions count from 1: ESC[2;3H is column 2, row 1.
  int column = -1, row = -1;  // text cursor afterwards; -1: not checked
};

const std::vector<StreamCase>& stream_cases() {
  // Cursor positions show which bytes were taken as text. In "ab\n!|c0F..." the line feed keeps
  // column 2 and goes to row 1, and the RIP line with its own CR LF moves nothing, so the result
  // is 2, 1. In "ab\r!|c0F\n" the carriage return goes to column 0 without opening a RIP line, so
  // five characters are printed and the line feed gives 5, 1. The NUL case passes its length, 9,
  // because a plain literal would end at the NUL.
  static const std::vector<StreamCase> cases = {
      {"commands of a RIP line at the start", "!|c0F|L00001010\r\n", {"RIP_COLOR:0F", "RIP_LINE:00001010"}, 0, 0},
      {"after a line feed", "ab\n!|c0F|L00001010\r\n", {"RIP_COLOR:0F", "RIP_LINE:00001010"}, 2, 1},
      {"after a form feed", "ab\f!|c02\n", {"RIP_COLOR:02"}, 0, 0},
      {"after a carriage return it is text", "ab\r!|c0F\n", {}, 5, 1},
      {"in the middle of a line it is text", "x!|c01", {}, 6, 0},
      {"one line after another", "!|c01\n!|c02\n", {"RIP_COLOR:01", "RIP_COLOR:02"}},
      {"text right after a RIP line cannot start one", "!|c01\nx!|c02\n", {"RIP_COLOR:01"}, 6, 1},
      {"a command without a leading bar", "!c01|c02\n", {"RIP_COLOR:01", "RIP_COLOR:02"}},
      {"empty commands are harmless", "!||c01||\n", {"RIP_COLOR:01"}},
      {"carriage returns inside are ignored", "!|c0\r1\r\n", {"RIP_COLOR:01"}},
      {"backslash line continuation", "!|L0000\\\r\n1010\n", {"RIP_LINE:00001010"}},
      {"backslash LF continuation", "!|L0000\\\n1010\n", {"RIP_LINE:00001010"}},
      {"escaped bar stays in the text", "!|Thello\\|world|c01\n", {"RIP_TEXT:hello|world", "RIP_COLOR:01"}},
      {"escaped backslash and bang", "!|Ta\\\\b\\!c\n", {"RIP_TEXT:a\\b!c"}},
      {"ESC inside a RIP line is a plain byte", "!|T\033[1m\n", {"RIP_TEXT:\033[1m"}, 0, 0},
      {"Hello is RIP_HOME with parameters", "ab\n!Hello\n", {"RIP_HOME:ello"}, 0, 0},
      {"level 1 commands", "!|1T0000101000|1tHi|1E\n", {"RIP_BEGIN_TEXT:0000101000", "RIP_REGION_TEXT:Hi", "RIP_END_TEXT:"}},
      {"level 1 letter without a handler", "!|1Z0000\n", {}},
      {"a lone level digit", "!|1|c01\n", {"RIP_COLOR:01"}},
      {"levels 2 to 9 are ignored", "!|3A00|9c01|2T|c03\n", {"RIP_COLOR:03"}},
      {"letters are case-sensitive", "!|C000000|c01\n", {"RIP_CIRCLE:000000", "RIP_COLOR:01"}},
      {"unknown level-0 letter", "!|k00|c01\n", {"RIP_COLOR:01"}},
      {"too long parameter text", "!|c0F0\n", {}},
      {"too short parameter text", "!|c0\n", {}},
      {"text window moves the cursor", "ab\n!|w0000101001|g0203\nx", {"RIP_TEXT_WINDOW:0000101001", "RIP_GOTOXY:0203"}, 3, 3},
      {"goto is relative to the window", "!|w0102202000|g0304\n", {"RIP_TEXT_WINDOW:0102202000", "RIP_GOTOXY:0304"}, 3, 4},
      {"ANSI sequence then RIP line", "\033[2;3H\n!|c01\n", {"RIP_COLOR:01"}, 2, 2},
      {"NUL inside a command ends its parameters", std::string("!|Tab\0cd\n", 9), {"RIP_TEXT:ab"}},
  };
  return cases;
}

// gtest finds this by argument lookup and shows the case's name in its messages instead of the
// struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// RipTest brings the emulator and feed; the interface adds GetParam without a second test base
// class.
class RipStream : public RipTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RipStream, DispatchesTheCommands) {
  const StreamCase& c = GetParam();
  feed(c.input);
  EXPECT_EQ(dispatched(), c.commands);
  if (c.column >= 0) { EXPECT_EQ(rip->cursor_x, c.column); }
  if (c.row >= 0) { EXPECT_EQ(rip->cursor_y, c.row); }
}

INSTANTIATE_TEST_SUITE_P(Streams, RipStream, ::testing::ValuesIn(stream_cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           std::string n;
                           // gtest takes only letters, digits and underscores in a test name, and
                           // the names must differ. Two cases that differ only in punctuation
                           // would therefore collide here. The cast keeps isalnum away from
                           // negative char values.
                           for (char ch : std::string(info.param.name)) n += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// Every entry of the command table: the letters reach the handler of that
// name, and the length rule lets through exactly the lengths it should.
struct TableEntry {
  // Includes the level digit where there is one, as in "1M".
  const char* letters;
  const char* name;
  // Counts characters of parameter text, not parameters: RIP_GOTOXY has two numbers of two digits,
  // so 4.
  int count;
  bool exact;  // false: at least `count`
};

const TableEntry kTable[] = {
    {"w", "RIP_TEXT_WINDOW", 10, true},     {"v", "RIP_VIEWPORT", 8, true},
    {"*", "RIP_RESET_WINDOWS", 0, false},   {"e", "RIP_ERASE_WINDOW", 0, false},
    {"E", "RIP_ERASE_VIEW", 0, false},      {"g", "RIP_GOTOXY", 4, true},
    {"H", "RIP_HOME", 0, false},            {">", "RIP_ERASE_EOL", 0, false},
    {"c", "RIP_COLOR", 2, true},            {"Q", "RIP_SET_PALETTE", 32, true},
    {"a", "RIP_ONE_PALETTE", 4, true},      {"W", "RIP_WRITE_MODE", 2, true},
    {"m", "RIP_MOVE", 4, true},             {"T", "RIP_TEXT", 0, false},
    {"@", "RIP_TEXT_XY", 4, false},         {"Y", "RIP_FONT_STYLE", 8, true},
    {"X", "RIP_PIXEL", 4, true},            {"L", "RIP_LINE", 8, true},
    {"R", "RIP_RECTANGLE", 8, true},        {"B", "RIP_BAR", 8, true},
    {"C", "RIP_CIRCLE", 6, true},           {"O", "RIP_OVAL", 12, true},
    {"o", "RIP_FILLED_OVAL", 8, true},      {"A", "RIP_ARC", 10, true},
    {"V", "RIP_OVAL_ARC", 12, true},        {"I", "RIP_PIE_SLICE", 10, true},
    {"i", "RIP_OVAL_PIE_SLICE", 12, true},  {"Z", "RIP_BEZIER", 18, true},
    {"P", "RIP_POLYGON", 2, false},         {"p", "RIP_FILL_POLYGON", 2, false},
    {"F", "RIP_FILL", 6, true},             {"=", "RIP_LINE_STYLE", 8, true},
    {"S", "RIP_FILL_STYLE", 4, true},       {"s", "RIP_FILL_PATTERN", 18, true},
    {"#", "RIP_NO_MORE", 0, false},         {"1M", "RIP_MOUSE", 17, false},
    {"1K", "RIP_KILL_MOUSE_FIELDS", 0, false}, {"1T", "RIP_BEGIN_TEXT", 10, true},
    {"1t", "RIP_REGION_TEXT", 1, false},    {"1E", "RIP_END_TEXT", 0, false},
    {"1C", "RIP_GET_IMAGE", 9, true},       {"1P", "RIP_PUT_IMAGE", 7, true},
    {"1W", "RIP_WRITE_ICON", 2, false},     {"1I", "RIP_LOAD_ICON", 10, false},
    {"1B", "RIP_BUTTON_STYLE", 36, true},   {"1U", "RIP_BUTTON", 12, false},
    {"1R", "RIP_READ_SCENE", 9, false},     {"1G", "RIP_COPY_REGION", 12, true},
};

TEST_F(RipTest, EveryCommandReachesItsHandlerWithinItsLengthRule) {
  for (const TableEntry& e : kTable) {
    SCOPED_TRACE(e.name);
    // One below the limit, the limit and one above. For "g" (4, exact) only length 4 is
    // dispatched; for "@" (at least 4) lengths 4 and 5 are. A count of 0 has no length below it,
    // so -1 is skipped.
    for (int length : {e.count - 1, e.count, e.count + 1}) {
      if (length < 0) continue;
      dispatched().clear();
      std::string params(length, '0');
      // The closing line feed also puts the parser at a line start, which the next round's "!"
      // needs.
      feed("!|" + std::string(e.letters) + params + "\n");
      bool want = e.exact ? length == e.count : length >= e.count;
      std::vector<std::string> expected;
      if (want) expected.push_back(std::string(e.name) + ":" + params);
      EXPECT_EQ(dispatched(), expected) << "length " << length;
    }
  }
}

TEST_F(RipTest, NonANSIParsingOnLetsABangStartALineMidText) {
  feed("abc");
  rip->NonANSIParsingOn();
  // The bang comes at column 3, where it would be plain text with the mode off.
  feed("!|c01\n");
  EXPECT_EQ(dispatched(), std::vector<std::string>{"RIP_COLOR:01"});
  feed("x");
  rip->NonANSIParsingOff();
  feed("\n");
  // Switching off also cancels the line start that the line feed just gave. The next "!" is then
  // text although it follows a line feed, and the count stays at 1.
  rip->NonANSIParsingOff();
  feed("!|c02\n");
  EXPECT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(rip->TerminalType(), 2);
}

TEST_F(RipTest, ACommandLongerThanTheBufferIsCutThere) {
  std::string text(3000, 'x');
  // The surplus is dropped, not carried over: the bar still ends the long command and the colour
  // command after it arrives whole.
  feed("!|T" + text + "|c01\n");
  ASSERT_EQ(dispatched().size(), 2u);
  // The buffer holds 1023 characters and the NUL: the letter and 1022.
  EXPECT_EQ(dispatched()[0], "RIP_TEXT:" + std::string(kRipCommandSize - 2, 'x'));
  EXPECT_EQ(dispatched()[1], "RIP_COLOR:01");
  // Escaped bytes are held to the same limit.
  dispatched().clear();
  std::string escaped;
  // A pair takes two bytes of input but stores one, so 1500 pairs would store 1500 bars, still
  // more than the 1022 that fit.
  for (int i = 0; i < 1500; ++i) escaped += "\\|";
  feed("!|T" + escaped + "\n");
  ASSERT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(dispatched()[0], "RIP_TEXT:" + std::string(kRipCommandSize - 2, '|'));
}

TEST_F(RipTest, TheTextCursorIsHiddenThroughoutARipLine) {
  EXPECT_EQ(rip->cursor_shown, 1);
  feed("!|c01");
  EXPECT_EQ(rip->cursor_shown, 0);
  feed("|c02\n");
  // The end of the RIP line does not bring the cursor back; the next printed character does.
  EXPECT_EQ(rip->cursor_shown, 0);
  feed("x");
  EXPECT_EQ(rip->cursor_shown, 1);
}

TEST_F(RipTest, ARipLineOfStateCommandsLeavesTheScreenAlone) {
  feed("ab\n!");  // the cursor is hidden now
  fill_screen(9);
  // These commands set state or move the cursor, and "Hello" is RIP_HOME. A single painted pixel,
  // or the underline coming back at the line's end, would break the field of colour 9.
  feed("|c0F|Hello|w0000101001|g0101\r\n");
  EXPECT_TRUE(all_pixels(0, 0, 639, 349, 9));
}

struct MegaCase {
  const char* text;
  // k is the offset of the first digit and n the number of digits.
  int k, n;
  unsigned value;
};

TEST(MegaNum, ReadsBase36) {
  // "1234" from offset 1 with two digits reads "23", 2 * 36 + 3 = 75. ZZZZ wraps to 41215. A "!"
  // has code 33 and counts as -15, so "!!" is -555, or 64981 in 16 bits.
  const MegaCase cases[] = {
      {"00", 0, 2, 0},        {"0Z", 0, 2, 35},       {"10", 0, 2, 36},
      {"ZZ", 0, 2, 1295},     {"zz", 0, 2, 1295},     {"aA", 0, 2, 370},
      {"xx0A", 2, 2, 10},     {"5", 0, 1, 5},         {"1234", 1, 2, 2 * 36 + 3},
      // Four digits are taken modulo 65536: ZZZZ is 1679615.
      {"ZZZZ", 0, 4, 1679615 % 65536},
      // Other characters count as their code minus 48.
      {"!!", 0, 2, static_cast<unsigned>(-(15 * 36 + 15)) & 0xFFFF},
      {"0:", 0, 2, 10},
      // The text ends before n characters: what there is.
      {"A", 0, 2, 10},        {"", 0, 2, 0},
  };
  for (const MegaCase& c : cases) EXPECT_EQ(MegaNum(c.text, c.k, c.n), c.value) << c.text;
  // The helper mega goes the other way: 1295 is 35 * 36 + 35, written in two digits.
  EXPECT_EQ(mega(1295, 2), "ZZ");
}

}  // namespace
