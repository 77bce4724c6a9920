// Framing of RIP lines: commands end at "|" or the line feed, a "\" takes
// the next byte as it is, and "\" before the line end continues the line.
#include "rip/line_parser.h"

bool RipLineParser::Allocate() {
  command_ = allocate<char>(kRipCommandSize);
  length_ = 0;
  return ready();
}

void RipLineParser::Begin() {
  length_ = 0;
  escape_pending_ = false;
  line_start_ = false;
  in_line_ = true;
}

RipLineParser::Took RipLineParser::Take(unsigned char ch) {
  assert(in_line_ && ready());
  if (escape_pending_) {
    if (ch == '\r') return Took::kNothing;  // "\" CR LF continues the line as "\" LF does
    escape_pending_ = false;
    if (ch != '\n') Append(ch);
    return Took::kNothing;
  }
  switch (ch) {
    case '|': return Took::kCommand;
    case '\\': escape_pending_ = true; return Took::kNothing;
    case '\r': return Took::kNothing;
    case '\n': return Took::kLineEnd;
    default: Append(ch); return Took::kNothing;
  }
}

const char* RipLineParser::Terminated() {
  assert(length_ < kRipCommandSize);
  command_[length_] = '\0';
  return command_.get();
}
