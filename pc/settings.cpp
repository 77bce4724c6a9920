// The machine's settings, read once from the environment at boot.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/core_internal.h"
#include "pc/host.h"
#include "pc/line_spec.h"
#include "pc/state.h"

namespace pc {

namespace {

// Returns a pointer into the environment block itself, not a copy: null when the name is absent,
// an empty string for "NAME=". The test for '=' right after the name keeps a longer name with the
// same beginning from matching, and the first match wins.
const char* env_value(const char* const* envp, const char* name) {
  size_t n = std::strlen(name);
  for (const char* const* e = envp; e && *e; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

// An empty string does not count as digits; the clock scale check relies on this to refuse a bare
// "." or a missing part.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A relative path is taken from the directory the program starts in.
std::string absolute(const std::string& path) {
  // An empty path stays empty, and a relative one is returned unchanged when the current directory
  // cannot be had.
  if (path.empty() || path[0] == '/') return path;
  std::string here = host::current_directory();
  return here.empty() ? path : here + "/" + path;
}

}  // namespace

const Settings& settings() { return machine.settings; }

// Returns an empty string on success, otherwise the message for the first bad setting. `out` then
// keeps what was read before the fault, with defaults for the rest.
std::string parse_settings(Settings& out, const char* const* envp) {
  out = Settings();
  // First, so that a fault in any later setting is logged there too.
  if (const char* v = env_value(envp, "PC_LOG"); v && *v) {
    std::string path = absolute(v);
    if (std::string why = check_log_file(path); !why.empty())
      return std::string("PC_LOG=") + v + ": cannot append to it: " + why;
    out.log = path;
  }
  for (int i = 0; i < 4; ++i) {
    std::string name = "PC_COM" + std::to_string(i + 1);
    const char* v = env_value(envp, name.c_str());
    // Unset and empty both become "none", so the text stored here always goes through the parser
    // below.
    out.com[i] = v && *v ? v : "none";
    if (!parse_line_spec(out.com[i]))
      return name + "=" + out.com[i] +
             ": expected none, stdio, fd:N, a device path, tcp:HOST:PORT or listen:HOST:PORT, "
             "optionally followed by ,utf8 or ,auto and ,irq=N (1 to 15)";
  }
  if (const char* v = env_value(envp, "PC_FOSSIL")) {
    // Set but empty turns the driver off; unset leaves the default of Settings.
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
    if (!host::is_directory(v))
      return name + "=" + v + ": not a directory";
    // Trailing slashes go, but a lone "/" stays: "/dos//" becomes "/dos".
    std::string dir = v;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    out.drive[d] = absolute(dir);
  }
  if (const char* v = env_value(envp, "PC_DISPLAY")) {
    std::string m = v;
    // Records that a display was named at all; an empty value leaves the default kind in place.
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
    // Without a dot, substr(0, npos) is the whole text. "1.5" passes as "1" and "5"; "1.", ".5"
    // and "1.2.3" fail, the last because "2.3" holds a dot.
    bool plain = all_digits(t.substr(0, dot)) &&
                 (dot == std::string::npos || all_digits(t.substr(dot + 1)));
    double s = plain ? std::strtod(v, nullptr) : 0.0;
    if (!plain || !(s >= 1.0 && s <= 10000.0))
      return std::string("PC_CLOCK_SCALE=") + v + ": expected a number from 1 to 10000";
    out.clock_scale = s;
  }
  return "";
}


// A line handed over later (pc/host/line_handle.cpp) changes its port's
// setting to what it became.
void set_settings(const Settings& s) { machine.settings = s; }

}  // namespace pc
