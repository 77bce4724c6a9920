// A PNG file read back as the picture it holds, 0xRRGGBB a pixel, for the
// tests that check what the door's snapshots show.
#ifndef QUORBIT_TESTS_PNG_PICTURE_H
#define QUORBIT_TESTS_PNG_PICTURE_H

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool read_png(const std::string& path, Png* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
  out->width = static_cast<int>(img.width);
  out->height = static_cast<int>(img.height);
  out->pixels.resize(buf.size() / 3);
  for (size_t i = 0; i < out->pixels.size(); ++i)
    out->pixels[i] = (buf[3 * i] << 16) | (buf[3 * i + 1] << 8) | buf[3 * i + 2];
  return true;
}

#endif  // QUORBIT_TESTS_PNG_PICTURE_H
