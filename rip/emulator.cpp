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
void RIPEMULATORCLASS::NonANSIParsingOn() { line_.set_line_start(true); }
void RIPEMULATORCLASS::NonANSIParsingOff() { line_.set_line_start(false); }

void RIPEMULATORCLASS::Enable() {
  int driver = pc::EGA, mode = pc::EGAHI;
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) fail("Unable to initialize graphics mode!\n");

  bool command = line_.Allocate();
  bool queue = regions_.AllocateQueue();
  bool table = regions_.AllocateTable();
  text_.font_bitmaps = allocate<uint8_t>(kRipFontBytes);
  if (!command || !queue || !table || !text_.font_bitmaps) EnableFailed("Unable to allocate enough memory!\n");

  std::FILE* f = pc::fopen("QUORIP.FNT", "rb");
  // A file too short to hold all five fonts would leave glyphs unset:
  // it is as unusable as a missing one.
  bool read = f && std::fseek(f, kRipFontHeaderSize, SEEK_SET) == 0 &&
              std::fread(text_.font_bitmaps.get(), 1, kRipFontBytes, f) == static_cast<size_t>(kRipFontBytes);
  if (f) std::fclose(f);
  if (!read) EnableFailed("Unable to open QUORIP.FNT!\n");

  std::string dir = pc::getcwd().substr(0, 80);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  dir += "ICONS\\";
  icon_dir_ = allocate<char>(dir.size() + 1);
  if (!icon_dir_) EnableFailed("Unable to allocate enough memory!\n");
  std::memcpy(icon_dir_.get(), dir.c_str(), dir.size() + 1);

  drawing_.SetWindow(0, 0, 639, 349);
  pc::setviewport(0, 0, 639, 349, 1);
  pc::clearviewport();

  SetTextWindow(0, 0, 79, 42, 1, 0);
  SetGraphicsWindow(0, 0, 639, 349);
  DisplayTextChar(0, 0, ' ');
  CursorOn();
  MouseReset();

  drawing_.Defaults();
  drawing_.DropClipboard();
  EmptyCollectors();
  regions_.Clear();

  pc::getpalette(&drawing_.saved_palette);
  AssertValid();
}

void RIPEMULATORCLASS::EnableFailed(const char* message) {
  Release();
  pc::closegraph();
  fail(message);
}

void RIPEMULATORCLASS::Disable() {
  if (!line_.ready()) return;
  MouseOff();
  Release();
  pc::closegraph();
}

void RIPEMULATORCLASS::Release() {
  line_.Release();
  regions_.Release();
  text_.font_bitmaps.reset();
  icon_dir_.reset();
  drawing_.DropClipboard();
}

void RIPEMULATORCLASS::AssertValid() const {
  text_.AssertValid();
  drawing_.AssertValid();
  assert(line_.length() >= 0 && line_.length() < kRipCommandSize);
  assert(regions_.count() >= 0 && regions_.count() <= kRipMaxRegions);
}

// ------------------------------------------------------------ Routing ---

int RIPEMULATORCLASS::Putc(unsigned char ch) {
  // Before Enable and after Disable there is nothing to draw with.
  if (!line_.ready()) return ch;
  if (line_.in_line()) {
    switch (line_.Take(ch)) {
      case RipLineParser::Took::kNothing: break;
      case RipLineParser::Took::kCommand: ParseRipString(); break;
      case RipLineParser::Took::kLineEnd:
        ParseRipString();
        // The line feed ends the RIP line even when a scene file played by
        // the command ended it already and left text behind: a "!" that
        // follows still begins a RIP line.
        if (line_.in_line())
          EndRipLine();
        else
          line_.set_line_start(true);
        break;
    }
    return ch;
  }
  if (line_.line_start() && ch == '!') {
    BeginRipLine();
    return ch;
  }
  CursorOn();
  if (!ansi_.extends(ch)) {
    ansi_.step(ch, *this);
  } else {
    if (ansi_.in_text()) line_.set_line_start(false);  // the ESC that begins a sequence
    ansi_.keep(ch);
  }
  return ch;
}

void RIPEMULATORCLASS::Again(unsigned char ch) { static_cast<EMULATORCLASS*>(this)->Putc(ch); }

void RIPEMULATORCLASS::BeginRipLine() {
  ansi_.reset();
  line_.Begin();
  CursorOff();
  UseGraphicsViewport();
  pc::moveto(drawing_.saved_pos_x, drawing_.saved_pos_y);
}

void RIPEMULATORCLASS::EndRipLine() {
  line_.Leave(true);
  drawing_.saved_pos_x = pc::getx();
  drawing_.saved_pos_y = pc::gety();
  UseTextViewport();
}

void RIPEMULATORCLASS::EmptyCollectors() {
  line_.Clear();
  ansi_.reset();
}

void RIPEMULATORCLASS::UseGraphicsViewport() const {
  pc::setviewport(drawing_.gw_left, drawing_.gw_top, drawing_.gw_right, drawing_.gw_bottom, 1);
}

// ---------------------------------------------------------------- Text ---

void RIPEMULATORCLASS::text(unsigned char ch) {
  line_.set_line_start(false);
  switch (ch) {
    case 7:
      break;
    case 8:
      if (text_.cursor_x > 0) {
        CursorOff();
        --text_.cursor_x;
        DisplayTextChar(text_.cursor_x, text_.cursor_y, ' ');
        CursorOn();
      }
      break;
    case 9:
      // Without wrap, beyond the window or past the cap, the column may
      // never reach a tab stop: at most one tab's worth of spaces.
      for (int i = 0; i < kTabWidth; ++i) {
        Again(' ');
        if (text_.cursor_x % kTabWidth == 0) break;
      }
      break;
    case 10:
      CursorOff();
      if (text_.cursor_y < kMaxCell) ++text_.cursor_y;
      if (text_.wrap && text_.cursor_y >= text_.win_height) {
        ScrollTextWindow();
        text_.cursor_y = text_.win_height > 0 ? text_.win_height - 1 : 0;
      }
      CursorOn();
      line_.set_line_start(true);
      break;
    case 12:
      ClearTextWindow();
      line_.set_line_start(true);
      break;
    case 13:
      CursorOff();
      text_.cursor_x = 0;
      CursorOn();
      break;
    default:
      PrintableByte(ch);
      break;
  }
}

void RIPEMULATORCLASS::PrintableByte(unsigned char ch) {
  CursorOff();
  DisplayTextChar(text_.cursor_x, text_.cursor_y, ch);
  if (text_.cursor_x < kMaxCell) ++text_.cursor_x;
  if (text_.wrap && text_.cursor_x >= text_.win_width) {
    Again('\r');
    Again('\n');
  }
  CursorOn();
}

// Form feed and ESC [ 2 J: spaces in the default colours, cursor home.
void RIPEMULATORCLASS::ClearTextWindow() {
  CursorOff();
  text_.text_back = 0;
  text_.text_fore = 7;
  for (int r = 0; r < text_.win_height; ++r) text_.BlankCells(0, r, text_.win_width - 1);
  TextWindowCursorMove(0, 0);
}

// ---------------------------------------------------------------- ANSI ---

// The ESC was text after all: its glyph, then ch from the start.
void RIPEMULATORCLASS::not_a_sequence(unsigned char ch) {
  PrintableByte(kEsc);
  Again(ch);
}

void RIPEMULATORCLASS::bare(unsigned char ch) {
  int last_row = text_.win_height - 1, last_column = text_.win_width - 1;
  switch (ch) {
    case 'A': TextWindowCursorMove(text_.cursor_x, clamp(text_.cursor_y - 1L, 0, text_.cursor_y)); break;
    case 'B': TextWindowCursorMove(text_.cursor_x, clamp(text_.cursor_y + 1L, 0, last_row)); break;
    case 'C': TextWindowCursorMove(clamp(text_.cursor_x + 1L, 0, last_column), text_.cursor_y); break;
    case 'D': TextWindowCursorMove(clamp(text_.cursor_x - 1L, 0, text_.cursor_x), text_.cursor_y); break;
    case 'H':
    case 'F': TextWindowCursorMove(0, 0); break;
    case 'K':
      CursorOff();
      text_.BlankCells(text_.cursor_x, text_.cursor_y, text_.win_width - 1);
      CursorOn();
      break;
    case 's':
      text_.saved_cursor_x = text_.cursor_x;
      text_.saved_cursor_y = text_.cursor_y;
      break;
    case 'u': TextWindowCursorMove(text_.saved_cursor_x, text_.saved_cursor_y); break;
    default: break;
  }
}

// A complete sequence: ESC, "[", a digit, more digits and semicolons, and
// the final byte, which stops every digit run.
void RIPEMULATORCLASS::sequence(unsigned char final) {
  const unsigned char* p;
  long n = AnsiText::number_at(ansi_.parameters(), &p);
  int last_row = text_.win_height - 1, last_column = text_.win_width - 1;
  switch (final) {
    case 'A': TextWindowCursorMove(text_.cursor_x, clamp(text_.cursor_y - n, 0, text_.cursor_y)); break;
    case 'B': TextWindowCursorMove(text_.cursor_x, clamp(text_.cursor_y + n, 0, last_row)); break;
    case 'C': TextWindowCursorMove(clamp(text_.cursor_x + n, 0, last_column), text_.cursor_y); break;
    case 'D': TextWindowCursorMove(clamp(text_.cursor_x - n, 0, text_.cursor_x), text_.cursor_y); break;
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
      assert(text_.text_back >= 0 && text_.text_back <= 15 && text_.text_fore >= 0 && text_.text_fore <= 15);
      int attr = ansi_.rendition(text_.text_back << 4 | text_.text_fore);
      text_.text_back = attr >> 4;
      text_.text_fore = attr & 15;
      break;
    }
    case 'n':
      if (n == 6) TextWindowCursorMove(text_.cursor_x, text_.cursor_y);
      break;
    default:
      break;
  }
}
