// The EGA card: four 64 KiB planes behind the A000h window, the latches,
// the sequencer's map mask, the graphics controller and the attribute
// controller's palette. Program code reaches the planes through
// peekb/pokeb (the core forwards A0000h-AFFFFh here) after setting the
// registers with outportb, exactly as it would program the card.
#include <algorithm>
#include <cstring>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

void install_mouse_driver(const Settings& s, bool test_machine);
void install_snapshot(const Settings& s, bool test_machine);

namespace {

// Entry 6 is 20 rather than 6: ega_rgb turns 20 (bits 4 and 2) into AA5500, brown, where 6 would
// give the dark yellow AAAA00. Entries 8 to 15 are 56 to 63, which set all three secondary bits
// and so add 55 to each gun.
constexpr uint8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Graphics controller register numbers.
enum : uint8_t {
  kSetReset = 0,
  kEnableSetReset = 1,
  kColorCompare = 2,
  kDataRotate = 3,
  kReadMapSelect = 4,
  kMode = 5,
  kMisc = 6,
  kColorDontCare = 7,
  kBitMask = 8,
};

struct Ega {
  // One offset addresses the same eight pixels in each plane; bit p of a pixel's colour lies in
  // plane p, and the leftmost pixel is bit 7.
  uint8_t planes[4][kEgaPlaneSize];
  // Loaded by ega_read and cleared by ega_reset; ega_write uses them but never refreshes them.
  uint8_t latch[4];
  uint8_t seq_index;
  uint8_t seq[5];
  uint8_t gc_index;
  uint8_t gc[9];
  bool attr_data_next;  // attribute controller flip-flop: next write is data
  uint8_t attr_index;
  uint8_t attr[21];
};

Ega g_ega;
// Counts calls that may alter the picture, even if the bytes end up the same. It wraps, so compare
// two values for difference, not for order.
uint32_t g_changes = 0;

uint8_t map_mask() { return g_ega.seq[2] & 0x0F; }

uint8_t apply_function(uint8_t data, uint8_t latch) {
  switch ((g_ega.gc[kDataRotate] >> 3) & 3) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

// Rotates right: 0x81 by 1 gives 0xC0. With a count of 0 the left shift moves everything above bit
// 7 and the cast drops it, leaving v.
uint8_t rotate(uint8_t v) {
  int n = g_ega.gc[kDataRotate] & 7;
  return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

class EgaPorts : public Device {
 public:
  bool port_in(uint16_t port, uint8_t& value) override {
    switch (port) {
      case 0x3C4: value = g_ega.seq_index; return true;
      // The index is stored unchecked, so the bound is tested at each data access: past the end,
      // reads give 0xFF and writes are dropped.
      case 0x3C5: value = g_ega.seq_index < 5 ? g_ega.seq[g_ega.seq_index] : 0xFF; return true;
      case 0x3CE: value = g_ega.gc_index; return true;
      case 0x3CF: value = g_ega.gc_index < 9 ? g_ega.gc[g_ega.gc_index] : 0xFF; return true;
      case 0x3C1: value = g_ega.attr_index < 21 ? g_ega.attr[g_ega.attr_index] : 0xFF; return true;
      case 0x3DA:
        // Reading the input status register resets the attribute
        // controller's flip-flop; the retrace bits themselves are the
        // core's, so the port is not claimed.
        g_ega.attr_data_next = false;
        return false;
      default: return false;
    }
  }

  bool port_out(uint16_t port, uint8_t value) override {
    switch (port) {
      case 0x3C4: g_ega.seq_index = value; return true;
      case 0x3C5:
        if (g_ega.seq_index < 5) g_ega.seq[g_ega.seq_index] = value;
        return true;
      case 0x3CE: g_ega.gc_index = value; return true;
      case 0x3CF:
        if (g_ega.gc_index < 9) g_ega.gc[g_ega.gc_index] = value;
        return true;
      case 0x3C0:
        // Index and data alternate on this one port. A program reads 3DAh first so that its next
        // write is taken as the index. The flip-flop turns even when the data is dropped for an
        // index above 20.
        if (!g_ega.attr_data_next) {
          g_ega.attr_index = value & 0x1F;
        } else if (g_ega.attr_index < 21) {
          g_ega.attr[g_ega.attr_index] = g_ega.attr_index < 16 ? (value & 0x3F) : value;
        }
        g_ega.attr_data_next = !g_ega.attr_data_next;
        ++g_changes;
        return true;
      default: return false;
    }
  }
};

EgaPorts g_ports;

}  // namespace

uint32_t ega_change_count() { return g_changes; }

uint8_t ega_read(uint32_t offset) {
  offset &= 0xFFFF;
  // All four latches load in either read mode, because a following ega_write may need them.
  for (int p = 0; p < 4; ++p) g_ega.latch[p] = g_ega.planes[p][offset];
  if (g_ega.gc[kMode] & 0x08) {
    // Read mode 1: a 1 for every pixel whose colour matches the compare
    // colour in the planes that are not "don't care".
    uint8_t care = g_ega.gc[kColorDontCare] & 0x0F;
    uint8_t cmp = g_ega.gc[kColorCompare];
    // With compare colour 5 and all planes cared for, a bit stays 1 only where planes 0 and 2 hold
    // 1 and planes 1 and 3 hold 0. If no plane is cared for, every pixel matches.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!(care & (1 << p))) continue;
      uint8_t want = (cmp & (1 << p)) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(g_ega.latch[p] ^ want));
    }
    return result;
  }
  return g_ega.latch[g_ega.gc[kReadMapSelect] & 3];
}

void ega_write(uint32_t offset, uint8_t value) {
  offset &= 0xFFFF;
  ++g_changes;
  uint8_t mask = g_ega.gc[kBitMask];
  uint8_t planes = map_mask();
  // Mode 3 takes the default branch, like mode 0.
  int mode = g_ega.gc[kMode] & 3;
  for (int p = 0; p < 4; ++p) {
    if (!(planes & (1 << p))) continue;
    uint8_t latch = g_ega.latch[p];
    uint8_t data;
    switch (mode) {
      case 1:
        // Write mode 1: the latches as they are, whatever the bit mask.
        g_ega.planes[p][offset] = latch;
        continue;
      case 2:
        // The low four bits of the value are a colour, spread over all eight pixels; the bit mask
        // then picks which of them change.
        data = (value & (1 << p)) ? 0xFF : 0x00;
        break;
      default:
        // Set/reset replaces the program's byte plane by plane, and such a plane skips the
        // rotation.
        if (g_ega.gc[kEnableSetReset] & (1 << p))
          data = (g_ega.gc[kSetReset] & (1 << p)) ? 0xFF : 0x00;
        else
          data = rotate(value);
        break;
    }
    data = apply_function(data, latch);
    // Bits outside the mask come from the latch, not from memory, so a program must read this
    // offset first to keep the neighbouring pixels. With mask 0x80, data 0xFF and latch 0x01 the
    // plane gets 0x81.
    g_ega.planes[p][offset] = static_cast<uint8_t>((data & mask) | (latch & ~mask));
  }
}

uint8_t ega_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kEgaWidth || y >= kEgaHeight) return 0;
  // Pixel x = 10 lies in byte 1 of its row, at bit 5.
  uint32_t off = static_cast<uint32_t>(y) * kEgaBytesPerRow + (x >> 3);
  int bit = 7 - (x & 7);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((g_ega.planes[p][off] >> bit) & 1) << p;
  return c;
}

// Writes the planes directly: map mask, bit mask, write mode and latches play no part, and all
// four planes are set or cleared.
void ega_set_pixel(int x, int y, uint8_t color) {
  if (x < 0 || y < 0 || x >= kEgaWidth || y >= kEgaHeight) return;
  ++g_changes;
  uint32_t off = static_cast<uint32_t>(y) * kEgaBytesPerRow + (x >> 3);
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    if (color & (1 << p))
      g_ega.planes[p][off] |= bit;
    else
      g_ega.planes[p][off] &= static_cast<uint8_t>(~bit);
  }
}

// Both corners are inclusive and are clipped to the screen; a rectangle that is empty after that
// draws nothing and counts no change.
void ega_fill(int x0, int y0, int x1, int y1, uint8_t color) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, kEgaWidth - 1), y1 = std::min(y1, kEgaHeight - 1);
  if (x0 > x1 || y0 > y1) return;
  ++g_changes;
  int first = x0 >> 3, last = x1 >> 3;
  for (int y = y0; y <= y1; ++y) {
    uint32_t row = static_cast<uint32_t>(y) * kEgaBytesPerRow;
    for (int b = first; b <= last; ++b) {
      uint8_t mask = 0xFF;
      // When both ends share a byte the two masks combine: x0 = 3 and x1 = 5 give 0x1F & 0xFC =
      // 0x1C, the bits of pixels 3 to 5.
      if (b == first) mask &= static_cast<uint8_t>(0xFF >> (x0 & 7));
      if (b == last) mask &= static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
      for (int p = 0; p < 4; ++p) {
        uint8_t& at = g_ega.planes[p][row + b];
        at = static_cast<uint8_t>((color & (1 << p)) ? (at | mask) : (at & ~mask));
      }
    }
  }
}

// Unlike ega_read, this leaves the latches alone, so looking at the planes cannot disturb a
// program between its read and its write.
uint8_t ega_plane_byte(int plane, uint32_t offset) {
  return g_ega.planes[plane & 3][offset & 0xFFFF];
}

uint8_t ega_palette(int index) { return g_ega.attr[index & 15] & 0x3F; }
void ega_set_palette(int index, uint8_t value) {
  g_ega.attr[index & 15] = value & 0x3F;
  ++g_changes;
}

uint32_t ega_rgb(uint8_t v) {
  // Each gun has a primary bit (2/3 intensity) and a secondary (1/3).
  auto gun = [v](int primary, int secondary) -> uint32_t {
    // Primary and secondary together give 0xAA + 0x55 = 0xFF, so a gun never overflows its byte.
    return ((v >> primary) & 1) * 0xAAu + ((v >> secondary) & 1) * 0x55u;
  };
  return (gun(2, 5) << 16) | (gun(1, 4) << 8) | gun(0, 3);
}

// The change count goes on rather than restarting, so a reset too shows up as a change.
void ega_reset(bool clear_planes) {
  ++g_changes;
  if (clear_planes) std::memset(g_ega.planes, 0, sizeof g_ega.planes);
  std::memset(g_ega.latch, 0, sizeof g_ega.latch);
  g_ega.seq_index = 0;
  std::memset(g_ega.seq, 0, sizeof g_ega.seq);
  // All planes enabled here and all bits enabled in the bit mask below let a plain write store its
  // byte in every plane without further setup.
  g_ega.seq[2] = 0x0F;
  g_ega.gc_index = 0;
  std::memset(g_ega.gc, 0, sizeof g_ega.gc);
  g_ega.gc[kColorDontCare] = 0x0F;
  g_ega.gc[kBitMask] = 0xFF;
  g_ega.attr_data_next = false;
  g_ega.attr_index = 0;
  std::memset(g_ega.attr, 0, sizeof g_ega.attr);
  std::memcpy(g_ega.attr, kDefaultPalette, 16);
  g_ega.attr[0x12] = 0x0F;  // colour plane enable
}

void install_graphics_hardware(const Settings& s, bool test_machine) {
  // The registers get their defaults before the ports are attached.
  ega_reset(true);
  reset_graphics_library();
  attach_device(&g_ports);
  install_mouse_driver(s, test_machine);
  install_snapshot(s, test_machine);
}

}  // namespace pc
