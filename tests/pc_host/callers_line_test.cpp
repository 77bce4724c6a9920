// The caller's line is never the sysop's terminal or the console's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/core_internal.h"
#include "tests/pc_host/terminal.h"

namespace {

// Puts fd in the place of one of the standard descriptors for the scope.
class StandardFdSwap {
 public:
  // The old descriptor is saved before dup2 closes it. Flushing every stream first sends buffered
  // text where it was meant to go, not to the new descriptor.
  StandardFdSwap(int target, int fd) : target_(target), saved_(::dup(target)) {
    std::fflush(nullptr);
    ::dup2(fd, target);
  }
  ~StandardFdSwap() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_, saved_;
};

pc::Settings line(int port, const std::string& spec) {
  pc::Settings s;
  // With the other ports set to none, only the port under test can match.
  for (std::string& c : s.com) c = "none";
  s.com[port] = spec;
  return s;
}

TEST(CallersLine, FoundHoweverTheLineIsNamed) {
  Terminal caller, sysop;
  // A separate open with its own descriptor number, so comparing numbers is not enough to find the
  // line. O_NOCTTY keeps the terminal from becoming the test's controlling one.
  int again = ::open(caller.slave_name().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  struct Case {
    std::string spec;
    bool is_caller;
  } cases[] = {
      {"fd:" + std::to_string(caller.slave()), true},
      {"fd:" + std::to_string(caller.slave()) + ",utf8", true},
      {caller.slave_name(), true},
      {"fd:" + std::to_string(sysop.slave()), false},
      {sysop.slave_name(), false},
      {"none", false},
      {"tcp:bbs.example:23", false},
      {"listen:0.0.0.0:2323", false},
  };
  for (const Case& c : cases) {
    for (int port = 0; port < 4; ++port) {
      SCOPED_TRACE(c.spec + " on COM" + std::to_string(port + 1));
      // Another descriptor of the same terminal counts as the same line.
      EXPECT_EQ(pc::is_callers_line(again, line(port, c.spec)), c.is_caller);
    }
  }
  ::close(again);
}

TEST(CallersLine, StdioMeansStandardInputOrOutput) {
  Terminal caller;
  {
    StandardFdSwap in(0, caller.slave());
    EXPECT_TRUE(pc::is_callers_line(caller.slave(), line(0, "stdio")));
    EXPECT_TRUE(pc::is_callers_line(caller.slave(), line(2, "stdio,utf8")));
  }
  // Standard input is restored by now, so the same settings no longer name the caller: the answer
  // must follow the descriptors as they are at the call.
  EXPECT_FALSE(pc::is_callers_line(caller.slave(), line(0, "stdio")));
}

TEST(CallersLine, ConsoleOutputAvoidsTheCallersLine) {
  Terminal caller;
  char log_name[] = "/tmp/qb_log_XXXXXX";
  int log = ::mkstemp(log_name);
  ASSERT_GE(log, 0);
  // Kept for checking after the scope: while descriptors 1 and 2 are swapped, a failure message
  // would go to the caller's terminal or the log.
  int result_with_log, result_without;
  {
    StandardFdSwap out(1, caller.slave());
    {
      StandardFdSwap err(2, log);
      result_with_log = pc::console_host_fd(line(0, "stdio"));
    }
    StandardFdSwap err(2, caller.slave());
    result_without = pc::console_host_fd(line(0, "stdio"));
  }
  ::close(log);
  ::unlink(log_name);
  EXPECT_EQ(result_with_log, 2) << "standard error is a log: messages go there";
  EXPECT_EQ(result_without, -1) << "standard error is the caller's line too: nowhere";
  // With the swaps undone and no port in use, standard output is free for messages.
  EXPECT_EQ(pc::console_host_fd(line(0, "none")), 1);
}

}  // namespace
