// The line chat: for a caller without ANSI, and in a RIPscrip session.
// Running text on both screens, word wrap at the end of a line, and the
// screen sent again in plain characters up to the cursor afterwards.
#include <deque>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "tests/door_chat/chat_fixture.h"

namespace {

using chat_test::ChatSession;
using chat_test::cut_after;
using chat_test::repeat;
using chat_test::Screen;
using chat_test::snapshot_at;
using pc::testing::script_key;
using pc::testing::script_keys;

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// The first row below the one that says chat has begun.
int first_chat_row(const Screen& s) {
  for (int row = 1; row <= 23; ++row)
    if (s.trimmed(row) == "Chat mode entered..........") return row + 1;
  return 0;
}

class LineChat : public ChatSession {
 protected:
  void SetUp() override {
    ChatSession::SetUp();
    OxAnsiColor = 0;
  }
  // Without ANSI the game's screen is running text.
  void draw_plain_screen() {
    OxClrScr();
    OxPuts("Quorbit Trivia\nWhich planet has the most moons?\nYour answer: ");
    caller().clear_sent();
  }
};

TEST_F(LineChat, RunningTextAndTheScreenSentAgainUpToTheCursor) {
  draw_plain_screen();
  script_keys("hi", 100);
  caller().type("yo", 200);
  script_keys("\r", 300);
  caller().type("ok", 400);
  script_key(chat_test::kEsc, 500);
  Screen waiting;
  snapshot_at(1400, waiting);
  chat_session();

  const std::string during =
      "\n\rChat mode entered..........\n\rhiyo\n\r\n\rok\n\rChat mode ended..........\n\r";
  const std::string repaint = "\f" + padded("Quorbit Trivia") +
                              padded("Which planet has the most moons?") + "Your answer:  \b \b";
  EXPECT_EQ(sent(), during + repaint);
  EXPECT_EQ(chat, 0);
  // The screen is sent again only after a second.
  EXPECT_EQ(waiting.trimmed(first_chat_row(waiting) + 3), "Chat mode ended..........");
  EXPECT_GE(pc::now_ms(), 1500);

  Screen after = Screen::now();
  EXPECT_EQ(after.trimmed(1), "Quorbit Trivia");
  EXPECT_EQ(after.trimmed(2), "Which planet has the most moons?");
  EXPECT_EQ(after.trimmed(3), "Your answer:");
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(after.trimmed(row), "") << row;
  EXPECT_EQ(after.row, 3);
  EXPECT_EQ(after.column, 14);
}

TEST_F(LineChat, AWordThatReachesColumn80BeginsTheNextLine) {
  struct Case {
    const char* name;
    bool caller;
    std::string typed;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"the last word moves", false, repeat("x", 70) + " abcdefghij", {repeat("x", 70), "abcdefghij"}},
      {"the caller's word moves too", true, repeat("x", 70) + " abcdefghij", {repeat("x", 70), "abcdefghij"}},
      {"a line without a blank runs on", false, repeat("z", 85), {repeat("z", 80), repeat("z", 5)}},
      {"a blank in column 1 does not count", true, " " + repeat("q", 80), {" " + repeat("q", 79), "q"}},
      {"Enter gives a blank line between", false, "one\rtwo", {"one", "", "two"}},
      {"backspace", true, "abc\bd", {"abd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({});
    OxAnsiColor = 0;
    OxClrScr();
    if (c.caller)
      caller().type(c.typed, 100);
    else
      script_keys(c.typed, 100);
    Screen during;
    snapshot_at(2000, during);
    script_key(chat_test::kEsc, 3000);
    chat_session();
    int first = first_chat_row(during);
    ASSERT_NE(first, 0);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(during.trimmed(first + static_cast<int>(i)), c.rows[i]);
    EXPECT_EQ(during.trimmed(first + static_cast<int>(c.rows.size())), "");
  }
}

TEST_F(LineChat, ControlCodesAndKeysWithoutACharacterShowNothing) {
  draw_plain_screen();
  const char hostile[] = "\033[2Ja\0b\fc\033";
  caller().type(std::string(hostile, sizeof hostile - 1), 100);
  script_key(chat_test::kUp, 200);
  script_key(pc::key::kF1, 210);
  script_key(12, 220);
  script_keys("d", 230);
  // The caller's lone ESC holds the chat for a moment: the terminal might
  // still send the rest of a sequence.
  Screen during;
  snapshot_at(1000, during);
  script_key(chat_test::kEsc, 1100);
  chat_session();
  // The caller's sequence and his trailing ESC are read whole and dropped.
  EXPECT_EQ(during.trimmed(first_chat_row(during)), "abcd");
  std::string chat_bytes = cut_after(sent(), "Chat mode entered..........\n\r");
  EXPECT_EQ(chat_bytes.substr(0, 5), "abcd\n");
}

// An emulator that takes F1 as a hot key and gives "ok" for it, as the
// RIPscrip emulator does for a button's host command.
class HotKeyEmulator final : public EMULATORCLASS {
 public:
  int Putc(unsigned char ch) override { return UIPutc(ch); }
  int mbhit() override { return queue_.empty() ? 0 : 1; }
  int getmb() override {
    int key = queue_.front();
    queue_.pop_front();
    return key;
  }
  short CheckForKeyboardHit(short key) override {
    if (key != pc::key::kF1) return key;
    queue_.assign({'o', 'k'});
    return -1;
  }
  int TerminalType() override { return 2; }

 private:
  std::deque<int> queue_;
};

TEST_F(ChatSession, ARipSessionChatsInLinesAndKeepsNoCopy) {
  HotKeyEmulator rip;
  Terminal = &rip;
  OxEmulatorType = 2;
  OxPuts("picture");
  std::memset(chatbuffer, 0xA5, sizeof chatbuffer);
  caller().clear_sent();
  script_keys("a", 100);
  script_key(pc::key::kF1, 200);
  caller().type("b", 300);
  script_key(chat_test::kEsc, 400);
  chat_session();
  EXPECT_EQ(sent(), "\n\rChat mode entered..........\n\raokb\n\rChat mode ended..........\n\r");
  for (unsigned char byte : chatbuffer) ASSERT_EQ(byte, 0xA5);
  EXPECT_EQ(chat, 0);
}

// A RIPscrip emulator whose mouse button is stuck down when the sysop
// presses the hot key F1 of an inverting button: it reads the mouse until
// the button is up, as the RIPscrip emulator does, or until the door's
// hold handler gives the hold up.
class StuckButtonEmulator final : public EMULATORCLASS {
 public:
  int Putc(unsigned char ch) override { return UIPutc(ch); }
  short CheckForKeyboardHit(short key) override {
    if (key != pc::key::kF1) return key;
    for (int first_pass = 1;; first_pass = 0) {
      pc::REGS r{};
      r.x.ax = 3;
      pc::int86(0x33, &r, &r);
      if (!(r.x.bx & 1) || !wait_while_held(first_pass)) break;
    }
    return -1;
  }
  int TerminalType() override { return 2; }
};

// In chat the sysop is there: a stuck hold outlasts the idle limit, and F9
// still ends the session.
TEST_F(ChatSession, F9EndsAHoldOfAStuckMouseButtonInChat) {
  StuckButtonEmulator rip;
  Terminal = &rip;
  pc::mouse_report(10, 10, 1);
  OxEmulatorType = 2;
  script_key(pc::key::kF1, 100);
  script_key(chat_test::kF9, 300000);
  script_key(chat_test::kEsc, 400000);
  EXPECT_EQ(chat_test::exit_code_of(chat_session), 0);
  EXPECT_GE(pc::now_ms(), 300000);
  EXPECT_LT(pc::now_ms(), 301000);
  EXPECT_EQ(sent().find("expired"), std::string::npos) << sent();
}

}  // namespace
