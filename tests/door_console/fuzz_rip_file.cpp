// Whole RIP screen files through the door's file display in a remote
// full-RIPscrip session: the bytes go to the caller's line and through the
// local RIPscrip emulator, which plays the scene and icon files they name.
// The file may be anything a sysop puts in the door directory. Each input
// must come to its end (libFuzzer's per-input timeout makes a hang a
// failure); then the caller has been sent the file as DOS text, the
// emulator's collectors are inside their buffers, the viewport is on the
// screen and nothing is painted below it.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_rip_file: %s\n", what);
  std::abort();
}

void write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write a file of the drive");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A door directory: a font file of the right size, an icon, and a scene
// that draws, makes a button and ends in text without a line feed. The
// screen file of each input is written as SCREEN.RIP, so that it can
// also play itself as a scene.
const std::string& door_drive() {
  static const std::string dir = [] {
    char name[] = "/tmp/quorbit-fuzz-rip-file-XXXXXX";
    if (!mkdtemp(name)) fail("no temporary directory");
    std::string root = name;
    std::string font(kRipFontHeaderSize + kRipFontBytes, '\0');
    for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>((i * 53) ^ (i >> 5));
    write(root + "/QUORIP.FNT", font);
    mkdir((root + "/ICONS").c_str(), 0755);
    std::string icon = {9, 0, 5, 0};  // 10 x 6
    for (int i = 0; i < 6 * 4 * 2; ++i) icon += static_cast<char>(i * 29);
    write(root + "/ICONS/ICON.ICN", icon);
    write(root + "/SCENE.RIP", "!|c0E|L00001010|1U1010202000000<>Scene<>S^M\r\nPress a key: ");
    return root;
  }();
  return dir;
}

// Files the input wrote (icons, mostly) go, so that the drive stays small.
void tidy() {
  for (const auto& e : std::filesystem::directory_iterator(door_drive() + "/ICONS"))
    if (e.path().filename() != "ICON.ICN") std::filesystem::remove_all(e.path());
}

// What the caller receives of a screen file: DOS text up to a Ctrl-Z,
// carriage returns dropped, each line feed sent as LF CR.
std::string as_sent(const std::string& file) {
  std::string s;
  for (char c : file) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    s += c;
    if (c == '\n') s += '\r';
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  write(door_drive() + "/SCREEN.RIP", file);

  OxCommClose();
  pc::testing::MachineOptions options;
  options.drive_c = door_drive();
  reset_program(options);
  detect_multitasker();
  UIInitialize();
  OxEmulatorType = 2;
  OxRIPScrip = 1;
  OxAnsiColor = 1;
  OxBaudRate = 38400;
  pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
  OxCommOpen(1);
  OxCommSetPort(OxBaudRate, 8, 0, 1);
  pc::mouse_report(0, 0, 0);
  RIPEMULATORCLASS rip;
  Terminal = &rip;
  rip.Enable();
  caller.clear_sent();

  OxDisplayRIPFile("SCREEN.RIP");

  if (caller.sent() != as_sent(file)) fail("the caller was not sent the file");
  if (rip.line().length() < 0 || rip.line().length() >= kRipCommandSize) fail("command length out of the buffer");
  if (rip.text_window().cursor_x < 0 || rip.text_window().cursor_y < 0) fail("negative cursor");
  pc::viewporttype view;
  pc::getviewsettings(&view);
  if (view.left < 0 || view.top < 0 || view.right > 639 || view.bottom > 349 || view.left > view.right ||
      view.top > view.bottom)
    fail("viewport off the screen");
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = pc::kEgaHeight * pc::kEgaBytesPerRow; off < pc::kEgaPlaneSize; ++off)
      if (pc::ega_plane_byte(plane, off) != 0) fail("painted below the screen");
  rip.Disable();
  Terminal = nullptr;
  OxCommClose();
  tidy();
  return 0;
}
