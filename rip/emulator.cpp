// The RIPscrip emulator's start and end, and the routing of every byte of
// the door's output: RIP lines, text for the text window, and the ANSI
// sequences that move the text cursor and set its colours, which the
// console's parser (console/ansi_parser.h) reads for the text window.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ui.h"
#include "pc/graphics.h"
#include "pc/hardware.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

constexpr unsigned char kEsc = 27;

// Where text moves the cursor to at most. RIP_GOTOXY may put it further
// (a four-digit MegaNum reaches 65535), so no loop may wait for the
// column to reach a value.
constexpr int kMaxCell = 0x7FF8;

// A tab stop is never more than this many columns away.
constexpr int kTabWidth = 8;

int clamp(long value, long low, long high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return static_cast<int>(value);
}

[[noreturn]] void fail(const char* message) {
  pc::printf("%s", message);
  pc::exit(1);
}

}  // namespace

RIPEMULATORCLASS::RIPEMULATORCLASS() = default;

int RIPEMULATORCLASS::TerminalType() { return 2; }
void RIPEMULATORCLASS::NonANSIParsingOn() { line_start = 1; }
void RIPEMULATORCLASS::NonANSIParsingOff() { line_start = 0; }

void RIPEMULATORCLASS::Enable() {
  int driver = pc::EGA, mode = pc::EGAHI;
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) fail("Unable to initialize graphics mode!\n");

  command = static_cast<char*>(pc::malloc(kRipCommandSize));
  queue = static_cast<unsigned char*>(pc::malloc(kRipQueueSize));
  regions = static_cast<MOUSEREGION*>(pc::malloc(kRipMaxRegions * sizeof(MOUSEREGION)));
  font_bitmaps = static_cast<uint8_t*>(pc::malloc(kRipFontBytes));
  if (!command || !queue || !regions || !font_bitmaps)
    EnableFailed("Unable to allocate enough memory!\n");

  std::FILE* f = pc::fopen("QUORIP.FNT", "rb");
  // A file too short to hold all five fonts would leave glyphs unset:
  // it is as unusable as a missing one.
  bool read = f && std::fseek(f, kRipFontHeaderSize, SEEK_SET) == 0 &&
              std::fread(font_bitmaps, 1, kRipFontBytes, f) == static_cast<size_t>(kRipFontBytes);
  if (f) std::fclose(f);
  if (!read) EnableFailed("Unable to open QUORIP.FNT!\n");

  std::string dir = pc::getcwd().substr(0, 80);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  dir += "ICONS\\";
  icon_dir = static_cast<char*>(pc::malloc(dir.size() + 1));
  if (!icon_dir) EnableFailed("Unable to allocate enough memory!\n");
  std::memcpy(icon_dir, dir.c_str(), dir.size() + 1);

  gw_left = 0, gw_top = 0, gw_right = 639, gw_bottom = 349;
  saved_pos_x = saved_pos_y = 0;
  pc::setviewport(0, 0, 639, 349, 1);
  pc::clearviewport();

  SetTextWindow(0, 0, 79, 42, 1, 0);
  SetGraphicsWindow(0, 0, 639, 349);
  DisplayTextChar(0, 0, ' ');
  CursorOn();
  MouseReset();

  DefaultDrawingState();
  clipboard_size = 0;
  EmptyCollectors();
  queue_write = queue_read = queue;
  region_count = 0;

  pc::getpalette(&saved_palette);
}

// The drawing state a fresh emulator and RIP_RESET_WINDOWS both start from.
void RIPEMULATORCLASS::DefaultDrawingState() {
  back_color = 0;
  draw_color = 7;
  font = 0;
  char_size = 1;
  text_direction = 0;
  line_style = 0;
  user_pattern = 0;
  line_thickness = 1;
  fill_pattern = 1;
  fill_color = 15;
}

void RIPEMULATORCLASS::EnableFailed(const char* message) {
  Release();
  pc::closegraph();
  fail(message);
}

void RIPEMULATORCLASS::Disable() {
  if (!command) return;
  MouseOff();
  KillMouseRegions();
  Release();
  pc::closegraph();
}

void RIPEMULATORCLASS::Release() {
  std::free(regions);
  std::free(command);
  std::free(queue);
  std::free(font_bitmaps);
  std::free(icon_dir);
  std::free(clipboard);
  regions = nullptr;
  command = nullptr;
  queue = queue_write = queue_read = nullptr;
  font_bitmaps = nullptr;
  icon_dir = nullptr;
  clipboard = nullptr;
  clipboard_size = 0;
}

// ------------------------------------------------------------ Routing ---

int RIPEMULATORCLASS::Putc(unsigned char ch) {
  // Before Enable and after Disable there is nothing to draw with.
  if (!command) return ch;
  if (in_rip_line) {
    if (escape_pending)
      RipEscaped(ch);
    else
      RipByte(ch);
    return ch;
  }
  if (line_start && ch == '!') {
    BeginRipLine();
    return ch;
  }
  CursorOn();
  if (!ansi_.extends(ch)) {
    ansi_.step(ch, *this);
  } else {
    if (ansi_.in_text()) line_start = 0;  // the ESC that begins a sequence
    ansi_.keep(ch);
  }
  return ch;
}

void RIPEMULATORCLASS::Again(unsigned char ch) { static_cast<EMULATORCLASS*>(this)->Putc(ch); }

void RIPEMULATORCLASS::RipEscaped(unsigned char ch) {
  if (ch == '\r') return;  // "\" CR LF continues the line as "\" LF does
  escape_pending = 0;
  if (ch == '\n') return;
  // A command too long for the buffer is cut there; the NUL that
  // ParseRipString writes still fits.
  if (command_length < kRipCommandSize - 1) command[command_length++] = static_cast<char>(ch);
}

void RIPEMULATORCLASS::RipByte(unsigned char ch) {
  switch (ch) {
    case '|': ParseRipString(); break;
    case '\\': escape_pending = 1; break;
    case '\r': break;
    case '\n':
      ParseRipString();
      // The line feed ends the RIP line even when a scene file played by
      // the command ended it already and left text behind: a "!" that
      // follows still begins a RIP line.
      if (in_rip_line)
        EndRipLine();
      else
        line_start = 1;
      break;
    default:
      if (command_length < kRipCommandSize - 1) command[command_length++] = static_cast<char>(ch);
      break;
  }
}

void RIPEMULATORCLASS::BeginRipLine() {
  EmptyCollectors();
  escape_pending = 0;
  line_start = 0;
  in_rip_line = 1;
  CursorOff();
  UseGraphicsViewport();
  pc::moveto(saved_pos_x, saved_pos_y);
}

void RIPEMULATORCLASS::EndRipLine() {
  in_rip_line = 0;
  line_start = 1;
  saved_pos_x = pc::getx();
  saved_pos_y = pc::gety();
  UseTextViewport();
}

void RIPEMULATORCLASS::EmptyCollectors() {
  command_length = 0;
  ansi_.reset();
}

void RIPEMULATORCLASS::UseGraphicsViewport() {
  pc::setviewport(gw_left, gw_top, gw_right, gw_bottom, 1);
}

// ---------------------------------------------------------------- Text ---

void RIPEMULATORCLASS::text(unsigned char ch) {
  line_start = 0;
  switch (ch) {
    case 7:
      break;
    case 8:
      if (cursor_x > 0) {
        CursorOff();
        --cursor_x;
        DisplayTextChar(cursor_x, cursor_y, ' ');
        CursorOn();
      }
      break;
    case 9:
      // Without wrap, beyond the window or past the cap, the column may
      // never reach a tab stop: at most one tab's worth of spaces.
      for (int i = 0; i < kTabWidth; ++i) {
        Again(' ');
        if (cursor_x % kTabWidth == 0) break;
      }
      break;
    case 10:
      CursorOff();
      if (cursor_y < kMaxCell) ++cursor_y;
      if (wrap && cursor_y >= win_height) {
        ScrollTextWindow();
        cursor_y = win_height > 0 ? win_height - 1 : 0;
      }
      CursorOn();
      line_start = 1;
      break;
    case 12:
      ClearTextWindow();
      line_start = 1;
      break;
    case 13:
      CursorOff();
      cursor_x = 0;
      CursorOn();
      break;
    default:
      PrintableByte(ch);
      break;
  }
}

void RIPEMULATORCLASS::PrintableByte(unsigned char ch) {
  CursorOff();
  DisplayTextChar(cursor_x, cursor_y, ch);
  if (cursor_x < kMaxCell) ++cursor_x;
  if (wrap && cursor_x >= win_width) {
    Again('\r');
    Again('\n');
  }
  CursorOn();
}

// Form feed and ESC [ 2 J: spaces in the default colours, cursor home.
void RIPEMULATORCLASS::ClearTextWindow() {
  CursorOff();
  text_back = 0;
  text_fore = 7;
  for (int r = 0; r < win_height; ++r) BlankCells(0, r, win_width - 1);
  TextWindowCursorMove(0, 0);
}

// ---------------------------------------------------------------- ANSI ---

// The ESC was text after all: its glyph, then ch from the start.
void RIPEMULATORCLASS::not_a_sequence(unsigned char ch) {
  PrintableByte(kEsc);
  Again(ch);
}

void RIPEMULATORCLASS::bare(unsigned char ch) {
  int last_row = win_height - 1, last_column = win_width - 1;
  switch (ch) {
    case 'A': TextWindowCursorMove(cursor_x, clamp(cursor_y - 1L, 0, cursor_y)); break;
    case 'B': TextWindowCursorMove(cursor_x, clamp(cursor_y + 1L, 0, last_row)); break;
    case 'C': TextWindowCursorMove(clamp(cursor_x + 1L, 0, last_column), cursor_y); break;
    case 'D': TextWindowCursorMove(clamp(cursor_x - 1L, 0, cursor_x), cursor_y); break;
    case 'H':
    case 'F': TextWindowCursorMove(0, 0); break;
    case 'K':
      CursorOff();
      BlankCells(cursor_x, cursor_y, win_width - 1);
      CursorOn();
      break;
    case 's':
      saved_cursor_x = cursor_x;
      saved_cursor_y = cursor_y;
      break;
    case 'u': TextWindowCursorMove(saved_cursor_x, saved_cursor_y); break;
    default: break;
  }
}

// A complete sequence: ESC, "[", a digit, more digits and semicolons, and
// the final byte, which stops every digit run.
void RIPEMULATORCLASS::sequence(unsigned char final) {
  const unsigned char* p;
  long n = AnsiText::number_at(ansi_.parameters(), &p);
  int last_row = win_height - 1, last_column = win_width - 1;
  switch (final) {
    case 'A': TextWindowCursorMove(cursor_x, clamp(cursor_y - n, 0, cursor_y)); break;
    case 'B': TextWindowCursorMove(cursor_x, clamp(cursor_y + n, 0, last_row)); break;
    case 'C': TextWindowCursorMove(clamp(cursor_x + n, 0, last_column), cursor_y); break;
    case 'D': TextWindowCursorMove(clamp(cursor_x - n, 0, cursor_x), cursor_y); break;
    case 'H':
    case 'F': {
      // Row and column count from 1; a 0 is taken as 1.
      long row = n > 0 ? n - 1 : 0;
      if (*p != ';') {
        TextWindowCursorMove(0, clamp(row, 0, last_row));
      } else if (p[1] >= '0' && p[1] <= '9') {
        long column = AnsiText::number_at(p + 1, &p);
        column = column > 0 ? column - 1 : 0;
        TextWindowCursorMove(clamp(column, 0, last_column), clamp(row, 0, last_row));
      }
      break;
    }
    case 'J':
      if (n == 2) ClearTextWindow();
      break;
    case 'm': {
      // The colours as one PC attribute, the text screen's colour map.
      assert(text_back >= 0 && text_back <= 15 && text_fore >= 0 && text_fore <= 15);
      int attr = ansi_.rendition(text_back << 4 | text_fore);
      text_back = attr >> 4;
      text_fore = attr & 15;
      break;
    }
    case 'n':
      if (n == 6) TextWindowCursorMove(cursor_x, cursor_y);
      break;
    default:
      break;
  }
}
