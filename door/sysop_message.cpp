// Messages for the sysop alone (a category file that cannot be read, a
// score file that cannot be written). They go to the local screen as the
// program's standard output, and as one dated line with the node number to
// the host's log, so that a node without a local screen leaves them in the
// BBS's log while the session runs, and to the sysop's log file. The
// start-up errors, which end the door, go to that file the same way.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "door/door.h"
#include "pc/pc.h"

namespace {

constexpr int kMessageBufferSize = 1024;

// One line: line ends become blanks, other control codes (the bells of a
// start-up message) are left out.
std::string one_line(const char* text) {
  std::string line;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n' || c == '\r')
      line += ' ';
    else if (c >= ' ' && c != 0x7F)
      line += static_cast<char>(c);
  }
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

void sysop_message(const char* format, ...) {
  char text[kMessageBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  pc::console_draw(text, std::char_traits<char>::length(text));
  pc::log_line(pc::dated_line(OxNode, one_line(text), pc::time()).c_str());
}

void log_start_up_error(const char* text) { pc::log_to_file(pc::dated_line(OxNode, one_line(text), pc::time())); }
