// The 16550 UARTs of COM1-COM4 at 3F8h, 2F8h, 3E8h and 2E8h, each in front
// of a line backend. Full register file: RBR/THR, IER, IIR, FCR, LCR, MCR,
// LSR, MSR, SCR and the divisor latch. The interrupt output is gated by
// OUT2 and wired to an interrupt line of the PIC pair.
//
// Received bytes are never lost in the model: the receiver takes a byte
// from the line only when its FIFO (or holding register) has room, so a
// program that does not read leaves further bytes waiting in the host.
#include "pc/uart_model.h"

#include <algorithm>
#include <iterator>

#include "pc/state.h"

namespace pc {

namespace bus {
QuickUart g_no_uart;
QuickUart g_quick_at_block[kDecodedPorts / 8];
}  // namespace bus

namespace uart_model {

std::array<Uart*, kDecodedPorts / 8> g_uart_at_block{};

// The full way of every access, out of line: the short ways are inlined
// into the bus. What it changes may open or close a short way.
void Uart::port_in_slow(int reg, uint8_t& value) {
  port_in_work(reg, value);
  sync_quick();
}

void Uart::port_out_slow(int reg, uint8_t value) {
  port_out_work(reg, value);
  sync_quick();
}

void Uart::port_in_work(int reg, uint8_t& value) {
  if (tick_due()) tick(false);
  switch (reg) {
    case kData:
      if (lcr_ & kLcrDlab) {
        value = dll_;
      } else {
        value = read_rbr();
        update_intr();
      }
      break;
    case kIer: value = (lcr_ & kLcrDlab) ? dlm_ : ier_; break;
    case kIir:
      value = read_iir();
      update_intr();
      break;
    case kLcr: value = lcr_; break;
    case kMcr: value = mcr_; break;
    case kLsr:
    case kMsr:
      value = read_status(reg);
      break;
    default: value = scr_; break;
  }
  if (reg != kLsr && reg != kMsr) forget_status();
}

void Uart::port_out_work(int reg, uint8_t value) {
  if (tick_due()) tick(false);
  forget_status();
  switch (reg) {
    case kData:
      if (lcr_ & kLcrDlab) {
        dll_ = value;
      } else {
        write_thr(value);
        if (ier_ & kIerTx) update_intr();
      }
      return;
    case kIer:
      if (lcr_ & kLcrDlab) {
        dlm_ = value;
      } else {
        // Enabling the transmitter interrupt with the holding register
        // empty raises it at once, as the 16550 does.
        if ((value & kIerTx) && !(ier_ & kIerTx)) thre_pending_ = true;
        ier_ = value & kIerAll;
      }
      break;
    case kIir: write_fcr(value); break;
    case kLcr:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) apply_format();
      return;
    case kMcr:
      if ((value & kMcrAll) == mcr_ && control_applied_) return;
      mcr_ = value & kMcrAll;
      apply_control();
      update_msr();
      break;
    case kScr: scr_ = value; return;
    default: return;  // LSR and MSR writes are factory tests
  }
  update_intr();
}

}  // namespace uart_model

namespace {

using uart_model::g_uart_at_block;
using uart_model::kDecodedPorts;
using uart_model::Uart;


}  // namespace

bool bus::quick_agrees(const QuickUart* q) {
  for (const auto& u : machine.uarts)
    if (u && u->quick() == q) return u->quick_agrees();
  return !q->open();
}

bool uart_model::g_short_ways_open = false;

void uart_model::open_short_ways(bool open) {
  g_short_ways_open = open;
  for (const auto& u : machine.uarts)
    if (u) u->sync_quick();
}

void uart_model::restart_poll_runs() {
  for (const auto& u : machine.uarts)
    if (u) u->restart_poll_run();
}

void wait_for_line() {
  for (Device* d : devices())
    if (d->input_pending()) {
      service_point(true);
      return;
    }
  poll_idle(true);
}

void Line::wait_send() { wait_for_room(); }

void install_uarts() {
  g_uart_at_block.fill(nullptr);
  for (int i = 0; i < 4; ++i) {
    machine.uarts[i].reset();
    machine.uarts[i] = std::make_unique<Uart>(i);
    attach_device(machine.uarts[i].get());
    static_assert(uart::kComBase[0] % 8 == 0 && uart::kComBase[0] < kDecodedPorts);
    g_uart_at_block[uart::kComBase[i] >> 3] = machine.uarts[i].get();
  }
}

Line* com_line(int index) {
  if (index < 0 || index > 3 || !machine.uarts[index]) return nullptr;
  return machine.uarts[index]->line();
}

void attach_com_line(int index, std::unique_ptr<Line> line) {
  if (index >= 0 && index <= 3 && machine.uarts[index]) machine.uarts[index]->attach(std::move(line));
}

void wire_com_irq(int index, int irq_line) {
  if (index >= 0 && index <= 3 && machine.uarts[index] && irq_line >= 0 && irq_line < 16)
    machine.uarts[index]->wire(irq_line);
}

int com_irq_line(int com) {
  int index = com - 1;
  return index >= 0 && index <= 3 && machine.uarts[index] ? machine.uarts[index]->irq_line() : 0;
}

void set_fossil_owner(int index, bool owned) {
  if (index >= 0 && index <= 3 && machine.uarts[index]) machine.uarts[index]->set_fossil_owned(owned);
}

}  // namespace pc
