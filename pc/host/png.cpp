// PNG files of the local screen (libpng). The file is written under a
// temporary name and renamed into place, so that a viewer never reads a
// half-written picture.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"

namespace pc {

namespace {

// Renders the local screen to packed pixels, then encodes them as 8-bit RGB rows through libpng.
// save_png owns the file and closes it; write_png only reports success, and frees its libpng
// structs on every return path.
bool write_png(FILE* f, const uint32_t* pixels, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng errors jump back here. The row buffer is built before this point, so the early return
  // still destroys it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[y * width + x];
      // The casts keep the low byte: 0x00112233 gives 0x11, 0x22, 0x33, and the top byte is
      // dropped.
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool save_png(const char* path) {
  if (!path || !*path) return false;
  // render_screen is told no capacity, so a larger screen mode needs this size raised.
  std::vector<uint32_t> pixels(640 * 400);
  int width = 0, height = 0;
  render_screen(pixels.data(), &width, &height);
  std::string tmp = std::string(path) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = write_png(f, pixels.data(), width, height);
  // Closing comes first so it happens even after a failed encode; a failed final flush also counts
  // as failure.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace pc
