// The sysop's log file (PC_LOG). A BBS that runs the door on a
// pseudo-terminal gives it the caller's line as standard output and error
// alike and keeps only its exit code, so a message written there for the
// sysop is lost; a line appended to a file of his own is not.
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "pc/core_internal.h"
#include "pc/host.h"

namespace pc {

std::string check_log_file(const std::string& path) { return host::append_to_file(path, ""); }

std::string dated_line(int node, const std::string& text, long when) {
  std::time_t now = static_cast<std::time_t>(when);
  char stamp[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
  return std::string(stamp) + " node " + std::to_string(node) + ": " + text;
}

void append_log_line(const std::string& path, const std::string& line) {
  // One write of the whole line: the lines of several nodes appending to
  // one file at once stay whole. A full disk loses the line, and there is
  // nowhere left to say so.
  if (!path.empty()) host::append_to_file(path, line + "\n");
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
