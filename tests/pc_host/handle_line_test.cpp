// pc::use_line_handle: a descriptor the parent process left open becomes
// a port's line, takes the port's options, is known as the caller's line
// from then on, and never shares its terminal with the sysop's screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pc/core_internal.h"
#include "pc/host/tty.h"
#include "pc/line.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace pc {
void set_settings(const Settings& s);
}

namespace {

class HandleLine : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    handle_ = fds[0];
    caller_ = fds[1];
  }
  void TearDown() override {
    pc::testing::reset_machine();  // lets go of the line before its descriptor closes
    ::close(handle_);
    ::close(caller_);
  }

  std::string caller_receives() {
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(caller_, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }

  int handle_ = -1, caller_ = -1;
};

TEST_F(HandleLine, TakesThePortsOptionsAndIsTheCallersLineFromThen) {
  pc::Settings s = pc::settings();
  s.com[0] = "none,utf8";
  pc::set_settings(s);
  ASSERT_EQ(pc::use_line_handle(1, handle_, true), "");
  pc::Line* line = pc::com_line(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(pc::settings().com[0], "fd:" + std::to_string(handle_) + ",utf8");
  EXPECT_TRUE(pc::is_callers_line(handle_, pc::settings()));

  // Telnet as well: UTF-8 inside, IAC outside.
  const char typed[] = "\xC3\xA9\xFF\xF1\r\0";
  ASSERT_EQ(::send(caller_, typed, sizeof typed - 1, 0), static_cast<ssize_t>(sizeof typed - 1));
  line->look();
  std::string got;
  while (line->available() > 0) got += static_cast<char>(line->take());
  EXPECT_EQ(got, "\x82\r");
  for (unsigned char b : std::string("\xFF\xDB")) line->send(b);
  line->push();
  EXPECT_EQ(caller_receives(), "\u00A0\u2588");
}

TEST_F(HandleLine, APortWithALineKeepsIt) {
  pc::testing::CallerLine& caller = pc::testing::attach_caller(2);
  pc::Line* before = pc::com_line(1);
  EXPECT_EQ(pc::use_line_handle(2, handle_, false), "");
  EXPECT_EQ(pc::com_line(1), before);
  EXPECT_FALSE(pc::is_callers_line(handle_, pc::settings()));
  pc::com_line(1)->send('x');
  EXPECT_EQ(caller.sent(), "x");
  EXPECT_EQ(caller_receives(), "");
}

TEST_F(HandleLine, HandlesThatCannotBeTheLine) {
  const std::string before = pc::settings().com[0];
  int closed = ::dup(handle_);
  ::close(closed);
  EXPECT_EQ(pc::use_line_handle(1, -1, true), "descriptor -1 is not open");
  EXPECT_EQ(pc::use_line_handle(1, closed, true), "descriptor " + std::to_string(closed) + " is not open");
  EXPECT_EQ(pc::use_line_handle(2, 1L << 40, false), "descriptor " + std::to_string(1L << 40) + " is not open");
  EXPECT_EQ(pc::use_line_handle(5, handle_, false), "no such port");
  EXPECT_EQ(pc::use_line_handle(0, handle_, false), "no such port");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pc::com_line(i), nullptr);
  EXPECT_EQ(pc::settings().com[0], before);
}

// A BBS that names the terminal the door runs on as the handle: the
// sysop's screen, opened on that terminal at start, is given up, so the
// caller gets the door's output and nothing of the sysop's screen.
TEST_F(HandleLine, TheSysopsScreenLeavesTheCallersTerminal) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::setenv("TERM", "xterm", 0);
  pc::Display* screen = pc::create_tty_display(::dup(slave));
  ASSERT_NE(screen, nullptr);

  pc::set_display(screen);
  ASSERT_EQ(pc::use_line_handle(1, handle_, true), "");
  EXPECT_EQ(pc::display(), screen) << "a socket is not the sysop's terminal";

  pc::testing::reset_machine();
  pc::set_display(screen);
  ASSERT_EQ(pc::use_line_handle(1, slave, false), "");
  EXPECT_EQ(pc::display(), nullptr);
  ASSERT_NE(pc::com_line(0), nullptr);

  pc::testing::reset_machine();
  delete screen;
  ::close(slave);
  ::close(master);
}

}  // namespace
