// A pty with a terminal emulator (libvterm) on its master side: the tests
// run the sysop's terminal backend on the slave and look at what a
// terminal would show.
#ifndef QUORBIT_TESTS_PC_HOST_TERMINAL_H
#define QUORBIT_TESTS_PC_HOST_TERMINAL_H

#include <vterm.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class Terminal {
 public:
  explicit Terminal(int rows = 25, int columns = 80);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int slave() const { return slave_; }
  std::string slave_name() const;

  // Bytes as the terminal sends them when keys are pressed.
  void type(const std::string& bytes);
  // Waits until the program has stopped writing for a moment, shows what
  // it wrote in the emulator and returns those bytes.
  std::string take_output();

  // The window changes size; the program is told with SIGWINCH.
  void resize(int rows, int columns);

  struct Cell {
    char32_t ch;
    int fore;   // palette index, -1 for the terminal's default
    int back;
    bool blink;
    bool bold;
  };
  Cell cell(int row, int column) const;
  std::string row_text(int row) const;  // UTF-8, trailing blanks cut
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }

 private:
  static int on_termprop(VTermProp prop, VTermValue* value, void* self);
  void read_loop();

  int master_ = -1;
  int slave_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;

  std::mutex mutex_;
  std::string pending_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

#endif  // QUORBIT_TESTS_PC_HOST_TERMINAL_H
