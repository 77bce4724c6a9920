// The RIPscrip emulator's mouse regions (RIP_MOUSE, and the buttons that
// ask for one) and the mouse key queue their host commands go into, which
// the door's key input reads as if the keys had been typed. The table owns
// every region's button and host command and gives them back itself.
#ifndef QUORBIT_RIP_MOUSE_REGIONS_H
#define QUORBIT_RIP_MOUSE_REGIONS_H

#include <cassert>
#include <cstdint>

#include "rip/block.h"

// A button drawn by RIP_BUTTON. The first fourteen fields are the button
// style of RIP_BUTTON_STYLE.
struct MOUSESTRUCT {
  int16_t width;
  int16_t height;
  int16_t orientation;
  uint16_t style_flags;
  int16_t bevel_size;
  int16_t label_color;
  int16_t shadow_color;
  int16_t bright_color;
  int16_t dark_color;
  int16_t surface_color;
  int16_t group;
  int16_t flags2;
  int16_t underline_color;
  int16_t corner_color;
  int16_t outer_left, outer_top, outer_right, outer_bottom;
  int16_t left, top, right, bottom;
  int16_t hotkey;
  int16_t state_flags;
  char icon_name[81];
  char label[81];
  char host_command[81];
};

// A mouse region of RIP_MOUSE, or of a RIP_BUTTON that asks for one.
struct MOUSEREGION {
  MOUSESTRUCT* button;  // the table's; null for RIP_MOUSE
  int16_t left, top, right, bottom;
  int16_t invert;
  int16_t reset;
  char* host_command;  // the table's
};

constexpr int kRipQueueSize = 1024;
constexpr int kRipMaxRegions = 128;

class MouseRegions {
 public:
  MouseRegions() = default;
  MouseRegions(const MouseRegions&) = delete;
  MouseRegions& operator=(const MouseRegions&) = delete;
  ~MouseRegions() { Clear(); }

  // The region table and the queue; false when the machine's memory has
  // run out.
  bool AllocateTable();
  bool AllocateQueue();
  void Release();

  // A region that holds a copy of host_command and, for a button, of the
  // button; false (nothing added) when the table is full or memory short.
  bool Add(const MOUSEREGION& place, const MOUSESTRUCT* button, const char* host_command);
  // Every region gone, and every key queued.
  void Clear();

  int count() const { return count_; }
  const MOUSEREGION& operator[](int i) const {
    assert(i >= 0 && i < count_);
    return table_[i];
  }
  MOUSEREGION* table() const { return table_.get(); }

  // ------------------------------------------------------ Key queue ---
  // A ring; empty when both positions are equal, so it holds one key less
  // than its size.
  bool has_key() const { return queue_ && read_ != write_; }
  int TakeKey();
  // A full ring refuses the key: overwriting would lose every key not read.
  void PutKey(unsigned char key);
  // Where the next key goes, to take keys back to (Rewind).
  const unsigned char* queue_write() const { return write_; }
  void Rewind(const unsigned char* write) {
    assert(write >= queue_.get() && write < queue_.get() + kRipQueueSize);
    write_ = queue_.get() + (write - queue_.get());
  }
  const unsigned char* queue() const { return queue_.get(); }
  const unsigned char* queue_read() const { return read_; }

 private:
  Block<MOUSEREGION> table_;  // kRipMaxRegions
  int count_ = 0;
  Block<unsigned char> queue_;  // kRipQueueSize
  unsigned char* write_ = nullptr;
  unsigned char* read_ = nullptr;
};

#endif  // QUORBIT_RIP_MOUSE_REGIONS_H
