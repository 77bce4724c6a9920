// The RIPscrip emulator's parser of RIP lines: where a line begins, how
// its commands are framed ("|") and escaped ("\"), and the command buffer
// that collects each command for ParseRipString. What a command does is
// the emulator's; the text between RIP lines goes to the ANSI parser.
#ifndef QUORBIT_RIP_LINE_PARSER_H
#define QUORBIT_RIP_LINE_PARSER_H

#include <cassert>

#include "rip/block.h"

constexpr int kRipCommandSize = 1024;  // command buffer, the NUL included

class RipLineParser {
 public:
  // What one byte of a RIP line completes.
  enum class Took {
    kNothing,   // the byte was collected, or dropped
    kCommand,   // "|": the command collected so far
    kLineEnd,   // line feed: the command so far and the line
  };

  // The command buffer; false when the machine's memory has run out.
  bool Allocate();
  // Whether there is a buffer (between Enable and Disable).
  bool ready() const { return command_ != nullptr; }
  void Release() { command_.reset(); }

  bool in_line() const { return in_line_; }
  // A "!" read now begins a RIP line.
  bool line_start() const { return line_start_; }
  void set_line_start(bool on) { line_start_ = on; }

  // A RIP line begins: nothing collected, nothing escaped.
  void Begin();
  // The line is left (it ended, or a command plays text through the
  // emulator); line_start says whether a "!" then begins another.
  void Leave(bool line_start) {
    in_line_ = false;
    line_start_ = line_start;
  }

  // One byte inside a RIP line.
  Took Take(unsigned char ch);

  // The command collected (without "!" and "|"), NUL-terminated.
  const char* Terminated();
  int length() const { return length_; }
  const char* command() const { return command_.get(); }
  void Clear() { length_ = 0; }

 private:
  void Append(unsigned char ch) {
    // A command too long for the buffer is cut there; the NUL that
    // Terminated() writes still fits.
    if (length_ < kRipCommandSize - 1) command_[length_++] = static_cast<char>(ch);
    assert(length_ < kRipCommandSize);
  }

  Block<char> command_;
  int length_ = 0;
  bool escape_pending_ = false;  // "\" read: the next byte is taken as it is
  bool in_line_ = false;
  bool line_start_ = true;
};

#endif  // QUORBIT_RIP_LINE_PARSER_H
