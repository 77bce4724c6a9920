// A door's append while another program holds a lease on the score file
// (quorleague looks for writers that way when it closes a season): the
// lease holder gives the file back when told, and the append goes on
// instead of failing, so no player's score is lost to that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "pc/pc.h"

namespace {

int g_leased = -1;

void give_back(int) { ::fcntl(g_leased, F_SETLEASE, F_UNLCK); }

TEST(RecordAppend, GoesOnOnceALeaseHolderGivesTheFileBack) {
  namespace fs = std::filesystem;
  fs::path path = fs::temp_directory_path() / ("append_lease_test." + std::to_string(::getpid()));
  std::FILE* created = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(created);
  std::fclose(created);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The lease's holder is told by SIGIO that a writer waits.
    std::signal(SIGIO, give_back);
    g_leased = ::open(path.c_str(), O_RDONLY);
    bool leased = g_leased >= 0 && ::fcntl(g_leased, F_SETLEASE, F_RDLCK) == 0;
    char said = leased ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) _exit(2);
    if (!leased) _exit(1);
    for (int i = 0; i < 5000 && ::fcntl(g_leased, F_GETLEASE) != F_UNLCK; ++i) ::usleep(1000);
    _exit(0);
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'y') << "the test cannot take a lease on " << path;

  const char record[4] = {'a', 'b', 'c', 'd'};
  pc::RecordAppend done = pc::append_record(path.c_str(), record, sizeof record, 0xFF);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(done.opened);
  EXPECT_EQ(done.error, 0) << std::strerror(done.error);
  EXPECT_EQ(fs::file_size(path), sizeof record);
  fs::remove(path);
}

}  // namespace
