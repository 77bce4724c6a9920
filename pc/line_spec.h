// The grammar of a PC_COMn value, in one place: where the port's line is
// (none, stdio, fd:N, a device path, tcp:HOST:PORT, listen:HOST:PORT) and
// the options after it (,utf8 or ,auto; ,irq=N). The settings check a
// value with it, the host opens the line it names, and the port's options
// are read from it, so that a new option has one place to go.
#ifndef QUORBIT_PC_LINE_SPEC_H
#define QUORBIT_PC_LINE_SPEC_H

#include <optional>
#include <string>

namespace pc {

struct LineSpec {
  enum class Kind { kNone, kStdio, kFd, kDevice, kTcp, kListen };
  // What the line speaks: code page 437 as it is, UTF-8 (the door's bytes
  // translated), or whichever the caller's terminal shows at connect time.
  enum class Encoding { kCp437, kUtf8, kAuto };

  Kind kind = Kind::kNone;
  std::string path;   // kDevice: an absolute path
  int fd = -1;        // kFd
  std::string host;   // kTcp, kListen: a name or address, IPv6 without brackets
  int port = 0;       // kTcp: 1-65535; kListen: 0-65535 (0: the system picks)
  Encoding encoding = Encoding::kCp437;
  int irq = 0;        // 1-15: the interrupt line the UART is wired to; 0: its usual one
  // The options as written (",utf8,irq=5", or empty), for a setting that
  // keeps them when the line itself changes.
  std::string options;
};

// The value's meaning, or nothing when it is malformed.
std::optional<LineSpec> parse_line_spec(const std::string& text);

// HOST:PORT as a person writes it again, brackets round an IPv6 address.
std::string host_port_text(const LineSpec& spec);

}  // namespace pc

#endif  // QUORBIT_PC_LINE_SPEC_H
