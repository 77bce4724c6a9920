// The two 8259 interrupt controllers of an AT: master at 20h/21h serving
// lines 0-7, slave at A0h/A1h serving lines 8-15 through the master's
// line 2. Requests are edge-triggered as on the ISA bus: a line that rises
// sets its request bit, the acknowledge moves it to in-service, and the
// program's end-of-interrupt clears it again.
#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/line.h"
#include "pc/state.h"

namespace pc {

namespace bus {
bool g_irq_requested = false;
}  // namespace bus

namespace {

using Controller = PicController;

// Lowest set bit is the highest priority (fixed priority, line 0 first).
int highest(uint8_t bits) {
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) return i;
  return -1;
}

// A request may interrupt only what is in service at a lower priority.
int next_request(const Controller& c, uint8_t requests) {
  int want = highest(requests & static_cast<uint8_t>(~c.imr));
  if (want < 0) return -1;
  int busy = highest(c.isr);
  if (busy >= 0 && busy <= want) return -1;
  return want;
}

// The pair's ports; their registers are machine.pic.
class Pic : public Device {
 public:
  bool port_in(uint16_t port, uint8_t& value) override {
    Controller* c = controller(port);
    if (!c) return false;
    if (port & 1)
      value = c->imr;
    else
      value = c->read_isr ? c->isr : requests(*c);
    return true;
  }

  bool port_out(uint16_t port, uint8_t value) override {
    Controller* c = controller(port);
    if (!c) return false;
    if (port & 1)
      data_write(*c, value);
    else
      command_write(*c, value);
    return true;
  }

  void raise(int line) {
    Controller& c = line < 8 ? master() : slave();
    uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
    if (!(c.level & bit)) c.irr |= bit;
    c.level |= bit;
    note_requests();
  }

  void lower(int line) {
    Controller& c = line < 8 ? master() : slave();
    uint8_t bit = static_cast<uint8_t>(~(1u << (line & 7)));
    c.level &= bit;
    c.irr &= bit;
    note_requests();
  }

  int acknowledge() {
    int vector = take_request();
    note_requests();
    return vector;
  }

  void note_requests() {
    g_irq_requested = master().irr || slave().irr;
    // The next port access delivers it, if interrupts are on.
    if (g_irq_requested) service_soon();
  }

 private:
  int take_request() {
    if (!master().irr && !slave().irr) return -1;
    int m = next_request(master(), requests(master()));
    if (m < 0) return -1;
    int vector;
    if (m == 2) {
      int s = next_request(slave(), slave().irr);
      if (s < 0) return -1;
      slave().irr &= static_cast<uint8_t>(~(1u << s));
      slave().isr |= static_cast<uint8_t>(1u << s);
      vector = slave().base + s;
    } else {
      master().irr &= static_cast<uint8_t>(~(1u << m));
      vector = master().base + m;
    }
    master().isr |= static_cast<uint8_t>(1u << m);
    if (!vector_handler(vector)) {
      // The BIOS's own routine for a line nobody claimed ends the
      // interrupt at once, so that it blocks no other line.
      if (m == 2) end_of_interrupt(slave());
      end_of_interrupt(master());
    }
    return vector;
  }

  Controller* controller(uint16_t port) {
    if (port == pic::kMasterCommand || port == pic::kMasterData) return &master();
    if (port == pic::kSlaveCommand || port == pic::kSlaveData) return &slave();
    return nullptr;
  }

  // The master's line 2 carries whatever the slave has to offer.
  uint8_t requests(const Controller& c) const {
    if (&c != &master()) return c.irr;
    uint8_t r = master().irr & static_cast<uint8_t>(~0x04);
    if (next_request(slave(), slave().irr) >= 0) r |= 0x04;
    return r;
  }

  static void end_of_interrupt(Controller& c) {
    int i = highest(c.isr);
    if (i >= 0) c.isr &= static_cast<uint8_t>(~(1u << i));
  }

  static void command_write(Controller& c, uint8_t v) {
    if (v & 0x10) {  // ICW1: start of initialisation
      c.init_step = 2;
      c.icw4 = v & 0x01;
      c.imr = 0;
      c.isr = 0;
      c.irr = 0;
      c.read_isr = false;
      return;
    }
    if (v & 0x08) {  // OCW3
      if ((v & 0x02) != 0) c.read_isr = v & 0x01;
      return;
    }
    // OCW2: end of interrupt, non-specific (20h, A0h with rotation) or
    // specific (60h + line, E0h + line); rotation itself is not kept.
    switch (v & 0xE0) {
      case pic::kEoi:
      case pic::kEoi | 0x80:  // with rotation
        end_of_interrupt(c);
        break;
      case 0x60:
      case 0xE0:
        c.isr &= static_cast<uint8_t>(~(1u << (v & 7)));
        break;
      default:
        break;
    }
  }

  static void data_write(Controller& c, uint8_t v) {
    switch (c.init_step) {
      case 2:
        c.base = v & 0xF8;
        c.init_step = 3;
        return;
      case 3:
        c.init_step = c.icw4 ? 4 : 0;
        return;
      case 4:
        c.init_step = 0;
        return;
      default:
        c.imr = v;  // OCW1
        return;
    }
  }

  static Controller& master() { return machine.pic.master; }
  static Controller& slave() { return machine.pic.slave; }
};

Pic g_pic;

}  // namespace

void install_pic() {
  g_irq_requested = false;
  machine.pic = PicState{};
  attach_device(&g_pic);
}

void raise_irq(int line) {
  if (line >= 0 && line < 16) g_pic.raise(line);
}

void lower_irq(int line) {
  if (line >= 0 && line < 16) g_pic.lower(line);
}

int pic_acknowledge() { return g_pic.acknowledge(); }

}  // namespace pc
