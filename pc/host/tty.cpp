// The sysop's terminal: the text screen drawn with ncursesw, its keys
// decoded by ncurses into BIOS key codes.
#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

#include <fcntl.h>
#include <termios.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/host/signals.h"
#include "pc/host/tty.h"

namespace pc {

namespace {


// Long enough for a function key's bytes to arrive together over a slow
// link, short enough that Esc feels immediate.
constexpr int kEscDelayMs = 100;


// PC colour number 0-7 to the terminal's colour of that hue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// BIOS scan codes of the keys a terminal reports as ncurses key codes.
struct KeyScan {
  int key;
  uint8_t scan;
};
constexpr KeyScan kKeypad[] = {
    {KEY_HOME, scan::kHome},   {KEY_A1, scan::kHome},    {KEY_UP, scan::kUp},
    {KEY_PPAGE, scan::kPgUp},  {KEY_A3, scan::kPgUp},    {KEY_LEFT, scan::kLeft},
    {KEY_B2, scan::kCenter},   {KEY_RIGHT, scan::kRight}, {KEY_END, scan::kEnd},
    {KEY_C1, scan::kEnd},      {KEY_DOWN, scan::kDown},  {KEY_NPAGE, scan::kPgDn},
    {KEY_C3, scan::kPgDn},     {KEY_IC, scan::kIns},     {KEY_DC, scan::kDel},
    {KEY_BTAB, scan::kShiftTab},
};

// Modified cursor keys have no fixed ncurses code; terminfo names them
// (xterm's convention: 3 = Alt, 5 = Ctrl).
struct NamedScan {
  const char* name;
  uint8_t scan;
};
constexpr NamedScan kNamed[] = {
    {"kLFT5", 0x73}, {"kRIT5", 0x74}, {"kEND5", 0x75}, {"kNXT5", 0x76}, {"kHOM5", 0x77},
    {"kPRV5", 0x84}, {"kUP5", 0x8D},  {"kDN5", 0x91},  {"kHOM3", 0x97}, {"kUP3", 0x98},
    {"kPRV3", 0x99}, {"kLFT3", 0x9B}, {"kRIT3", 0x9D}, {"kEND3", 0x9F}, {"kDN3", 0xA0},
    {"kNXT3", 0xA1}, {"kIC3", 0xA2},  {"kDC3", 0xA3},
};

// Terminfo numbers Shift+F1 as F13, Ctrl+F1 as F25, Alt+F1 as F49.
constexpr int kFunctionBase[4] = {1, 13, 25, 49};

// The key code of Alt plus a typed character, or 0 when the PC has none.
int alt_code(wint_t ch) {
  int code = ch < 128 ? alt_scan(static_cast<int>(ch)) : 0;
  return code ? extended_key(code) : 0;
}

// The key code of a typed character: Backspace arrives as DEL or BS.
int char_code(wint_t ch) {
  if (ch == 127) return 8;
  int byte = unicode_to_cp437(static_cast<char32_t>(ch));
  return byte > 0 && byte < 256 ? byte : 0;
}

// The key code of an ncurses key that is not a character, or 0.
int function_key_code(int key) {
  if (key == KEY_BACKSPACE) return 8;
  if (key == KEY_ENTER) return 13;
  for (const KeyScan& k : kKeypad)
    if (k.key == key) return extended_key(k.scan);
  for (int set = 0; set < 4; ++set) {
    int n = key - KEY_F(kFunctionBase[set]);
    if (n >= 0 && n < 12) return extended_key(function_key_scan(set, n));
  }
  return 0;
}

// Characters and colours of a screen kept by the terminal: the display
// puts in only what differs from the last picture it drew.
class TtyDisplay final : public Display {
 public:
  TtyDisplay(int fd, FILE* out, FILE* in, SCREEN* screen, const struct termios* found)
      : fd_(fd), out_(out), in_(in), screen_(screen) {
    per_access_service = false;  // keys are read only when the host is due
    set_term(screen_);
    note_ = note_found(fd_, ::fcntl(fd_, F_GETFL), found, farewell().c_str());
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    if (has_colors()) start_color();
    for (const NamedScan& n : kNamed) {
      const char* seq = tigetstr(n.name);
      if (seq == nullptr || seq == reinterpret_cast<const char*>(-1)) continue;
      int code = key_defined(seq);
      if (code > 0) named_keys_.push_back(KeyScan{code, n.scan});
    }
    int target = console_host_fd(settings());
    defers_ = target >= 0 && same_host_file(target, fd_);
    std::memset(pairs_, 0, sizeof pairs_);
    redraw_all();
  }

  ~TtyDisplay() override {
    forget_found(note_);
    set_term(screen_);
    if (!suspended_) endwin();
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
  }

  int fd() const { return fd_; }

  void refresh(bool force) override {
    if (suspended_ || lost_) return;
    set_term(screen_);
    if (graphics_active()) {
      draw_graphics_notice();
    } else {
      showing_graphics_ = false;
      draw_text();
    }
    place_cursor();
    wnoutrefresh(stdscr);
    doupdate();
  }

  void suspend() override {
    if (suspended_) return;
    set_term(screen_);
    curs_set(1);
    endwin();
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    suspended_ = false;
    set_term(screen_);
    redraw_all();
    refresh(true);
  }

  void bell() override {
    if (suspended_ || lost_) return;
    set_term(screen_);
    beep();
  }

  bool has_terminal() const override { return !lost_; }
  bool has_keyboard() const override { return !lost_; }
  bool defers_stdout() const override { return defers_; }

  int poll_fd(short& events) override {
    if (suspended_ || lost_) return -1;
    events = POLLIN;
    return fd_;
  }

  void poll_ready(short revents) override {
    if (revents & POLLIN) read_keys();
    // The terminal went away (window closed, pty hung up): stop drawing
    // and waiting on it, the program goes on headless. A hung-up pty
    // reports POLLIN too, for ever, with nothing left to read: the keys
    // it still had are taken above, and it counts as gone.
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) lost_ = true;
  }

  void service(bool host_due) override {
    if (host_due && !suspended_ && !lost_) read_keys();
  }

 private:
  // What puts the terminal's screen back when the program dies of a
  // signal: out of the alternate screen, the cursor shown, as this
  // terminal says it.
  static std::string farewell() {
    std::string bytes;
    for (const char* name : {"sgr0", "rmcup", "cnorm"}) {
      const char* seq = tigetstr(name);
      if (seq != nullptr && seq != reinterpret_cast<const char*>(-1)) bytes += seq;
    }
    return bytes;
  }

  // Everything drawn again: the terminal's picture is unknown (start,
  // resize, back from a shell).
  void redraw_all() {
    drawn_valid_ = false;
    showing_graphics_ = false;
    cursor_shown_ = -1;
    werase(stdscr);
    clearok(curscr, TRUE);
  }

  // The part of the 80 x 25 screen that fits, and whether a notice line
  // is needed below it.
  bool too_small() const { return LINES < kTextRows || COLS < kTextColumns; }
  int shown_rows() const {
    if (!too_small()) return kTextRows;
    return LINES - 1 < kTextRows ? (LINES > 1 ? LINES - 1 : 0) : kTextRows;
  }
  int shown_columns() const { return COLS >= kTextColumns ? kTextColumns : COLS; }

  short pair_for(short fore, short back) {
    if (pairs_[fore][back] == 0) {
      if (next_pair_ >= COLOR_PAIRS) return 0;
      init_pair(static_cast<short>(next_pair_), fore, back);
      pairs_[fore][back] = static_cast<short>(next_pair_++);
    }
    return pairs_[fore][back];
  }

  void cell_style(uint8_t attr, bool blink_enabled, attr_t& attrs, short& pair) {
    int fore = attr & 0x0F;
    int back = (attr >> 4) & 0x0F;
    attrs = A_NORMAL;
    if (blink_enabled && (back & 8)) {
      attrs |= A_BLINK;
      back &= 7;
    }
    pair = 0;
    if (!has_colors()) {
      if (fore & 8) attrs |= A_BOLD;
      if (back != 0) attrs |= A_REVERSE;
      return;
    }
    short f = kCursesColour[fore & 7], b = kCursesColour[back & 7];
    if (COLORS >= 16) {
      if (fore & 8) f = static_cast<short>(f + 8);
      if (back & 8) b = static_cast<short>(b + 8);
    } else if (fore & 8) {
      attrs |= A_BOLD;
    }
    pair = pair_for(f, b);
  }

  void put_cell(int row, int column, uint8_t ch, uint8_t attr, bool blink_enabled) {
    attr_t attrs;
    short pair;
    cell_style(attr, blink_enabled, attrs, pair);
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cc);
  }

  void put_notice(int row, const std::string& text) {
    if (row < 0) return;
    wmove(stdscr, row, 0);
    wclrtoeol(stdscr);
    wattron(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, row, 0, text.c_str(), COLS);
    wattroff(stdscr, A_REVERSE);
  }

  void draw_text() {
    const uint8_t* screen = text_memory();
    bool blink = (mk_fp(kBdaSegment, kBdaModeControl)[0] & kModeControlBlink) != 0;
    if (!drawn_valid_ || blink != drawn_blink_) {
      werase(stdscr);
      if (too_small())
        put_notice(LINES - 1, "The local screen is 80 x 25; this terminal is " +
                                  std::to_string(COLS) + " x " + std::to_string(LINES) + ".");
    }
    int rows = shown_rows(), columns = shown_columns();
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        int i = (r * kTextColumns + c) * 2;
        if (drawn_valid_ && blink == drawn_blink_ && drawn_[i] == screen[i] &&
            drawn_[i + 1] == screen[i + 1])
          continue;
        put_cell(r, c, screen[i], screen[i + 1], blink);
      }
    }
    std::memcpy(drawn_, screen, kTextScreenBytes);
    drawn_valid_ = true;
    drawn_blink_ = blink;
  }

  void draw_graphics_notice() {
    if (showing_graphics_) return;
    werase(stdscr);
    put_notice(0, "The local screen is in graphics mode; it is not shown on this terminal.");
    showing_graphics_ = true;
    drawn_valid_ = false;
  }

  void place_cursor() {
    int row = cursor_row(), column = cursor_column();
    bool show = !graphics_active() && cursor_visible() && row < shown_rows() &&
                column < shown_columns();
    if (show) wmove(stdscr, row, column);
    leaveok(stdscr, show ? FALSE : TRUE);
    if (cursor_shown_ != (show ? 1 : 0)) {
      curs_set(show ? 1 : 0);
      cursor_shown_ = show ? 1 : 0;
    }
  }

  void push(int code) {
    if (code > 0) push_key(code);
  }

  // Takes every key the terminal has sent. An Esc with a character right
  // behind it is how terminals send Alt with that character.
  void read_keys() {
    set_term(screen_);
    for (;;) {
      wint_t ch;
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) return;
      if (kind == KEY_CODE_YES) {
        take_key(static_cast<int>(ch));
        continue;
      }
      if (ch != 27) {
        push(char_code(ch));
        continue;
      }
      wint_t next;
      int next_kind = wget_wch(stdscr, &next);
      if (next_kind == ERR) {
        push(27);
      } else if (next_kind == OK && alt_code(next) != 0) {
        push(alt_code(next));
      } else {
        push(27);
        if (next_kind == KEY_CODE_YES)
          take_key(static_cast<int>(next));
        else
          push(char_code(next));
      }
    }
  }

  void take_key(int key) {
    if (key == KEY_RESIZE) {
      redraw_all();
      refresh(true);
      return;
    }
    int code = function_key_code(key);
    for (const KeyScan& k : named_keys_)
      if (code == 0 && k.key == key) code = extended_key(k.scan);
    push(code);
  }

  int fd_;
  FILE* out_;
  FILE* in_;
  SCREEN* screen_;
  int note_ = -1;  // for an ending by signal (pc/host/signals.h)
  bool suspended_ = false;
  bool lost_ = false;
  bool defers_ = false;

  uint8_t drawn_[kTextScreenBytes] = {};
  bool drawn_valid_ = false;
  bool drawn_blink_ = true;
  bool showing_graphics_ = false;
  int cursor_shown_ = -1;

  short pairs_[16][16];
  int next_pair_ = 1;
  std::vector<KeyScan> named_keys_;  // codes ncurses gave the names of kNamed
};

// ncursesw needs a UTF-8 character type to send the box and shade
// characters; only LC_CTYPE is touched, so the program's number formats
// stay those of the C locale.
bool use_utf8_ctype() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr &&
         std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

Display* create_tty_display(int fd) {
  if (fd < 0) return nullptr;
  int in_fd = ::isatty(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  FILE* out = in_fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  FILE* in = out ? ::fdopen(in_fd, "r") : nullptr;
  const char* term = std::getenv("TERM");
  if (!in || !term || !*term || !use_utf8_ctype()) {
    if (in) std::fclose(in);
    else if (in_fd >= 0) ::close(in_fd);
    if (out) std::fclose(out);
    else ::close(fd);
    return nullptr;
  }
  // As the terminal is found, before ncurses changes it.
  struct termios found {};
  bool have_found = ::tcgetattr(fd, &found) == 0;
  // The window's real size wins over LINES and COLUMNS in the environment.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(term, out, in);
  if (!screen) {
    std::fclose(in);
    std::fclose(out);
    return nullptr;
  }
  return new TtyDisplay(fd, out, in, screen, have_found ? &found : nullptr);
}

int tty_display_fd(Display* display) {
  auto* tty = dynamic_cast<TtyDisplay*>(display);
  return tty ? tty->fd() : -1;
}

}  // namespace pc
