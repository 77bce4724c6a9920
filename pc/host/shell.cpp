// The command shell the sysop drops to: the sysop's own shell, run on the
// sysop's terminal while the program waits, the local screen handed over
// and taken back.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cp437.h"
#include "common/utf8.h"
#include "pc/core_internal.h"
#include "pc/host/tty.h"

namespace pc {

namespace {

bool runnable(const char* path) { return path && path[0] == '/' && ::access(path, X_OK) == 0; }

// $SHELL, else the shell of the sysop's passwd entry, else /bin/sh.
std::string sysop_shell() {
  const char* env = std::getenv("SHELL");
  if (runnable(env)) return env;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && runnable(pw->pw_shell)) return pw->pw_shell;
  return "/bin/sh";
}

// What the program wrote on the text screen before the shell starts
// ("type EXIT to return" and the like) stays in view above the shell's
// prompt, as it did on the PC: the rows above the cursor and the row up
// to the cursor, without trailing blanks.
void show_text_above_cursor(int fd) {
  if (graphics_active()) return;
  const uint8_t* screen = text_memory();
  int last_row = cursor_row() < 25 ? cursor_row() : 24;
  std::string out;
  for (int r = 0; r <= last_row; ++r) {
    int end = r < last_row ? 80 : (cursor_column() < 80 ? cursor_column() : 80);
    while (end > 0 && (screen[(r * 80 + end - 1) * 2] == ' ' || screen[(r * 80 + end - 1) * 2] == 0))
      --end;
    for (int c = 0; c < end; ++c) {
      char utf8[3];
      out.append(utf8, encode_utf8(cp437_to_unicode(screen[(r * 80 + c) * 2]), utf8));
    }
    if (r < last_row) out += "\r\n";
  }
  for (size_t done = 0; done < out.size();) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

[[noreturn]] void run_shell_child(int terminal, const std::string& shell) {
  // The terminal becomes standard input, output and error, and nothing
  // else of the program (the caller's line above all) reaches the shell.
  if (terminal <= 2) terminal = ::fcntl(terminal, F_DUPFD, 3);
  if (terminal < 0) ::_exit(127);
  for (int target = 0; target <= 2; ++target) ::dup2(terminal, target);
  ::close_range(3, ~0U, 0);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const char* name = std::strrchr(shell.c_str(), '/');
  name = name ? name + 1 : shell.c_str();
  ::execl(shell.c_str(), name, static_cast<char*>(nullptr));
  ::_exit(127);
}

}  // namespace

bool shell_available() {
  boot_once();
  Display* local = display();
  return local && local->has_terminal();
}

int spawn_shell() {
  boot_once();
  Display* local = display();
  if (!local || !local->has_terminal()) return -1;
  int terminal = tty_display_fd(local);
  int own = -1;
  if (terminal < 0) {
    // Another display (a window) that still has the sysop's terminal.
    own = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own < 0 || is_callers_line(own, settings())) {
      if (own >= 0) ::close(own);
      return -1;
    }
    terminal = own;
  }
  std::string shell = sysop_shell();
  deliver_line_output();
  local->refresh(true);
  local->suspend();
  show_text_above_cursor(terminal);

  // Ctrl+C and Ctrl+\ typed in the shell are the shell's; the waiting
  // program ignores them, as system() does.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  int result = -1;
  pid_t pid = ::fork();
  if (pid == 0) run_shell_child(terminal, shell);
  if (pid > 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (own >= 0) ::close(own);
  local->resume();
  return result;
}

}  // namespace pc
