// The RIP stream parser: which bytes become commands, how they are framed
// and escaped, which handler each command letter reaches with which
// parameter text, and how MegaNums read.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rip_fixture.h"

namespace {

using riptest::dispatched;
using riptest::mega;
using riptest::RipTest;

// One input to a fresh emulator and everything expected to come of it. The command list is
// compared whole and in order, so an extra command fails a case just as a missing one does, and an
// empty list means that nothing may be dispatched.
struct StreamCase {
  const char* name;
  // A std::string and not a C string, because one case holds a NUL byte and has to give its length
  // of 9 itself.
  std::string input;
  std::vector<std::string> commands;
  // Both count from 0 inside the current text window: after a window at (1, 2) and a goto to (3,
  // 4) the cursor reads 3, 4 and not 4, 6.
  int column = -1, row = -1;  // text cursor afterwards; -1: not checked
};

// The table is built at the first call, so it exists whenever the test registration below asks for
// it.
const std::vector<StreamCase>& stream_cases() {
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// RipTest's SetUp runs for each parameter, so every case starts with an empty command record and
// the cursor of a new machine.
class RipStream : public RipTest, public ::testing::WithParamInterface<StreamCase> {};

// The whole input is fed before anything is checked, so the cursor position is the one left after
// the last byte, including text that follows a RIP line.
TEST_P(RipStream, DispatchesTheCommands) {
  const StreamCase& c = GetParam();
  feed(c.input);
  EXPECT_EQ(dispatched(), c.commands);
  if (c.column >= 0) { EXPECT_EQ(rip->text_window().cursor_x, c.column); }
  if (c.row >= 0) { EXPECT_EQ(rip->text_window().cursor_y, c.row); }
}

INSTANTIATE_TEST_SUITE_P(Streams, RipStream, ::testing::ValuesIn(stream_cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           std::string n;
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants each name once, so two cases must differ in more than
                           // punctuation: "level-0" and "level 0" would both give "level_0". The
                           // cast is needed because isalnum is undefined for negative values.
                           for (char ch : std::string(info.param.name)) n += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// Every command the emulator runs, as the RIPscrip standard lays out its
// parameters: a field of n MegaNum or text characters is "name:n", "text*"
// is free text of any length up to the end, "name+" at least one character
// of it. The length rule each command is held to follows from its fields:
// fixed fields only, exactly their sum; a free tail, at least the sum.
struct Command {
  // The text sent after the bar: one character for level 0, or the digit 1 and a character for
  // level 1, so "T" and "1T" are separate entries.
  const char* letters;
  const char* name;
  // Only the widths and the tail marks are evaluated, by rule_of; the field names are there for
  // the reader.
  const char* fields;
};

// Two tests share this table: one sends each entry at several lengths, the other skips the entries
// and expects silence from the remaining letters.
const Command kCommands[] = {
    // Windows and the text cursor.
    {"w", "RIP_TEXT_WINDOW", "x0:2 y0:2 x1:2 y1:2 wrap:1 size:1"},
    {"v", "RIP_VIEWPORT", "x0:2 y0:2 x1:2 y1:2"},
    {"*", "RIP_RESET_WINDOWS", "text*"},
    {"e", "RIP_ERASE_WINDOW", "text*"},
    {"E", "RIP_ERASE_VIEW", "text*"},
    {"g", "RIP_GOTOXY", "x:2 y:2"},
    {"H", "RIP_HOME", "text*"},
    {">", "RIP_ERASE_EOL", "text*"},
    {"#", "RIP_NO_MORE", "text*"},
    // Colours and styles.
    {"c", "RIP_COLOR", "color:2"},
    {"Q", "RIP_SET_PALETTE", "c0:2 c1:2 c2:2 c3:2 c4:2 c5:2 c6:2 c7:2 c8:2 c9:2 c10:2 c11:2 c12:2 c13:2 c14:2 c15:2"},
    {"a", "RIP_ONE_PALETTE", "color:2 value:2"},
    {"W", "RIP_WRITE_MODE", "mode:2"},
    {"=", "RIP_LINE_STYLE", "style:2 user_pattern:4 thickness:2"},
    {"S", "RIP_FILL_STYLE", "pattern:2 color:2"},
    {"s", "RIP_FILL_PATTERN", "row0:2 row1:2 row2:2 row3:2 row4:2 row5:2 row6:2 row7:2 color:2"},
    // Drawing.
    {"m", "RIP_MOVE", "x:2 y:2"},
    {"X", "RIP_PIXEL", "x:2 y:2"},
    {"L", "RIP_LINE", "x0:2 y0:2 x1:2 y1:2"},
    {"R", "RIP_RECTANGLE", "x0:2 y0:2 x1:2 y1:2"},
    {"B", "RIP_BAR", "x0:2 y0:2 x1:2 y1:2"},
    {"C", "RIP_CIRCLE", "x:2 y:2 radius:2"},
    {"O", "RIP_OVAL", "x:2 y:2 start_angle:2 end_angle:2 x_radius:2 y_radius:2"},
    {"o", "RIP_FILLED_OVAL", "x:2 y:2 x_radius:2 y_radius:2"},
    {"A", "RIP_ARC", "x:2 y:2 start_angle:2 end_angle:2 radius:2"},
    {"V", "RIP_OVAL_ARC", "x:2 y:2 start_angle:2 end_angle:2 x_radius:2 y_radius:2"},
    {"I", "RIP_PIE_SLICE", "x:2 y:2 start_angle:2 end_angle:2 radius:2"},
    {"i", "RIP_OVAL_PIE_SLICE", "x:2 y:2 start_angle:2 end_angle:2 x_radius:2 y_radius:2"},
    {"Z", "RIP_BEZIER", "x1:2 y1:2 x2:2 y2:2 x3:2 y3:2 x4:2 y4:2 count:2"},
    {"P", "RIP_POLYGON", "points:2 text*"},
    {"p", "RIP_FILL_POLYGON", "points:2 text*"},
    {"F", "RIP_FILL", "x:2 y:2 border:2"},
    // Stroked text.
    {"T", "RIP_TEXT", "text*"},
    {"@", "RIP_TEXT_XY", "x:2 y:2 text*"},
    {"Y", "RIP_FONT_STYLE", "font:2 direction:2 size:2 reserved:2"},
    {"1T", "RIP_BEGIN_TEXT", "x0:2 y0:2 x1:2 y1:2 reserved:2"},
    {"1t", "RIP_REGION_TEXT", "justify:1 text*"},
    {"1E", "RIP_END_TEXT", "text*"},
    // Mouse regions, images, icons and scenes.
    {"1M", "RIP_MOUSE", "number:2 x0:2 y0:2 x1:2 y1:2 invert:1 reset:1 reserved:5 text*"},
    {"1K", "RIP_KILL_MOUSE_FIELDS", "text*"},
    {"1C", "RIP_GET_IMAGE", "x0:2 y0:2 x1:2 y1:2 reserved:1"},
    {"1P", "RIP_PUT_IMAGE", "x:2 y:2 mode:2 reserved:1"},
    {"1G", "RIP_COPY_REGION", "x0:2 y0:2 x1:2 y1:2 reserved:2 destination_line:2"},
    {"1W", "RIP_WRITE_ICON", "reserved:1 name+"},
    {"1I", "RIP_LOAD_ICON", "x:2 y:2 mode:2 clipboard:1 reserved:2 name+"},
    {"1R", "RIP_READ_SCENE", "reserved:8 name+"},
    // Buttons.
    {"1B", "RIP_BUTTON_STYLE",
     "width:2 height:2 orientation:2 flags:4 bevel_size:2 label_color:2 shadow_color:2 bright:2 dark:2 "
     "surface:2 group:2 flags2:2 underline_color:2 corner_color:2 reserved:6"},
    {"1U", "RIP_BUTTON", "x0:2 y0:2 x1:2 y1:2 hotkey:2 flags:1 reserved:1 text*"},
};

// The shortest parameter text a command's fields allow, and whether a
// longer one is allowed too.
struct LengthRule {
  int length = 0;
  bool longer = false;
};

// Adds up the fields, which are separated by spaces. RIP_TEXT_WINDOW gives 2+2+2+2+1+1 = 10 and
// nothing longer; RIP_LOAD_ICON gives 2+2+2+1+2 = 9 for its fixed fields and 1 for "name+", so 10
// or more.
LengthRule rule_of(const char* fields) {
  LengthRule rule;
  std::istringstream in(fields);
  for (std::string field; in >> field;) {
    char last = field.back();
    if (last == '*' || last == '+') {
      rule.longer = true;
      // A "+" tail needs one character, while a "*" tail may be empty and adds nothing.
      rule.length += last == '+';
    } else {
      // The width is read from behind the colon, so digits in a field's name do not count:
      // "flags2:2" adds 2. A field with neither a colon nor a tail mark would make stoi throw.
      rule.length += std::stoi(field.substr(field.find(':') + 1));
    }
  }
  return rule;
}

TEST_F(RipTest, EveryCommandReachesItsHandlerWithinItsLengthRule) {
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    LengthRule rule = rule_of(c.fields);
    // One short, exact, one over and well over. For RIP_COLOR these are 1, 2, 3 and 9 characters,
    // of which only 2 may run.
    for (int length : {rule.length - 1, rule.length, rule.length + 1, rule.length + 7}) {
      // A command of free text alone has a minimum of 0, so there is no shorter text to try.
      if (length < 0) continue;
      // One emulator serves the whole loop, so the record has to be emptied or earlier commands
      // would show up in this comparison.
      dispatched().clear();
      // Zeros are good both as MegaNum digits and as text, so the length is the only thing that
      // varies.
      std::string params(length, '0');
      feed("!|" + std::string(c.letters) + params + "\n");
      bool runs = length == rule.length || (length > rule.length && rule.longer);
      std::vector<std::string> expected;
      if (runs) expected.push_back(std::string(c.name) + ":" + params);
      EXPECT_EQ(dispatched(), expected) << "length " << length;
    }
  }
}

TEST_F(RipTest, LettersWithoutACommandDoNothing) {
  std::set<std::string> commands;
  for (const Command& c : kCommands) commands.insert(c.letters);
  // The printable characters without the space, 0x21 to 0x7E.
  for (int ch = 0x21; ch < 0x7F; ++ch) {
    // A bar ends a command, a backslash escapes, "1" to "9" are levels.
    if (ch == '|' || ch == '\\' || (ch >= '1' && ch <= '9')) continue;
    // Each character is tried on both levels, since it may be free on one and taken on the other:
    // "k" and "1k" are both free, but "M" is free only on level 0.
    for (std::string letters : {std::string(1, static_cast<char>(ch)), "1" + std::string(1, static_cast<char>(ch))}) {
      if (commands.count(letters)) continue;
      dispatched().clear();
      // Forty characters are more than the largest minimum in the table, the 36 of
      // RIP_BUTTON_STYLE, so a handler that takes free text would not be passed over for want of
      // length.
      feed("!|" + letters + std::string(40, '0') + "\n");
      EXPECT_TRUE(dispatched().empty()) << letters;
    }
  }
}

// The cursor stands behind "abc", where a bang is otherwise plain text, as the stream cases show.
TEST_F(RipTest, NonANSIParsingOnLetsABangStartALineMidText) {
  feed("abc");
  rip->NonANSIParsingOn();
  feed("!|c01\n");
  EXPECT_EQ(dispatched(), std::vector<std::string>{"RIP_COLOR:01"});
  feed("x");
  rip->NonANSIParsingOff();
  feed("\n");
  // The line feed just sent would let a bang start a RIP line. This second call comes after it and
  // takes that away again, so the next bang is text and the count stays at 1.
  rip->NonANSIParsingOff();
  feed("!|c02\n");
  EXPECT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(rip->TerminalType(), 2);
}

TEST_F(RipTest, ACommandLongerThanTheBufferIsCutThere) {
  std::string text(3000, 'x');
  feed("!|T" + text + "|c01\n");
  ASSERT_EQ(dispatched().size(), 2u);
  // The buffer holds 1023 characters and the NUL: the letter and 1022.
  EXPECT_EQ(dispatched()[0], "RIP_TEXT:" + std::string(kRipCommandSize - 2, 'x'));
  // What exceeds the buffer is dropped only up to the next bar, and the command after it is read
  // as usual.
  EXPECT_EQ(dispatched()[1], "RIP_COLOR:01");
  // Escaped bytes are held to the same limit.
  dispatched().clear();
  std::string escaped;
  // Each pair sends two bytes but stores one, so the limit is seen to apply to stored characters:
  // 3000 bytes sent leave 1022 bars.
  for (int i = 0; i < 1500; ++i) escaped += "\\|";
  feed("!|T" + escaped + "\n");
  ASSERT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(dispatched()[0], "RIP_TEXT:" + std::string(kRipCommandSize - 2, '|'));
}

// The line feed that ends the RIP line does not bring the cursor back; the next ordinary character
// does.
TEST_F(RipTest, TheTextCursorIsHiddenThroughoutARipLine) {
  EXPECT_EQ(rip->text_window().cursor_shown, 1);
  feed("!|c01");
  EXPECT_EQ(rip->text_window().cursor_shown, 0);
  feed("|c02\n");
  EXPECT_EQ(rip->text_window().cursor_shown, 0);
  feed("x");
  EXPECT_EQ(rip->text_window().cursor_shown, 1);
}

TEST_F(RipTest, ARipLineOfStateCommandsLeavesTheScreenAlone) {
  // The bang is sent ahead of the background so that hiding the cursor cannot count as a change to
  // it. The next feed continues this same RIP line.
  feed("ab\n!");  // the cursor is hidden now
  fill_screen(9);
  feed("|c0F|Hello|w0000101001|g0101\r\n");
  EXPECT_TRUE(all_pixels(0, 0, 639, 349, 9));
}

struct MegaCase {
  const char* text;
  // Index of the first digit and number of digits to read: "1234" with 1 and 2 reads "23", which
  // is 2 * 36 + 3 = 75.
  int k, n;
  unsigned value;
};

// Lower case reads like upper case, so "aA" is 10 * 36 + 10 = 370. A "!" counts as 33 - 48 = -15,
// so "!!" is -555, which wraps to 64981 in 16 bits. A text that ends early is not padded: "A" read
// as two digits is 10, not 360.
TEST(MegaNum, ReadsBase36) {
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
  // The fixture's writer has to agree with the reader, as other tests build their parameters with
  // it: 1295 is 35 * 36 + 35.
  EXPECT_EQ(mega(1295, 2), "ZZ");
}

}  // namespace
