// The shipped RIP screens and icons on the emulator, shown as the door
// shows them (the file display of a local session), saved as PNG files in
// build/tests/rip2-screens/ to be looked at, and checked where the game
// relies on them: the places it writes into are black, the board's two
// buttons send R and Q, the welcome screen leaves the game's own lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip2_fixture.h"

namespace {

using rip2test::file_bytes;
using rip2test::Rip2Test;

const char* const kIcons[] = {"BLUE", "LMAGENTA", "YELLOW", "BROWN", "GREEN", "LRED"};
const int kIconColors[] = {9, 13, 14, 6, 2, 12};

// A local door session in a copy of the built door directory.
class ShippedScreens : public Rip2Test {
 protected:
  void SetUp() override {
    start(true);
    namespace fs = std::filesystem;
    fs::copy(QB_BINARY_DIR "/door/ICONS", drive + "/ICONS", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* name : {"WELCOME.RIP", "BOARD.RIP"})
      fs::copy_file(std::string(QB_BINARY_DIR "/door/") + name, drive + "/" + name);
  }

  void prepare() override {
    ox_reset_session();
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
  ASSERT_EQ(rip->region_count, 2);
  for (int i = 0; i < 2; ++i) {
    const MOUSEREGION& r = rip->regions[i];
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

}  // namespace
