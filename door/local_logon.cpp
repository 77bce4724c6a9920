// The local logon: the sysop plays at the console without a modem, and the
// door asks for the name a drop file would have given.
#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/pc.h"

namespace {

constexpr int kEnter = '\r';
// A script that types at the console ends its lines with a line feed.
constexpr int kLineFeed = '\n';
constexpr int kBackspace = '\b';
// DOS ends console input at Ctrl-Z; a Linux sysop reaches for Ctrl-D.
constexpr int kCtrlZ = 0x1A;
constexpr int kCtrlD = 0x04;

// The next key of the BIOS keyboard, or -1 when none can come any more.
// Reading the keyboard directly would wait for ever on a door that has no
// local keyboard, or whose sysop's terminal has gone away.
int next_key() {
  for (;;) {
    pc::REGS r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    if ((r.x.flags & 0x40) == 0) {
      r.h.ah = 0x00;
      pc::int86(0x16, &r, &r);
      return r.h.al;
    }
    if (!pc::keyboard_present()) return -1;
    pc::idle();
  }
}

// The DOS console's line input: echoed, with backspace; at most `size` - 1
// characters are kept (a key beyond them rings the bell), ENTER ends the
// line. False at the end of input.
bool read_console_line(char* buffer, size_t size) {
  size_t n = 0;
  for (;;) {
    int c = next_key();
    if (c < 0 || c == kCtrlZ || c == kCtrlD) {
      buffer[0] = '\0';
      return false;
    }
    if (c == kEnter || c == kLineFeed) break;
    if (c == kBackspace) {
      if (n > 0) {
        --n;
        pc::printf("\b \b");
      }
    } else if (c >= ' ') {
      if (n + 1 < size) {
        buffer[n++] = static_cast<char>(c);
        pc::putchar(c);
      } else {
        pc::putchar('\a');
      }
    }
  }
  buffer[n] = '\0';
  pc::putchar('\n');
  return true;
}

}  // namespace

void local_logon() {
  pc::printf("\376 Local Logon\n");
  do {
    pc::printf("\376 Please enter your name: ");
    if (!read_console_line(OxUserName, sizeof OxUserName)) {
      // The prompt's line is ended so that the message stands on its own.
      pc::putchar('\n');
      ox_fail("\376 ERROR: End of input, no name for the local logon!\a\a\n");
    }
  } while (OxUserName[0] == '\0');
  ox_store_text(OxAlias, OxUserName);
}
