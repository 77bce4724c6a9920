// Mouse regions and the mouse key queue: a click on a region, or a local
// key that matches a button's hot key, queues the region's host command,
// which the door's key input then reads as if it had been typed.
#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

constexpr unsigned kTooLarge = 0xFFFF;  // imagesize of an image of 64 KiB or more
constexpr int kStyleIcon = 128;
constexpr int kStateSelected = 1;
constexpr int kStateDefault = 2;
constexpr int kAnyKey = 255;

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

pc::REGS mouse_driver(uint16_t function) {
  pc::REGS r{};
  r.x.ax = function;
  pc::int86(0x33, &r, &r);
  return r;
}

}  // namespace

// ------------------------------------------------------------ Regions ----

bool MouseRegions::AllocateTable() {
  table_ = allocate<MOUSEREGION>(kRipMaxRegions);
  count_ = 0;
  return table_ != nullptr;
}

bool MouseRegions::AllocateQueue() {
  queue_ = allocate<unsigned char>(kRipQueueSize);
  write_ = read_ = queue_.get();
  return queue_ != nullptr;
}

void MouseRegions::Release() {
  Clear();
  table_.reset();
  queue_.reset();
  write_ = read_ = nullptr;
}

bool MouseRegions::Add(const MOUSEREGION& place, const MOUSESTRUCT* button, const char* host_command) {
  if (!table_ || count_ >= kRipMaxRegions) return false;
  size_t n = std::strlen(host_command) + 1;
  Block<char> command = allocate<char>(n);
  Block<MOUSESTRUCT> copy = button ? allocate<MOUSESTRUCT>(1) : nullptr;
  if (!command || (button && !copy)) return false;
  std::memcpy(command.get(), host_command, n);
  if (button) *copy.get() = *button;
  MOUSEREGION& r = table_[count_++];
  r = place;
  r.button = copy.release();
  r.host_command = command.release();
  return true;
}

void MouseRegions::Clear() {
  for (int i = 0; i < count_; ++i) {
    std::free(table_[i].button);
    std::free(table_[i].host_command);
  }
  count_ = 0;
  write_ = read_ = queue_.get();
}

int MouseRegions::TakeKey() {
  assert(has_key());
  int key = *read_;
  if (++read_ == queue_.get() + kRipQueueSize) read_ = queue_.get();
  return key;
}

void MouseRegions::PutKey(unsigned char key) {
  if (!queue_) return;
  unsigned char* next = write_ + 1 == queue_.get() + kRipQueueSize ? queue_.get() : write_ + 1;
  if (next == read_) return;
  *write_ = key;
  write_ = next;
}

// -------------------------------------------------------------- Mouse ----

void RIPEMULATORCLASS::MouseReset() { mouse_.present = mouse_driver(0).x.ax != 0 ? 1 : 0; }

void RIPEMULATORCLASS::MouseOn() {
  if (mouse_.present) mouse_driver(1);
}

void RIPEMULATORCLASS::MouseOff() {
  if (mouse_.present) mouse_driver(2);
}

void RIPEMULATORCLASS::MouseRead() {
  mouse_.x = mouse_.y = 0;
  mouse_.left_button = mouse_.right_button = mouse_.middle_button = 0;
  if (!mouse_.present) return;
  pc::REGS r = mouse_driver(3);
  mouse_.left_button = r.x.bx & 1;
  mouse_.right_button = (r.x.bx >> 1) & 1;
  mouse_.middle_button = (r.x.bx >> 2) & 1;
  mouse_.x = static_cast<int16_t>(r.x.cx);
  mouse_.y = static_cast<int16_t>(r.x.dx);
}

void RIPEMULATORCLASS::CheckForMouseHit() {
  if (regions_.count() == 0) return;
  // A click is the press: a button still held from the last poll has had
  // its hit, or the door's polls would queue the command again and again
  // until the sysop lets go.
  int was_down = mouse_.left_button;
  MouseRead();
  if (!mouse_.left_button || was_down) return;
  for (int i = 0; i < regions_.count(); ++i) {
    const MOUSEREGION& r = regions_[i];
    if (r.left <= mouse_.x && mouse_.x <= r.right && r.top <= mouse_.y && mouse_.y <= r.bottom) {
      DoMouseHit(i);
      return;
    }
  }
}

// ------------------------------------------------------ Key queue --------

int RIPEMULATORCLASS::mbhit() { return regions_.has_key() ? 1 : 0; }

int RIPEMULATORCLASS::getmb() { return regions_.has_key() ? regions_.TakeKey() : 0; }

void RIPEMULATORCLASS::putmb(short key) { regions_.PutKey(static_cast<unsigned char>(key & 0xFF)); }

short RIPEMULATORCLASS::CheckForKeyboardHit(short key) {
  // 0 is no key (the door offers it after a sysop command took the key),
  // so it never activates a button, not even an any-key one.
  if (key <= 0) return key;
  for (int i = 0; i < regions_.count(); ++i) {
    const MOUSESTRUCT* b = regions_[i].button;
    if (!b) continue;
    bool takes = b->hotkey == kAnyKey || ((b->state_flags & kStateDefault) && key == 13) ||
                 upper(b->hotkey) == upper(key);
    if (takes) {
      DoMouseHit(i);
      return -1;
    }
  }
  return key;
}

// ---------------------------------------------------------- Regions ------

namespace {

// What the feedback of a held button came to.
enum class Hold {
  kNotShown,  // nothing drawn: the image is too large, or memory is short
  kReleased,
  kGivenUp,   // the door's hold handler stopped it: no click
};

// Reads the mouse until the left button is up. A button held down (or
// stuck, or whose release the driver never saw) must not hold the door
// past a lost carrier or the sysop's F9: the door's handler is asked at
// every pass, and the driver gives the processor up between reads that
// find nothing new.
Hold until_released(RIPEMULATORCLASS& e) {
  for (int first_pass = 1;; first_pass = 0) {
    e.MouseRead();
    if (!e.mouse().left_button) return Hold::kReleased;
    if (rip_hold_handler && rip_hold_handler(first_pass) == 0) return Hold::kGivenUp;
  }
}

// The inverted look of a rectangle of the graphics window while the left
// button is held, then the picture as it was.
Hold invert_while_held(RIPEMULATORCLASS& e, int left, int top, int right, int bottom) {
  unsigned size = pc::imagesize(left, top, right, bottom);
  if (size == kTooLarge) return Hold::kNotShown;
  Block<unsigned char> image = allocate<unsigned char>(size);
  if (!image) return Hold::kNotShown;
  e.MouseOff();
  e.UseGraphicsViewport();
  pc::moveto(e.drawing().saved_pos_x, e.drawing().saved_pos_y);
  pc::getimage(left, top, right, bottom, image.get());
  pc::putimage(left, top, image.get(), pc::NOT_PUT);
  e.MouseOn();
  Hold hold = until_released(e);
  e.MouseOff();
  pc::putimage(left, top, image.get(), pc::COPY_PUT);
  e.MouseOn();
  e.UseTextViewport();
  return hold;
}

// An icon button in its selected look while the left button is held.
Hold select_while_held(RIPEMULATORCLASS& e, MOUSESTRUCT* b) {
  int16_t state = b->state_flags;
  b->state_flags = kStateSelected;
  e.UseGraphicsViewport();
  pc::moveto(e.drawing().saved_pos_x, e.drawing().saved_pos_y);
  e.MouseOff();
  e.DisplayButton(b);
  e.MouseOn();
  b->state_flags = state;
  Hold hold = until_released(e);
  e.MouseOff();
  e.DisplayButton(b);
  e.MouseOn();
  e.UseTextViewport();
  return hold;
}

}  // namespace

int (*rip_hold_handler)(int first_pass) = nullptr;

void RIPEMULATORCLASS::DoMouseHit(int index) {
  if (index < 0 || index >= regions_.count()) return;
  const MOUSEREGION& r = regions_[index];
  const unsigned char* before = regions_.queue_write();
  EMULATORCLASS* terminal = this;
  for (const char* c = r.host_command; c && *c; ++c) {
    if (*c != '^') {
      terminal->putmb(static_cast<unsigned char>(*c));
    } else if (c[1]) {
      // "^M" is carriage return: the letter's code in upper case minus 64.
      ++c;
      terminal->putmb(static_cast<short>(upper(static_cast<unsigned char>(*c)) - 64));
    }
    // A "^" that ends the command stands for nothing and is skipped.
  }

  if (r.invert) {
    MOUSESTRUCT* b = r.button;
    Hold hold;
    if (!b)
      hold = invert_while_held(*this, r.left, r.top, r.right, r.bottom);
    else if (!(b->style_flags & kStyleIcon))
      hold = invert_while_held(*this, b->outer_left, b->outer_top, b->outer_right, b->outer_bottom);
    else
      hold = select_while_held(*this, b);
    if (hold == Hold::kNotShown) return;
    if (hold == Hold::kGivenUp) {
      // No click: the command is taken back, so that the program never
      // reads it, and the region does nothing more.
      regions_.Rewind(before);
      return;
    }
  }

  if (r.reset) {
    MouseOff();
    // The text cursor goes with the picture; a cursor left marked as shown
    // would later put back pixels from before the clear.
    CursorOff();
    drawing_.saved_pos_x = pc::getx();
    drawing_.saved_pos_y = pc::gety();
    pc::setviewport(0, 0, 639, 349, 1);
    pc::clearviewport();
    SetTextWindow(0, 0, 79, 42, 1, 0);
    MouseOn();
  }
}

void RIPEMULATORCLASS::RIP_MOUSE(const char* p) {
  MOUSEREGION r{};
  r.left = static_cast<int16_t>(MegaNum(p, 2, 2));
  r.top = static_cast<int16_t>(MegaNum(p, 4, 2));
  r.right = static_cast<int16_t>(MegaNum(p, 6, 2));
  r.bottom = static_cast<int16_t>(MegaNum(p, 8, 2));
  r.invert = static_cast<int16_t>(MegaNum(p, 10, 1));
  r.reset = static_cast<int16_t>(MegaNum(p, 11, 1));
  regions_.Add(r, nullptr, p + 17);
}

void RIPEMULATORCLASS::RIP_KILL_MOUSE_FIELDS(const char*) { KillMouseRegions(); }
