// What the RIPscrip emulator's tests share: a fresh machine whose C: is a
// scratch directory that holds the built QUORIP.FNT and an empty ICONS
// directory (never the door directory itself: icon and scene commands
// write where C: is), an enabled emulator in Terminal (optionally with a
// mouse), the commands it runs, the parameters they take, and the pixels
// it paints.
#ifndef QUORBIT_TESTS_RIP_RIP_FIXTURE_H
#define QUORBIT_TESTS_RIP_RIP_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"
#include "tests/reset_program.h"

namespace riptest {

inline std::vector<std::string>& dispatched() {
  static std::vector<std::string> calls;
  return calls;
}

inline void record(const char* name, const char* params) {
  dispatched().push_back(std::string(name) + ":" + params);
}

// MegaNum digits of value, n of them.
inline std::string mega(int value, int n = 2) {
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


// Text as a RIP parameter: a backslash or bar is sent behind a backslash.
inline std::string escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\\' || c == '|') s += '\\';
    s += c;
  }
  return s;
}

// MegaNums of two digits each, one after the other.
inline std::string megas(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += mega(v);
  return s;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> b;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return b;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void write_file(const std::string& path, const std::string& text) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// An image in the library's format, w x h pixels, colour of pixel (x, y)
// from the function.
template <typename Fn>
std::vector<uint8_t> make_image(int w, int h, Fn color) {
  int bpr = (w + 7) / 8;
  std::vector<uint8_t> b(4 + h * 4 * bpr, 0);
  b[0] = (w - 1) & 0xFF, b[1] = (w - 1) >> 8, b[2] = (h - 1) & 0xFF, b[3] = (h - 1) >> 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int p = 0; p < 4; ++p)
        if (color(x, y) & (1 << p)) b[4 + y * 4 * bpr + p * bpr + x / 8] |= 0x80 >> (x % 8);
  return b;
}

// A RIP_BUTTON_STYLE command; the defaults are a plain grey button with
// its label in the middle.
struct Style {
  int width = 0, height = 0, orientation = 2, flags = 0, bevel = 0;
  int label = 15, shadow = 0, bright = 15, dark = 8, surface = 7, group = 0, flags2 = 0;
  int underline = 14, corner = 0;
  std::string command() const {
    return "1B" + mega(width) + mega(height) + mega(orientation) + mega(flags, 4) + mega(bevel) + mega(label) +
           mega(shadow) + mega(bright) + mega(dark) + mega(surface) + mega(group) + mega(flags2) +
           mega(underline) + mega(corner) + "000000";
  }
};

// A RIP_BUTTON command.
inline std::string button(int left, int top, int right, int bottom, int hotkey, int state, const std::string& text) {
  return "1U" + megas({left, top, right, bottom, hotkey}) + mega(state, 1) + "0" + text;
}

// A RIP_MOUSE command.
inline std::string mouse_region(int left, int top, int right, int bottom, int invert, int reset,
                                const std::string& host_command) {
  return "1M00" + megas({left, top, right, bottom}) + mega(invert, 1) + mega(reset, 1) + "00000" + host_command;
}

// A pixel the screen should show, in one of the 16 colours.
struct Pixel {
  int x, y, color;
};

// Every pixel listed shows its colour; the first that does not is reported.
inline ::testing::AssertionResult shows(const std::vector<Pixel>& pixels) {
  for (const Pixel& p : pixels)
    if (pc::ega_pixel(p.x, p.y) != p.color)
      return ::testing::AssertionFailure() << "pixel (" << p.x << ", " << p.y << ") is "
                                           << int(pc::ega_pixel(p.x, p.y)) << ", want " << p.color;
  return ::testing::AssertionSuccess();
}

class RipTest : public ::testing::Test {
 protected:
  RIPEMULATORCLASS* rip = nullptr;
  std::string drive;  // host directory of C:

  void SetUp() override { start(false); }
  void TearDown() override { stop(); }

  // A fresh machine and emulator, the commands it runs recorded from
  // then on; with_mouse: the driver finds a mouse at (0, 0) with no
  // button down.
  void start(bool with_mouse) {
    char name[] = "/tmp/quorbit-rip-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    drive = name;
    ASSERT_EQ(symlink(QB_BINARY_DIR "/door/QUORIP.FNT", (drive + "/QUORIP.FNT").c_str()), 0);
    ASSERT_EQ(mkdir((drive + "/ICONS").c_str(), 0755), 0);
    pc::testing::MachineOptions options;
    options.drive_c = drive;
    reset_program(options);
    if (with_mouse) pc::mouse_report(0, 0, 0);
    rip_hold_handler = nullptr;
    dispatched().clear();
    prepare();
    rip = new RIPEMULATORCLASS;
    Terminal = rip;
    rip->Enable();
    pc::testing::on_rip_command(record);
  }

  // What a test needs of the machine before the emulator starts.
  virtual void prepare() {}

  void stop() {
    if (!rip) return;
    Terminal = nullptr;
    rip->Disable();
    delete rip;
    rip = nullptr;
    std::filesystem::remove_all(drive);
  }

  void feed(const std::string& bytes) {
    for (unsigned char c : bytes) Terminal->Putc(c);
  }

  // One RIP line of the commands given, each without its "|".
  void rip_line(std::initializer_list<std::string> commands) {
    std::string s = "!";
    for (const std::string& c : commands) s += "|" + c;
    feed(s + "\n");
  }

  std::string icon_file(const std::string& name) const { return drive + "/ICONS/" + name; }

  static int pixel(int x, int y) { return pc::ega_pixel(x, y); }

  static std::vector<uint8_t> screen() {
    std::vector<uint8_t> s(pc::kEgaWidth * pc::kEgaHeight);
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) s[y * pc::kEgaWidth + x] = pc::ega_pixel(x, y);
    return s;
  }

  static void clear_screen() {
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) pc::ega_set_pixel(x, y, 0);
  }

  // Pixels of colour c in the rectangle (inclusive).
  static int count(int x0, int y0, int x1, int y1, int c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += pc::ega_pixel(x, y) == c;
    return n;
  }

  // Pixels not black anywhere on the screen.
  static int lit() { return pc::kEgaWidth * pc::kEgaHeight - count(0, 0, 639, 349, 0); }

  static ::testing::AssertionResult all_pixels(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (pc::ega_pixel(x, y) != c)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << int(pc::ega_pixel(x, y)) << ", want " << c;
    return ::testing::AssertionSuccess();
  }

  // Saves the screen in build/tests/rip-screens/ to be looked at.
  static void save(const std::string& name) {
    std::string dir = QB_BINARY_DIR "/tests/rip-screens";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(pc::save_png(path.c_str())) << path;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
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

};

}  // namespace riptest

#endif  // QUORBIT_TESTS_RIP_RIP_FIXTURE_H
