// The DOS console: a program's standard output. As DOS does, it is drawn
// on the local text screen at the cursor (teletype: bell, backspace,
// carriage return, line feed with a scroll of the whole screen). It also
// goes to the host's standard output so that a sysop or a BBS log sees
// start-up errors; standard error instead when standard output is the
// caller's line (and nowhere when standard error is that line too), and
// held back until exit when the terminal it would reach is the one the
// local screen is drawn on.

#include <cassert>
#include <cstring>
#include <string>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/harness.h"
#include "pc/host.h"
#include "pc/state.h"

namespace pc {

namespace {

constexpr size_t kMostDeferred = 64 * 1024;

void teletype(unsigned char c) {
  uint8_t* bda = mk_fp(kBdaSegment, 0);
  uint8_t* screen = const_cast<uint8_t*>(text_memory());
  int col = bda[kBdaCursorColumn], row = bda[kBdaCursorRow];
  switch (c) {
    case 7:
      if (display()) display()->bell();
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 13:
      col = 0;
      break;
    case 10:
      // The C runtime's text mode turns "\n" into CR LF on DOS.
      col = 0;
      ++row;
      break;
    default:
      if (row < kTextRows && col < kTextColumns) screen[(row * kTextColumns + col) * 2] = c;
      if (++col >= kTextColumns) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= kTextRows) {
    // Scroll the whole screen up one row; the new row keeps the
    // attribute of the cell the cursor was on, as the BIOS does.
    constexpr int kRowBytes = kTextColumns * 2;
    constexpr int kLastRow = kTextRows - 1;
    uint8_t* last = screen + kLastRow * kRowBytes;
    uint8_t attr = last[(col < kTextColumns ? col : kTextColumns - 1) * 2 + 1];
    std::memmove(screen, screen + kRowBytes, kLastRow * kRowBytes);
    for (int i = 0; i < kTextColumns; ++i) {
      last[i * 2] = ' ';
      last[i * 2 + 1] = attr ? attr : 0x07;
    }
    row = kLastRow;
  }
  bda[kBdaCursorColumn] = static_cast<uint8_t>(col);
  bda[kBdaCursorRow] = static_cast<uint8_t>(row);
}

// The host's copy of what the program writes for the sysop.
void host_copy(const char* data, size_t length) {
  if (display() && display()->defers_stdout()) {
    // A program that keeps writing for hours must not keep it all.
    for (size_t i = 0; i < length && machine.console.deferred.size() < kMostDeferred; ++i)
      if (data[i] != 7) machine.console.deferred += data[i];
    assert(machine.console.deferred.size() <= kMostDeferred);
    return;
  }
  std::fflush(stdout);
  host::write_out(console_host_fd(settings()), data, length);
}

}  // namespace

void console_draw(const char* data, size_t length) {
  boot_once();
  if (!graphics_active())
    for (size_t i = 0; i < length; ++i) teletype(static_cast<unsigned char>(data[i]));
  if (g_harness) g_harness->console_written(data, length);
}

void console_write(const char* data, size_t length) {
  console_draw(data, length);
  if (!g_harness) host_copy(data, length);
}

void log_line(const char* text) {
  boot_once();
  log_to_file(text);
  std::string line = text;
  line += '\n';
  if (g_harness)
    g_harness->log_written(line.data(), line.size());
  else
    host_copy(line.data(), line.size());
}

void flush_deferred_stdout() {
  if (machine.console.deferred.empty()) return;
  host::write_out(console_host_fd(settings()), machine.console.deferred.data(), machine.console.deferred.size());
  machine.console.deferred.clear();
}

int vprintf(const char* fmt, va_list ap) {
  char buf[2048];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return n;
  if (static_cast<size_t>(n) < sizeof buf) {
    console_write(buf, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    console_write(big.data(), static_cast<size_t>(n));
  }
  return n;
}

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vprintf(fmt, ap);
  va_end(ap);
  return n;
}

int puts(const char* s) {
  size_t n = std::strlen(s);
  console_write(s, n);
  console_write("\n", 1);
  return static_cast<int>(n + 1);
}

int putchar(int ch) {
  char c = static_cast<char>(ch);
  console_write(&c, 1);
  return ch & 0xFF;
}


}  // namespace pc
