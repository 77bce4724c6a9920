// PNG snapshots of the local screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/png_picture.h"

namespace {

std::string out_path(const char* name) { return std::string(QB_BINARY_DIR) + "/" + name; }

TEST(Snapshot, GraphicsScreenWithItsPalette) {
  pc::testing::reset_machine();
  int d = pc::EGA, m = pc::EGAHI;
  pc::initgraph(&d, &m, "");
  pc::setfillstyle(pc::SOLID_FILL, pc::BLUE);
  pc::bar(10, 10, 109, 59);
  pc::setcolor(pc::YELLOW);
  pc::circle(320, 175, 100);
  pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, 4);
  pc::setcolor(pc::WHITE);
  pc::outtextxy(250, 160, "Quorbit");
  pc::setpalette(pc::BROWN, 0x34);  // rgbRGB 110100: orange
  pc::setfillstyle(pc::SOLID_FILL, pc::BROWN);
  pc::bar(500, 300, 639, 349);
  std::string path = out_path("graphics_snapshot.png");
  ASSERT_TRUE(pc::save_png(path.c_str()));
  Png png;
  ASSERT_TRUE(read_png(path, &png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 350);
  EXPECT_EQ(png.at(10, 10), 0x0000AAu);
  EXPECT_EQ(png.at(109, 59), 0x0000AAu);
  // Both corners belong to the bar: x from 10 to 109 is 100 pixels, so 110 is the first one left
  // black.
  EXPECT_EQ(png.at(110, 59), 0x000000u);
  EXPECT_EQ(png.at(420, 175), 0xFFFF55u);
  EXPECT_EQ(png.at(639, 349), pc::ega_rgb(0x34));
  // In 110100 a capital adds 0xAA to its primary and a small letter 0x55: red is 0xAA + 0x55 =
  // 0xFF, green 0x55, blue 0.
  EXPECT_EQ(png.at(639, 349), 0xFF5500u);
}

TEST(Snapshot, TextScreenInTheSixteenColours) {
  pc::testing::reset_machine();
  uint8_t* cells = pc::mk_fp(0xB800, 0);
  cells[0] = 0xDB;  // full block, yellow on blue
  // The low four bits are the foreground, 0xE, and the next three the background, 1.
  cells[1] = 0x1E;
  cells[2] = 'A';  // white on red, blinking: shown without the blink bit
  cells[3] = 0xCF;
  std::string path = out_path("text_snapshot.png");
  ASSERT_TRUE(pc::save_png(path.c_str()));
  Png png;
  ASSERT_TRUE(read_png(path, &png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);
  EXPECT_EQ(png.at(3, 7), 0xFFFF55u);
  // The font has 16 bytes a glyph, one a row, bit 7 leftmost; the second cell starts at x = 8. A
  // blink bit taken for a bright background would give 0xFF5555 here, not 0xAA0000.
  const uint8_t* glyph = pc::font8x16_cp437() + 'A' * 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(png.at(8 + x, y), ((glyph[y] >> (7 - x)) & 1) ? 0xFFFFFFu : 0xAA0000u) << x << "," << y;
  // The rest of a fresh screen is light grey on black spaces.
  EXPECT_EQ(png.at(639, 399), 0u);
}

TEST(Snapshot, UnwritablePathFails) {
  pc::testing::reset_machine();
  EXPECT_FALSE(pc::save_png("/nonexistent-dir/x.png"));
  EXPECT_FALSE(pc::save_png(""));
}

// The helper needs a process of its own, as it signals itself and ends with pc::exit.
TEST(Snapshot, SignalAndExitOnARealMachine) {
  std::string png = out_path("helper_snapshot.png");
  std::string status = out_path("helper_snapshot.status");
  // A file left by an earlier run would pass for a new one.
  std::remove(png.c_str());
  std::remove(status.c_str());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PC_SNAPSHOT", png.c_str(), 1);
    setenv("PC_DISPLAY", "none", 1);
    setenv("SNAPSHOT_STATUS", status.c_str(), 1);
    std::string helper = std::string(QB_BINARY_DIR) + "/tests/pc_host/snapshot_helper";
    execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails: _exit skips the exit handlers copied from the test program,
    // and 127 fails the status check below.
    _exit(127);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0);
  std::ifstream st(status);
  // Stays -1 when there is no status file, which tells that case from the helper's own 0.
  int taken = -1;
  st >> taken;
  EXPECT_EQ(taken, 1) << "no snapshot after SIGUSR1";
  // At exit the picture is taken again: green, not the red of the signal.
  Png p;
  ASSERT_TRUE(read_png(png, &p));
  EXPECT_EQ(p.at(320, 175), 0x00AA00u);
}

}  // namespace
