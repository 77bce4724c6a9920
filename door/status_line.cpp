// The status line on rows 24 and 25 of the local screen (the caller never
// sees it) and the caller's time: minutes since the logon, minutes left.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/ui.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

// Black on light grey, on the two rows below the text area.
constexpr unsigned char kStatusAttribute = pc::color::kBlack + 16 * pc::color::kLightGrey;
constexpr int kTopRow = kTextAreaRows + 1;
constexpr int kBottomRow = kTopRow + 1;
static_assert(kBottomRow == pc::kTextRows);

// UIOutStr runs on into the next row; the status line keeps each text to
// its own row, cut at column 80. A text centred so wide that it would
// start left of column 1 starts at column 1.
void put_text(int col, int row, const char* text) {
  if (col < 1) col = 1;
  if (col > pc::kTextColumns) return;
  char piece[pc::kTextColumns + 1];
  size_t room = static_cast<size_t>(pc::kTextColumns - col + 1);
  size_t n = std::strlen(text);
  if (n > room) n = room;
  assert(n < sizeof piece);
  std::memcpy(piece, text, n);
  piece[n] = '\0';
  if (n > 0) UIOutStr(row, col, piece);
}

void put_centred(int centre, int row, const char* text) {
  put_text(centre - static_cast<int>(std::strlen(text)) / 2, row, text);
}

void draw_caller_view() {
  put_text(2, kTopRow, OxUserName);
  put_centred(40, kTopRow, OxDoorName);
  std::snprintf(gline, sizeof gline, "Time On  : %3d", OxTimeOn());
  put_text(66, kTopRow, gline);

  std::snprintf(gline, sizeof gline, "Security Level: %d", OxSecurityLevel);
  put_text(2, kBottomRow, gline);
  put_text(33, kBottomRow, "[HOME] For Help");
  if (remote_session())
    std::snprintf(gline, sizeof gline, "(%ld%s)", static_cast<long>(OxBaudRate),
                  OxFOSSIL ? "F" : "");
  else
    std::snprintf(gline, sizeof gline, "(LOCAL)");
  put_centred(55, kBottomRow, gline);
  std::snprintf(gline, sizeof gline, "Time Left: %3d", OxTimeLeft());
  put_text(66, kBottomRow, gline);
}

void draw_sysop_key_view() {
  put_text(2, kTopRow, "[F6] Take 5 Minutes");
  put_text(30, kTopRow, "[ALT]+[D] Drop To DOS");
  put_text(65, kTopRow, "[F9] Quit Door");
  put_text(2, kBottomRow, "[F7] Give 5 Minutes");
  put_text(30, kBottomRow, "[F10] Chat Mode");
}

}  // namespace

long seconds_since_midnight() {
  std::time_t now = static_cast<std::time_t>(pc::time());
  // localtime_r reads the time zone once; std::localtime looks at the
  // zone's file again at every call, and the key wait asks at every pass.
  std::tm t{};
  if (!localtime_r(&now, &t)) return 0;
  return t.tm_hour * kSecondsPerHour + t.tm_min * kSecondsPerMinute + t.tm_sec;
}

void display_status_line() {
  if (statusline == 0) return;
  UICursorOff();
  int col = UICursorColumn();
  int row = UICursorRow();
  UIFill(kTopRow, 1, kBottomRow, pc::kTextColumns, ' ', kStatusAttribute);
  if (help == 0)
    draw_caller_view();
  else
    draw_sysop_key_view();
  UICursorMove(row, col);
  UICursorOn();
}

long seconds_on() {
  long present = seconds_since_midnight();
  long logon = timeonh * kSecondsPerHour + timeonm * kSecondsPerMinute + timeons;
  if (present < logon) present += kSecondsPerDay;  // the session has passed midnight
  return present - logon;
}

int OxTimeOn() { return static_cast<int16_t>(seconds_on() / kSecondsPerMinute); }

int OxTimeLeft() { return static_cast<int16_t>(OxMinutesLeft - OxTimeOn()); }
