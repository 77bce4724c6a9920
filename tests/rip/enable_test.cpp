// The emulator's start and end: what Enable sets up, its three ways to
// fail, and Disable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip_fixture.h"

namespace {

using riptest::font_file;
using riptest::RipTest;

// A scratch C: drive, removed afterwards.
struct TempDrive {
  std::string path;
  TempDrive() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/quorbit-rip-XXXXXX";
    path = mkdtemp(name);
  }
  // The directory may hold subdirectories and files by now, so it is removed recursively; the
  // quotes keep the path one word for the shell.
  ~TempDrive() { std::system(("rm -rf '" + path + "'").c_str()); }
  // Writes the first `bytes` bytes of the real font file, replacing what `name` held. `bytes` must
  // not exceed font_file().size(), and a directory within `name` must already exist.
  void write(const std::string& name, size_t bytes) const {
    std::FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
    std::fwrite(font_file().data(), 1, bytes, f);
    std::fclose(f);
  }
};

// Enable on a fresh machine whose C: is `drive` and whose memory grants
// `allocations` requests (-1: all); the exit code, or -1 when Enable
// returned.
int enable_on(const std::string& drive, RIPEMULATORCLASS& rip, int allocations = -1) {
  pc::testing::MachineOptions options;
  options.drive_c = drive;
  pc::testing::reset_machine(options);
  // Set after the machine is reset and just before Enable, so that the count starts with Enable's
  // own requests.
  pc::testing::allow_allocations(allocations);
  return pc::testing::exit_code_of([&] { rip.Enable(); });
}

TEST_F(RipTest, EnableStartsGraphicsWithTheTextWindowOverTheScreen) {
  EXPECT_TRUE(pc::graphics_active());
  EXPECT_EQ(std::string(rip->icon_dir()), "C:\\ICONS\\");
  EXPECT_EQ(rip->text_window().win_width, 80);
  EXPECT_EQ(rip->text_window().win_height, 43);
  EXPECT_EQ(rip->text_window().cursor_x, 0);
  EXPECT_EQ(rip->text_window().cursor_y, 0);
  EXPECT_EQ(rip->text_window().cursor_shown, 1);
  EXPECT_EQ(rip->line().line_start(), 1);
  EXPECT_EQ(rip->drawing().draw_color, 7);
  EXPECT_EQ(rip->drawing().fill_color, 15);
  // Both ring positions at the start of the buffer: no key is queued.
  EXPECT_EQ(rip->mouse_regions().queue_read(), rip->mouse_regions().queue());
  EXPECT_EQ(rip->mouse_regions().queue_write(), rip->mouse_regions().queue());
  pc::viewporttype view;
  pc::getviewsettings(&view);
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.top, 0);
  EXPECT_EQ(view.right, 639);
  // 43 rows of 8 pixels take 344 lines, 0 to 343, so the last 6 of the screen's 350 lie outside
  // the viewport.
  EXPECT_EQ(view.bottom, 343);
  EXPECT_NE(view.clip, 0);
  pc::palettetype palette;
  pc::getpalette(&palette);
  EXPECT_EQ(0, std::memcmp(&palette, &rip->drawing().saved_palette, sizeof palette));
  // The fonts are the file's bytes after its header.
  EXPECT_EQ(0, std::memcmp(rip->text_window().font_bitmaps.get(), font_file().data() + kRipFontHeaderSize, kRipFontBytes));
}

TEST(RipEnable, TheIconDirectoryFollowsTheCurrentDirectory) {
  TempDrive drive;
  ASSERT_EQ(mkdir((drive.path + "/door").c_str(), 0755), 0);
  drive.write("door/QUORIP.FNT", font_file().size());
  pc::testing::MachineOptions options;
  options.drive_c = drive.path;
  pc::testing::reset_machine(options);
  // The DOS path is in capitals while the host directory is "door": the lookup ignores case.
  ASSERT_EQ(pc::chdir("\\DOOR"), 0);
  RIPEMULATORCLASS rip;
  rip.Enable();
  EXPECT_EQ(std::string(rip.icon_dir()), "C:\\DOOR\\ICONS\\");
  rip.Disable();
}

TEST(RipEnable, AMissingOrShortFontFileEndsTheProgram) {
  TempDrive drive;
  // Size 0 stands for the missing file and has to come first, since the later passes leave a file
  // behind.
  for (size_t size : {size_t{0}, size_t{10}, font_file().size() - 1}) {
    SCOPED_TRACE(size);
    if (size) drive.write("QUORIP.FNT", size);
    RIPEMULATORCLASS rip;
    EXPECT_EQ(enable_on(drive.path, rip), 1);
    EXPECT_EQ(pc::testing::console_output(), "Unable to open QUORIP.FNT!\n");
    EXPECT_FALSE(pc::graphics_active());
  }
  // The whole file, in any letter case, is found.
  drive.write("quorip.fnt", font_file().size());
  // On a host that tells case apart, the short file from the loop would still lie beside the whole
  // one and could be found instead.
  std::remove((drive.path + "/QUORIP.FNT").c_str());
  RIPEMULATORCLASS rip;
  EXPECT_EQ(enable_on(drive.path, rip), -1);
  rip.Disable();
}

TEST(RipEnable, EveryFailedAllocationEndsTheProgram) {
  // Command buffer, queue, region table, font bitmaps, icon directory.
  for (int succeed = 0; succeed < 5; ++succeed) {
    SCOPED_TRACE(succeed);
    RIPEMULATORCLASS rip;
    // With `succeed` requests granted the next one fails: 0 stops at the command buffer, 4 at the
    // icon directory. The built door directory has the whole font file, so memory is the one thing
    // lacking.
    int code = enable_on(QB_BINARY_DIR "/door", rip, succeed);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(pc::testing::console_output(), "Unable to allocate enough memory!\n");
    EXPECT_FALSE(pc::graphics_active());
  }
}

TEST_F(RipTest, DisableLeavesGraphicsAndLaterOutputIsHarmless) {
  feed("Hello");
  rip->Disable();
  EXPECT_FALSE(pc::graphics_active());
  EXPECT_EQ(rip->line().command(), nullptr);
  // A RIP command, plain text and an ANSI clear, sent when the command buffer is gone; the empty
  // dispatch list below shows that c01 was not carried out.
  feed("!|c01\nmore text\033[2J");
  rip->Disable();
  EXPECT_TRUE(riptest::dispatched().empty());
}

}  // namespace
