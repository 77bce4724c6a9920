// Sysop chat (F10): the sysop and the caller type to each other, in two
// coloured panes for a caller with ANSI on the text screen, as running
// text otherwise. ESC from the sysop ends it and gives the caller's screen
// back as it was.
//
// The loops poll the keyboard and the line; a pass that finds no key on
// either side gives up the processor until one comes, so an idle chat
// costs nothing and a key still shows at once. Keys are taken only when
// one is waiting, so an idle chat never times out.
#include <cassert>
#include <cstring>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "door/screen_copy.h"
#include "pc/hardware.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

using namespace pc::color;

constexpr unsigned char kDoubleLine = 205;

constexpr int kSysopColour = kWhite;
constexpr int kCallerColour = kLightCyan;
constexpr int kDividerColour = kYellow;
constexpr int kTitleColour = kLightGreen;
// The sysop's pane above the divider, the caller's below it.
constexpr int kPaneRows = 10;
constexpr int kDividerRow = kPaneRows + 1;
constexpr int kTitleColumn = 33;
constexpr int kCarriedRows = kChatCarriedRows;
static_assert(kDividerRow + kPaneRows <= kTextAreaRows);
// The longest an idle chat sleeps; see wait_for_a_key.
constexpr long kLongestSleepSeconds = kSecondsPerMinute;


// What chat does with a key: the key itself when it is a character to
// show, Enter, backspace or (from the sysop) ESC; 0 for anything else.
// Control codes would be acted on by both terminals (an ESC from the
// caller could move the cursor anywhere on the sysop's screen), and a key
// without a character (an arrow, a function key that is no command) has
// no byte to show.
int chat_key(int key, bool from_sysop) {
  if (key == kKeyDelete) return kKeyBackspace;  // what many terminals send for it
  if (key == kKeyEnter || key == kKeyBackspace) return key;
  if (key == kKeyEsc) return from_sysop ? key : 0;
  if (key < ' ' || key > 255) return 0;
  return key;
}

// The sysop's key as OxGetch would return it, but without its wait: a
// sysop command runs here and leaves 0, so that chat goes on polling both
// sides instead of waiting inside OxGetch, where a key from the caller
// would be taken for the sysop's and the idle limit would apply.
int take_sysop_key() {
  display_status_line();
  if (UIKeyPressed()) {
    int key = sysop_key_check();
    if (key == 0) return 0;
    bool taken = Terminal->CheckForKeyboardHit(static_cast<short>(key)) == -1;
    end_if_hold_given_up();
    if (taken) return 0;
    return key;
  }
  if (Terminal->mbhit()) return Terminal->getmb();
  return 0;
}

// The caller's key; an escape sequence (an arrow key) is one key, ESC,
// and so comes to 0.
int take_caller_key() {
  display_status_line();
  return next_caller_key();
}

// Nothing in chat falls due: the sysop's ESC alone ends it, and keys are
// taken only when one waits, so neither the inactivity limit nor the time
// limit applies, and the status line is drawn again only with a key. A
// pass that found no key sleeps, then, until a key comes from either
// side, the caller's line hangs up (a modem's carrier within a second:
// the machine looks at its status lines that often while it sleeps), or
// a signal leaves a note. A minute still bounds the sleep, as it bounds
// the door's key wait.
void wait_for_a_key() {
  pc::wake_at(pc::time() + kLongestSleepSeconds);
  timeslice();
}

// The character of a local cell as it may be sent again.
unsigned char local_character(int row, int column) {
  unsigned char cell[2];
  UISave(row, column, row, column, cell);
  return repaint_character(cell[0]);
}

// ------------------------------------------------------ Split screen ----

struct Pane {
  int colour;
  int top, last;
  int column, row;
};

void chat_scroll_pane(int colour) {
  int top = colour == kSysopColour ? 1 : kDividerRow + 1;
  int first_carried = top + kPaneRows - kCarriedRows;
  UISave(first_carried, 1, first_carried + kCarriedRows - 1, pc::kTextColumns, scrollbuffer);
  OxGotoXY(1, top);
  for (int i = 0; i < kPaneRows; ++i) OxPuts("\033[K\n");
  OxGotoXY(1, top);
  OxSetColor(colour, kBlack);
  for (int i = 0; i < kCarriedRows * pc::kTextColumns; ++i)
    OxEcho(repaint_character(scrollbuffer[i * 2]));
}

// line holds columns 1-79 of the full row. The last word moves to the
// next row with the new key; a row without a blank keeps what it has.
void chat_carry_word(const char* line, char* carry, int key) {
  carry[0] = '\0';
  if (key == ' ') return;
  int blank = 0;
  for (int column = pc::kTextColumns - 1; column >= 1; --column) {
    if (line[column - 1] == ' ') {
      blank = column;
      break;
    }
  }
  size_t length = 0;
  if (blank != 0) {
    for (int i = 0; i < pc::kTextColumns - blank; ++i) OxPuts("\b \b");
    for (int column = blank + 1; column <= pc::kTextColumns - 1; ++column) carry[length++] = line[column - 1];
  } else {
    OxPrintf("\n");
  }
  // The carried word and the key fill at most the row's columns.
  assert(length < pc::kTextColumns);
  carry[length++] = static_cast<char>(key);
  carry[length] = '\0';
}

void new_pane_line(Pane& pane) {
  pane.row += 1;
  pane.column = 1;
  if (pane.row > pane.last) {
    chat_scroll_pane(pane.colour);
    pane.row = pane.top + kCarriedRows;
  }
  OxGotoXY(pane.column, pane.row);
}

void type_into_pane(Pane& pane, int key) {
  assert(pane.column >= 1 && pane.column <= pc::kTextColumns && pane.row >= pane.top && pane.row <= pane.last);
  if (key == kKeyEnter || (key == ' ' && pane.column == pc::kTextColumns - 1)) {
    new_pane_line(pane);
  } else if (key == kKeyBackspace) {
    if (pane.column != 1) {
      OxPuts("\b \b");
      pane.column -= 1;
    }
  } else if (pane.column != pc::kTextColumns) {
    OxEcho(key);
    pane.column += 1;
  } else {
    UISave(pane.row, 1, pane.row, pc::kTextColumns, scrollbuffer);
    char line[pc::kTextColumns];
    for (int i = 0; i < pc::kTextColumns - 1; ++i)
      line[i] = static_cast<char>(repaint_character(scrollbuffer[i * 2]));
    line[pc::kTextColumns - 1] = '\0';
    char carry[pc::kTextColumns + 1];
    chat_carry_word(line, carry, key);
    new_pane_line(pane);
    OxGotoXY(1, pane.row);
    for (const char* c = carry; *c; ++c) OxEcho(static_cast<unsigned char>(*c));
    pane.column = static_cast<int>(std::strlen(carry)) + 1;
  }
}

void become_writer(Pane*& writer, Pane& pane) {
  if (writer == &pane) return;
  writer = &pane;
  OxSetColor(pane.colour, kBlack);
  OxGotoXY(pane.column, pane.row);
}

void draw_divider() {
  OxGotoXY(1, kDividerRow);
  OxSetColor(kDividerColour, kBlack);
  for (int i = 0; i < pc::kTextColumns; ++i) OxPutch(kDoubleLine);
  OxGotoXY(kTitleColumn, kDividerRow);
  OxPutch('[');
  OxSetColor(kTitleColour, kBlack);
  OxPuts(" Chat Mode ");
  OxSetColor(kDividerColour, kBlack);
  OxPutch(']');
}

void split_screen_chat(const ScreenNote& note) {
  OxPutch(kKeyFormFeed);
  draw_divider();
  OxGotoXY(1, 1);
  OxSetColor(kSysopColour, kBlack);
  Pane sysop{kSysopColour, 1, kPaneRows, 1, 1};
  Pane caller{kCallerColour, kDividerRow + 1, kDividerRow + kPaneRows, 1, kDividerRow + 1};
  Pane* writer = nullptr;
  for (;;) {
    end_if_carrier_lost();
    if (UIKeyPressed()) {
      int key = chat_key(take_sysop_key(), true);
      if (key == 0) continue;
      become_writer(writer, sysop);
      if (key == kKeyEsc) break;
      type_into_pane(sysop, key);
    } else if (caller_key_waiting()) {
      int key = chat_key(take_caller_key(), false);
      if (key == 0) continue;
      become_writer(writer, caller);
      type_into_pane(caller, key);
    } else {
      wait_for_a_key();
    }
  }
  chat = 0;
  OxSetColor(note.fore, note.back);
  repaint_caller_screen(chatbuffer, note);
}

// ----------------------------------------------------------- Line chat --

void chat_wrap_putch(int key) {
  if (UICursorColumn() == pc::kTextColumns) {
    int row = UICursorRow();
    int blank = 0;
    // A blank in column 1 does not count: the word would start the line
    // it is already on.
    for (int column = pc::kTextColumns - 1; column >= 2; --column) {
      if (local_character(row, column) == ' ') {
        blank = column;
        break;
      }
    }
    if (blank != 0) {
      unsigned char word[pc::kTextColumns];
      int length = 0;
      for (int column = blank + 1; column <= pc::kTextColumns - 1; ++column)
        word[length++] = local_character(row, column);
      for (int i = 0; i < pc::kTextColumns - 1 - blank; ++i) OxPuts("\b \b");
      OxPrintf(" \n");
      for (int i = 0; i < length; ++i) OxEcho(word[i]);
    }
  }
  OxEcho(key);
}

void type_line_chat(int key) {
  switch (key) {
    case 0:
      break;
    case kKeyBackspace:
      OxPuts("\b \b");
      break;
    case kKeyEnter:
      OxPrintf("\n\n");
      break;
    case ' ':
      OxPutch(' ');
      break;
    default:
      chat_wrap_putch(key);
      break;
  }
}

void line_chat(const ScreenNote& note) {
  OxPrintf("\nChat mode entered..........\n");
  for (;;) {
    end_if_carrier_lost();
    bool key_came = false;
    if (UIKeyPressed() || Terminal->mbhit()) {
      key_came = true;
      int key = chat_key(take_sysop_key(), true);
      if (key == kKeyEsc) break;
      type_line_chat(key);
    }
    if (caller_key_waiting()) {
      key_came = true;
      type_line_chat(chat_key(take_caller_key(), false));
    }
    if (!key_came) wait_for_a_key();
  }
  chat = 0;
  OxPrintf("\nChat mode ended..........\n");
  pc::delay(1000);
  if (rip_session()) return;

  // Characters only, up to the noted cursor place, whose cell the final
  // "\b \b" blanks again with the cursor left on it.
  OxClrScr();
  for (int row = 1; row <= kTextAreaRows; ++row) {
    int last = row == kTextAreaRows ? pc::kTextColumns - 2 : pc::kTextColumns;
    for (int column = 1; column <= last; ++column) {
      OxEcho(repaint_character(chatbuffer[((row - 1) * pc::kTextColumns + (column - 1)) * 2]));
      if (row == note.row && column == note.column) {
        OxPuts("\b \b");
        return;
      }
    }
  }
  OxPuts("\b \b");
}

}  // namespace

void chat_session() {
  chat = 1;
  ScreenNote note;
  if (!rip_session()) {
    note = note_screen();
    UISave(1, 1, pc::kTextRows, pc::kTextColumns, chatbuffer);
  }
  if (OxAnsiColor != 0 && !rip_session())
    split_screen_chat(note);
  else
    line_chat(note);
}
