// Fuzzes the RIPscrip emulator's byte routing, ANSI handling, command
// dispatch and text window: whatever the bytes, nothing is painted outside
// the 640 x 350 screen, the collectors stay inside their buffer and the
// text cursor never goes negative.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_rip: %s\n", what);
  std::abort();
}

// A drive with a font file of the right size whose glyphs set bits all
// over their rows, so that every painted pixel shows.
const std::string& font_drive() {
  static const std::string dir = [] {
    char name[] = "/tmp/quorbit-fuzz-rip-XXXXXX";
    if (!mkdtemp(name)) fail("no temporary directory");
    std::string path = std::string(name) + "/QUORIP.FNT";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write the font file");
    for (int i = 0; i < kRipFontHeaderSize; ++i) std::fputc(0, f);
    for (int i = 0; i < kRipFontBytes; ++i) std::fputc((i * 131) ^ (i >> 3) ^ 0x5A, f);
    std::fclose(f);
    return std::string(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::testing::MachineOptions options;
  options.drive_c = font_drive();
  pc::testing::reset_machine(options);
  RIPEMULATORCLASS rip;
  Terminal = &rip;
  rip.Enable();
  for (size_t i = 0; i < size; ++i) {
    rip.Putc(data[i]);
    if (rip.line().length() < 0 || rip.line().length() >= kRipCommandSize) fail("command length out of the buffer");
    if (rip.text_window().cursor_x < 0 || rip.text_window().cursor_y < 0) fail("negative cursor");
  }
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = pc::kEgaHeight * pc::kEgaBytesPerRow; off < pc::kEgaPlaneSize; ++off)
      if (pc::ega_plane_byte(plane, off) != 0) fail("painted below the screen");
  rip.Disable();
  Terminal = nullptr;
  return 0;
}
