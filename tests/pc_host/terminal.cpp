/*
 * Runs a pty whose master side feeds a libvterm screen. A reader thread drains the master into
 * pending_, under mutex_, and touches nothing of the emulator. Only take_output moves those bytes
 * into libvterm, on the caller's thread, so cells, row text and cursor show new output only after
 * it has been called.
 */
#include "tests/pc_host/terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

#include "common/utf8.h"

Terminal::Terminal(int rows, int columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that the properties the reset reports reach on_termprop.
  callbacks_.settermprop = &Terminal::on_termprop;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
  // The master is read all the time, so that a program writing a whole
  // screen never blocks on a full pty.
  reader_ = std::thread([this] { read_loop(); });
}

Terminal::~Terminal() {
  // The reader uses master_, so it has to end before the descriptors close; its 10 ms poll lets it
  // see stop_ soon.
  stop_ = true;
  reader_.join();
  ::close(slave_);
  ::close(master_);
  vterm_free(vt_);
}

std::string Terminal::slave_name() const {
  char buf[128];
  return ::ttyname_r(slave_, buf, sizeof buf) == 0 ? buf : "";
}

void Terminal::read_loop() {
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void Terminal::type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to pty");
    done += static_cast<size_t>(n);
  }
  // The bytes are readable on the slave only after the pty has moved them.
  pollfd p{slave_, POLLIN, 0};
  ::poll(&p, 1, 1000);
}

// Returns after 60 ms without new bytes, or after 3 seconds if the program keeps writing. Bytes at
// 0 and 40 ms, say, end the wait a little after 100 ms.
std::string Terminal::take_output() {
  using Clock = std::chrono::steady_clock;
  std::string out;
  auto deadline = Clock::now() + std::chrono::seconds(3);
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!pending_.empty()) {
        out += pending_;
        pending_.clear();
        quiet_since = Clock::now();
      }
    }
    int unread = 0;
    ::ioctl(master_, FIONREAD, &unread);
    // Bytes the reader has not yet fetched from the pty also count as output still coming.
    if (unread == 0 && Clock::now() - quiet_since > std::chrono::milliseconds(60)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  vterm_input_write(vt_, out.data(), out.size());
  vterm_screen_flush_damage(screen_);
  return out;
}

// The pty and the emulator both have the new size before the signal goes out, so a program that
// asks for it on SIGWINCH gets the new one.
void Terminal::resize(int rows, int columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  vterm_set_size(vt_, rows, columns);
  // The pty is not the test's controlling terminal, so the kernel tells
  // nobody; the signal is what a real window change delivers.
  std::raise(SIGWINCH);
}

namespace {

int palette_index(const VTermColor& c, bool is_default) {
  // The default flag is separate from how the colour is stored, so it is tested first.
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: never what the backend sends
}

}  // namespace

Terminal::Cell Terminal::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
  Cell out{};
  // A cell never written has no character and reads as a space.
  out.ch = c.chars[0] ? c.chars[0] : U' ';
  out.fore = palette_index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
  out.back = palette_index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
  out.blink = c.attrs.blink;
  out.bold = c.attrs.bold;
  return out;
}

std::string Terminal::row_text(int row) const {
  int rows, columns;
  vterm_get_size(vt_, &rows, &columns);
  std::string out;
  // Counts bytes, not columns, up to the last character that is no space: "é x" and blanks after
  // it keep 2 + 1 + 1 = 4.
  size_t keep = 0;
  for (int c = 0; c < columns; ++c) {
    char32_t ch = cell(row, c).ch;
    char utf8[3];
    out.append(utf8, encode_utf8(ch, utf8));
    if (ch != U' ') keep = out.size();
  }
  out.resize(keep);
  return out;
}

// Counted from 0, as in cell(), where a terminal's own reports count from 1.
int Terminal::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int Terminal::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

// Called by libvterm from within the constructor's reset and take_output, never on the reader
// thread, so cursor_visible_ needs no lock.
int Terminal::on_termprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Terminal*>(self)->cursor_visible_ = value->boolean;
  return 1;
}
