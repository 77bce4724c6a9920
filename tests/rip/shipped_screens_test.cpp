// The shipped RIP screens and icons on the emulator, shown as the door
// shows them (the file display of a local session), saved as PNG files in
// build/tests/rip-screens/ to be looked at, and checked where the game
// relies on them: the places it writes into are black, the board's two
// buttons send R and Q, the welcome screen leaves the game's own lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip_fixture.h"

namespace {

using riptest::file_bytes;
using riptest::RipTest;

const char* const kIcons[] = {"BLUE", "LMAGENTA", "YELLOW", "BROWN", "GREEN", "LRED"};
const int kIconColors[] = {9, 13, 14, 6, 2, 12};

// A local door session in a copy of the built door directory.
class ShippedScreens : public RipTest {
 protected:
  void SetUp() override {
    start(true);
    namespace fs = std::filesystem;
    fs::copy(QB_BINARY_DIR "/door/ICONS", drive + "/ICONS", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* name : {"WELCOME.RIP", "BOARD.RIP"})
      fs::copy_file(std::string(QB_BINARY_DIR "/door/") + name, drive + "/" + name);
  }

  void prepare() override {
    detect_multitasker();
    UIInitialize();
    OxAnsiColor = 1;
    OxEmulatorType = 2;
  }

  // The image of a shipped icon, byte for byte from its file.
  static std::vector<uint8_t> icon(const std::string& name) {
    return file_bytes(QB_BINARY_DIR "/door/ICONS/" + name + ".ICN");
  }
};

// The colour of pixel (x, y) of an icon file.
int icon_pixel(const std::vector<uint8_t>& image, int x, int y) {
  int w = (image[0] | image[1] << 8) + 1, bpr = (w + 7) / 8;
  int c = 0;
  for (int p = 0; p < 4; ++p)
    if (image[4 + y * 4 * bpr + p * bpr + x / 8] & (0x80 >> (x % 8))) c |= 1 << p;
  return c;
}

TEST_F(ShippedScreens, TheSixIcons) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kIcons[i]);
    std::vector<uint8_t> image = icon(kIcons[i]);
    ASSERT_GE(image.size(), 4u);
    ASSERT_TRUE(pc::image_fits(image.data(), image.size()));
    EXPECT_EQ(image.size(), 4u + 32 * 4 * 6) << "48 x 32 and nothing after the rows";
    // Framed in the category's colour.
    EXPECT_EQ(icon_pixel(image, 24, 0), kIconColors[i]);
    EXPECT_EQ(icon_pixel(image, 0, 16), kIconColors[i]);
    EXPECT_EQ(icon_pixel(image, 0, 0), 0);
  }
}

TEST_F(ShippedScreens, TheBoard) {
  OxDisplayRIPFile("BOARD.RIP");
  // The places the game writes text into are black, row 16 (y 120-127)
  // from column 8 to 32, the clue on row 28 from column 8 for 36 cells,
  // rows 37 to 40 from column 6 to 76.
  EXPECT_TRUE(all_pixels(56, 120, 255, 127, 0));
  EXPECT_TRUE(all_pixels(56, 216, 343, 223, 0));
  EXPECT_TRUE(all_pixels(40, 288, 615, 319, 0));
  // The roll's icon goes on a black place, at (290, 117).
  EXPECT_TRUE(all_pixels(289, 116, 338, 149, 0));
  OxDisplayRIPString("!|1I823900100BLUE\n\r");
  std::vector<uint8_t> blue = icon("BLUE");
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(pixel(290 + x, 117 + y), icon_pixel(blue, x, y)) << x << ", " << y;

  // Two buttons: Roll with the hot key R, Quit with Q, each sending its
  // letter.
  ASSERT_EQ(rip->mouse_regions().count(), 2);
  for (int i = 0; i < 2; ++i) {
    const MOUSEREGION& r = rip->mouse_regions()[i];
    ASSERT_NE(r.button, nullptr);
    EXPECT_EQ(r.button->hotkey, i == 0 ? 'R' : 'Q');
    EXPECT_EQ(std::string(r.host_command), i == 0 ? "R" : "Q");
    EXPECT_EQ(r.invert, 1);
  }
  EXPECT_EQ(rip->CheckForKeyboardHit('q'), -1);
  EXPECT_EQ(rip->getmb(), 'Q');

  // The score line, the clue and a question as the game writes them.
  OxGotoXY(8, 16);
  OxSetColor(11, 0);
  OxPrintf("%s", "John");
  OxGotoXY(21, 16);
  OxSetColor(9, 0);
  OxPrintf("%3.0f ", 3.0);
  OxGotoXY(28, 16);
  OxSetColor(12, 0);
  OxPrintf("%3.0f ", 1.0);
  OxGotoXY(8, 28);
  OxSetColor(3, 0);
  OxPrintf("***** ****, #### ");
  OxGotoXY(6, 37);
  OxSetColor(2, 0);
  OxPrintf("Which planet has the largest ring system in the solar system?");
  OxGotoXY(6, 39);
  OxSetColor(3, 0);
  OxPrintf("saturn");
  OxGotoXY(7, 40);
  OxSetColor(14, 0);
  OxPrintf("Good guess, John, that is CORRECT!!");
  rip->CursorOff();
  save("board");
}

TEST_F(ShippedScreens, TheWelcomeScreenKeepsTheGamesLines) {
  OxSetColor(9, 0);
  OxClrScr();
  OxPrintf("Quorbit 3.0\n");
  OxSetColor(14, 0);
  OxPrintf("%s\n", std::string(64, 'C').c_str());
  OxSetColor(2, 0);
  OxPrintf("%s\n", std::string(72, 'M').c_str());
  rip->CursorOff();
  std::vector<uint8_t> before = screen();
  OxDisplayRIPFile("WELCOME.RIP");
  std::vector<uint8_t> after = screen();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 640 * 24, after.begin())) << "rows 1 to 3";
  // Each category's icon is shown.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kIcons[i]);
    int x = 44 + 200 * (i % 3) + 8, y = 160 + 80 * (i / 3) + 16;
    std::vector<uint8_t> image = icon(kIcons[i]);
    EXPECT_EQ(pixel(x + 24, y), icon_pixel(image, 24, 0));
    EXPECT_EQ(pixel(x + 24, y), kIconColors[i]);
  }
  save("welcome");
}

// A text a screen drew, with everything needed to draw it again alone.
struct ScreenText {
  std::string text;
  pc::textsettingstype style;
  int x, y;  // on the screen
};

struct Panel {
  int left, top, right, bottom;  // on the screen, inclusive
};

std::vector<ScreenText> g_texts;
std::vector<Panel> g_panels;

// Every text and every filled bar of a screen, as the emulator draws them.
void note_texts_and_panels(const char* name, const char* params) {
  pc::viewporttype v;
  pc::getviewsettings(&v);
  if (std::strcmp(name, "RIP_TEXT_XY") == 0) {
    ScreenText t;
    t.text = params + 4;
    pc::gettextsettings(&t.style);
    t.x = v.left + static_cast<int>(MegaNum(params, 0, 2));
    t.y = v.top + static_cast<int>(MegaNum(params, 2, 2));
    g_texts.push_back(t);
  } else if (std::strcmp(name, "RIP_BAR") == 0) {
    int l = MegaNum(params, 0, 2), t = MegaNum(params, 2, 2), r = MegaNum(params, 4, 2), b = MegaNum(params, 6, 2);
    g_panels.push_back({v.left + std::min(l, r), v.top + std::min(t, b), v.left + std::max(l, r),
                        v.top + std::max(t, b)});
  }
}

// The pixels a text lights by itself on a black screen: its box, and the
// picture of it (true where lit).
struct Ink {
  int left = 640, top = 350, right = -1, bottom = -1;
  int height = 0;  // of its capitals
  std::vector<bool> lit = std::vector<bool>(640 * 350);
};

Ink draw_alone(const ScreenText& t) {
  pc::setviewport(0, 0, 639, 349, 1);
  pc::clearviewport();
  pc::settextstyle(t.style.font, t.style.direction, t.style.charsize);
  pc::settextjustify(t.style.horiz, t.style.vert);
  pc::setcolor(15);
  pc::outtextxy(t.x, t.y, t.text.c_str());
  Ink ink;
  ink.height = pc::textheight(t.text.c_str());
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (pc::ega_pixel(x, y)) {
        ink.lit[y * 640 + x] = true;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

// What Tesseract reads in a text's pixels: black on white with a margin,
// enlarged smoothly three times (as the eye takes in the pixels of a
// 640 x 350 screen: as shapes, not as squares), read as one line.
std::string ocr(const Ink& ink, const std::string& dir) {
  constexpr int kMargin = 4;
  int w = ink.right - ink.left + 1 + 2 * kMargin, h = ink.bottom - ink.top + 1 + 2 * kMargin;
  std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = x - kMargin + ink.left, sy = y - kMargin + ink.top;
      bool on = sx >= ink.left && sy >= ink.top && sx <= ink.right && sy <= ink.bottom && ink.lit[sy * 640 + sx];
      pgm += static_cast<char>(on ? 0 : 255);
    }
  std::string path = dir + "/text.pgm";
  riptest::write_file(path, pgm);
  std::string command = "convert " + path + " -resize 300% " + dir + "/text.png && tesseract " + dir +
                        "/text.png - --psm 7 2>/dev/null";
  std::FILE* out = popen(command.c_str(), "r");
  if (!out) return "(tesseract did not run)";
  std::string read;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) read += buffer;
  if (pclose(out) != 0) return "(convert or tesseract failed; scripts/setup installs imagemagick and tesseract-ocr)";
  // One line of text, its spacing as written.
  std::string line;
  for (char c : read)
    if (c == '\n' || c == '\f' || c == ' ') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The shipped screens' own texts: the small stroked ones (under 16 pixels
// high, where a stroked face can fall apart at 1x) read back by OCR as
// written, and every one inside the smallest panel (a filled bar of the
// screen) that holds where it starts, or on the screen.
TEST_F(ShippedScreens, EveryTextIsLegibleAndInsideItsPanel) {
  for (const char* screen : {"WELCOME.RIP", "BOARD.RIP"}) {
    SCOPED_TRACE(screen);
    g_texts.clear();
    g_panels.clear();
    pc::testing::on_rip_command(note_texts_and_panels);
    OxDisplayRIPFile(screen);
    pc::testing::on_rip_command(nullptr);
    ASSERT_FALSE(g_texts.empty());
    for (const ScreenText& t : g_texts) {
      SCOPED_TRACE(t.text);
      Ink ink = draw_alone(t);
      ASSERT_GE(ink.right, ink.left) << "draws nothing";
      Panel panel{0, 0, 639, 349};
      for (const Panel& p : g_panels)
        if (t.x >= p.left && t.x <= p.right && t.y >= p.top && t.y <= p.bottom &&
            (p.right - p.left) * (p.bottom - p.top) < (panel.right - panel.left) * (panel.bottom - panel.top))
          panel = p;
      EXPECT_TRUE(ink.left >= panel.left && ink.right <= panel.right && ink.top >= panel.top &&
                  ink.bottom <= panel.bottom)
          << "ink (" << ink.left << ", " << ink.top << ")-(" << ink.right << ", " << ink.bottom << ") leaves its panel ("
          << panel.left << ", " << panel.top << ")-(" << panel.right << ", " << panel.bottom << ")";
      if (t.style.font >= 1 && ink.height < 16)
        EXPECT_EQ(ocr(ink, drive), t.text) << "font " << t.style.font << " size " << t.style.charsize;
    }
  }
}

}  // namespace
