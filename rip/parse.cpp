// RIP command dispatch: the command table and the MegaNum reader.
#include <cstring>

#include "pc/harness.h"
#include "rip/rip.h"

namespace {

using Handler = void (RIPEMULATORCLASS::*)(const char* params);

// How long the parameter text must be: exactly or at least `count`
// characters. Commands that read no parameters accept any text.
enum Rule { kExactly, kAtLeast };

struct Command {
  char letter;
  const char* name;
  Rule rule;
  // Counts characters, not numbers, and excludes the command letter and the level digit. It is
  // also what keeps a handler's fixed offsets inside the text: RIP_MOUSE takes its host command
  // from offset 17, so it asks for at least 17.
  int count;
  Handler handler;
};

// Handler and name come from one token, so the name reported to the harness cannot differ from the
// method that runs.
#define RIP(letter, name, rule, count) {letter, #name, rule, count, &RIPEMULATORCLASS::name}

constexpr Command kLevel0[] = {
    RIP('w', RIP_TEXT_WINDOW, kExactly, 10),
    RIP('v', RIP_VIEWPORT, kExactly, 8),
    RIP('*', RIP_RESET_WINDOWS, kAtLeast, 0),
    RIP('e', RIP_ERASE_WINDOW, kAtLeast, 0),
    RIP('E', RIP_ERASE_VIEW, kAtLeast, 0),
    RIP('g', RIP_GOTOXY, kExactly, 4),
    RIP('H', RIP_HOME, kAtLeast, 0),
    RIP('>', RIP_ERASE_EOL, kAtLeast, 0),
    RIP('c', RIP_COLOR, kExactly, 2),
    RIP('Q', RIP_SET_PALETTE, kExactly, 32),
    RIP('a', RIP_ONE_PALETTE, kExactly, 4),
    RIP('W', RIP_WRITE_MODE, kExactly, 2),
    RIP('m', RIP_MOVE, kExactly, 4),
    RIP('T', RIP_TEXT, kAtLeast, 0),
    RIP('@', RIP_TEXT_XY, kAtLeast, 4),
    RIP('Y', RIP_FONT_STYLE, kExactly, 8),
    RIP('X', RIP_PIXEL, kExactly, 4),
    RIP('L', RIP_LINE, kExactly, 8),
    RIP('R', RIP_RECTANGLE, kExactly, 8),
    RIP('B', RIP_BAR, kExactly, 8),
    RIP('C', RIP_CIRCLE, kExactly, 6),
    RIP('O', RIP_OVAL, kExactly, 12),
    RIP('o', RIP_FILLED_OVAL, kExactly, 8),
    RIP('A', RIP_ARC, kExactly, 10),
    RIP('V', RIP_OVAL_ARC, kExactly, 12),
    RIP('I', RIP_PIE_SLICE, kExactly, 10),
    RIP('i', RIP_OVAL_PIE_SLICE, kExactly, 12),
    RIP('Z', RIP_BEZIER, kExactly, 18),
    // 2 + 8 x points: the handlers check the points against the count.
    RIP('P', RIP_POLYGON, kAtLeast, 2),
    RIP('p', RIP_FILL_POLYGON, kAtLeast, 2),
    RIP('F', RIP_FILL, kExactly, 6),
    RIP('=', RIP_LINE_STYLE, kExactly, 8),
    RIP('S', RIP_FILL_STYLE, kExactly, 4),
    RIP('s', RIP_FILL_PATTERN, kExactly, 18),
    RIP('#', RIP_NO_MORE, kAtLeast, 0),
};

// Looked up after a leading "1". Letters are independent of level 0: "T" is RIP_TEXT there and
// RIP_BEGIN_TEXT here.
constexpr Command kLevel1[] = {
    RIP('M', RIP_MOUSE, kAtLeast, 17),
    RIP('K', RIP_KILL_MOUSE_FIELDS, kAtLeast, 0),
    RIP('T', RIP_BEGIN_TEXT, kExactly, 10),
    RIP('t', RIP_REGION_TEXT, kAtLeast, 1),
    RIP('E', RIP_END_TEXT, kAtLeast, 0),
    RIP('C', RIP_GET_IMAGE, kExactly, 9),
    RIP('P', RIP_PUT_IMAGE, kExactly, 7),
    RIP('W', RIP_WRITE_ICON, kAtLeast, 2),
    RIP('I', RIP_LOAD_ICON, kAtLeast, 10),
    RIP('B', RIP_BUTTON_STYLE, kExactly, 36),
    RIP('U', RIP_BUTTON, kAtLeast, 12),
    RIP('R', RIP_READ_SCENE, kAtLeast, 9),
    RIP('G', RIP_COPY_REGION, kExactly, 12),
};

#undef RIP

// Case matters, as "C" and "c" are different commands.
template <size_t N>
const Command* find(const Command (&table)[N], char letter) {
  for (const Command& c : table)
    if (c.letter == letter) return &c;
  return nullptr;
}

}  // namespace

// Reads up to n base-36 digits from offset k, stopping early at the NUL; k itself must not lie
// beyond that NUL. Letters count in either case: "1A" gives 1 * 36 + 10 = 46.
unsigned MegaNum(const char* text, int k, int n) {
  uint32_t value = 0;
  for (const char* p = text + k; n > 0 && *p; ++p, --n) {
    unsigned char c = static_cast<unsigned char>(*p);
    uint32_t digit;
    if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10u;
    else if (c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10u;
    else
      digit = static_cast<uint32_t>(c) - '0';  // wraps for codes below "0", as the sum does
    value = value * 36u + digit;
  }
  // Four digits can exceed 16 bits, so the value wraps: "ZZZZ" is 1679615 and comes back as 41215.
  return value & 0xFFFF;
}

void RIPEMULATORCLASS::ParseRipString() {
  // The "|" straight after the "!" arrives with nothing collected.
  if (line_.length() == 0) return;
  const char* command = line_.Terminated();
  const Command* found = nullptr;
  const char* params = nullptr;
  char first = command[0];
  // A lone "1" looks up the NUL, which matches no entry, so params is then never read. Commands
  // starting with "2" to "9" are not looked up at all and are dropped.
  if (first == '1') {
    found = find(kLevel1, command[1]);
    params = command + 2;
  } else if (first < '2' || first > '9') {
    found = find(kLevel0, first);
    params = command + 1;
  }
  if (found) {
    int length = static_cast<int>(std::strlen(params));
    // The parser has already removed the escaping backslashes, so they do not count towards the
    // length.
    bool fits = found->rule == kExactly ? length == found->count : length >= found->count;
    if (fits) {
      if (pc::g_harness) pc::g_harness->rip_command_run(found->name, params);
      (this->*found->handler)(params);
    }
  }
  // Params points into the command buffer, so it is emptied only after the handler returns.
  // Unknown and misfitting commands are cleared too, or the next command would be appended to
  // them.
  EmptyCollectors();
  AssertValid();
}
