// The split-screen chat with an ANSI caller: the panes, the divider, who
// writes where, word wrap and scrolling inside a pane, the sysop's keys
// during chat, and the caller's screen given back when the sysop ends it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/door_chat/chat_fixture.h"

namespace {

using chat_test::ChatSession;
using chat_test::cut_after;
using chat_test::exit_code_of;
using chat_test::repeat;
using chat_test::Screen;
using chat_test::snapshot_at;
using pc::testing::script_key;
using pc::testing::script_keys;

const std::string kSysopColour = "\033[0;1;37;40m";
const std::string kCallerColour = "\033[0;1;36;40m";

// What an ANSI terminal shows after the bytes, drawn by an emulator of
// its own on a cleared screen (this replaces the local screen).
Screen terminal_after(const std::string& bytes) {
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  UIFore = 7;
  UIBack = 0;
  OXANSIEMULATORCLASS terminal;
  for (unsigned char c : bytes) terminal.Putc(c);
  return Screen::now();
}

void expect_divider(const Screen& s) {
  const std::string title = "[ Chat Mode ]";
  for (int column = 1; column <= 80; ++column) {
    SCOPED_TRACE(column);
    if (column >= 33 && column < 33 + static_cast<int>(title.size())) {
      EXPECT_EQ(s.ch(11, column), static_cast<uint8_t>(title[column - 33]));
      bool bracket = column == 33 || column == 45;
      EXPECT_EQ(s.attr(11, column), bracket ? 0x0E : 0x0A);
    } else {
      EXPECT_EQ(s.ch(11, column), 0xCD);
      EXPECT_EQ(s.attr(11, column), 0x0E);
    }
  }
}

// Rows of a pane (from its top) as the test expects them; the rest of
// the pane, the other pane and the rows below stay empty.
void expect_panes(const Screen& s, const std::vector<std::string>& sysop,
                  const std::vector<std::string>& caller) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.trimmed(1 + i), i < static_cast<int>(sysop.size()) ? sysop[i] : "") << "row " << 1 + i;
    EXPECT_EQ(s.trimmed(12 + i), i < static_cast<int>(caller.size()) ? caller[i] : "")
        << "row " << 12 + i;
    // Column 80 is never written: a full row wraps before it.
    EXPECT_EQ(s.ch(1 + i, 80), ' ');
    EXPECT_EQ(s.ch(12 + i, 80), ' ');
  }
  expect_divider(s);
  EXPECT_EQ(s.trimmed(22), "");
  EXPECT_EQ(s.trimmed(23), "");
}

TEST_F(ChatSession, PanesDividerAndTheWriterMovingBetweenThem) {
  draw_game_screen();
  Screen during;
  script_keys("Hi", 100);
  caller().type("Hello", 200);
  script_keys("!", 300);
  snapshot_at(400, during);
  script_key(chat_test::kEsc, 500);
  chat_session();

  expect_panes(during, {"Hi!"}, {"Hello"});
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(during.attr(1, column), 0x0F);
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(during.attr(12, column), 0x0B);
  EXPECT_EQ(during.row, 1);
  EXPECT_EQ(during.column, 4);

  const std::string chat_bytes =
      "\033[2J\033[H\033[11;1H\033[0;1;33;40m" + repeat("\xCD", 80) +
      "\033[11;33H[\033[0;1;32;40m Chat Mode \033[0;1;33;40m]\033[1;1H" + kSysopColour +
      kSysopColour + "\033[1;1HHi" + kCallerColour + "\033[12;1HHello" + kSysopColour +
      "\033[1;3H!" + "\033[0;1;32;44m\033[2J";
  EXPECT_EQ(sent().substr(0, chat_bytes.size()), chat_bytes);
  EXPECT_EQ(chat, 0);
}

TEST_F(ChatSession, SysopEscGivesTheCallerTheScreenBackFromTheCopy) {
  draw_game_screen();
  Screen before = Screen::now();
  script_keys("Bye now", 100);
  caller().type("\033", 200);  // the caller's ESC is no way out
  Screen during;
  snapshot_at(300, during);
  script_key(chat_test::kEsc, 400);
  chat_session();
  Screen after = Screen::now();

  expect_panes(during, {"Bye now"}, {});
  EXPECT_EQ(chat, 0);
  // Both screens show the copy again: characters and colours of rows
  // 1-23, but not the last two cells of row 23, and the ESC glyph as a
  // blank, since sent as it is the terminals would start a sequence.
  // The chat itself began with a clear of its own.
  std::string repaint = "\033[2J" + cut_after(cut_after(sent(), "\033[2J"), "\033[2J");
  Screen terminal = terminal_after(repaint);
  for (const Screen* shown : {&after, &terminal}) {
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= (row == 23 ? 78 : 80); ++column) {
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
        uint8_t ch = row == 14 && column == 40 ? ' ' : before.ch(row, column);
        EXPECT_EQ(shown->ch(row, column), ch);
        EXPECT_EQ(shown->attr(row, column), before.attr(row, column));
      }
    }
    EXPECT_EQ(shown->ch(23, 79), ' ');
    EXPECT_EQ(shown->ch(23, 80), ' ');
    EXPECT_EQ(shown->row, 20);
    EXPECT_EQ(shown->column, 14);
  }
  EXPECT_NE(after.text(24).find("Time On"), std::string::npos);
  EXPECT_EQ(after.attr(24, 1), 0x70);
  // The colour goes out once per change of attribute, and the repaint ends
  // in the noted colour with the cursor at its noted place.
  EXPECT_EQ(repaint.substr(0, 17 + 80), "\033[2J\033[H\033[0;37;40m" + std::string(80, ' '));
  EXPECT_NE(repaint.find("\033[0;5;1;35;41mBlink\033[0;37;40m"), std::string::npos);
  const std::string tail = "\033[0;1;32;44m \b\033[20;14H";
  EXPECT_EQ(repaint.substr(repaint.size() - tail.size()), tail);
  EXPECT_EQ(UIFore, 10);
  EXPECT_EQ(UIBack, 1);
}

TEST_F(ChatSession, WordWrapInsideAPane) {
  struct Case {
    const char* name;
    bool caller;
    std::string typed;
    std::vector<std::string> rows;
    int column;  // the writer's cursor afterwards, in the pane's last row
  };
  const Case cases[] = {
      {"a word past column 79 moves whole", false, repeat("x", 75) + " abcdefg",
       {repeat("x", 75), "abcdefg"}, 8},
      {"the caller's pane wraps the same", true, repeat("x", 75) + " abcdefg",
       {repeat("x", 75), "abcdefg"}, 8},
      {"no blank: only the new character moves", false, repeat("y", 79) + "z",
       {repeat("y", 79), "z"}, 2},
      {"a blank at column 79 acts as Enter", false, repeat("w", 78) + " v", {repeat("w", 78), "v"}, 2},
      {"a blank on a full row is dropped", false, repeat("u", 79) + " k", {repeat("u", 79), "k"}, 2},
      {"a blank in column 1 carries all but it", false, " " + repeat("q", 79), {"", repeat("q", 79)}, 80},
      {"a long line from the caller", true, repeat("z", 200),
       {repeat("z", 79), repeat("z", 79), repeat("z", 42)}, 43},
      {"backspace", false, "abc\bd", {"abd"}, 4},
      {"backspace in column 1 does nothing", true, "\b\bq", {"q"}, 2},
      {"DEL is a backspace too", true, "abc\x7f\x7f", {"a"}, 2},
      {"Enter", false, "one\rtwo", {"one", "two"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({});
    draw_game_screen();
    if (c.caller)
      caller().type(c.typed, 100);
    else
      script_keys(c.typed, 100);
    Screen during;
    snapshot_at(2000, during);
    script_key(chat_test::kEsc, 3000);
    chat_session();
    if (c.caller)
      expect_panes(during, {}, c.rows);
    else
      expect_panes(during, c.rows, {});
    EXPECT_EQ(during.row, (c.caller ? 12 : 1) + static_cast<int>(c.rows.size()) - 1);
    EXPECT_EQ(during.column, c.column);
  }
}

TEST_F(ChatSession, TheEleventhLineScrollsThePane) {
  auto lines = [](int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "\r" : "") + ("L" + std::to_string(i));
    return s;
  };
  struct Case {
    bool caller;
    int lines;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {false, 11, {"L7", "L8", "L9", "L10", "L11"}},
      {true, 11, {"L7", "L8", "L9", "L10", "L11"}},
      {false, 17, {"L13", "L14", "L15", "L16", "L17"}},
      {true, 17, {"L13", "L14", "L15", "L16", "L17"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.caller ? "caller" : "sysop") << " " << c.lines);
    start({});
    draw_game_screen();
    if (c.caller)
      caller().type(lines(c.lines), 100);
    else
      script_keys(lines(c.lines), 100);
    Screen during;
    snapshot_at(2000, during);
    script_key(chat_test::kEsc, 3000);
    chat_session();
    int top = c.caller ? 12 : 1;
    if (c.caller)
      expect_panes(during, {}, c.rows);
    else
      expect_panes(during, c.rows, {});
    EXPECT_EQ(during.attr(top, 1), c.caller ? 0x0B : 0x0F);
    EXPECT_EQ(during.row, top + 4);
    EXPECT_EQ(during.column, 4);
  }
}

TEST_F(ChatSession, NothingTypedEscapesItsPane) {
  draw_game_screen();
  // The caller's bytes: sequences that would clear the screen or move the
  // cursor, form feeds, NULs, DEL, high bytes, and runs with and without
  // blanks; the sysop types keys without a character in between.
  const char hostile[] = "\033[2J\033[1;1Hgotcha\f\a\0ok\033[23;80H";
  caller().type(std::string(hostile, sizeof hostile - 1), 100);
  script_keys("sys", 150);
  script_key(chat_test::kUp, 160);
  script_key(pc::key::kF1, 161);
  script_key(12, 162);          // Ctrl+L
  uint32_t seed = 12345;
  std::string noise, keys;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    unsigned r = (seed >> 16) & 0xFF;
    noise += static_cast<char>(r < 50 ? ' ' : r < 54 ? '\r' : r < 58 ? '\b' : r < 62 ? 27 : r < 66 ? r - 62 : r);
    keys += static_cast<char>(r < 40 ? ' ' : r < 44 ? '\r' : r < 48 ? '\b' : 'a' + r % 26);
  }
  Screen first, last;
  snapshot_at(200, first);
  caller().type(noise, 300);
  script_keys(keys, 400);
  snapshot_at(5000, last);
  script_key(chat_test::kEsc, 6000);
  chat_session();

  // Sequences are read whole and dropped, the other control codes too.
  EXPECT_EQ(first.trimmed(12), "gotchaok");
  EXPECT_EQ(first.trimmed(1), "sys");
  expect_divider(last);
  for (int row : {22, 23}) EXPECT_EQ(last.trimmed(row), "") << row;
  for (int row = 1; row <= 21; ++row)
    if (row != 11) { EXPECT_EQ(last.ch(row, 80), ' ') << row; }
  // The caller's bytes never clear the sysop's screen.
  EXPECT_EQ(sent().find('\f'), std::string::npos);
}

TEST_F(ChatSession, SysopKeysWorkInsideChat) {
  draw_game_screen();
  Screen after_f7, help_view, after_f10;
  script_key(chat_test::kF7, 100);
  script_key(chat_test::kF7, 110);
  snapshot_at(150, after_f7);
  caller().type("c", 200);  // right after a command: still the caller's
  script_key(chat_test::kHome, 300);
  snapshot_at(350, help_view);
  script_key(chat_test::kF6, 400);
  script_key(chat_test::kF10, 500);
  script_key(chat_test::kUp, 600);
  script_keys("s", 700);
  snapshot_at(750, after_f10);
  script_key(chat_test::kEsc, 800);
  EXPECT_EQ(exit_code_of(chat_session), -1);

  EXPECT_NE(after_f7.text(25).find("Time Left:  70"), std::string::npos) << after_f7.text(25);
  EXPECT_EQ(help_view.text(24).substr(1, 19), "[F6] Take 5 Minutes");
  EXPECT_EQ(OxMinutesLeft, 65);
  EXPECT_EQ(help, 1);
  // F10 during chat starts no second chat, the arrow key shows nothing.
  expect_panes(after_f10, {"s"}, {"c"});
  EXPECT_EQ(chat, 0);

  start({});
  draw_game_screen();
  script_keys("x", 100);
  script_key(chat_test::kF9, 200);
  EXPECT_EQ(exit_code_of(chat_session), 0);
}

TEST_F(ChatSession, AnIdleChatDoesNotTimeOutButItsTimeCounts) {
  OxMinutesLeft = 3;
  draw_game_screen();
  script_key(chat_test::kEsc, 4 * 60 * 1000);
  EXPECT_EQ(exit_code_of(chat_session), -1);
  EXPECT_NE(Screen::now().text(24).find("Time On  :   4"), std::string::npos);
  // The next wait for a key finds the time used up.
  caller().clear_sent();
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_NE(sent().find("Sorry, your time has expired!"), std::string::npos);
}

// An idle chat sleeps until a key comes. A key that comes in the middle of
// such a sleep, a minute and a half in, shows on both screens at once, not
// when the sleep would have ended.
TEST_F(ChatSession, AKeyTypedDuringALongSleepShowsAtOnce) {
  struct Case {
    const char* what;
    int16_t ansi;
    bool from_sysop;
    bool caller_on_socket;  // a real descriptor instead of the scripted line
  };
  const Case cases[] = {
      {"split screen, the caller types", 1, false, false},
      {"split screen, the sysop types", 1, true, false},
      {"split screen, the caller on a socket", 1, false, true},
      {"line chat, the caller types", 0, false, false},
      {"line chat, the sysop types", 0, true, false},
      {"line chat, the caller on a socket", 0, false, true},
  };
  constexpr int64_t kKeyAt = 90 * 1000 + 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int line[2] = {-1, -1};
    if (c.caller_on_socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
      ::fcntl(line[1], F_SETFL, O_NONBLOCK);
    }
    start({}, line[0]);
    OxAnsiColor = c.ansi;
    draw_game_screen();
    std::string got;  // what the socket has brought so far
    auto caller_got = [&] {
      if (!c.caller_on_socket) return sent();
      char buf[4096];
      ssize_t n;
      while ((n = ::read(line[1], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
      return got;
    };
    caller_got();
    if (c.from_sysop) {
      script_key('z', kKeyAt);
    } else if (c.caller_on_socket) {
      pc::testing::at_time(kKeyAt, [&] { ASSERT_EQ(::write(line[1], "z", 1), 1); });
    } else {
      caller().type("z", kKeyAt);
    }
    Screen before, after;
    std::string sent_before, sent_after;
    const uint16_t ticks_at_start = pc::peek(pc::kBdaSegment, pc::kBdaTicks);
    uint16_t ticks_after = 0;
    pc::testing::at_time(kKeyAt - 1, [&] {
      before = Screen::now();
      sent_before = caller_got();
    });
    pc::testing::at_time(kKeyAt + 1, [&] {
      after = Screen::now();
      sent_after = caller_got();
      ticks_after = pc::peek(pc::kBdaSegment, pc::kBdaTicks);
    });
    script_key(chat_test::kEsc, kKeyAt + 100);
    chat_session();

    auto shows_z = [](const Screen& s) {
      for (int row = 1; row <= 23; ++row)
        if (s.text(row).find('z') != std::string::npos) return true;
      return false;
    };
    EXPECT_FALSE(shows_z(before));
    EXPECT_TRUE(shows_z(after));
    EXPECT_EQ(sent_before.find('z'), std::string::npos);
    EXPECT_EQ(sent_after.empty() ? '\0' : sent_after.back(), 'z');
    // The tick count the program reads has jumped to the key's time.
    EXPECT_NEAR(static_cast<uint16_t>(ticks_after - ticks_at_start), kKeyAt * 18.2065 / 1000, 1.0);
    if (c.caller_on_socket) ::close(line[1]);
  }
}

TEST_F(ChatSession, ALostCarrierEndsEitherChatAtOnce) {
  for (int16_t ansi : {1, 0}) {
    SCOPED_TRACE(ansi);
    start({});
    OxAnsiColor = ansi;
    draw_game_screen();
    caller().hang_up(1000);
    EXPECT_EQ(exit_code_of(chat_session), 0);
    EXPECT_LT(pc::now_ms(), 1200);
  }
}

TEST_F(ChatSession, F10InTheKeyWaitRunsChatAndTheWaitGoesOn) {
  draw_game_screen();
  Screen during;
  script_key(chat_test::kF10, 0);
  script_keys("a", 100);
  snapshot_at(150, during);
  script_key(chat_test::kEsc, 200);
  script_keys("q", 300);
  EXPECT_EQ(OxGetch(), 'q');
  expect_panes(during, {"a"}, {});
  EXPECT_EQ(chat, 0);
  EXPECT_EQ(Screen::now().text(5).substr(0, 32), "Which planet has the most moons?");
}

Screen g_in_dos;
void look_at_dos() { g_in_dos = Screen::now(); }

TEST_F(ChatSession, TheShellDuringChatKeepsBothCopies) {
  draw_game_screen();
  Screen before = Screen::now();
  OxDropToDOS = look_at_dos;
  Screen back_in_chat;
  script_keys("hi", 100);
  script_key(chat_test::kAltD, 200);
  snapshot_at(250, back_in_chat);
  script_keys(" there", 300);
  caller().type("yes", 400);
  Screen at_end;
  snapshot_at(450, at_end);
  script_key(chat_test::kEsc, 500);
  chat_session();

  EXPECT_EQ(g_in_dos.trimmed(1), "Type EXIT to return to the door.....");
  expect_panes(back_in_chat, {"hi"}, {});
  EXPECT_EQ(back_in_chat.row, 1);
  EXPECT_EQ(back_in_chat.column, 3);
  expect_panes(at_end, {"hi there"}, {"yes"});
  // The chat's own copy was not touched by the shell's.
  Screen after = Screen::now();
  for (int row = 1; row <= 22; ++row)
    if (row != 14) { EXPECT_EQ(after.text(row), before.text(row)) << row; }
}

}  // namespace
