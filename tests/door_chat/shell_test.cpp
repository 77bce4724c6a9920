// The sysop's shell (Alt+D): what the caller is told, the local screen
// handed to the shell and given back, the caller's screen repainted, the
// drive and directory kept, and the caller's typing kept for afterwards.
// The last test runs a real shell on a pty as the sysop's terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "pc/host/tty.h"
#include "tests/door_chat/chat_fixture.h"

namespace {

using chat_test::ChatSession;
using chat_test::cut_after;
using chat_test::exit_code_of;
using chat_test::Screen;
using pc::testing::script_key;

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/qb_chat_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the hook standing in for the shell saw and did.
struct InDos {
  Screen screen;
  std::string console;
  std::string sent;
  pc::testing::CallerLine* caller = nullptr;
} g_dos;

void pretend_dos() {
  g_dos.screen = Screen::now();
  g_dos.console = pc::testing::console_output();
  g_dos.sent = g_dos.caller->sent();
  pc::chdir("C:\\OTHER");
  g_dos.caller->type("xyz");
  pc::advance_clock(10 * 60 * 1000);
}

class Shell : public ChatSession {
 protected:
  void SetUp() override {
    fs::create_directory(drive_.path() + "/work");
    fs::create_directory(drive_.path() + "/other");
    pc::testing::MachineOptions options;
    options.drive_c = drive_.path();
    start(options);
    ASSERT_EQ(pc::chdir("C:\\WORK"), 0);
    g_dos = InDos{};
    g_dos.caller = &caller();
  }

  TempDir drive_;
};

TEST_F(Shell, TheCallerWaitsAndGetsTheScreenBack) {
  draw_game_screen();
  Screen before = Screen::now();
  OxDropToDOS = pretend_dos;
  drop_to_dos();
  Screen after = Screen::now();

  // In DOS: a clear local screen with the note for the sysop, which
  // never reaches the caller; the caller was told in yellow.
  EXPECT_EQ(g_dos.screen.trimmed(1), "Type EXIT to return to the door.....");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(g_dos.screen.trimmed(row), "") << row;
  EXPECT_EQ(g_dos.screen.attr(1, 1), 0x07);
  EXPECT_EQ(g_dos.screen.row, 2);
  EXPECT_NE(g_dos.console.find("Type EXIT to return to the door.....\n"), std::string::npos);
  EXPECT_EQ(g_dos.sent, "\033[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r");
  EXPECT_EQ(sent().find("Type EXIT"), std::string::npos);

  // Back: the drive and directory of before, the local screen as it was
  // (less the cells the repaint leaves out), the cursor and colours.
  EXPECT_EQ(pc::getcwd(), "C:\\WORK");
  for (int row = 1; row <= 22; ++row)
    if (row != 14) { EXPECT_EQ(after.text(row), before.text(row)) << row; }
  EXPECT_EQ(after.text(23).substr(0, 78), before.text(23).substr(0, 78));
  EXPECT_EQ(after.row, 20);
  EXPECT_EQ(after.column, 14);
  EXPECT_EQ(UIFore, 10);
  EXPECT_EQ(UIBack, 1);
  std::string repaint = cut_after(sent(), "Your sysop has dropped to DOS.....\n\r");
  EXPECT_EQ(repaint.substr(0, 17), "\033[2J\033[H\033[0;37;40m");
  EXPECT_NE(repaint.find("Which planet has the most moons?"), std::string::npos);
  const std::string tail = "\033[0;1;32;44m \b\033[20;14H";
  EXPECT_EQ(repaint.substr(repaint.size() - tail.size()), tail);

  // The ten minutes in DOS count, and what the caller typed meanwhile is
  // read now.
  EXPECT_NE(after.text(24).find("Time On  :  10"), std::string::npos) << after.text(24);
  EXPECT_EQ(OxGetch(), 'x');
  EXPECT_EQ(OxGetch(), 'y');
  EXPECT_EQ(OxGetch(), 'z');
}

TEST_F(Shell, WithoutATerminalTheShellIsRefusedAndTheDoorGoesOn) {
  draw_game_screen();
  Screen before = Screen::now();
  std::string sent_before = sent();
  script_key('k', 100);
  drop_to_dos();
  Screen after = Screen::now();
  // Nothing happened: no message to the caller, no repaint, the screen,
  // cursor and directory as they were.
  EXPECT_EQ(sent(), sent_before);
  EXPECT_EQ(pc::getcwd(), "C:\\WORK");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(after.text(row), before.text(row)) << row;
  EXPECT_EQ(after.row, before.row);
  EXPECT_EQ(after.column, before.column);
  EXPECT_EQ(OxGetch(), 'k');
}

TEST_F(Shell, BlackOnBlackCellsComeBackBlackOnBlack) {
  draw_game_screen();
  UIFill(1, 1, 1, 80, ' ', 0x00);
  OxDropToDOS = pretend_dos;
  drop_to_dos();  // the message leaves yellow set before the repaint
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(Screen::now().attr(1, column), 0x00) << column;
  EXPECT_NE(sent().find("\033[2J\033[H\033[0;30;40m" + std::string(80, ' ') + "\033[0;37;40m"), std::string::npos);
}

TEST_F(Shell, AltDInTheKeyWaitReturnsToTheWait) {
  draw_game_screen();
  OxDropToDOS = pretend_dos;
  script_key(chat_test::kAltD, 0);
  EXPECT_EQ(OxGetch(), 'x');
  EXPECT_EQ(Screen::now().text(5).substr(0, 32), "Which planet has the most moons?");
}

TEST_F(Shell, ARipSessionIsNeitherCopiedNorRepainted) {
  OxEmulatorType = 2;
  draw_game_screen();
  std::memset(videobuffer, 0xA5, sizeof videobuffer);
  OxDropToDOS = pretend_dos;
  drop_to_dos();
  EXPECT_EQ(sent(), "\033[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r");
  for (unsigned char byte : videobuffer) ASSERT_EQ(byte, 0xA5);
  EXPECT_EQ(pc::getcwd(), "C:\\WORK");
}

// ------------------------------------------------- A real shell on a pty --

// The sysop's terminal: a pty whose master is read all the time, so that
// the door and the shell never block on it.
class SysopTerminal {
 public:
  SysopTerminal() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~SysopTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }
  std::string name() const {
    char buf[128];
    return ::ttyname_r(slave_, buf, sizeof buf) == 0 ? buf : "";
  }
  std::string seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string seen_;
  std::thread reader_;
};

bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read_available(int fd) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) return out;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

TEST_F(ChatSession, TheSysopsShellRunsOnTheSysopsTerminalWhileTheCallerWaits) {
  TempDir dir;
  const std::string made = dir.path() + "/made", go = dir.path() + "/go";
  const std::string shell = dir.path() + "/shell";
  std::ofstream(shell) << "#!/bin/sh\necho \"shell on $(tty)\"\necho ran > '" << made
                       << "'\nwhile [ ! -e '" << go << "' ]; do sleep 0.01; done\nexit 0\n";
  ::chmod(shell.c_str(), 0755);
  ::setenv("SHELL", shell.c_str(), 1);
  ::setenv("TERM", "xterm-256color", 1);

  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  start({}, line[0]);
  SysopTerminal sysop;
  ASSERT_GE(sysop.slave(), 0);
  pc::Display* display = pc::create_tty_display(::dup(sysop.slave()));
  ASSERT_NE(display, nullptr);
  pc::set_display(display);

  draw_game_screen();
  pc::idle();
  read_available(line[1]);

  // The caller reads and types while the shell runs; the shell ends only
  // after that.
  std::atomic<bool> typed{false};
  std::string while_shell_ran;
  std::thread caller([&] {
    if (!wait_for_file(made)) return;
    while_shell_ran = read_available(line[1]);
    typed = ::write(line[1], "late\r", 5) == 5;
    std::ofstream(go) << "go\n";
  });
  drop_to_dos();
  bool shell_had_ended = fs::exists(go);
  caller.join();

  EXPECT_TRUE(typed);
  EXPECT_TRUE(shell_had_ended);
  // Told before the shell started, not when it ended.
  EXPECT_EQ(while_shell_ran, "\033[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r");
  std::string on_terminal = sysop.seen();
  EXPECT_NE(on_terminal.find("Type EXIT to return to the door....."), std::string::npos);
  EXPECT_NE(on_terminal.find("shell on " + sysop.name()), std::string::npos) << on_terminal;
  EXPECT_EQ(Screen::now().text(5).substr(0, 32), "Which planet has the most moons?");

  // Nothing the caller typed is lost, and nothing of the shell's reached
  // the caller, who saw the message and the repaint.
  for (char expected : std::string("late\r")) EXPECT_EQ(OxGetch(), expected);
  pc::idle();
  std::string to_caller = read_available(line[1]);
  EXPECT_NE(to_caller.find("Which planet has the most moons?"), std::string::npos);
  EXPECT_EQ(to_caller.find("shell on"), std::string::npos);
  EXPECT_EQ(to_caller.find("Type EXIT"), std::string::npos);

  OxCommClose();
  pc::set_display(nullptr);
  delete display;
  ::close(line[1]);
  ::unsetenv("SHELL");
}

}  // namespace
