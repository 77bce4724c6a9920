// Which host descriptors are the caller's line. A BBS may run the door with
// the caller on its standard input and output, even on the door's own
// controlling terminal; the sysop's screen, keys and messages must then
// stay off it. The terminal backend and the DOS console ask here.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/core_internal.h"

namespace pc {

namespace {

// /dev/tty is an alias: it stands for whichever terminal controls the
// process, which the kernel names in /proc/self/stat.
dev_t controlling_terminal() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name in parentheses may hold blanks; fields follow the
  // last ')': state, ppid, pgrp, session, tty_nr.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  char state;
  long ppid, pgrp, session;
  unsigned long tty_nr;
  if (std::sscanf(p + 1, " %c %ld %ld %ld %lu", &state, &ppid, &pgrp, &session, &tty_nr) != 5)
    return 0;
  unsigned major_no = (tty_nr >> 8) & 0xFFF;
  unsigned minor_no = (tty_nr & 0xFF) | ((tty_nr >> 12) & 0xFFF00);
  return tty_nr ? makedev(major_no, minor_no) : 0;
}

// One terminal, or one file, pipe or socket, however it was opened.
struct Place {
  bool known = false;
  bool terminal = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Place place_of(const struct stat& st) {
  Place p;
  p.known = true;
  if (S_ISCHR(st.st_mode)) {
    p.terminal = true;
    p.device = st.st_rdev == makedev(5, 0) ? controlling_terminal() : st.st_rdev;
    if (p.device == 0) p.known = false;
  } else {
    p.device = st.st_dev;
    p.inode = st.st_ino;
  }
  return p;
}

Place place_of_fd(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return Place();
  return place_of(st);
}

Place place_of_path(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Place();
  return place_of(st);
}

bool same(const Place& a, const Place& b) {
  return a.known && b.known && a.terminal == b.terminal && a.device == b.device &&
         a.inode == b.inode;
}

}  // namespace

bool is_callers_line(int fd, const Settings& s) {
  Place here = place_of_fd(fd);
  if (!here.known) return false;
  for (const std::string& spec : s.com) {
    std::string base = spec.substr(0, spec.find(','));
    if (base == "stdio") {
      if (same(here, place_of_fd(0)) || same(here, place_of_fd(1))) return true;
    } else if (base.rfind("fd:", 0) == 0) {
      int n = std::atoi(base.c_str() + 3);
      if (same(here, place_of_fd(n))) return true;
    } else if (!base.empty() && base[0] == '/') {
      if (same(here, place_of_path(base))) return true;
    }
  }
  return false;
}

bool same_host_file(int fd_a, int fd_b) { return same(place_of_fd(fd_a), place_of_fd(fd_b)); }

int console_host_fd(const Settings& s) {
  if (!is_callers_line(1, s)) return 1;
  if (!is_callers_line(2, s)) return 2;
  return -1;
}

}  // namespace pc
