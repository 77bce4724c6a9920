// The local ANSI emulator: draws the door's output on rows 1-23 of the
// text screen. The hardware cursor is the only record of where the next
// character goes, shared with UIPutc and anything else the door draws.
#include "console/emulator.h"

#include "console/ui.h"
#include "door/door.h"
#include "pc/pc.h"

EMULATORCLASS* Terminal = nullptr;

namespace {

constexpr int kTextBottom = kTextAreaRows;
constexpr int kLastColumn = pc::kTextColumns;
// One second in tenths of a clock tick (18.2 ticks a second).
constexpr long kBellTicks10 = 182;

void read_cursor(int& row, int& column) {
  row = UICursorRow();
  column = UICursorColumn();
}

// Every cursor position the emulator sets lies in the text area: a row or
// column of 0, or one beyond the area, is pulled to the nearest edge.
void move_within_text(long row, long column) {
  if (row < 1) row = 1;
  if (row > kTextBottom) row = kTextBottom;
  if (column < 1) column = 1;
  if (column > kLastColumn) column = kLastColumn;
  UICursorMove(static_cast<int>(row), static_cast<int>(column));
}

void clear_text_area() {
  UIFill(1, 1, kTextBottom, kLastColumn, ' ', 0x07);
  UICursorMove(1, 1);
}

bool is_digit(unsigned char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

OXANSIEMULATORCLASS::OXANSIEMULATORCLASS() : saved_row_(1), saved_column_(1) {}

int OXANSIEMULATORCLASS::step(unsigned char ch) {
  if (UICursorRow() > kTextBottom) {
    // Something left the cursor on the status rows: make room at the
    // bottom of the text area and give the status line its rows back.
    UIMove(2, 1, kTextBottom, kLastColumn, 1, 1);
    UIFill(kTextBottom, 1, kTextBottom, kLastColumn, ' ', 0x07);
    UIFill(24, 1, 25, kLastColumn, ' ', 0x70);
    UICursorMove(kTextBottom, 1);
    display_status_line();
    // The cursor was all that kept the character off Putc's short way.
    if (parser_.extends(ch)) {
      parser_.keep(ch);
      return ch;
    }
  }
  parser_.step(ch, *this);
  return ch;
}

void OXANSIEMULATORCLASS::text(unsigned char ch) {
  switch (ch) {
    case 0x07: {
      // A bell rings at most once a second: a caller who sends bell after
      // bell, or a screen full of them, does not ring the sysop's terminal
      // for each one.
      long now = pc::clock();
      if (last_bell_ >= 0 && now >= last_bell_ && (now - last_bell_) * 10 < kBellTicks10) break;
      last_bell_ = now;
      pc::putchar(0x07);
      break;
    }
    case 0x08:
    case 0x7F:
      UIPutc(8);
      break;
    case 0x09:
      do UIPutc(' ');
      while (UICursorColumn() % 8 != 1);
      break;
    case 0x0A:
      UIPutc(10);
      break;
    case 0x0C:
      clear_text_area();
      break;
    case 0x0D:
      UIPutc(13);
      break;
    default:  // ESC never comes here: it begins a sequence
      UIPutc(ch);
      break;
  }
}

void OXANSIEMULATORCLASS::not_a_sequence(unsigned char ch) {
  // The ESC shows as its glyph. A second ESC may still begin a sequence.
  UIPutc(Parser::kEsc);
  if (ch == Parser::kEsc)
    parser_.keep(ch);
  else
    UIPutc(ch);
}

void OXANSIEMULATORCLASS::bare(unsigned char final) {
  int row, column;
  read_cursor(row, column);
  switch (final) {
    case 'A': move_within_text(row > 1 ? row - 1 : row, column); break;
    case 'B': move_within_text(row < kTextBottom ? row + 1 : row, column); break;
    case 'C': move_within_text(row, column < kLastColumn ? column + 1 : column); break;
    case 'D': move_within_text(row, column > 1 ? column - 1 : column); break;
    case 'H':
    case 'F': UICursorMove(1, 1); break;
    case 'K': UIFill(row, column, row, kLastColumn, ' ', 0x07); break;
    case 's':
      saved_row_ = static_cast<int16_t>(row);
      saved_column_ = static_cast<int16_t>(column);
      break;
    case 'u': move_within_text(saved_row_, saved_column_); break;
    default: break;  // dropped unseen
  }
}

// Runs a complete sequence: ESC, '[', at least one digit, perhaps more
// digits and semicolons, and the final character. The final character is
// neither, so every digit run read here ends inside the sequence.
void OXANSIEMULATORCLASS::sequence(unsigned char final) {
  if (final == 'm') {
    // Screen art sets colours every few characters, so the attribute is
    // kept in hand until the sequence ends.
    int attr = parser_.rendition((UIBack * 16 + UIFore) & 0xFF);
    UIBack = static_cast<int16_t>((attr >> 4) & 0x0F);
    UIFore = static_cast<int16_t>(attr & 0x0F);
    return;
  }
  const unsigned char* after;
  long n = Parser::number_at(parser_.parameters(), &after);
  int row, column;
  read_cursor(row, column);
  switch (final) {
    case 'A': move_within_text(row - n, column); break;
    case 'B': move_within_text(row + n, column); break;
    case 'C': move_within_text(row, column + n); break;
    case 'D': move_within_text(row, column - n); break;
    case 'H':
    case 'F':
      if (*after != ';') {
        move_within_text(n, 1);
      } else if (is_digit(after[1])) {
        long k = Parser::number_at(after + 1, &after);
        move_within_text(n, k);
      }
      break;
    case 'J':
      if (n == 2) clear_text_area();
      break;
    case 'n':
      if (n == 6) move_within_text(saved_row_, saved_column_);
      break;
    default:
      break;
  }
}
