// Icon files and scene files: RIP_LOAD_ICON and RIP_WRITE_ICON in the icon
// directory, byte for byte; names that would leave their directory; files
// that are not icons; RIP_READ_SCENE.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "rip_fixture.h"

namespace {

using riptest::file_bytes;
using riptest::file_exists;
using riptest::make_image;
using riptest::megas;
using riptest::RipTest;
using riptest::write_file;

using Icons = RipTest;
using Scenes = RipTest;

int logo_color(int x, int y) { return (x + 2 * y) % 15 + 1; }

const std::vector<uint8_t>& logo() {
  static const std::vector<uint8_t> image = make_image(5, 3, logo_color);
  return image;
}

std::string load_icon(int x, int y, int mode, int to_clipboard, const std::string& name) {
  return "1I" + megas({x, y, mode}) + std::to_string(to_clipboard) + "00" + name;
}

::testing::AssertionResult shows_logo(int x0, int y0) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      if (pc::ega_pixel(x0 + x, y0 + y) != logo_color(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x0 + x << ", " << y0 + y << ")";
  return ::testing::AssertionSuccess();
}

std::set<std::string> files_under(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

TEST_F(Icons, LoadDrawsTheIconAndWriteKeepsItsBytes) {
  write_file(icon_file("LOGO.ICN"), logo());
  rip_line({load_icon(10, 20, 0, 1, "LOGO")});
  EXPECT_TRUE(shows_logo(10, 20));
  EXPECT_EQ(lit(), 15);
  ASSERT_NE(rip->drawing().clipboard.get(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(rip->drawing().clipboard.get()),
                                 static_cast<uint8_t*>(rip->drawing().clipboard.get()) + rip->drawing().clipboard_size),
            logo());
  rip_line({"1W0COPY"});
  EXPECT_EQ(file_bytes(icon_file("COPY.ICN")), logo());
  // The clipboard puts the same picture elsewhere; the icon itself draws
  // in the graphics window's coordinates and in the mode asked for.
  rip_line({"1P" + megas({100, 100, 0}) + "0"});
  EXPECT_TRUE(shows_logo(100, 100));
  rip_line({"v" + megas({200, 150, 300, 250}) + "|" + load_icon(1, 2, 0, 0, "COPY")});
  EXPECT_TRUE(shows_logo(201, 152));
  rip_line({load_icon(1, 2, 1, 0, "COPY")});
  EXPECT_TRUE(all_pixels(201, 152, 205, 154, 0)) << "exclusive-or with itself";
}

// Only files ending in .ICN are read: a name that holds the extension
// somewhere else gets it appended.
TEST_F(Icons, TheExtensionIsAddedUnlessTheNameEndsInIt) {
  write_file(icon_file("MENU.ICN"), logo());
  write_file(icon_file("MENU.ICN.DAT"), logo());
  write_file(icon_file("MENU.ICNX"), logo());
  struct Case {
    const char* name;
    bool drawn;
  } cases[] = {{"MENU", true},          {"MENU.ICN", true},   {"menu", true}, {"menu.icn", false},
               {"MEN", false},          {"MENU.ICN.DAT", false}, {"MENU.ICNX", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_screen();
    rip_line({load_icon(0, 0, 0, 0, c.name)});
    EXPECT_EQ(shows_logo(0, 0), c.drawn);
  }
  rip_line({load_icon(0, 0, 0, 1, "MENU"), "1W0menu.icn"});
  EXPECT_TRUE(file_exists(icon_file("menu.icn.ICN")));
}

TEST_F(Icons, NamesWithADriveOrDirectoryAreRefused) {
  write_file(drive + "/LOGO.ICN", logo());
  write_file(icon_file("LOGO.ICN"), logo());
  std::filesystem::create_directory(icon_file("SUB"));
  const char* names[] = {"..\\LOGO", "../LOGO", "C:LOGO", "C:\\LOGO", "SUB\\X", "SUB/X", "\\LOGO", "..", ".", "X..Y"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    clear_screen();
    rip_line({load_icon(0, 0, 0, 1, riptest::escaped(name))});
    EXPECT_EQ(lit(), 0);
    EXPECT_EQ(rip->drawing().clipboard.get(), nullptr);
  }
  rip_line({load_icon(0, 0, 0, 1, "LOGO")});
  ASSERT_NE(rip->drawing().clipboard.get(), nullptr);
  std::set<std::string> before = files_under(drive);
  for (const char* name : names) rip_line({"1W0" + riptest::escaped(name)});
  EXPECT_EQ(files_under(drive), before);
  EXPECT_EQ(file_bytes(drive + "/LOGO.ICN"), logo());
}

TEST_F(Icons, FilesThatAreNoIconsAreNotDrawn) {
  auto padded = [](size_t size) {
    std::vector<uint8_t> b = make_image(8, 1, [](int, int) { return 9; });
    b.resize(size, 0);
    return b;
  };
  std::vector<uint8_t> short_one = logo();
  short_one.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool drawn;
  } cases[] = {
      {"an image with room to spare", padded(1000), true},
      {"just under 64 KiB", padded(0xFFFF), true},
      {"64 KiB", padded(0x10000), false},
      {"more", padded(0x12345), false},
      {"a byte short of its image", short_one, false},
      {"only a header", {4, 0, 2, 0}, false},
      {"three bytes", {0, 0, 0}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rip_line({"*"});
    write_file(icon_file("TEST.ICN"), c.bytes);
    rip_line({load_icon(0, 0, 0, 1, "TEST")});
    EXPECT_EQ(lit(), c.drawn ? 8 : 0);
    EXPECT_EQ(rip->drawing().clipboard.get() != nullptr, c.drawn);
  }
  // A missing icon draws nothing and leaves the clipboard alone.
  write_file(icon_file("LOGO.ICN"), logo());
  rip_line({load_icon(0, 0, 0, 1, "LOGO")});
  rip_line({load_icon(50, 0, 0, 1, "NOTHERE")});
  EXPECT_EQ(lit(), 15);
  EXPECT_EQ(rip->drawing().clipboard_size, logo().size());
  // Writing with an empty clipboard makes no file.
  rip_line({"*", "1W0EMPTY"});
  EXPECT_FALSE(file_exists(icon_file("EMPTY.ICN")));
}

TEST_F(Scenes, ASceneIsPlayedAsIfItHadArrived) {
  write_file(drive + "/SCENE.RIP", "!|c0E|L" + megas({0, 100, 9, 100}) + "\nHello\n");
  // DOS names are the same in either case, the extension's too.
  rip_line({"1R00000000scene.rip"});
  EXPECT_TRUE(all_pixels(0, 100, 9, 100, 14));
  // A line feed alone keeps the column.
  EXPECT_EQ(rip->text_window().cursor_y, 1);
  EXPECT_EQ(rip->text_window().cursor_x, 5);
  EXPECT_GT(count(0, 0, 39, 7, 7), 20) << "Hello in the top row";
}

TEST_F(Scenes, TheRestOfTheLineIsReadAsTheSceneLeftIt) {
  write_file(drive + "/SCENE.RIP", "Hi\n");
  feed("!|1R00000000SCENE.RIP|L" + megas({0, 100, 9, 100}) + "\n");
  rip->CursorOff();
  EXPECT_EQ(count(0, 100, 9, 100, 0), 10) << "no line: the rest was text";
  EXPECT_EQ(rip->line().in_line(), 0);
  EXPECT_EQ(rip->text_window().cursor_y, 2);
  EXPECT_GT(count(16, 8, 23, 15, 7), 0) << "the | after Hi, a row down";
}

TEST_F(Scenes, TheLineFeedAfterASceneThatEndsInTextEndsTheRipLine) {
  write_file(drive + "/PROMPT.RIP", "!|c0F|L" + megas({0, 100, 9, 100}) + "\nPress a key: ");
  feed("!|1R00000000PROMPT.RIP\n!|c0E|L" + megas({0, 200, 639, 200}) + "\n");
  EXPECT_TRUE(all_pixels(0, 100, 9, 100, 15));
  EXPECT_TRUE(all_pixels(0, 200, 639, 200, 14)) << "the next line was drawn";
  EXPECT_EQ(rip->text_window().cursor_y, 0);
  EXPECT_EQ(rip->text_window().cursor_x, 13) << "after \"Press a key: \", nothing printed";
}

// Only .RIP files are scenes: the door's directory also holds the players'
// file and the question categories, here written as RIP so that a play
// of any of them would show.
TEST_F(Scenes, MissingAndRefusedScenesStillEndTheLine) {
  const std::string bar = "!|c0F|B" + megas({0, 200, 639, 349}) + "\n";
  std::filesystem::create_directory(drive + "/SUB");
  write_file(drive + "/SUB/IN.RIP", bar);
  write_file(drive + "/IN.RIP", bar);
  for (const char* file : {"PLAYER.DAT", "BLUE.DAT", "BLUE.RES", "IN.RIP.DAT", "IN.RIPS", "IN_RIP", ".RIP"})
    write_file(drive + "/" + file, bar);
  const std::string names[] = {"NONE.RIP",   "SUB\\IN.RIP", "SUB/IN.RIP", "C:IN.RIP", "C:\\IN.RIP",
                               "..\\IN.RIP", drive + "/IN.RIP", "PLAYER.DAT", "BLUE.DAT", "BLUE.RES",
                               "IN.RIP.DAT", "IN.RIPS",    "IN_RIP",     ".RIP"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    rip_line({"*"});
    feed("!|1R00000000" + riptest::escaped(name) + "|L" + megas({0, 100, 9, 100}) + "\n");
    rip->CursorOff();
    EXPECT_EQ(count(0, 200, 639, 349, 0), 640 * 150) << "the scene was not played";
    EXPECT_EQ(count(0, 100, 9, 100, 0), 10) << "the rest of the line is text";
    EXPECT_EQ(rip->line().in_line(), 0);
  }
}

TEST_F(Scenes, ScenesThatReadThemselvesOverAndOverAreCountedUnderOneRead) {
  // Each play prints one x; three reads a level would be 3^8 plays.
  const std::string read = "!|1R00000000THRICE.RIP\n";
  write_file(drive + "/THRICE.RIP", read + read + read + "x");
  feed(read);
  EXPECT_EQ(rip->text_window().cursor_y * 80 + rip->text_window().cursor_x, 32);
  // The next read of the stream starts a count of its own.
  feed(read);
  EXPECT_EQ(rip->text_window().cursor_y * 80 + rip->text_window().cursor_x, 64);
}

TEST_F(Scenes, ASceneThatReadsItselfComesToAnEnd) {
  write_file(drive + "/SELF.RIP", "x\n!|1R00000000SELF.RIP\n");
  feed("!|1R00000000SELF.RIP\n");
  // Every level printed its line before it read the next one, up to the
  // limit; then the emulator goes on as usual.
  EXPECT_EQ(rip->text_window().cursor_y, 8);
  rip_line({"c0F|L" + megas({0, 300, 9, 300})});
  EXPECT_TRUE(all_pixels(0, 300, 9, 300, 15));
}

}  // namespace
