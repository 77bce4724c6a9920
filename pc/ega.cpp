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
#include "pc/state.h"

namespace pc {

void install_mouse_driver(const Settings& s, bool test_machine);
void install_snapshot(const Settings& s, bool test_machine);

namespace {

// Six-bit colours as ega_rgb decodes them. Entry 6 is 20 (bits 2 and 4): red AA, green 55, blue
// 00, a brown. Entries 8-15 have all three secondary bits set, so 56 is the dark grey 555555.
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

// Bit p lets ega_write reach plane p. With the mask at 0 a write stores nothing, though it still
// counts as a change.
uint8_t map_mask() { return machine.ega.seq[2] & 0x0F; }

// Runs after set/reset or rotation and before the bit mask. A register value of 18h selects XOR.
uint8_t apply_function(uint8_t data, uint8_t latch) {
  switch ((machine.ega.gc[kDataRotate] >> 3) & 3) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

// Rotates right by 0-7. With n = 0 the left shift by 8 leaves the low byte entirely, so v comes
// back unchanged; 01h rotated by 1 gives 80h.
uint8_t rotate(uint8_t v) {
  int n = machine.ega.gc[kDataRotate] & 7;
  return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

// The return value says whether the port is claimed. All registers live in machine.ega, so
// resetting that state resets the card.
class EgaPorts : public Device {
 public:
  bool port_in(uint16_t port, uint8_t& value) override {
    switch (port) {
      case 0x3C4: value = machine.ega.seq_index; return true;
      // An index is stored as written, so each data access has to check it against the register
      // array; one beyond the end reads as FFh.
      case 0x3C5: value = machine.ega.seq_index < 5 ? machine.ega.seq[machine.ega.seq_index] : 0xFF; return true;
      case 0x3CE: value = machine.ega.gc_index; return true;
      case 0x3CF: value = machine.ega.gc_index < 9 ? machine.ega.gc[machine.ega.gc_index] : 0xFF; return true;
      case 0x3C1: value = machine.ega.attr_index < 21 ? machine.ega.attr[machine.ega.attr_index] : 0xFF; return true;
      case 0x3DA:
        // Reading the input status register resets the attribute
        // controller's flip-flop; the retrace bits themselves are the
        // core's, so the port is not claimed.
        machine.ega.attr_data_next = false;
        return false;
      default: return false;
    }
  }

  bool port_out(uint16_t port, uint8_t value) override {
    switch (port) {
      case 0x3C4: machine.ega.seq_index = value; return true;
      case 0x3C5:
        // Data for a register that does not exist is dropped, but the port is still claimed.
        if (machine.ega.seq_index < 5) machine.ega.seq[machine.ega.seq_index] = value;
        return true;
      case 0x3CE: machine.ega.gc_index = value; return true;
      case 0x3CF:
        if (machine.ega.gc_index < 9) machine.ega.gc[machine.ega.gc_index] = value;
        return true;
      case 0x3C0:
        // One port takes index and data in turn. The index keeps five bits, so 20h selects
        // register 0. The flip-flop turns over even when an index of 21-31 makes the data go
        // nowhere; otherwise later writes would be taken in the wrong role.
        if (!machine.ega.attr_data_next) {
          machine.ega.attr_index = value & 0x1F;
        } else if (machine.ega.attr_index < 21) {
          machine.ega.attr[machine.ega.attr_index] = machine.ega.attr_index < 16 ? (value & 0x3F) : value;
        }
        machine.ega.attr_data_next = !machine.ega.attr_data_next;
        ++machine.ega.changes;
        return true;
      default: return false;
    }
  }
};

EgaPorts g_ports;  // the card's ports: no state of their own

}  // namespace

// Compare for equality only: the count also rises for writes that leave the picture as it was.
// Sequencer and graphics controller writes do not raise it, since they change neither planes nor
// palette.
uint32_t ega_change_count() { return machine.ega.changes; }

uint8_t ega_read(uint32_t offset) {
  offset &= 0xFFFF;
  // All four latches load whatever the read mode returns, because the next ega_write merges with
  // them.
  for (int p = 0; p < 4; ++p) machine.ega.latch[p] = machine.ega.planes[p][offset];
  if (machine.ega.gc[kMode] & 0x08) {
    // Read mode 1: a 1 for every pixel whose colour matches the compare
    // colour in the planes that are not "don't care".
    uint8_t care = machine.ega.gc[kColorDontCare] & 0x0F;
    uint8_t cmp = machine.ega.gc[kColorCompare];
    // Each compared plane can only clear bits. With no plane compared the answer stays FFh; with
    // all four compared and colour 5 wanted, only pixels of colour 5 keep their 1.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!(care & (1 << p))) continue;
      uint8_t want = (cmp & (1 << p)) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(machine.ega.latch[p] ^ want));
    }
    return result;
  }
  return machine.ega.latch[machine.ega.gc[kReadMapSelect] & 3];
}

// Protected bits come from the latches, not from the byte now in the plane, so a program must read
// the same offset first to keep the neighbouring pixels. With bit mask 80h, value FFh and latch
// 00h, the plain mode stores 80h.
void ega_write(uint32_t offset, uint8_t value) {
  offset &= 0xFFFF;
  ++machine.ega.changes;
  uint8_t mask = machine.ega.gc[kBitMask];
  uint8_t planes = map_mask();
  int mode = machine.ega.gc[kMode] & 3;
  for (int p = 0; p < 4; ++p) {
    if (!(planes & (1 << p))) continue;
    uint8_t latch = machine.ega.latch[p];
    uint8_t data;
    switch (mode) {
      case 1:
        // Write mode 1: the latches as they are, whatever the bit mask.
        machine.ega.planes[p][offset] = latch;
        continue;
      case 2:
        // The low four bits of the value are a colour. With value 5 and bit mask 10h, planes 0 and
        // 2 get a 1 in bit 4 and planes 1 and 3 a 0, which is one pixel of colour 5.
        data = (value & (1 << p)) ? 0xFF : 0x00;
        break;
      default:
        if (machine.ega.gc[kEnableSetReset] & (1 << p))
          data = (machine.ega.gc[kSetReset] & (1 << p)) ? 0xFF : 0x00;
        else
          data = rotate(value);
        break;
    }
    data = apply_function(data, latch);
    machine.ega.planes[p][offset] = static_cast<uint8_t>((data & mask) | (latch & ~mask));
  }
}

// Reads the planes directly, so the latches a program has loaded survive. For x = 10 the pixel is
// bit 5 of byte 1 in its row; outside the screen the answer is 0.
uint8_t ega_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kEgaWidth || y >= kEgaHeight) return 0;
  uint32_t off = static_cast<uint32_t>(y) * kEgaBytesPerRow + (x >> 3);
  int bit = 7 - (x & 7);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((machine.ega.planes[p][off] >> bit) & 1) << p;
  return c;
}

// Goes past the map mask, bit mask and latches, so library drawing does not depend on, or disturb,
// how the program left the registers.
void ega_set_pixel(int x, int y, uint8_t color) {
  if (x < 0 || y < 0 || x >= kEgaWidth || y >= kEgaHeight) return;
  ++machine.ega.changes;
  uint32_t off = static_cast<uint32_t>(y) * kEgaBytesPerRow + (x >> 3);
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    if (color & (1 << p))
      machine.ega.planes[p][off] |= bit;
    else
      machine.ega.planes[p][off] &= static_cast<uint8_t>(~bit);
  }
}

// Both corners are included. The rectangle is cut to the screen first, and one with nothing left
// returns before the change count moves.
void ega_fill(int x0, int y0, int x1, int y1, uint8_t color) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, kEgaWidth - 1), y1 = std::min(y1, kEgaHeight - 1);
  if (x0 > x1 || y0 > y1) return;
  ++machine.ega.changes;
  int first = x0 >> 3, last = x1 >> 3;
  for (int y = y0; y <= y1; ++y) {
    uint32_t row = static_cast<uint32_t>(y) * kEgaBytesPerRow;
    for (int b = first; b <= last; ++b) {
      // The edge masks keep pixels outside the rectangle. For x 3 to 12 the first byte gets 1Fh
      // and the last F8h; when both ends share a byte the masks combine, so x 2 to 5 gives 3Ch.
      uint8_t mask = 0xFF;
      if (b == first) mask &= static_cast<uint8_t>(0xFF >> (x0 & 7));
      if (b == last) mask &= static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
      for (int p = 0; p < 4; ++p) {
        uint8_t& at = machine.ega.planes[p][row + b];
        at = static_cast<uint8_t>((color & (1 << p)) ? (at | mask) : (at & ~mask));
      }
    }
  }
}

uint8_t ega_plane_byte(int plane, uint32_t offset) {
  return machine.ega.planes[plane & 3][offset & 0xFFFF];
}

uint8_t ega_palette(int index) { return machine.ega.attr[index & 15] & 0x3F; }

// Turns a six-bit palette value into 0xRRGGBB. Both bits of a gun add up to FFh, so 63 is white.
uint32_t ega_rgb(uint8_t v) {
  // Each gun has a primary bit (2/3 intensity) and a secondary (1/3).
  auto gun = [v](int primary, int secondary) -> uint32_t {
    return ((v >> primary) & 1) * 0xAAu + ((v >> secondary) & 1) * 0x55u;
  };
  return (gun(2, 5) << 16) | (gun(1, 4) << 8) | gun(0, 3);
}

// With clear_planes false the picture stays and only registers and latches restart. Map mask 0Fh,
// bit mask FFh and mode 0 let a plain write reach all planes and all eight pixels.
void ega_reset(bool clear_planes) {
  ++machine.ega.changes;
  if (clear_planes) std::memset(machine.ega.planes, 0, sizeof machine.ega.planes);
  std::memset(machine.ega.latch, 0, sizeof machine.ega.latch);
  machine.ega.seq_index = 0;
  std::memset(machine.ega.seq, 0, sizeof machine.ega.seq);
  machine.ega.seq[2] = 0x0F;
  machine.ega.gc_index = 0;
  std::memset(machine.ega.gc, 0, sizeof machine.ega.gc);
  machine.ega.gc[kColorDontCare] = 0x0F;
  machine.ega.gc[kBitMask] = 0xFF;
  machine.ega.attr_data_next = false;
  machine.ega.attr_index = 0;
  std::memset(machine.ega.attr, 0, sizeof machine.ega.attr);
  std::memcpy(machine.ega.attr, kDefaultPalette, 16);
  machine.ega.attr[0x12] = 0x0F;  // colour plane enable
}

void install_graphics_hardware(const Settings& s, bool test_machine) {
  // Neither reset goes through a port, so both can run before the card's ports are attached.
  ega_reset(true);
  reset_graphics_library();
  attach_device(&g_ports);
  install_mouse_driver(s, test_machine);
  install_snapshot(s, test_machine);
}

}  // namespace pc
