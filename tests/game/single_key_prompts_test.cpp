// Every prompt that reads one key, with a caller on the line pressing each
// key of every terminal that has no character: the whole sequence is one
// key that is none of the letters the prompt waits for. It does what any
// other key does there (the prompt again, or "any key" once), leaves none
// of its bytes for the next read and never reaches the sysop's commands.
#include <string>

#include "pc/hardware.h"
#include "tests/game/game_fixture.h"
#include "tests/terminal_keys.h"

namespace {

using game_test::exit_code_of;
using game_test::GameTest;
using game_test::player_bytes;
using game_test::trimmed_row;
using pc::testing::at_time;
using pc::testing::CallerLine;
using pc::testing::script_key;

// The caller presses the key at kKeyMs; the test looks at kLookMs; the
// key that moves the prompt on comes at kNextMs.
constexpr int64_t kKeyMs = 1000;
constexpr int64_t kLookMs = 2500;
constexpr int64_t kNextMs = 3000;
// The caller pane's first row in the split-screen chat.
constexpr int kCallerPaneRow = 12;

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string numbered_lines(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) file += "line " + std::to_string(i) + "\r\n";
  return file;
}

// Public: the prompts of the table below drive it.
class SingleKeyPrompt : public GameTest {
 public:
  using GameTest::write_file;

  // A fresh machine with the caller at 38400 bps on COM1, in ANSI.
  void remote_session() {
    OxCommClose();
    fresh_machine();
    local_session();
    caller = &pc::testing::attach_caller(1);
    OxBaudRate = 38400;
    OxSerialPort = 1;
    OxAnsiColor = 1;
    OxCommOpen(1);
    OxCommSetPort(38400, 8, 0, 1);
    OxCommSetWaitHandler(wait_to_send);
  }

  // The key's bytes at at_ms, in one write or a byte every 100 ms.
  void press(const std::string& bytes, bool byte_by_byte, int64_t at_ms) {
    if (!byte_by_byte) {
      caller->type(bytes, at_ms);
      return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) caller->type(bytes.substr(i, 1), at_ms + 100 * static_cast<int64_t>(i));
  }

  const std::string& sent() { return caller->sent(); }

  // A file of 30 lines shown with a prompt after the 22nd: the key waits
  // there as any other would, Enter goes on.
  void page_through(void (*display)(const char*), const std::string& key, bool byte_by_byte) {
    write_file("LONG.ANS", numbered_lines(30));
    press(key, byte_by_byte, kKeyMs);
    at_time(kLookMs, [this] { EXPECT_EQ(sent().find("line 23"), std::string::npos); });
    caller->type("\r", kNextMs);
    display("LONG.ANS");
    EXPECT_GE(pc::now_ms(), kNextMs);
    EXPECT_NE(sent().find("line 30"), std::string::npos);
    EXPECT_EQ(OxKeyPressed(), 0);
  }

  CallerLine* caller = nullptr;
};

struct Prompt {
  const char* what;
  void (*run)(SingleKeyPrompt& t, const std::string& key, bool byte_by_byte);
};

const Prompt kPrompts[] = {
    {"the roll prompt",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       t.press(key, split, kKeyMs);
       // Asked once, and once more for the one key that is neither R nor Q.
       at_time(kLookMs, [&t] { EXPECT_EQ(count_of(t.sent(), "oll or "), 2u); });
       t.caller->type("r", kNextMs);
       EXPECT_EQ(exit_code_of(roll_die1), -1);
       EXPECT_GE(pc::now_ms(), kNextMs);
       EXPECT_GE(roll, 1);
       EXPECT_EQ(count_of(t.sent(), "oll or "), 2u);
     }},
    {"the high-score question",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       t.write_file("PLAYER.DAT", player_bytes("Ann Other", 50));
       t.write_file("TRIVBULL.ANS", "HALL OF FAME\r\n");
       t.press(key, split, kKeyMs);
       // Not N: the list, which then waits for a key of its own.
       at_time(kLookMs, [] { EXPECT_EQ(trimmed_row(22), "  Press any key to continue..."); });
       t.caller->type(" ", kNextMs);
       EXPECT_EQ(exit_code_of(check_scores), 0);
       EXPECT_GE(pc::now_ms(), kNextMs);
     }},
    {"press any key between two pages of the list",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       std::string file;
       for (int i = 0; i < 14; ++i) file += player_bytes("Player " + std::to_string(i), 10);
       t.write_file("PLAYER.DAT", file);
       t.write_file("TRIVBULL.ANS", "HALL OF FAME\r\n");
       t.caller->type("y", 500);
       t.press(key, split, kKeyMs);
       // Any key once: the second page, waiting for its own key.
       at_time(kLookMs, [] {
         EXPECT_EQ(trimmed_row(9).substr(0, 15), "      Player 13");
         EXPECT_EQ(trimmed_row(22), "  Press any key to continue...");
       });
       t.caller->type(" ", kNextMs);
       EXPECT_EQ(exit_code_of(check_scores), 0);
       EXPECT_GE(pc::now_ms(), kNextMs);
     }},
    {"the More prompt of a screen file",
     [](SingleKeyPrompt& t, const std::string& key, bool split) { t.page_through(OxDisplayFile, key, split); }},
    {"the Stop prompt of a breakable file",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       t.page_through(OxDisplayBreakableFile, key, split);
     }},
    {"the chat",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       t.press(key, split, kKeyMs);
       t.caller->type("a", 2000);
       at_time(kLookMs, [] { EXPECT_EQ(trimmed_row(kCallerPaneRow), "a"); });
       script_key(kKeyEsc, kNextMs);
       EXPECT_EQ(exit_code_of(chat_session), -1);
       EXPECT_GE(pc::now_ms(), kNextMs);
     }},
    {"answer entry",
     [](SingleKeyPrompt& t, const std::string& key, bool split) {
       t.caller->type("Par", 500);
       t.press(key, split, kKeyMs);
       t.caller->type("is\r", kNextMs);
       char line[81];
       OxGets(line, sizeof line);
       EXPECT_STREQ(line, "Paris");
       EXPECT_EQ(t.sent(), "Paris\n\r");
     }},
};

TEST_F(SingleKeyPrompt, EveryTerminalKeyIsOneKeyOfNoMeaningAtEveryPrompt) {
  for (const Prompt& prompt : kPrompts) {
    for (const TerminalKey& k : kTerminalKeys) {
      for (bool byte_by_byte : {false, true}) {
        SCOPED_TRACE(std::string(prompt.what) + ": " + k.terminal + " " + k.key +
                     (byte_by_byte ? ", a byte every 100 ms" : ", in one write"));
        remote_session();
        prompt.run(*this, k.bytes, byte_by_byte);
        // The sysop's F-keys, Home and Alt+D sent by the caller are none.
        EXPECT_EQ(OxMinutesLeft, 60);
        EXPECT_EQ(help, 0);
        EXPECT_EQ(chat, 0);
        if (HasFailure()) return;
      }
    }
  }
}

std::string reports(int count) {
  std::string burst;
  for (int i = 0; i < count; ++i) burst += "\033[" + std::to_string(i % 25 + 1) + ";" + std::to_string(i % 80 + 1) + "R";
  return burst;
}

// A terminal that floods the line with cursor-position reports: the key
// behind them is read as soon as the door has read them, and a hang-up
// behind any number of them ends the door at once.
TEST_F(SingleKeyPrompt, KeysBehindAFloodOfReportsAreReadAtOnce) {
  remote_session();
  caller->type(reports(40) + "r");
  EXPECT_EQ(exit_code_of(roll_die1), -1);
  EXPECT_GE(roll, 1);
  // The time the line takes to bring the reports and to draw the prompt
  // once for each; a door asleep with keys waiting would take a minute.
  EXPECT_LT(pc::now_ms(), 2000);

  remote_session();
  caller->type(reports(40) + "a", 1000);
  at_time(1900, [] { EXPECT_EQ(trimmed_row(kCallerPaneRow), "a"); });
  script_key(kKeyEsc, 2000);
  EXPECT_EQ(exit_code_of(chat_session), -1);

  remote_session();
  caller->type(reports(100000));
  caller->hang_up(5000);
  EXPECT_EQ(exit_code_of(roll_die1), 0);
  EXPECT_GE(pc::now_ms(), 5000);
  EXPECT_LT(pc::now_ms(), 5300);
}

// The wait for the rest of a sequence ends the session when the time is
// up, but not in a chat, which has no time limit: the sysop is there.
TEST_F(SingleKeyPrompt, ASequenceDrippingInChatOutlastsTheTimeLimit) {
  remote_session();
  OxMinutesLeft = 1;
  // Sequences that never end, each followed by the next: the door is
  // inside one nearly all the time.
  std::string drip;
  while (drip.size() < 900) drip += "\033[1;1;1;1;1;1;1;1;";
  for (size_t i = 0; i < drip.size(); ++i) caller->type(drip.substr(i, 1), 100 * static_cast<int64_t>(i));
  script_key(kKeyEsc, 90000);
  EXPECT_EQ(exit_code_of(chat_session), -1);
  EXPECT_GE(pc::now_ms(), 90000);
  EXPECT_EQ(chat, 0);
}

}  // namespace
