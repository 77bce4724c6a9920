// The game played in full RIPscrip on the sysop's own screen, end to end:
// quordoor started for a local logon in a copy of the built door
// directory, the sysop clicking the board's Roll button with the mouse,
// pressing its hot key, answering at the keyboard and clicking Quit.
// Snapshots of the board are saved in build/tests/rip-screens/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "rip/rip.h"
#include "tests/game/game_fixture.h"
#include "tests/rip/rip_fixture.h"

namespace {

using game_test::exit_code_of;
using game_test::GameTest;
using riptest::file_bytes;

const char* const kIcons[] = {"BLUE", "LMAGENTA", "YELLOW", "BROWN", "GREEN", "LRED"};

int g_icons_loaded = 0;
void count_icons(const char* name, const char* p) {
  // The game's own: the welcome screen shows the six icons elsewhere.
  if (std::string(name) == "RIP_LOAD_ICON" && std::string(p).rfind("823900100", 0) == 0) ++g_icons_loaded;
}

// The sysop at the console: each step waits for its moment, looked at
// every 20 ms of the run's clock, then acts.
class Sysop {
 public:
  void then(std::function<bool()> ready, std::function<void()> act) { steps_.push_back({ready, act}); }
  void start() { arm(); }
  size_t steps_left() const { return steps_.size() - next_; }

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void arm() {
    pc::testing::at_time(pc::now_ms() + 20, [this] { look(); });
  }
  void look() {
    if (next_ == steps_.size()) return;
    if (steps_[next_].ready()) steps_[next_++].act();
    arm();
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
};

class FullRipGame : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(QB_BINARY_DIR "/door"))
      if (e.path().filename() != "samples")
        fs::copy(e.path(), dir / e.path().filename(), fs::copy_options::recursive);
    write_file("DOOR.CFG", "GAP\r\nC:\\NODE1\r\nQuorbit Test BBS\r\nSam Sysop\r\n0\r\n0\r\nFULLRIP\r\n");
    g_icons_loaded = 0;
    pc::testing::on_rip_command(count_icons);
  }

  RIPEMULATORCLASS* emulator() const {
    return Terminal && Terminal->TerminalType() == 2 ? static_cast<RIPEMULATORCLASS*>(Terminal) : nullptr;
  }

  static int pixel(int x, int y) { return pc::ega_pixel(x, y); }

  // Pixels of colour c in a text cell of the 8 x 8 font (column, row from
  // 1, as the game places them).
  static int in_cell(int column, int row, int c) {
    int n = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) n += pixel((column - 1) * 8 + x, (row - 1) * 8 + y) == c;
    return n;
  }

  static void snapshot(const std::string& name) {
    std::string out = QB_BINARY_DIR "/tests/rip-screens";
    mkdir(out.c_str(), 0755);
    EXPECT_TRUE(pc::save_png((out + "/" + name + ".png").c_str()));
  }

  // The icon of the category in place at (290, 117), pixel for pixel.
  static ::testing::AssertionResult shows_icon(int category) {
    std::vector<uint8_t> image = file_bytes(QB_BINARY_DIR "/door/ICONS/" + std::string(kIcons[category - 1]) + ".ICN");
    if (image.size() != 4u + 32 * 4 * 6) return ::testing::AssertionFailure() << "no icon file";
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        int c = 0;
        for (int p = 0; p < 4; ++p)
          if (image[4 + y * 24 + p * 6 + x / 8] & (0x80 >> (x % 8))) c |= 1 << p;
        if (pixel(290 + x, 117 + y) != c)
          return ::testing::AssertionFailure() << "pixel (" << 290 + x << ", " << 117 + y << ")";
      }
    return ::testing::AssertionSuccess();
  }

  static void press(int x, int y) { pc::mouse_report(x, y, 1); }
  static void release(int x, int y) { pc::mouse_report(x, y, 0); }

  int run_quordoor() {
    static char program[] = "QUORDOOR.EXE";
    static char config[] = "DOOR.CFG";
    static char local[] = "LOCAL";
    static char* argv[] = {program, config, local, nullptr};
    return exit_code_of([] { game_main(3, argv); });
  }
};

TEST_F(FullRipGame, TheSysopPlaysWithTheMouseAndTheKeyboard) {
  pc::mouse_report(0, 0, 0);  // the window's mouse
  fix_random_sequence({0, 100, 32767, 200});  // rolls 1 and 6
  pc::testing::script_keys("Sam\r");

  Sysop sysop;
  int face_while_held = -1;
  int64_t answered = 0;
  // The board is up with its two buttons: click Roll.
  sysop.then([&] { return emulator() && emulator()->mouse_regions().count() == 2; }, [] { press(459, 114); });
  sysop.then([] { return true; }, [&] {
    face_while_held = pixel(420, 108);
    release(459, 114);
  });
  // The question waits for the reply: look at the board, answer wrongly.
  sysop.then([] { return g_icons_loaded == 1; }, [&] {
    snapshot("game_board");
    EXPECT_EQ(roll, 1);
    EXPECT_TRUE(shows_icon(1));
    EXPECT_GT(in_cell(8, 16, 11), 0) << "the first name";
    EXPECT_GT(in_cell(23, 16, 9), 0) << "right: 0";
    EXPECT_GT(in_cell(30, 16, 12), 0) << "wrong: 0";
    EXPECT_GT(in_cell(6, 37, 2) + in_cell(7, 37, 2), 0) << "the question";
    EXPECT_GT(in_cell(8, 28, 3) + in_cell(9, 28, 3), 0) << "the clue";
    pc::testing::script_keys("no idea\r");
    answered = pc::now_ms();
  });
  // The next roll with the Roll button's hot key.
  sysop.then([&] { return pc::now_ms() > answered + 3000; }, [] { pc::testing::script_key('r'); });
  sysop.then([] { return g_icons_loaded == 2; }, [&] {
    snapshot("game_second_roll");
    EXPECT_EQ(roll, 6);
    EXPECT_TRUE(shows_icon(6));
    EXPECT_EQ(wrong, 1.0f);
    // "  1 " in light red: the 1 in column 30.
    EXPECT_GT(in_cell(30, 16, 12), 0);
    pc::testing::script_keys("still no idea\r");
    answered = pc::now_ms();
  });
  sysop.then([&] { return pc::now_ms() > answered + 3000; }, [] { press(573, 114); });
  sysop.then([] { return true; }, [] { release(573, 114); });
  sysop.start();

  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_EQ(sysop.steps_left(), 0u);
  EXPECT_EQ(face_while_held, 15 - 7) << "the Roll button inverted while held";
  EXPECT_EQ(numanswers, 2);
  EXPECT_EQ(wrong, 2.0f);
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT")) << "two rolls make no score";
}

}  // namespace
