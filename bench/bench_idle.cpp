// Idle CPU of a door waiting for a key: the OxGetch-style loop (keyboard
// poll, then timeslice) runs for 10 s on a real clock under each
// PC_MULTITASKER setting, each in a child process of its own since the
// machine reads its settings once. The baseline, in the same run, is a
// loop that only sleeps until each timer tick, the least any waiter that
// watches the clock can cost.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/multitasker.h"
#include "console/ui.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using Clock = std::chrono::steady_clock;

// Prints the share of one core that `wait_pass` used over `seconds`.
template <typename Pass>
int measure(double seconds, Pass wait_pass) {
  double cpu0 = cpu_seconds();
  auto t0 = Clock::now();
  long passes = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    wait_pass();
    ++passes;
  }
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%.4f %ld\n", 100.0 * (cpu_seconds() - cpu0) / wall, passes);
  return 0;
}

int child(const char* what, double seconds) {
  if (std::strcmp(what, "baseline") == 0)
    return measure(seconds, [] { ::poll(nullptr, 0, 55); });
  int host = detect_multitasker();
  (void)host;
  return measure(seconds, [] {
    if (UIKeyPressed()) UIGetKey();
    timeslice();
  });
}

struct Child {
  std::string name;
  pid_t pid;
  int out;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], std::atof(argv[3]));
  double seconds = 10;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);

  // All waiters run side by side: each is measured on its own CPU time.
  std::vector<Child> children;
  for (const char* name : {"baseline", "none", "desqview", "windows", "os2"}) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      setenv("PC_MULTITASKER", std::strcmp(name, "baseline") == 0 ? "none" : name, 1);
      setenv("PC_DISPLAY", "none", 1);  // headless: the sysop's terminal stays as it is
      std::string s = std::to_string(seconds);
      execl("/proc/self/exe", argv[0], "--child", name, s.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    children.push_back({name, pid, fds[0]});
  }
  double baseline = 0;
  bool all_under_goal = true;
  std::printf("Idle CPU of a waiting door over %.0f s (share of one core):\n", seconds);
  for (Child& c : children) {
    char buf[128] = {};
    ssize_t n = read(c.out, buf, sizeof buf - 1);
    int status = 0;
    waitpid(c.pid, &status, 0);
    double percent = -1;
    long passes = 0;
    if (n <= 0 || std::sscanf(buf, "%lf %ld", &percent, &passes) != 2) {
      std::printf("  %-9s failed\n", c.name.c_str());
      all_under_goal = false;
      continue;
    }
    if (c.name == "baseline") {
      baseline = percent;
      std::printf("  %-9s %7.3f %%  (%ld passes)\n", c.name.c_str(), percent, passes);
    } else {
      all_under_goal = all_under_goal && percent < 0.5;
      std::printf("  %-9s %7.3f %%  (%ld passes, %.1f x baseline)\n", c.name.c_str(), percent, passes,
                  baseline > 0 ? percent / baseline : 0.0);
    }
  }
  std::printf("Goal under 0.5 %% for every setting: %s\n", all_under_goal ? "met" : "NOT met");
  return 0;
}
