// The door's configuration file: seven lines that name the BBS type, the
// drop file's directory, the board, the sysop, the port set-up and the
// emulation. It is read before the serial port is opened, so every error
// goes to the local console only.
#include <cstdarg>
#include <cstring>
#include <string>

#include "door/door.h"
#include "door/dropfiles.h"
#include "door/session.h"
#include "door/state.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

constexpr char kCtrlZ = 0x1A;

void upper_case(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

std::string upper_copy(const char* text) {
  std::string s(text);
  upper_case(s.data());
  return s;
}

// A DOS text file ends at a Ctrl-Z whatever follows it; moving to the real
// end and reading once sets the end-of-file mark, so every later read of
// this file gives nothing, as it would on DOS.
void mark_end_of_file(FILE* file) {
  std::fseek(file, 0, SEEK_END);
  std::fgetc(file);
}

struct BbsType {
  const char* name;
  void (*reader)();
};

constexpr BbsType kBbsTypes[] = {
    {"GAP", load_door_sys},       {"PCB", load_pcboard_sys},   {"SF", load_sfdoors_dat},
    {"RBBS", load_dorinfo1_def},  {"WC", load_callinfo_bbs},   {"TRIBBS", load_tribbs_sys},
    {"WWIV", load_chain_txt},     {"DOOR32", load_door32_sys},
};

// The drop file's directory always ends in a backslash so that a file name
// can follow. The field holds 80 characters: a directory of 80 or more is
// cut to 79 to keep room for it (the file is then looked for, and reported
// missing, under the name as cut).
void complete_door_file_path() {
  size_t n = std::strlen(doorfilepath);
  if (n == 0 || doorfilepath[n - 1] != '\\') {
    if (n + 1 >= sizeof doorfilepath) n = sizeof doorfilepath - 2;
    doorfilepath[n] = '\\';
    doorfilepath[n + 1] = '\0';
  }
  upper_case(doorfilepath);
}

}  // namespace

void ox_fail(const char* format, ...) {
  if (gfile) {
    std::fclose(gfile);
    gfile = nullptr;
  }
  // Every message here names at most a file or two: far shorter.
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  pc::printf("%s", text);
  log_start_up_error(text);
  pc::exit(1);
}

void trim_spaces(char* text) {
  size_t start = 0;
  while (text[start] == ' ') ++start;
  size_t n = std::strlen(text + start);
  std::memmove(text, text + start, n + 1);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

char* get_trimmed_line(FILE* file, char* buffer, int size) {
  if (!file || size < 2 || std::feof(file)) return nullptr;
  int n = 0;
  bool any = false;  // a byte of the line was read, its line feed included
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      mark_end_of_file(file);
      break;
    }
    any = true;
    if (c == '\n') break;
    // No line of these files is this long: the file is not one of them,
    // and reading it on in pieces would only give misplaced values.
    if (n == size - 1) return nullptr;
    buffer[n++] = static_cast<char>(c);
  }
  if (!any) return nullptr;
  buffer[n] = '\0';
  // A NUL byte inside the line ends its text here, as it would for any
  // C string; what follows it on the line is ignored.
  trim_spaces(buffer);
  return buffer;
}

char* next_config_line() {
  if (!get_trimmed_line(gfile, gline, sizeof gline))
    ox_fail("\376 Error reading file: %s!\n\a\a", gfilename);
  return gline;
}

bool file_present(const char* name) { return pc::exists(name); }

void require_caller_name(const char* drop_file) {
  if (OxUserName[0] == '\0') ox_fail("\376 ERROR: No caller's name in %s!\a\a\n", drop_file);
}

int64_t leading_number(const char* text) {
  // Far beyond every field, small enough never to overflow on the way.
  constexpr int64_t kCeiling = int64_t{1} << 40;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < kCeiling) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

int16_t number16(const char* text) {
  int64_t v = leading_number(text);
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

int32_t number32(const char* text) {
  int64_t v = leading_number(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int16_t port_after_com(const char* text) { return std::strlen(text) > 3 ? number16(text + 3) : 0; }

void load_config() {
  if (door_state.argc < 2 || !door_state.argv || !door_state.argv[1])
    ox_fail("\376 ERROR: Config file name not specified on command line!\a\a\n");

  std::string name = upper_copy(door_state.argv[1]);
  std::snprintf(gfilename, sizeof gfilename, "%s", name.c_str());
  gfile = pc::fopen(name.c_str(), "r");
  if (!gfile) ox_fail("\376 ERROR: Unable to open file: %s!\a\a\n", gfilename);

  char type[256];
  std::snprintf(type, sizeof type, "%s", next_config_line());
  ox_store_text(doorfilepath, next_config_line());
  ox_store_text(OxBBSName, next_config_line());
  ox_store_text(OxSysopName, next_config_line());
  OxLockedBaudRate = number32(next_config_line());

  const char* line = next_config_line();
  if (std::strcmp(line, "FOSSIL") == 0) {
    if (!OxDetectFOSSIL()) ox_fail("\376 ERROR: FOSSIL driver not present!\a\a\n");
  } else {
    // Held at the ends of the 16-bit range, a huge number stays invalid
    // instead of wrapping into an accepted IRQ.
    int16_t irq = number16(line);
    if (irq < 0 || irq > 15) ox_fail("\376 ERROR: Invalid Nonstandard IRQ!\a\a\n");
    OxNonStandardIRQ = irq;
  }

  line = next_config_line();
  if (std::strcmp(line, "ANSI") == 0) OxEmulatorType = kEmulationAnsi;
  else if (std::strcmp(line, "RIP") == 0) OxEmulatorType = kEmulationRip;
  else if (std::strcmp(line, "FULLRIP") == 0) OxEmulatorType = kEmulationFullRip;

  std::fclose(gfile);
  gfile = nullptr;

  if (door_state.argc >= 3 && door_state.argv[2] && upper_copy(door_state.argv[2]) == "LOCAL") {
    local_logon();
    return;
  }

  complete_door_file_path();
  upper_case(type);
  for (const BbsType& t : kBbsTypes) {
    if (std::strcmp(type, t.name) == 0) {
      t.reader();
      return;
    }
  }
  ox_fail("\376 Invalid BBS type %s!\a\a\n", type);
}
