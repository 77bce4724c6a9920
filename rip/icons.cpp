// Icon files: one image of the graphics library's format each, name.ICN,
// with an optional highlighted form name.HIC, all in the icon directory.
// Icon names come from the RIP stream, that is from whoever writes to the
// caller's line, so a name with a drive or directory part, or a "..", is
// refused: icons are read and written only inside the icon directory.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

// Icon files hold 16-bit sizes: 64 KiB and more is not an icon.
constexpr long kIconLimit = 0x10000;

// The icon directory's file of an icon name, the extension appended when
// the name does not already end in it, so that only files with the icon
// extensions are ever read or written; "" for a refused name.
std::string icon_path(const char* dir, const char* name, const char* extension) {
  if (!dir || !pc::is_plain_name(name)) return "";
  std::string path = std::string(dir) + name;
  size_t n = std::strlen(name), e = std::strlen(extension);
  if (n < e || std::strcmp(name + n - e, extension) != 0) path += extension;
  return path;
}

// The whole icon file, or null when it is missing, unreadable, 64 KiB or
// more, or does not hold the image its header describes.
Block<unsigned char> read_icon(const std::string& path, unsigned* size) {
  if (path.empty()) return nullptr;
  std::FILE* f = pc::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  Block<unsigned char> image;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length > 0 && length < kIconLimit && std::fseek(f, 0, SEEK_SET) == 0) {
    image = allocate<unsigned char>(static_cast<size_t>(length));
    if (image && (std::fread(image.get(), 1, static_cast<size_t>(length), f) != static_cast<size_t>(length) ||
                  !pc::image_fits(image.get(), static_cast<unsigned long>(length))))
      image.reset();
  }
  std::fclose(f);
  if (image) *size = static_cast<unsigned>(length);
  return image;
}

unsigned word(const void* image, int k) {
  const unsigned char* p = static_cast<const unsigned char*>(image) + 2 * k;
  return p[0] | (p[1] << 8);
}

}  // namespace

void RIPEMULATORCLASS::GetIconParameters(const char* name, int* width, int* height, int* highlighted) {
  *width = *height = *highlighted = 0;
  unsigned size = 0;
  if (Block<unsigned char> image = read_icon(icon_path(icon_dir(), name, ".ICN"), &size)) {
    *width = static_cast<int>(word(image.get(), 0));
    *height = static_cast<int>(word(image.get(), 1));
  }
  std::string hic = icon_path(icon_dir(), name, ".HIC");
  *highlighted = !hic.empty() && pc::exists(hic.c_str()) ? 1 : 0;
}

void RIPEMULATORCLASS::LoadAndDisplayIcon(int x, int y, int mode, int to_clipboard, const char* name,
                                          const char* extension) {
  unsigned size = 0;
  Block<unsigned char> image = read_icon(icon_path(icon_dir(), name, extension), &size);
  if (!image) return;
  pc::putimage(x, y, image.get(), mode);
  if (to_clipboard) PutClipboard(size, image.get());
}

void RIPEMULATORCLASS::RIP_LOAD_ICON(const char* p) {
  LoadAndDisplayIcon(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 1), p + 9, ".ICN");
}

void RIPEMULATORCLASS::RIP_WRITE_ICON(const char* p) {
  if (!drawing_.clipboard) return;
  std::string path = icon_path(icon_dir(), p + 1, ".ICN");
  if (path.empty()) return;
  std::FILE* f = pc::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(drawing_.clipboard.get(), 1, drawing_.clipboard_size, f);
  std::fclose(f);
}
