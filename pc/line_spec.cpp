// The grammar of a PC_COMn value (pc/line_spec.h).
#include "pc/line_spec.h"

#include <cstdlib>

namespace pc {

namespace {

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// HOST:PORT; the host may be a name, an IPv4 address or [IPv6]. Port 0
// is taken only where the door listens: the system picks a free port and
// the door names it in its waiting message.
bool parse_host_port(const std::string& s, bool listening, LineSpec& out) {
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string port = s.substr(colon + 1);
  if (!all_digits(port) || port.size() > 5) return false;
  long p = std::strtol(port.c_str(), nullptr, 10);
  if (!((p > 0 || (listening && p == 0)) && p < 65536)) return false;
  std::string host = s.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  out.host = host;
  out.port = static_cast<int>(p);
  return true;
}

// One option; false for one the grammar does not know.
bool parse_option(const std::string& o, int& encodings, LineSpec& out) {
  if (o == "utf8") {
    encodings |= 1;
    out.encoding = LineSpec::Encoding::kUtf8;
    return true;
  }
  if (o == "auto") {
    encodings |= 2;
    out.encoding = LineSpec::Encoding::kAuto;
    return true;
  }
  if (o.rfind("irq=", 0) == 0 && o.size() <= 6 && all_digits(o.substr(4))) {
    int line = std::atoi(o.c_str() + 4);
    if (line < 1 || line > 15) return false;
    out.irq = line;
    return true;
  }
  return false;
}

}  // namespace

std::optional<LineSpec> parse_line_spec(const std::string& text) {
  LineSpec spec;
  size_t comma = text.find(',');
  std::string base = text.substr(0, comma);
  if (comma != std::string::npos) {
    spec.options = text.substr(comma);
    // utf8 and auto are two answers to one question: not both.
    int encodings = 0;
    for (size_t start = comma + 1;;) {
      size_t end = text.find(',', start);
      std::string o = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!parse_option(o, encodings, spec)) return std::nullopt;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (encodings == 3) return std::nullopt;
  }
  // Empty is what a machine holds for a port nobody set.
  if (base == "none" || text.empty()) return spec;
  if (base == "stdio") {
    spec.kind = LineSpec::Kind::kStdio;
    return spec;
  }
  if (base.rfind("fd:", 0) == 0) {
    if (!all_digits(base.substr(3)) || base.size() >= 12) return std::nullopt;
    spec.kind = LineSpec::Kind::kFd;
    spec.fd = std::atoi(base.c_str() + 3);
    return spec;
  }
  if (base.rfind("tcp:", 0) == 0 || base.rfind("listen:", 0) == 0) {
    bool listening = base[0] == 'l';
    spec.kind = listening ? LineSpec::Kind::kListen : LineSpec::Kind::kTcp;
    if (!parse_host_port(base.substr(listening ? 7 : 4), listening, spec)) return std::nullopt;
    return spec;
  }
  if (base.size() > 1 && base[0] == '/') {
    spec.kind = LineSpec::Kind::kDevice;
    spec.path = base;
    return spec;
  }
  return std::nullopt;
}

std::string host_port_text(const LineSpec& spec) {
  bool v6 = spec.host.find(':') != std::string::npos;
  return (v6 ? "[" + spec.host + "]" : spec.host) + ":" + std::to_string(spec.port);
}

}  // namespace pc
