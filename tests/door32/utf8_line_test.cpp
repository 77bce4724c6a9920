// The ",utf8" line option: what the door sends in code page 437 arrives
// at the caller as UTF-8, what the caller types in UTF-8 reaches the door
// as code page 437, and escape sequences and RIPscrip lines pass as they
// are. Checked as bytes on a real descriptor.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "pc/line.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

// A line opened from its PC_COMn text on one end of a socket pair; the
// caller holds the other end.
class Utf8Line : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door_end_ = fds[0];
    caller_ = fds[1];
  }
  void TearDown() override {
    line_.reset();
    ::close(door_end_);
    ::close(caller_);
  }

  void open(const std::string& options = ",utf8") {
    std::string error;
    line_ = pc::open_host_line("fd:" + std::to_string(door_end_) + options, error);
    ASSERT_TRUE(line_) << error;
  }

  std::string door_sends(const std::string& bytes) {
    for (unsigned char b : bytes) line_->send(b);
    line_->push();
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(caller_, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }

  void caller_types(const std::string& bytes) {
    ASSERT_EQ(::send(caller_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  // What the door can take now, as the UART takes it after a look.
  std::string door_reads() {
    line_->look();
    std::string got;
    while (line_->available() > 0) got += static_cast<char>(line_->take());
    return got;
  }

  std::unique_ptr<pc::Line> line_;
  int door_end_ = -1, caller_ = -1;
};

std::string iconv_cp437_to_utf8(const std::string& in) {
  iconv_t cd = ::iconv_open("UTF-8", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 4, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(::iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  ::iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

TEST_F(Utf8Line, EveryCharacterOfTheUpperHalfAsTheSystemsTablesHaveIt) {
  open();
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  EXPECT_EQ(door_sends(high), iconv_cp437_to_utf8(high));
}

TEST_F(Utf8Line, OnlyTheUpperHalfChanges) {
  open();
  struct Case {
    const char* what;
    std::string sent, wire;
  } cases[] = {
      {"a box of the board", "\xC9\xCD\xCD\xBB\r\n\xBA  \xBA\r\n\xC8\xCD\xCD\xBC",
       "\u2554\u2550\u2550\u2557\r\n\u2551  \u2551\r\n\u255A\u2550\u2550\u255D"},
      {"shades and blocks", "\xB0\xB1\xB2\xDB\xDC\xDF", "\u2591\u2592\u2593\u2588\u2584\u2580"},
      {"colour and cursor sequences around them", "\033[1;33;44m\xFE\033[0m\033[12;40H\033[2J\033[K",
       "\033[1;33;44m\u25A0\033[0m\033[12;40H\033[2J\033[K"},
      {"control codes are not the PC's glyphs on a line", std::string("\a\b\t\r\n\f\x01\x7F\0", 9),
       std::string("\a\b\t\r\n\f\x01\x7F\0", 9)},
      {"accents in a question", "Caf\x82 cr\x8Ame", "Caf\u00E9 cr\u00E8me"},
      {"an exclamation mark is text", "Right!\xFB Wrong!\r\n!\xB0", "Right!\u221A Wrong!\r\n!\u2591"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(door_sends(c.sent), c.wire);
  }
}

TEST_F(Utf8Line, RipscripLinesPassUntouched) {
  struct Case {
    const char* what;
    std::string sent, wire;
  } cases[] = {
      {"a command line, then text again", "!|c0F|@0A0A\xB0\xDB|#\r\n\xB0",
       "!|c0F|@0A0A\xB0\xDB|#\r\n\u2591"},
      {"the window reset mid-line", "\xDB!|*\r\n\xDB", "\u2588!|*\r\n\u2588"},
      {"a backslash carries the line on", "!|@0000\xB0\\\r\n\xB1|#\n\xB2", "!|@0000\xB0\\\r\n\xB1|#\n\u2593"},
      {"a backslash before a line feed alone", "!|T\\\n\xB1\n\xB2", "!|T\\\n\xB1\n\u2593"},
      {"an escaped backslash ends nothing", "!|T\\\\\n\xB2", "!|T\\\\\n\u2593"},
      {"level 1 commands", "!!|1B00\xC4\n\xC4", "!!|1B00\xC4\n\u2500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();  // each case on a fresh line
    EXPECT_EQ(door_sends(c.sent), c.wire);
  }
}

TEST_F(Utf8Line, CallersUtf8BecomesCodePage437) {
  open();
  struct Case {
    const char* what;
    std::string typed, door;
  } cases[] = {
      {"ASCII and Enter", "paris\r", "paris\r"},
      {"arrow keys and controls", "\033[A\033[D\b\x7F\x03", "\033[A\033[D\b\x7F\x03"},
      {"accented answers", "Caf\u00E9 Z\u00FCrich \u00C5", "Caf\x82 Z\x81rich \x8F"},
      {"box drawing and the no-break space", "\u2554\u2592\u00A0", "\xC9\xB1\xFF"},
      {"characters code page 437 lacks", "\u20AC\U0001F600x", "??x"},
      {"a lone continuation byte", "\x80" "a", "?a"},
      {"a sequence cut short by ASCII", "\xC3" "a", "?a"},
      {"a sequence cut short by another", "\xE2\x95\xC3\xA9", "?\x82"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF", "???""?"},
      {"surrogates and beyond U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80\xF5", "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    caller_types(c.typed);
    EXPECT_EQ(door_reads(), c.door);
  }
}

TEST_F(Utf8Line, ASequenceSplitAcrossReadsIsOneCharacter) {
  open();
  caller_types("\xE2");
  EXPECT_EQ(door_reads(), "");
  caller_types("\x95");
  EXPECT_EQ(door_reads(), "");
  caller_types("\x94!");
  EXPECT_EQ(door_reads(), "\xC9!");
}

TEST_F(Utf8Line, AFullDoorLosesNothing) {
  open();
  // Far more than the line holds for the door: the rest waits in the host
  // until the door has taken what came before.
  std::string typed;
  for (int i = 0; i < 30000; ++i) typed += i % 7 ? "\u00E9" : "x";
  std::string expected;
  for (int i = 0; i < 30000; ++i) expected += i % 7 ? '\x82' : 'x';
  std::atomic<bool> written{false};
  std::thread writer([&] {
    caller_types(typed);
    written = true;
  });
  std::string got;
  for (;;) {
    bool all_written = written;
    line_->look();
    EXPECT_LE(line_->available(), 4096u + 1);
    if (all_written && line_->available() == 0) break;
    // The door takes a little at a time, as a 16-byte FIFO would.
    for (int n = 0; n < 16 && line_->available() > 0; ++n) got += static_cast<char>(line_->take());
    if (line_->available() == 0) ::usleep(100);
  }
  writer.join();
  EXPECT_EQ(got, expected);
}

TEST_F(Utf8Line, WithoutTheOptionBytesPassAsTheyAre) {
  open("");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(door_sends(all), all);
  caller_types("\xC3\xA9");
  EXPECT_EQ(door_reads(), "\xC3\xA9");
}

// ------------------------------------------------------------ ,auto ----

// The caller's end reads what the line has sent so far.
std::string wire_now(int caller) {
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

const std::string kProbe = "\033[6n\xC3\xA9\033[6n";

TEST_F(Utf8Line, AutoFindsOutWhatTheTerminalTakes) {
  struct Case {
    const char* what;
    std::string answers;  // what the terminal sends back, "" for none
    std::string wipe;     // what then takes the probe's character away
    std::string box;      // the door's 0xCD as the caller gets it
    std::string typed, door;  // the caller types, the door reads
  } cases[] = {
      {"a UTF-8 terminal: one column", "\033[3;10R\033[3;11R", "\b \b", "\u2550", "Caf\u00E9", "Caf\x82"},
      {"a code page 437 terminal: two", "\033[3;10R\033[3;12R", "\b \b\b \b", "\xCD", "Caf\x82", "Caf\x82"},
      {"a terminal that counts no columns", "\033[3;10R\033[3;10R", "", "\xCD", "a", "a"},
      {"one answer only", "\033[3;10R", "\b \b\b \b", "\xCD", "a", "a"},
      {"silence", "", "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b", "\xCD", "a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    open(",auto");
    // At once, before the door has sent anything.
    EXPECT_EQ(wire_now(caller_), kProbe);
    // The door's output waits, and nothing reaches the door, until the
    // terminal has answered or the second is up.
    EXPECT_EQ(door_sends("\xCD"), "");
    if (!c.answers.empty()) caller_types(c.answers);
    EXPECT_EQ(door_reads(), "");
    bool both = std::count(c.answers.begin(), c.answers.end(), 'R') == 2;
    if (!both) {
      pc::advance_clock(999);
      EXPECT_EQ(door_reads(), "");
      EXPECT_EQ(wire_now(caller_), "");
      pc::advance_clock(1);
    }
    EXPECT_EQ(door_reads(), "");
    EXPECT_EQ(door_sends(""), c.wipe + c.box);
    caller_types(c.typed);
    EXPECT_EQ(door_reads(), c.door);
  }
}

TEST_F(Utf8Line, KeysTypedDuringTheProbeReachTheDoorWithoutTheAnswers) {
  open(",auto");
  caller_types("a\033[3;10R\033[A\033[3");
  caller_types(";11R\u00E9\r");
  EXPECT_EQ(door_reads(), "a\033[A\x82\r");
  EXPECT_EQ(door_sends("ok"), kProbe + "\b \bok");
}

TEST_F(Utf8Line, ADoorThatWritesOnDuringTheProbeIsHeldAtTheLinesSpeed) {
  open(",auto");
  EXPECT_EQ(wire_now(caller_), kProbe);
  std::string lots(5000, 'x');
  for (char c : lots) line_->send(static_cast<uint8_t>(c));
  EXPECT_FALSE(line_->can_send());
  EXPECT_EQ(line_->output_pending(), lots.size());
  caller_types("\033[1;1R\033[1;2R");
  line_->look();
  EXPECT_TRUE(line_->can_send());
  EXPECT_EQ(door_sends(""), "\b \b" + lots);
}

// While the probe waits for the answer, the door's output and the caller's
// keys are held: a door that sleeps meanwhile toward a deadline a minute
// away is woken when the answer's second is up, so that a terminal that
// never answers gets the door's text then, not a minute later.
TEST_F(Utf8Line, ASleepDuringTheProbeEndsWhenItsTimeIsUp) {
  ASSERT_EQ(pc::testing::attach_host_line(1, "fd:" + std::to_string(::dup(door_end_)) + ",auto"), "");
  EXPECT_EQ(wire_now(caller_), kProbe);
  pc::Line* line = pc::com_line(0);
  for (char c : std::string("Hello")) line->send(static_cast<uint8_t>(c));
  caller_types("k");
  pc::wake_at(pc::time() + 60);
  pc::idle();
  EXPECT_EQ(pc::now_ms(), 1000);
  pc::idle();  // the door's next pass: what it wrote goes out
  EXPECT_EQ(wire_now(caller_), "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \bHello");
  ASSERT_EQ(line->available(), 1u);
  EXPECT_EQ(line->take(), 'k');
}

}  // namespace
