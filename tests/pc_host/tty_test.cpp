// The sysop's terminal backend on a pty, read back through a terminal
// emulator: what the sysop sees, which keys the program gets, the shell.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/host/tty.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/pc_host/terminal.h"

namespace {

// A cell is two bytes, character then attribute, 80 cells a row: row 3, column 5 is at (240 + 5) *
// 2 = 490, its attribute at 491.
void put(int row, int column, uint8_t ch, uint8_t attr) {
  uint16_t off = static_cast<uint16_t>((row * 80 + column) * 2);
  pc::pokeb(0xB800, off, ch);
  pc::pokeb(0xB800, off + 1, attr);
}

// Nothing stops at column 80: a longer text runs on into the next row, as video memory does, so
// callers keep within the row.
void put_text(int row, int column, const std::string& s, uint8_t attr) {
  for (char c : s) put(row, column++, static_cast<uint8_t>(c), attr);
}

void bios_video(uint8_t ah, uint16_t cx, uint16_t dx) {
  pc::REGS r{};
  r.h.ah = ah;
  r.x.cx = cx;
  r.x.dx = dx;
  pc::int86(0x10, &r, &r);
}

// Every key the BIOS keyboard holds, as the program's key codes.
std::vector<int> bios_keys() {
  std::vector<int> keys;
  for (;;) {
    pc::REGS r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    // INT 16h function 01h sets the zero flag (0x40) when no key waits, and otherwise leaves the
    // key in the buffer.
    if (r.x.flags & 0x40) return keys;
    // The call above wrote its results back into r, so AH has to be set again. Function 00h takes
    // the key out; without it the loop would find the same key for ever.
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    // Keys without a character have AL 0 and are told apart by scan code: F1 is 0x3B, so 256 + 59
    // = 315.
    keys.push_back(r.h.al ? r.h.al : 256 + r.h.ah);
  }
}

class TtyDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);
    pc::testing::reset_machine();
    // The display works on a duplicate, so term_ keeps its own descriptor for slave_name() and for
    // its destructor.
    display_ = pc::create_tty_display(::dup(term_.slave()));
    ASSERT_NE(display_, nullptr);
    pc::set_display(display_);
  }
  void TearDown() override {
    // The machine has to let go of the display before it is deleted, or it would be left with a
    // dangling pointer.
    pc::set_display(nullptr);
    delete display_;
  }
  // What the core does at an idle point.
  void show() {
    display_->refresh(true);
    term_.take_output();
  }
  // type() returns once the bytes can be read on the slave, so one poll_ready() finds them.
  // bios_keys() then empties the keyboard, and no key is carried over to the next case.
  std::vector<int> keys_for(const std::string& bytes) {
    term_.type(bytes);
    display_->poll_ready(POLLIN);
    return bios_keys();
  }

  Terminal term_;
  pc::Display* display_ = nullptr;
};

struct CellCase {
  uint8_t ch, attr;
  char32_t shown;
  int fore, back;
  bool blink;
};

// Palette indices as a 16-colour terminal numbers them: PC blue (1) is
// terminal colour 4, PC brown (6) is 3, the bright ones are 8 higher.
const CellCase kCells[] = {
    {0xC9, 0x1E, U'╔', 11, 4, false}, {0xCD, 0x1E, U'═', 11, 4, false},
    {0xBA, 0x1E, U'║', 11, 4, false}, {0xB0, 0x0A, U'░', 10, 0, false},
    {0xB1, 0x02, U'▒', 2, 0, false},  {0xB2, 0x4F, U'▓', 15, 1, false},
    {0xDB, 0x07, U'█', 7, 0, false},  {0x01, 0x70, U'☺', 0, 7, false},
    {0x03, 0x0C, U'♥', 9, 0, false}, {0x7F, 0x06, U'⌂', 3, 0, false},
    {0xE1, 0x35, U'ß', 5, 6, false},  {0x00, 0x17, U' ', 7, 4, false},
    {'Q', 0x8C, U'Q', 9, 0, true},    {'r', 0x9F, U'r', 15, 4, true},
};

// Each attribute is split in two: 0x1E is yellow (14) on blue (1). Yellow is bright brown, 3 + 8 =
// 11, and blue is 4. With bit 7 set, as in 0x9F, the background is still 1 and the cell blinks.
TEST_F(TtyDisplayTest, CellsShowCodePage437InPcColours) {
  for (size_t i = 0; i < std::size(kCells); ++i) put(3, static_cast<int>(i), kCells[i].ch, kCells[i].attr);
  show();
  for (size_t i = 0; i < std::size(kCells); ++i) {
    const CellCase& k = kCells[i];
    Terminal::Cell c = term_.cell(3, static_cast<int>(i));
    SCOPED_TRACE(testing::Message() << "byte " << int(k.ch) << " attribute " << int(k.attr));
    EXPECT_EQ(c.ch, k.shown);
    EXPECT_EQ(c.fore, k.fore);
    EXPECT_EQ(c.back, k.back);
    EXPECT_EQ(c.blink, k.blink);
  }
}

TEST_F(TtyDisplayTest, BlinkBitGivesBrightBackgroundWhenBlinkIsOff) {
  put(0, 0, 'Q', 0x8C);
  put(0, 1, 'r', 0x9F);
  // With blinking off, attribute bit 7 belongs to the background: 0x8C has background 8, shown as
  // 8, and 0x9F has 9, bright blue, shown as 4 + 8 = 12.
  pc::mk_fp(0x0040, 0x65)[0] &= ~0x20;  // CRT mode control: blink off
  show();
  EXPECT_FALSE(term_.cell(0, 0).blink);
  EXPECT_EQ(term_.cell(0, 0).back, 8);
  EXPECT_EQ(term_.cell(0, 1).back, 12);
}

TEST_F(TtyDisplayTest, SendsOnlyWhatChanged) {
  put_text(10, 5, "board", 0x1F);
  show();
  put(20, 40, 0xB2, 0x0E);
  display_->refresh(false);
  std::string sent = term_.take_output();
  EXPECT_NE(sent.find("\u2593"), std::string::npos);
  EXPECT_LT(sent.size(), 80u) << "one changed cell must not redraw the screen";
  EXPECT_EQ(term_.row_text(10), "     board");
  // The display compares against what it sent last, so even a refresh(true) with nothing changed
  // in between must send no byte at all.
  display_->refresh(true);
  EXPECT_EQ(term_.take_output(), "");
}

TEST_F(TtyDisplayTest, CursorFollowsTheBiosCursor) {
  bios_video(0x02, 0, 0x0C21);  // row 12, column 33
  show();
  EXPECT_EQ(term_.cursor_row(), 12);
  EXPECT_EQ(term_.cursor_column(), 33);
  EXPECT_TRUE(term_.cursor_visible());
  bios_video(0x01, 0x2000, 0);  // hidden shape
  show();
  EXPECT_FALSE(term_.cursor_visible());
  bios_video(0x01, 0x0607, 0);
  show();
  EXPECT_TRUE(term_.cursor_visible());
}

TEST_F(TtyDisplayTest, SmallTerminalShowsWhatFitsAndANotice) {
  // From row 10 on the text is 6 + 70 + 4 = 80 characters and fills the row exactly; the first
  // nine rows have 79. A cut at any narrower width therefore shows.
  auto full_row = [](int r) { return "row " + std::to_string(r + 1) + std::string(70, '-') + "|end"; };
  for (int r = 0; r < 25; ++r) put_text(r, 0, full_row(r), 0x07);
  show();
  struct Size {
    int rows, columns;
  } sizes[] = {{20, 60}, {25, 60}, {22, 80}, {2, 80}};
  // The sizes fall short in both directions, in width only and in height only; 2 rows leave a
  // single row of text. The notice takes the last row, so the comparison stops one row before it.
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.columns << " x " << size.rows);
    term_.resize(size.rows, size.columns);
    display_->service(true);
    term_.take_output();
    for (int r = 0; r < size.rows - 1; ++r)
      EXPECT_EQ(term_.row_text(r), full_row(r).substr(0, static_cast<size_t>(size.columns)));
    EXPECT_NE(term_.row_text(size.rows - 1).find("80 x 25"), std::string::npos)
        << term_.row_text(size.rows - 1);
  }
  // At full size the notice must be gone again, so this time the last row is compared too.
  term_.resize(25, 80);
  display_->service(true);
  term_.take_output();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(term_.row_text(r), full_row(r));
}

TEST_F(TtyDisplayTest, GraphicsModeShowsANoticeAndKeepsTheKeys) {
  put_text(5, 0, "text screen", 0x07);
  show();
  pc::set_graphics_active(true);
  show();
  EXPECT_NE(term_.row_text(0).find("graphics"), std::string::npos);
  EXPECT_EQ(term_.row_text(5), "");
  // The keyboard is read from the same terminal while the notice is up, so F1 must still come
  // through.
  EXPECT_EQ(keys_for("\033OP"), std::vector<int>{315});
  pc::set_graphics_active(false);
  show();
  EXPECT_EQ(term_.row_text(5), "text screen");
}

TEST_F(TtyDisplayTest, BellOfTheDosConsoleRingsOnTheTerminal) {
  pc::printf("ding\a");
  EXPECT_NE(term_.take_output().find('\a'), std::string::npos);
}

struct KeyCase {
  const char* name;
  std::string bytes;  // as an xterm sends them
  std::vector<int> codes;
};

// Codes from 256 up are 256 plus the BIOS scan code: Shift+F1 is 0x54, so 340. The euro sign's
// literal is split before "b" because a hex escape would take the b as another digit; an octal
// escape ends after three digits, so "\0331" is Esc and then 1.
const KeyCase kKeys[] = {
    {"letter", "a", {'a'}},
    {"two letters", "xy", {'x', 'y'}},
    {"Enter", "\r", {13}},
    {"Backspace as DEL", "\x7f", {8}},
    {"Backspace as BS", "\b", {8}},
    {"Tab", "\t", {9}},
    {"Ctrl+A", "\x01", {1}},
    {"e acute in code page 437", "\xc3\xa9", {0x82}},
    {"character outside code page 437", "\xe2\x82\xac" "b", {'b'}},
    {"F1", "\033OP", {315}},
    {"F5", "\033[15~", {319}},
    {"F10", "\033[21~", {324}},
    {"F12", "\033[24~", {390}},
    {"Shift+F1", "\033[1;2P", {340}},
    {"Home", "\033OH", {327}},
    {"Up", "\033OA", {328}},
    {"PgUp", "\033[5~", {329}},
    {"Left", "\033OD", {331}},
    {"Right", "\033OC", {333}},
    {"End", "\033OF", {335}},
    {"Down", "\033OB", {336}},
    {"PgDn", "\033[6~", {337}},
    {"Ins", "\033[2~", {338}},
    {"Del", "\033[3~", {339}},
    {"Ctrl+Left", "\033[1;5D", {371}},
    {"Alt+D", "\033d", {288}},
    {"Alt+Shift+D", "\033D", {288}},
    {"Alt+X", "\033x", {301}},
    {"Alt+1", "\0331", {256 + 0x78}},
    {"Esc alone", "\033", {27}},
    {"Esc twice", "\033\033", {27, 27}},
    {"Esc then a sign", "\033!", {27, '!'}},
};

TEST_F(TtyDisplayTest, TerminalKeysBecomeBiosKeyCodes) {
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(keys_for(k.bytes), k.codes);
  }
}

TEST_F(TtyDisplayTest, KeysArriveThroughIdle) {
  term_.type("\033[17~");  // F6
  // No poll_ready() here: idle() alone has to fetch the key from the terminal. F6 is scan code
  // 0x40, so 256 + 64 = 320.
  pc::idle();
  EXPECT_EQ(bios_keys(), std::vector<int>{320});
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name into this array, so it cannot be a string literal; path_ keeps
    // a copy after the array is gone.
    char tmpl[] = "/tmp/qb_tty_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(TtyDisplayTest, ShellRunsOnTheTerminalAndTheScreenComesBack) {
  TempDir dir;
  std::string shell = dir.path() + "/shell";
  // tty names the terminal on the script's standard input, so its line proves which one the shell
  // was given. The exit status 3 is what spawn_shell() has to return.
  std::ofstream(shell) << "#!/bin/sh\necho \"shell on $(tty)\"\necho to-stderr >&2\nexit 3\n";
  ::chmod(shell.c_str(), 0755);
  ::setenv("SHELL", shell.c_str(), 1);

  put_text(0, 0, "Type EXIT to return to the door.....", 0x07);
  put_text(12, 30, "kept", 0x1E);
  bios_video(0x02, 0, 0x0100);  // row 1, column 0
  show();

  EXPECT_EQ(pc::spawn_shell(), 3);
  std::string seen = term_.take_output();
  // show() has already taken the first drawing, so finding the line in seen means it was written
  // again, and it must come before the shell's own output.
  size_t note = seen.find("Type EXIT to return to the door.....");
  size_t ran = seen.find("shell on " + term_.slave_name());
  ASSERT_NE(note, std::string::npos);
  ASSERT_NE(ran, std::string::npos) << seen;
  EXPECT_LT(note, ran);
  EXPECT_NE(seen.find("to-stderr"), std::string::npos);
  // Afterwards the whole screen is drawn again over the shell's lines.
  EXPECT_EQ(term_.row_text(1), "");
  EXPECT_EQ(term_.row_text(12), std::string(30, ' ') + "kept");
  EXPECT_EQ(keys_for("z"), std::vector<int>{'z'});
}

// No display is set here, so there is no terminal to run a shell on and spawn_shell() answers -1
// instead of starting one.
TEST(TtyShell, HeadlessHasNoShell) {
  pc::testing::reset_machine();
  EXPECT_EQ(pc::spawn_shell(), -1);
}

}  // namespace
