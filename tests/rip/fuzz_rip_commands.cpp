// Fuzzes the drawing, image, icon, scene, mouse-region and button commands
// together with the sysop's mouse and keys: the input is RIP output with
// events mixed in. A byte FF and the three after it are a click at
// (x, y), the button held until the clock moves on; FE and the byte after
// it a local key offered to the buttons. Whatever comes, nothing is painted
// below the screen, the key ring and the region table stay within their
// bounds, the clipboard holds a whole image, and every queued key can be
// read back.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_rip_commands: %s\n", what);
  std::abort();
}

// A drive with a font file of the right size and an icon directory that
// holds one small icon, ICON.ICN, and its highlighted form.
const std::string& test_drive() {
  static const std::string dir = [] {
    char name[] = "/tmp/quorbit-fuzz-rip-commands-XXXXXX";
    if (!mkdtemp(name)) fail("no temporary directory");
    std::string root = name;
    std::FILE* f = std::fopen((root + "/QUORIP.FNT").c_str(), "wb");
    if (!f) fail("cannot write the font file");
    for (int i = 0; i < kRipFontHeaderSize + kRipFontBytes; ++i) std::fputc((i * 37) ^ (i >> 4), f);
    std::fclose(f);
    mkdir((root + "/ICONS").c_str(), 0755);
    for (const char* icon : {"/ICONS/ICON.ICN", "/ICONS/ICON.HIC"}) {
      f = std::fopen((root + icon).c_str(), "wb");
      if (!f) fail("cannot write the icon");
      const unsigned char header[4] = {9, 0, 5, 0};  // 10 x 6
      std::fwrite(header, 1, 4, f);
      for (int i = 0; i < 6 * 4 * 2; ++i) std::fputc(i * 29, f);
      std::fclose(f);
    }
    f = std::fopen((root + "/SCENE.RIP").c_str(), "wb");
    if (!f) fail("cannot write the scene");
    std::fputs("!|c0E|L00001010|1U1010202000000<>Scene<>S^M\nText\n", f);
    std::fclose(f);
    return root;
  }();
  return dir;
}

// Icons the input wrote are removed, so that the directory stays small.
void tidy_icons() {
  for (const auto& e : std::filesystem::directory_iterator(test_drive() + "/ICONS")) {
    std::string name = e.path().filename().string();
    if (name != "ICON.ICN" && name != "ICON.HIC") std::filesystem::remove(e.path());
  }
}

void check(const RIPEMULATORCLASS& rip) {
  if (rip.line().length() < 0 || rip.line().length() >= kRipCommandSize) fail("command length out of the buffer");
  if (rip.mouse_regions().count() < 0 || rip.mouse_regions().count() > kRipMaxRegions) fail("region count out of the table");
  for (const unsigned char* p : {rip.mouse_regions().queue_read(), rip.mouse_regions().queue_write()})
    if (p < rip.mouse_regions().queue() || p >= rip.mouse_regions().queue() + kRipQueueSize) fail("key ring position out of the ring");
  if (rip.drawing().clipboard.get() && !pc::image_fits(rip.drawing().clipboard.get(), rip.drawing().clipboard_size)) fail("clipboard holds no whole image");
  if (!rip.drawing().clipboard.get() && rip.drawing().clipboard_size != 0) fail("clipboard size without an image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::testing::MachineOptions options;
  options.drive_c = test_drive();
  pc::testing::reset_machine(options);
  pc::mouse_report(0, 0, 0);
  RIPEMULATORCLASS rip;
  Terminal = &rip;
  rip.Enable();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 3 < size) {
      int x = data[i + 1] * 640 / 256, y = data[i + 2] * 350 / 256;
      bool hold = data[i + 3] & 1;
      i += 3;
      pc::mouse_report(x, y, 1);
      // A held button comes up a little later, a short click at once.
      if (hold)
        pc::testing::at_time(pc::now_ms() + 100, [x, y] { pc::mouse_report(x, y, 0); });
      else
        pc::mouse_report(x, y, 0);
      rip.CheckForMouseHit();
      pc::mouse_report(x, y, 0);
      rip.CheckForMouseHit();
    } else if (data[i] == 0xFE && i + 1 < size) {
      short key = rip.CheckForKeyboardHit(data[++i]);
      if (key != -1 && key != data[i]) fail("a key not taken came back changed");
    } else {
      rip.Putc(data[i]);
    }
    check(rip);
  }
  for (int n = 0; rip.mbhit(); ++n) {
    if (n >= kRipQueueSize) fail("more keys queued than the ring holds");
    rip.getmb();
  }
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = pc::kEgaHeight * pc::kEgaBytesPerRow; off < pc::kEgaPlaneSize; ++off)
      if (pc::ega_plane_byte(plane, off) != 0) fail("painted below the screen");
  rip.Disable();
  Terminal = nullptr;
  tidy_icons();
  return 0;
}
