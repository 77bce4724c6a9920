// The sysop's log file (PC_LOG). A BBS that runs the door on a
// pseudo-terminal gives it the caller's line as standard output and error
// alike and keeps only its exit code, so a message written there for the
// sysop is lost; a line appended to a file of his own is not.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "pc/core_internal.h"

namespace pc {

namespace {

// Never waits: a FIFO or a device named by mistake is refused rather than
// left to hold the program at its first message.
int open_log(const std::string& path, std::string& why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string check_log_file(const std::string& path) {
  std::string why;
  int fd = open_log(path, why);
  if (fd < 0) return why;
  ::close(fd);
  return "";
}

std::string dated_line(int node, const std::string& text, long when) {
  std::time_t now = static_cast<std::time_t>(when);
  char stamp[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
  return std::string(stamp) + " node " + std::to_string(node) + ": " + text;
}

void append_log_line(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  std::string why;
  int fd = open_log(path, why);
  if (fd < 0) return;
  // One write of the whole line: the lines of several nodes appending to
  // one file at once stay whole.
  std::string whole = line + "\n";
  ssize_t written = ::write(fd, whole.data(), whole.size());
  (void)written;  // a full disk loses the line, and there is nowhere left to say so
  ::close(fd);
}

void log_to_file(const std::string& line) { append_log_line(settings().log, line); }

void machine_message(const Settings& s, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // Standard error may be the caller's line: the message is the sysop's.
  if (!is_callers_line(2, s)) std::fprintf(stderr, "Quorbit: %s\n", text);
  // The machine's messages come before the program has read its node.
  append_log_line(s.log, dated_line(0, std::string("Quorbit: ") + text, static_cast<long>(std::time(nullptr))));
}

}  // namespace pc
