// What the RIPscrip emulator's tests share: a fresh machine whose C: is a
// scratch directory that holds the built QUORIP.FNT (never the door
// directory itself: icon and scene commands write where C: is), an enabled
// emulator in Terminal, the commands it dispatches, and the pixels it
// paints.
#ifndef QUORBIT_TESTS_RIP_RIP_FIXTURE_H
#define QUORBIT_TESTS_RIP_RIP_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"

namespace riptest {

inline std::vector<std::string>& dispatched() {
  static std::vector<std::string> calls;
  return calls;
}

inline void record(const char* name, const char* params) {
  dispatched().push_back(std::string(name) + ":" + params);
}

// MegaNum digits of value, n of them.
inline std::string mega(int value, int n) {
  std::string s(n, '0');
  for (int i = n - 1; i >= 0; --i, value /= 36) s[i] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
  return s;
}

// The bytes of the built font file.
inline const std::vector<uint8_t>& font_file() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    if (std::FILE* f = std::fopen(QB_BINARY_DIR "/door/QUORIP.FNT", "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return b;
  }();
  return bytes;
}

struct FontShape {
  int width, height, offset, bytes_per_row;
};
// By font size code 0-4.
constexpr FontShape kFonts[5] = {
    {8, 8, 0, 1}, {7, 8, 2048, 1}, {8, 14, 4096, 1}, {7, 14, 7680, 1}, {16, 14, 11264, 2}};

// Glyph bit of pixel (x, y) of character ch in a font, from the file.
inline bool glyph_bit(int size, unsigned char ch, int x, int y) {
  const FontShape& f = kFonts[size];
  size_t at = kRipFontHeaderSize + f.offset + (ch * f.height + y) * f.bytes_per_row + x / 8;
  return (font_file().at(at) >> (7 - x % 8)) & 1;
}

class RipTest : public ::testing::Test {
 protected:
  RIPEMULATORCLASS* rip = nullptr;

  std::string drive;  // host directory of C:

  void SetUp() override {
    char name[] = "/tmp/quorbit-rip-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    drive = name;
    ASSERT_EQ(symlink(QB_BINARY_DIR "/door/QUORIP.FNT", (drive + "/QUORIP.FNT").c_str()), 0);
    pc::testing::MachineOptions options;
    options.drive_c = drive;
    pc::testing::reset_machine(options);
    dispatched().clear();
    rip = new RIPEMULATORCLASS;
    Terminal = rip;
    rip->Enable();
    pc::testing::on_rip_command(record);
  }

  void TearDown() override {
    Terminal = nullptr;
    if (rip) rip->Disable();
    delete rip;
    if (!drive.empty()) std::filesystem::remove_all(drive);
  }

  void feed(const std::string& bytes) {
    for (unsigned char c : bytes) Terminal->Putc(c);
  }

  // Sets every pixel of the screen to colour c, as a background the
  // painting must leave alone outside its cells.
  static void fill_screen(uint8_t c) {
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) pc::ega_set_pixel(x, y, c);
  }

  // The pixels of the cell at screen pixel (x0, y0) against glyph ch of
  // font `size` in the colours given; the first wrong pixel is reported.
  static ::testing::AssertionResult cell_shows(int size, int x0, int y0, unsigned char ch, int fore, int back) {
    const FontShape& f = kFonts[size];
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        int want = glyph_bit(size, ch, x, y) ? fore : (back & 7);
        int got = pc::ega_pixel(x0 + x, y0 + y);
        if (got != want)
          return ::testing::AssertionFailure()
                 << "pixel (" << x0 + x << ", " << y0 + y << ") is " << got << ", want " << want;
      }
    return ::testing::AssertionSuccess();
  }

  // True when every pixel of the rectangle has colour c.
  static ::testing::AssertionResult all_pixels(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (pc::ega_pixel(x, y) != c)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << int(pc::ega_pixel(x, y)) << ", want " << c;
    return ::testing::AssertionSuccess();
  }
};

}  // namespace riptest

#endif  // QUORBIT_TESTS_RIP_RIP_FIXTURE_H
