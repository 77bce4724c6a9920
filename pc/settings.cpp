// The machine's settings, read once from the environment at boot.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/core_internal.h"

namespace pc {

namespace {

Settings g_settings;

const char* env_value(const char* const* envp, const char* name) {
  size_t n = std::strlen(name);
  for (const char* const* e = envp; e && *e; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A host:port pair; the host may be a name, an IPv4 address or [IPv6].
// Port 0 is taken only where the door listens: the system picks a free
// port and the door names it in its waiting message.
bool valid_host_port(const std::string& s, bool listening) {
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string port = s.substr(colon + 1);
  if (!all_digits(port) || port.size() > 5) return false;
  long p = std::strtol(port.c_str(), nullptr, 10);
  return (p > 0 || (listening && p == 0)) && p < 65536;
}

bool valid_line(const std::string& spec) {
  std::string base = spec, opts;
  size_t comma = spec.find(',');
  if (comma != std::string::npos) {
    base = spec.substr(0, comma);
    opts = spec.substr(comma + 1);
    // Options: utf8 (code page 437 <-> UTF-8 on the line), auto (utf8 or
    // not, as the caller's terminal shows at connect time; not with utf8),
    // irq=N (the port's UART sits on interrupt line N, 1-15).
    size_t start = 0;
    int encodings = 0;
    while (start <= opts.size()) {
      size_t end = opts.find(',', start);
      std::string o = opts.substr(start, end == std::string::npos ? std::string::npos : end - start);
      bool irq = o.rfind("irq=", 0) == 0 && o.size() <= 6 && all_digits(o.substr(4)) &&
                 std::atoi(o.c_str() + 4) >= 1 && std::atoi(o.c_str() + 4) <= 15;
      if (o == "utf8") encodings |= 1;
      if (o == "auto") encodings |= 2;
      if (o != "utf8" && o != "auto" && !irq) return false;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (encodings == 3) return false;
  }
  if (base == "none" || base == "stdio") return true;
  if (base.rfind("fd:", 0) == 0) return all_digits(base.substr(3)) && base.size() < 12;
  if (base.rfind("tcp:", 0) == 0) return valid_host_port(base.substr(4), false);
  if (base.rfind("listen:", 0) == 0) return valid_host_port(base.substr(7), true);
  return base.size() > 1 && base[0] == '/';
}

}  // namespace

const Settings& settings() { return g_settings; }

std::string parse_settings(Settings& out, const char* const* envp) {
  out = Settings();
  for (int i = 0; i < 4; ++i) {
    std::string name = "PC_COM" + std::to_string(i + 1);
    const char* v = env_value(envp, name.c_str());
    out.com[i] = v && *v ? v : "none";
    if (!valid_line(out.com[i]))
      return name + "=" + out.com[i] +
             ": expected none, stdio, fd:N, a device path, tcp:HOST:PORT or listen:HOST:PORT, "
             "optionally followed by ,utf8 or ,auto and ,irq=N (1 to 15)";
  }
  if (const char* v = env_value(envp, "PC_FOSSIL")) {
    if (std::strcmp(v, "1") == 0) out.fossil = true;
    else if (std::strcmp(v, "0") == 0 || !*v) out.fossil = false;
    else return std::string("PC_FOSSIL=") + v + ": expected 1 or 0";
  }
  if (const char* v = env_value(envp, "PC_MULTITASKER")) {
    std::string m = v;
    if (m == "none") out.multitasker = Multitasker::kNone;
    else if (m == "desqview") out.multitasker = Multitasker::kDesqview;
    else if (m == "windows" || m.empty()) out.multitasker = Multitasker::kWindows;
    else if (m == "os2") out.multitasker = Multitasker::kOs2;
    else return "PC_MULTITASKER=" + m + ": expected none, desqview, windows or os2";
  }
  for (int d = 0; d < 26; ++d) {
    std::string name = std::string("PC_DRIVE_") + static_cast<char>('A' + d);
    const char* v = env_value(envp, name.c_str());
    if (!v || !*v) continue;
    struct stat st;
    if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode))
      return name + "=" + v + ": not a directory";
    std::string dir = v;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir[0] != '/') {
      char buf[4096];
      if (::getcwd(buf, sizeof buf)) dir = std::string(buf) + "/" + dir;
    }
    out.drive[d] = dir;
  }
  if (const char* v = env_value(envp, "PC_DISPLAY")) {
    std::string m = v;
    out.display_set = !m.empty();
    if (m == "tty") out.display = DisplayKind::kTty;
    else if (m == "window") out.display = DisplayKind::kWindow;
    else if (m == "none") out.display = DisplayKind::kNone;
    else if (!m.empty()) return "PC_DISPLAY=" + m + ": expected tty, window or none";
  }
  if (const char* v = env_value(envp, "PC_SNAPSHOT")) out.snapshot = v;
  if (const char* v = env_value(envp, "PC_CLOCK_SCALE")) {
    // Plain decimal only: strtod would also take blanks, hex and "inf".
    std::string t = v;
    size_t dot = t.find('.');
    bool plain = all_digits(t.substr(0, dot)) &&
                 (dot == std::string::npos || all_digits(t.substr(dot + 1)));
    double s = plain ? std::strtod(v, nullptr) : 0.0;
    if (!plain || !(s >= 1.0 && s <= 10000.0))
      return std::string("PC_CLOCK_SCALE=") + v + ": expected a number from 1 to 10000";
    out.clock_scale = s;
  }
  return "";
}

void set_settings(const Settings& s) { g_settings = s; }

}  // namespace pc
