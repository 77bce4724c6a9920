// The sysop's command shell (Alt+D) and the repaint of the caller's screen
// from a copy of the local one, which chat uses as well.
//
// The shell runs on the sysop's own terminal while the door waits; the
// serial port stays open, so what the caller types meanwhile waits in the
// line and reaches the game afterwards.
#include <string>

#include "console/ui.h"
#include "door/door.h"
#include "door/screen_copy.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

// The last two cells of the text area are left out: writing them would
// make the caller's terminal scroll.
constexpr int kLastColumnOfLastRow = 78;

}  // namespace

ScreenNote note_screen() {
  ScreenNote note;
  note.fore = OxGetForeground();
  note.back = OxGetBackground();
  note.column = UICursorColumn();
  note.row = UICursorRow();
  return note;
}

unsigned char repaint_character(unsigned char ch) {
  switch (ch) {
    case 0x00:  // shown as a blank locally, but a terminal does not move on
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x1B:
    case 0x7F:
      return ' ';
    default:
      return ch;
  }
}

void repaint_caller_screen(const unsigned char* copy, const ScreenNote& note) {
  OxClrScr();
  // No colour counts as sent before the first cell, so the first cell
  // always gets its own: after the clear the colour is whatever was set
  // last, which need not be the first cell's.
  int sent_attribute = -1;
  char sequence[16];
  for (int row = 1; row <= kTextAreaRows; ++row) {
    int last = row == kTextAreaRows ? kLastColumnOfLastRow : pc::kTextColumns;
    for (int column = 1; column <= last; ++column) {
      const unsigned char* cell = copy + ((row - 1) * pc::kTextColumns + (column - 1)) * 2;
      if (OxAnsiColor != 0 && cell[1] != sent_attribute) {
        sent_attribute = cell[1];
        OxPuts(ibmtoansi(sent_attribute, sequence));
      }
      OxPutch(repaint_character(cell[0]));
    }
  }
  OxSetColor(note.fore, note.back);
  OxPuts(" \b");
  OxGotoXY(note.column, note.row);
}

void drop_to_dos() {
  // Without the sysop's terminal there is nowhere to run a shell: refuse
  // before the caller is told anything.
  if (!OxDropToDOS && !pc::shell_available()) return;
  // Only the text screen can be copied; a RIPscrip screen is left alone.
  bool text_screen = !rip_session();
  ScreenNote note;
  if (text_screen) {
    note = note_screen();
    UISave(1, 1, pc::kTextRows, pc::kTextColumns, videobuffer);
  }
  OxSetColor(pc::color::kYellow, pc::color::kBlack);
  OxPrintf("\nYour sysop has dropped to DOS.....\n");

  // Kept whole: a directory cut short would not be found again.
  int drive = pc::getdisk();
  std::string directory = pc::getcwd();

  UIFill(1, 1, pc::kTextRows, pc::kTextColumns, ' ', pc::color::kPlainAttribute);
  UICursorMove(1, 1);
  pc::printf("Type EXIT to return to the door.....\n");

  // Without a terminal of the sysop's there is no shell; the door goes on
  // as if it had ended. The program's own function blocks as the shell
  // does, so the caller is told before it runs.
  if (OxDropToDOS) {
    pc::deliver_line_output();
    OxDropToDOS();
  } else {
    pc::spawn_shell();
  }

  pc::setdisk(drive);
  pc::chdir(directory.c_str());

  if (!text_screen) return;
  UIRestore(1, 1, pc::kTextRows, pc::kTextColumns, videobuffer);
  UICursorMove(note.row, note.column);
  repaint_caller_screen(videobuffer, note);
}
