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
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  std::string door_reads_now() {
    line_->look();
    std::string got;
    while (line_->available() > 0) got += static_cast<char>(line_->take());
    return got;
  }
  // ... and once the caller has paused long enough for a last letter not
  // to wait for a combining mark any more.
  std::string door_reads() {
    std::string got = door_reads_now();
    pc::advance_clock(100);
    return got + door_reads_now();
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

// A letter and the combining marks after it that compose with it reach the
// door as the one letter (Unicode's NFC), where code page 437 has it; the
// marks may come in a later read, a little later. Each read is typed at
// its time (ms); the door reads as the UART would, after each (and the
// machine looks at the line when a letter's wait is over).
TEST_F(Utf8Line, ALetterAndItsMarksAreOneCharacter) {
  open();
  struct Read {
    int64_t at_ms;
    std::string typed;
  };
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::string door;
  } cases[] = {
      {"e and an acute accent", {{0, "Cafe\u0301!"}}, "Caf\x82!"},
      {"the letter last in what came", {{0, "Zu\u0308rich A\u030A"}}, "Z\x81rich \x8F"},
      {"the mark in the next read", {{0, "e"}, {5, "\u0301"}}, "\x82"},
      {"the mark split across reads", {{0, "e\xCC"}, {5, "\x81x"}}, "\x82x"},
      {"two marks, one letter code page 437 lacks", {{0, "a\u0323\u0302."}}, "?."},
      {"a mark on a letter code page 437 lacks", {{0, "s\u0302."}}, "?."},
      {"a mark with nothing to join", {{0, "\u0301a"}}, "?a"},
      {"a mark after a digit", {{0, "5\u0301"}}, "5?"},
      {"a mark long after its letter", {{0, "e"}, {30, ""}, {200, "\u0301"}}, "e?"},
      {"a sign NFC makes ASCII stays what it is", {{0, "\u212A\u037E"}}, "??"},
      {"the ANGSTROM SIGN alone", {{0, "\u212B"}}, "\x8F"},
      {"an arrow key", {{0, "\033[A"}}, "\033[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got;
    const int64_t start = pc::now_ms();
    for (const Read& r : c.reads) {
      pc::advance_clock(std::max<int64_t>(0, start + r.at_ms - pc::now_ms()));
      caller_types(r.typed);
      got += door_reads_now();
    }
    EXPECT_EQ(got + door_reads(), c.door);
  }
}

// A letter waits for its marks only briefly, and the machine need not
// look at the line any sooner than that.
TEST_F(Utf8Line, ALetterWaitsForItsMarksBriefly) {
  open();
  caller_types("R");
  EXPECT_EQ(door_reads_now(), "");
  EXPECT_GE(line_->look_within_ms(), 0);
  EXPECT_LE(line_->look_within_ms(), 30);
  pc::advance_clock(30);
  EXPECT_EQ(door_reads_now(), "R");
  EXPECT_EQ(line_->look_within_ms(), -1) << "nothing held: no reason to look";
  // What no mark changes is not held: digits, controls, the letters of
  // the keys' escape sequences (arrows, F1, Shift+F3).
  caller_types("\r7 \033[A\033OP\033[1;2R");
  EXPECT_EQ(door_reads_now(), "\r7 \033[A\033OP\033[1;2R");
  caller_types("\033");
  EXPECT_EQ(door_reads_now(), "\033");
  caller_types("[");
  EXPECT_EQ(door_reads_now(), "[");
  caller_types("B");
  EXPECT_EQ(door_reads_now(), "B");
  // After a sequence, a letter waits again.
  caller_types("e\u0301");
  EXPECT_EQ(door_reads_now(), "");
  EXPECT_EQ(door_reads(), "\x82");
  // A letter behind more than the door has room for goes once the door
  // has read: until then nothing is due, and the machine may sleep.
  caller_types(std::string(6000, 'x'));
  line_->look();
  line_->look();
  EXPECT_EQ(line_->look_within_ms(), -1);
  std::string got;
  for (int i = 0; i < 4; ++i) got += door_reads();
  EXPECT_EQ(got, std::string(6000, 'x'));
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
  // The last letter once it has waited for marks that did not come.
  pc::advance_clock(100);
  line_->look();
  while (line_->available() > 0) got += static_cast<char>(line_->take());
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

// The probe: where the cursor is, and for a terminal that answers, the
// measure where the cursor is, or at column 1 when it stands near the
// right margin.
const std::string kWhere = "\033[6n";
const std::string kMeasure = "\033[6n\xC3\xA9\033[6n";
const std::string kMeasureAtColumn1 = "\r" + kMeasure;

TEST_F(Utf8Line, AutoFindsOutWhatTheTerminalTakes) {
  struct Case {
    const char* what;
    std::string where;    // the answer to the first question, "" for none
    std::string sent;     // what the line sends then
    std::string measure;  // the answers to the measure
    std::string wipe;     // what then takes the probe away and puts the cursor back
    std::string box;      // the door's 0xCD as the caller gets it
    std::string typed, door;  // the caller types, the door reads
  } cases[] = {
      {"a UTF-8 terminal: one column", "\033[3;10R", kMeasure, "\033[3;10R\033[3;11R", "\b \b", "\u2550",
       "Caf\u00E9", "Caf\x82"},
      {"a code page 437 terminal: two", "\033[3;10R", kMeasure, "\033[3;10R\033[3;12R", "\b \b\b \b", "\xCD",
       "Caf\x82", "Caf\x82"},
      {"at the margin, at column 1; the cursor goes back", "\033[7;79R", kMeasureAtColumn1,
       "\033[7;1R\033[7;2R", "\b \b\033[7;79H", "\u2550", "\u00E9", "\x82"},
      {"a terminal that counts no columns", "\033[3;10R", kMeasure, "\033[3;10R\033[3;10R", "", "\xCD", "a", "a"},
      {"the answers on two rows", "\033[3;10R", kMeasure, "\033[3;10R\033[4;11R", "\033[3;10H", "\xCD", "a",
       "a"},
      {"one answer to the measure", "\033[3;10R", kMeasure, "\033[3;10R", "\b \b\b \b\033[3;10H", "\xCD", "a",
       "a"},
      {"no answer to the measure", "\033[3;80R", kMeasureAtColumn1, "", "\b \b\b \b\033[3;80H", "\xCD", "a",
       "a"},
      {"a report beyond any screen is typed", "\033[3;99999R", "", "", "\b \b\b \b\b \b", "\xCD", "",
       "\033[3;99999R"},
      {"silence", "", "", "", "\b \b\b \b\b \b", "\xCD", "a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    open(",auto");
    // At once, before the door has sent anything.
    EXPECT_EQ(wire_now(caller_), kWhere);
    // The door's output waits, and nothing reaches the door, until the
    // terminal has answered or the second is up.
    EXPECT_EQ(door_sends("\xCD"), "");
    if (!c.where.empty()) caller_types(c.where);
    EXPECT_EQ(door_reads_now(), "");
    EXPECT_EQ(wire_now(caller_), c.sent);
    caller_types(c.measure);
    bool all = std::count(c.measure.begin(), c.measure.end(), 'R') == 2;
    if (!all) {
      EXPECT_EQ(door_reads_now(), "");
      pc::advance_clock(999);
      EXPECT_EQ(door_reads_now(), "");
      EXPECT_EQ(wire_now(caller_), "");
      pc::advance_clock(1);
    }
    std::string read = door_reads_now();
    EXPECT_EQ(door_sends(""), c.wipe + c.box);
    caller_types(c.typed);
    EXPECT_EQ(read + door_reads(), c.door);
  }
}

// A terminal that answers has a second for the measure of its own: one
// that took most of the first second to answer is not taken for code page
// 437 on that account, and the wait still ends.
TEST_F(Utf8Line, AnAnswerGivesTheMeasureASecondOfItsOwn) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the measure answered late" : "the measure never answered");
    TearDown();
    SetUp();
    open(",auto");
    EXPECT_EQ(wire_now(caller_), kWhere);
    pc::advance_clock(900);
    caller_types("\033[3;1R");
    EXPECT_EQ(door_reads_now(), "");
    EXPECT_EQ(wire_now(caller_), kMeasure);
    pc::advance_clock(999);
    EXPECT_EQ(door_sends("\xCD"), "");
    if (answers) caller_types("\033[3;1R\033[3;2R");
    pc::advance_clock(answers ? 0 : 1);
    EXPECT_EQ(door_reads_now(), "");
    EXPECT_EQ(door_sends(""), answers ? "\b \b\u2550" : "\b \b\b \b\033[3;1H\xCD");
  }
}

TEST_F(Utf8Line, KeysTypedDuringTheProbeReachTheDoorWithoutTheAnswers) {
  open(",auto");
  caller_types("a\033[3;79R\033[A\033[3");
  caller_types(";1R\033[3;");
  caller_types("2R\u00E9\r");
  EXPECT_EQ(door_reads(), "a\033[A\x82\r");
  EXPECT_EQ(door_sends("ok"), kWhere + kMeasureAtColumn1 + "\b \b\033[3;79Hok");
}

TEST_F(Utf8Line, ADoorThatWritesOnDuringTheProbeIsHeldAtTheLinesSpeed) {
  open(",auto");
  EXPECT_EQ(wire_now(caller_), kWhere);
  std::string lots(5000, 'x');
  for (char c : lots) line_->send(static_cast<uint8_t>(c));
  EXPECT_FALSE(line_->can_send());
  EXPECT_EQ(line_->output_pending(), lots.size());
  caller_types("\033[1;1R\033[1;1R\033[1;2R");
  line_->look();
  EXPECT_TRUE(line_->can_send());
  EXPECT_EQ(door_sends(""), kMeasure + "\b \b" + lots);
}

// While the probe waits for the answer, the door's output and the caller's
// keys are held: a door that sleeps meanwhile toward a deadline a minute
// away is woken when the answer's second is up, so that a terminal that
// never answers gets the door's text then, not a minute later.
TEST_F(Utf8Line, ASleepDuringTheProbeEndsWhenItsTimeIsUp) {
  ASSERT_EQ(pc::testing::attach_host_line(1, "fd:" + std::to_string(::dup(door_end_)) + ",auto"), "");
  EXPECT_EQ(wire_now(caller_), kWhere);
  pc::Line* line = pc::com_line(0);
  for (char c : std::string("Hello")) line->send(static_cast<uint8_t>(c));
  caller_types("k");
  pc::wake_at(pc::time() + 60);
  pc::idle();
  EXPECT_EQ(pc::now_ms(), 1000);
  pc::idle();  // the door's next pass: what it wrote goes out
  EXPECT_EQ(wire_now(caller_), "\b \b\b \b\b \bHello");
  ASSERT_EQ(line->available(), 1u);
  EXPECT_EQ(line->take(), 'k');
}

// A terminal at the caller's end, as much of one as the probe meets: 80
// columns by 25 rows, UTF-8 or code page 437, and at the right margin
// either xterm's pending wrap (PuTTY's too: the cursor stays on column 80
// and the next character goes to the next row) or a wrap at once (SyncTERM
// and the DOS terminals: writing column 80 puts the cursor on the next
// row). It answers ESC [ 6 n, follows CR, BS and ESC [ row ; column H,
// scrolls at the bottom, and shows every other byte as a glyph.
class Terminal {
 public:
  enum class Wrap { kPending, kAtOnce };
  static constexpr int kRows = 25, kColumns = 80;

  Terminal(bool utf8, Wrap wrap, int row, int column, bool pending)
      : utf8_(utf8), wrap_(wrap), row_(row), column_(column), pending_(pending),
        cells_(kRows, std::vector<std::string>(kColumns, " ")) {}

  // Shows what the line sent and returns the terminal's answers.
  std::string show(const std::string& wire) {
    std::string answers;
    for (char ch : wire) {
      auto b = static_cast<unsigned char>(ch);
      if (!sequence_.empty()) {
        sequence_ += static_cast<char>(b);
        if (sequence_.size() > 2 && b >= 0x40 && b <= 0x7E) {
          answers += control(sequence_);
          sequence_.clear();
        }
        continue;
      }
      if (b == 0x1B) {
        sequence_ = "\033";
      } else if (b == '\r') {
        column_ = 1;
        pending_ = false;
      } else if (b == '\b') {
        if (column_ > 1) --column_;
        pending_ = false;
      } else if (b >= 0x20) {
        glyph(b);
      }
    }
    return answers;
  }

  std::string cursor() const { return std::to_string(row_) + ";" + std::to_string(column_); }

  // What the BBS left on the row the cursor stands on: an x in every
  // column before it, and in the last one when it was written last.
  void write_before_cursor() {
    for (int c = 1; c < column_ + (pending_ ? 1 : 0); ++c) cells_[row_ - 1][c - 1] = "x";
  }

  // The rows that are not blank, as "row:text" with the blanks at the end
  // left out, one a line.
  std::string rows() const {
    std::string out;
    for (int r = 0; r < kRows; ++r) {
      std::string text;
      for (const std::string& cell : cells_[r]) text += cell;
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) out += std::to_string(r + 1) + ":" + text + "\n";
    }
    return out;
  }

 private:
  std::string control(const std::string& s) {
    int row = 0, column = 0;
    char final = 0;
    if (s == "\033[6n") return "\033[" + std::to_string(row_) + ";" + std::to_string(column_) + "R";
    if (std::sscanf(s.c_str(), "\033[%d;%d%c", &row, &column, &final) == 3 && final == 'H') {
      row_ = std::clamp(row, 1, kRows);
      column_ = std::clamp(column, 1, kColumns);
      pending_ = false;
    }
    return "";
  }

  void glyph(unsigned char b) {
    if (utf8_) {
      character_ += static_cast<char>(b);
      auto lead = static_cast<unsigned char>(character_[0]);
      if (character_.size() < (lead < 0x80 ? 1u : lead < 0xE0 ? 2u : 3u)) return;
    } else {
      character_ = std::string(1, static_cast<char>(b));
    }
    if (pending_) next_row();
    cells_[row_ - 1][column_ - 1] = character_;
    character_.clear();
    if (column_ < kColumns)
      ++column_;
    else if (wrap_ == Wrap::kPending)
      pending_ = true;
    else
      next_row();
  }

  void next_row() {
    pending_ = false;
    column_ = 1;
    if (row_ < kRows) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(kColumns, " ");
  }

  bool utf8_;
  Wrap wrap_;
  int row_, column_;
  bool pending_;
  std::vector<std::vector<std::string>> cells_;
  std::string sequence_, character_;
};

// Wherever the caller's cursor stands, the line judges the terminal
// rightly, leaves nothing of the probe on the screen and puts the cursor
// back: the door's frame piece then arrives as the terminal reads it, and
// the caller's accented letter reaches the door.
TEST_F(Utf8Line, AutoJudgesRightlyWhereverTheCursorStands) {
  struct Start {
    const char* what;
    int row, column;
    bool pending;  // a pending wrap: the BBS wrote column 80 last
  } starts[] = {
      {"column 1", 5, 1, false},
      {"column 78", 5, 78, false},
      {"column 79", 5, 79, false},
      {"column 80", 5, 80, false},
      {"column 80 with a wrap pending", 5, 80, true},
      {"column 80 of the last row", 25, 80, false},
      {"column 80 of the last row, a wrap pending", 25, 80, true},
  };
  using Wrap = Terminal::Wrap;
  for (bool utf8 : {true, false})
    for (Wrap wrap : {Wrap::kPending, Wrap::kAtOnce})
      for (const Start& s : starts) {
        if (s.pending && wrap == Wrap::kAtOnce) continue;  // no such state there
        SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "code page 437") +
                     (wrap == Wrap::kPending ? ", pending wrap, " : ", wrap at once, ") + s.what);
        TearDown();
        SetUp();
        Terminal terminal(utf8, wrap, s.row, s.column, s.pending);
        terminal.write_before_cursor();
        std::string bbs(static_cast<size_t>(s.column - (s.pending ? 0 : 1)), 'x');
        open(",auto");
        std::string door;
        // Each round the terminal shows what has come and answers it, and
        // the line reads the answers; a few rounds see the probe through.
        for (int round = 0; round < 4; ++round) {
          std::string answers = terminal.show(wire_now(caller_));
          if (!answers.empty()) caller_types(answers);
          door += door_reads_now();
          line_->push();
        }
        EXPECT_EQ(door, "");
        // Near the margin the measure went to column 1 and took its columns
        // there.
        if (s.column > 78) bbs.replace(0, utf8 ? 1 : 2, utf8 ? " " : "  ");
        EXPECT_EQ(terminal.rows(), bbs.empty() ? "" : std::to_string(s.row) + ":" + bbs + "\n");
        EXPECT_EQ(terminal.cursor(), std::to_string(s.row) + ";" + std::to_string(s.column));
        EXPECT_EQ(door_sends("\xCD"), utf8 ? "\u2550" : "\xCD");
        caller_types(utf8 ? "\u00E9" : "\x82");
        EXPECT_EQ(door_reads(), "\x82");
      }
}

}  // namespace
