// The door's start-up as quordoor's main runs it: the local logon, the
// configuration errors that end it before any line is touched, and what a
// good start leaves on the line, the local screen and the session.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "console/emulator.h"
#include "pc/host/tty.h"
#include "tests/door_startup/door_startup.h"

namespace door_startup {
namespace {

// The octal escape stops at three digits, so 376 and the space after it stay two characters. The
// tests compare whole console transcripts, so a changed blank or bell fails them.
const std::string kPrompt = "\376 Please enter your name: ";
const std::string kNoName = "\376 ERROR: End of input, no name for the local logon!\a\a\n";

struct LogonCase {
  const char* what;
  std::string keys;
  int code;  // -1: the session started
  std::string output;
};

// Only DOOR.CFG is written here, not DOOR.SYS: a local logon that looked for a drop file would
// fail to start. The 60 minutes expected below therefore cannot come from a drop file.
TEST_F(DoorStartup, LocalLogon) {
  const std::string head = "\376 Local Logon\n" + kPrompt;
  // CR and LF each count as a full Enter, even side by side: "\n\r\n" is three empty lines, so the
  // prompt appears four times before the end of input. An unfinished name is echoed but dropped.
  // The hex escape in the Ctrl-D case ends at the L; a name starting with A to F there would be
  // swallowed into the escape.
  const std::vector<LogonCase> cases = {
      {"two empty lines, then the name", "\n\nAda Lovelace\n", -1,
       head + "\n" + kPrompt + "\n" + kPrompt + "Ada Lovelace\n"},
      {"Enter as a terminal sends it", "\rAda Lovelace\r", -1, head + "\n" + kPrompt + "Ada Lovelace\n"},
      {"no input at all", "", 1, head + "\n" + kNoName},
      {"empty lines, then the end of input", "\n\r\n", 1,
       head + "\n" + kPrompt + "\n" + kPrompt + "\n" + kPrompt + "\n" + kNoName},
      {"a name without its Enter", "Ada", 1, head + "Ada\n" + kNoName},
      {"Ctrl-D in the middle of a name", "Ada\x04Lovelace\n", 1, head + "Ada\n" + kNoName},
      {"Ctrl-Z, the end of DOS console input", "\x1A", 1, head + "\n" + kNoName},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    write("DOOR.CFG", door_cfg());
    pc::testing::script_keys(c.keys);
    // The argument is in small letters here and in capitals in the other tests, so both spellings
    // must select the local logon.
    EXPECT_EQ(start({"DOOR.CFG", "local"}), c.code);
    EXPECT_EQ(output(), c.output);
    EXPECT_EQ(caller->sent(), "") << "a local session sends nothing to the line";
    if (c.code == -1) {
      EXPECT_EQ(std::string(OxUserName), "Ada Lovelace");
      EXPECT_EQ(std::string(OxAlias), "Ada Lovelace");
      EXPECT_EQ(std::string(OxUserFirstName), "Ada");
      EXPECT_EQ(OxBaudRate, 0);
      EXPECT_EQ(OxMinutesLeft, 60);
      EXPECT_EQ(std::string(doorfilepath), "C:\\NODE1") << "no drop file is looked for";
      EXPECT_EQ(pc::testing::screen_row(24).substr(0, 14), " Ada Lovelace ");
      EXPECT_NE(pc::testing::screen_row(25).find("(LOCAL)"), std::string::npos);
      EXPECT_EQ(pc::testing::screen_row(1), std::string(80, ' ')) << "the logon is cleared away";
    } else {
      // A failed logon ends before the port is opened and before an emulator exists, so there is
      // nothing for the shutdown to undo.
      EXPECT_EQ(serial_detail::driver.port_open, 0);
      EXPECT_EQ(Terminal, nullptr);
    }
  }
}

// The sysop's terminal is a pty; what the door draws on it is read away
// by a thread until the terminal is closed, as a window being shut would.
class SysopTerminal {
 public:
  // Any failure returns early and leaves display_ null, which the test must check before it uses
  // the terminal. The door gets the slave end; this class keeps the master, from which it types
  // and reads.
  SysopTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, so closing it cannot
    // send the test process a SIGHUP.
    int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    // Without a reader the pty's buffer could fill and block the door's drawing. The poll gives up
    // after 10 ms, so the thread soon sees stop_ and the join in close() cannot hang on a quiet
    // terminal.
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && ::read(master_, buf, sizeof buf) <= 0) return;
      }
    });
    ::setenv("TERM", "xterm-256color", 1);
    display_ = pc::create_tty_display(slave);
  }
  // The machine must drop its pointer before the display is deleted. The fixture's TearDown runs
  // after this destructor and would otherwise meet a dead display.
  ~SysopTerminal() {
    close();
    pc::set_display(nullptr);
    delete display_;
  }
  pc::Display* display() const { return display_; }
  void type(const std::string& keys) { EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // The reader is joined before the master is closed, so it never polls a closed or reused
  // descriptor, and master_ needs no lock. A second call does nothing, which the destructor relies
  // on after a test has closed the terminal itself.
  void close() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  pc::Display* display_ = nullptr;
};

TEST_F(DoorStartup, LocalLogonEndsWhenTheSysopsTerminalGoes) {
  SysopTerminal terminal;
  ASSERT_NE(terminal.display(), nullptr);
  pc::set_display(terminal.display());
  write("DOOR.CFG", door_cfg());
  // The Enter gives one empty line and so a second prompt; "Ada" is then left without its Enter
  // when the terminal goes.
  terminal.type("\rAda");
  // The keys are on the terminal before the door looks for them.
  pollfd ready{pc::tty_display_fd(terminal.display()), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  pc::testing::at_time(2000, [&] { terminal.close(); });
  EXPECT_EQ(start({"DOOR.CFG", "LOCAL"}), 1);
  EXPECT_EQ(output(), "\376 Local Logon\n" + kPrompt + "\n" + kPrompt + "Ada\n" + kNoName);
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;
  std::string config;  // DOOR.CFG, not written when empty
  std::string message;
};

TEST_F(DoorStartup, ConfigurationErrorsEndBeforeTheLineIsTouched) {
  const std::string good = door_cfg();
  // Capitals in the messages come from the door: door.cfg, c:\quorbit.cfg and Maximus are given
  // otherwise. The six-line file is the good one cut just before its seventh line, the emulation.
  // WWIV fails because bbs() writes only DOOR.SYS.
  const std::vector<ErrorCase> cases = {
      {"no configuration named", {}, good, "\376 ERROR: Config file name not specified on command line!\a\a\n"},
      {"no such configuration", {"c:\\quorbit.cfg"}, good, "\376 ERROR: Unable to open file: C:\\QUORBIT.CFG!\a\a\n"},
      {"six lines", {"door.cfg"}, good.substr(0, good.rfind("ANSI")), "\376 Error reading file: DOOR.CFG!\n\a\a"},
      {"IRQ 16", {"DOOR.CFG"}, door_cfg("ANSI", "0", "16"), "\376 ERROR: Invalid Nonstandard IRQ!\a\a\n"},
      // The driver would wait on IRQ 5 for keys that COM1's card raises on 4.
      {"IRQ 5 with COM1's card on its own IRQ 4", {"DOOR.CFG"}, door_cfg("ANSI", "0", "5"),
       "\376 ERROR: Nonstandard IRQ 5, but COM1 is on IRQ 4: add ,irq=5 to PC_COM1!\a\a\n"},
      {"FOSSIL without a driver", {"DOOR.CFG"}, door_cfg("ANSI", "0", "FOSSIL"),
       "\376 ERROR: FOSSIL driver not present!\a\a\n"},
      {"unknown BBS type", {"DOOR.CFG"}, door_cfg("ANSI", "0", "0", "Maximus"), "\376 Invalid BBS type MAXIMUS!\a\a\n"},
      {"no drop file", {"DOOR.CFG"}, door_cfg("ANSI", "0", "0", "WWIV"),
       "\376 ERROR: C:\\NODE1\\CHAIN.TXT not found!\a\a\n"},
      {"a local logon without a name", {"DOOR.CFG", "LOCAL"}, good,
       "\376 Local Logon\n" + kPrompt + "\n" + kNoName},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    bbs(c.config);
    EXPECT_EQ(start(c.args), 1);
    EXPECT_EQ(output(), c.message);
    EXPECT_EQ(caller->sent(), "");
    // The shutdown leaves DTR up, so a port that was opened and given back would show here, though
    // port_open would read 0 again.
    EXPECT_FALSE(caller->dtr()) << "the port was never opened";
    EXPECT_EQ(serial_detail::driver.port_open, 0);
    // No shutdown has run: the message stays on the local screen.
    EXPECT_EQ(pc::testing::screen_row(1)[0], '\376');
  }
}

// Line 6 may name the IRQ the port's card is on: its own, or the one its
// machine setting wires it to.
TEST_F(DoorStartup, ANonstandardIrqThatThePortIsOnStarts) {
  const struct {
    const char* irq;
    int wired;  // 0: the card's own line
  } cases[] = {{"4", 0}, {"5", 5}, {"11", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.irq);
    reset();
    if (c.wired) pc::testing::wire_com_irq(1, c.wired);
    bbs(door_cfg("ANSI", "0", c.irq));
    ASSERT_EQ(start(), -1) << output();
    EXPECT_EQ(serial_detail::driver.port_open, 1);
    EXPECT_EQ(output(), "");
  }
}

// The line's speed and the speed shown are separate: with a lock of 19200 the port runs at 19200
// while the status line still shows the drop file's 2400.
struct StartCase {
  const char* what;
  std::string config;
  Caller bbs_caller;
  std::string reply;  // the caller's terminal's answer to the RIPscrip query
  int32_t speed;
  int emulation, ripscrip;
  std::string sent;
  std::string speed_shown;
};

TEST_F(DoorStartup, GoodStart) {
  const std::string answer = "RIPSCRIP015400";
  const std::vector<StartCase> cases = {
      {"ANSI at the caller's speed", door_cfg(), {}, "", 2400, 0, 0, "", "(2400)"},
      {"ANSI at the locked speed", door_cfg("ANSI", "19200"), {}, "", 19200, 0, 0, "", "(2400)"},
      {"RIP, and the terminal answers", door_cfg("RIP"), {}, answer, 2400, 1, 1, kRipQuery + kResetWindows,
       "(2400)"},
      {"FULLRIP, and the terminal answers", door_cfg("FULLRIP"), {}, answer, 2400, 2, 1,
       kRipQuery + kResetWindows, "(2400)"},
      {"RIP, a silent terminal falls back to ANSI", door_cfg("RIP"), {}, "", 2400, 0, 0, kRipQuery, "(2400)"},
      {"FULLRIP at 1200, a silent terminal", door_cfg("FULLRIP"), {.baud = "1200"}, "", 1200, 0, 0, kRipQuery,
       "(1200)"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    bbs(c.config, c.bbs_caller);
    // The answer must be in place before start(), because the probe runs inside it. With no reply
    // set, the terminal stays silent and the door falls back to ANSI.
    if (!c.reply.empty()) caller->on_text(kRipQuery, c.reply);
    long logon = seconds_since_midnight();
    ASSERT_EQ(start(), -1) << output();
    EXPECT_EQ(caller->sent(), c.sent);
    EXPECT_EQ(serial_detail::driver.port_open, 1);
    EXPECT_EQ(caller->speed(), c.speed);
    EXPECT_EQ(caller->line_control(), 0x03) << "8 data bits, no parity, 1 stop bit";
    EXPECT_TRUE(caller->dtr());
    EXPECT_EQ(OxEmulatorType, c.emulation);
    EXPECT_EQ(OxRIPScrip, c.ripscrip);
    EXPECT_EQ(std::string(OxUserFirstName), "Ada");
    // The logon time is kept as hours, minutes and seconds: 09:05:07 gives 32400 + 300 + 7 =
    // 32707. It must be the time start() was called, not the time after a silent terminal's probe.
    EXPECT_EQ(timeonh * 3600L + timeonm * 60L + timeons, logon);
    ASSERT_NE(Terminal, nullptr);
    // Only full RIPscrip draws locally in graphics; RIP keeps the text screen.
    EXPECT_EQ(Terminal->TerminalType(), c.emulation == 2 ? 2 : 1);
    EXPECT_EQ(pc::graphics_active(), c.emulation == 2);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(pc::testing::screen_row(row), std::string(80, ' '));
    EXPECT_EQ(pc::testing::screen_row(24).substr(0, 14), " Ada Lovelace ");
    EXPECT_NE(pc::testing::screen_row(25).find(c.speed_shown), std::string::npos);
    EXPECT_EQ(output(), "");
  }
}

TEST_F(DoorStartup, TheWindowTitleNamesTheNodeAndTheCaller) {
  // A local screen with a title bar, as the window is.
  struct TitledScreen : pc::Display {
    void refresh(bool) override {}
    void set_title(const char* t) override { title = t; }
    std::string title;
  };
  reset();
  bbs(door_cfg());
  TitledScreen screen;
  pc::set_display(&screen);
  EXPECT_EQ(start(), -1) << output();
  EXPECT_EQ(screen.title, "Quorbit - node 1 - Ada Lovelace");
  // The local logon has no node: the title says so.
  reset();
  write("DOOR.CFG", door_cfg());
  // Set again because reset() has built a fresh machine. The different name below proves the title
  // is new and not left from the first start.
  pc::set_display(&screen);
  pc::testing::script_keys("Sam Sysop\r");
  EXPECT_EQ(start({"DOOR.CFG", "LOCAL"}), -1) << output();
  EXPECT_EQ(screen.title, "Quorbit - local - Sam Sysop");
  // The screen is a local variable, so the machine must let go of it before the test returns.
  pc::set_display(nullptr);
}

TEST_F(DoorStartup, FullRipWithoutItsFontsEndsThroughTheShutdown) {
  bbs(door_cfg("FULLRIP"));
  // SetUp has already copied the font file in through reset(), so it is removed only now.
  std::filesystem::remove(std::filesystem::path(dir_) / "QUORIP.FNT");
  caller->on_text(kRipQuery, "RIPSCRIP015400");
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(output(), "Unable to open QUORIP.FNT!\n");
  // The windows are reset once, by the shutdown: the start failed before sending its own reset.
  // Unlike a configuration error, this one comes with the port open, so both screens are cleared
  // and the message survives only in the console output.
  EXPECT_EQ(caller->sent(), kRipQuery + "!|*\r\n\r\033[2J\033[H\033[0;37;40m\033[0m");
  EXPECT_EQ(serial_detail::driver.port_open, 0);
  EXPECT_FALSE(pc::graphics_active());
  expect_blank_local_screen();
}

TEST_F(DoorStartup, FullRipInALocalSessionAsksNothing) {
  write("DOOR.CFG", door_cfg("FULLRIP"));
  pc::testing::script_keys("Ada\r");
  ASSERT_EQ(start({"DOOR.CFG", "LOCAL"}), -1);
  // With no caller to ask, the configured emulation is taken as it stands, where a silent remote
  // terminal would have brought it down to 0.
  EXPECT_EQ(OxEmulatorType, 2);
  EXPECT_EQ(OxRIPScrip, 1);
  EXPECT_EQ(caller->sent(), "") << "no probe, no reset of the caller's windows";
}

}  // namespace
}  // namespace door_startup
