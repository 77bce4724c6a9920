// The file system under the machine's file layer: everything pc/files.cpp
// does to host paths once it has made them from DOS names. Every file the
// program opens is a regular file, opened without waiting; whole files are
// written through common/whole_file.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/whole_file.h"
#include "pc/host.h"

namespace pc::host {

namespace {

bool ascii_iequal(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// A FIFO would hold open() until a writer came, a device (/dev/zero, a
// terminal) would give endless or foreign bytes: neither is a file.
int refusal(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

std::string current_directory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

std::string match_component(const std::string& dir, const std::string& component) {
  std::string exact = dir == "/" ? "/" + component : dir + "/" + component;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return component;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return component;
  std::string best;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (!ascii_iequal(component, e->d_name)) continue;
    if (!found || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    found = true;
  }
  ::closedir(d);
  return found ? best : component;
}

bool path_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

namespace {

// Tries attempt() again, a millisecond apart, while it fails only because
// someone else holds the file for a moment (EWOULDBLOCK), for at most
// `ms` milliseconds. Whatever the last try left in errno is kept.
template <typename Attempt>
void while_would_block(int ms, Attempt attempt) {
  for (int waited = 0; !attempt() && errno == EWOULDBLOCK && waited < ms; ++waited) ::usleep(1000);
}

}  // namespace

// The type is looked at before the open, so that no device is opened at
// all, and again on the descriptor, for a name replaced in between.
int open_regular(const std::string& path, int flags, int mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = refusal(st.st_mode);
    return -1;
  }
  // A lease on the file makes such an open fail at once rather than wait:
  // quorleague takes one for a moment to learn whether a door still writes
  // to a score file, and gives it back at once. The open is tried again
  // for a bounded time, so that a door's append is not lost to that moment.
  constexpr int kLeaseWaitMs = 200;
  int fd = -1;
  while_would_block(kLeaseWaitMs, [&] {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    return fd >= 0;
  });
  if (fd < 0) return -1;
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : refusal(st.st_mode);
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  // On a regular file the flag changes nothing; it goes so that the
  // descriptor is an ordinary one.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE* open_regular_stream(const std::string& path, const char* mode) {
  int flags;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  bool update = std::strchr(mode, '+') != nullptr;
  flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  int fd = open_regular(path, flags, 0666);
  if (fd < 0) return nullptr;
  const char stream_mode[] = {mode[0], update ? '+' : '\0', '\0'};
  FILE* f = ::fdopen(fd, stream_mode);
  if (!f) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

int appendable(const std::string& path, const std::string& dir) {
  int fd = open_regular(path, O_WRONLY | O_APPEND, 0);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != ENOENT) return errno;
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int rename_without_replacing(const std::string& from, const std::string& to) {
  return ::rename_without_replacing(from.c_str(), to.c_str());
}

bool put_whole_file(const std::string& path, std::string_view bytes, bool replace) {
  int error = write_whole_file(path, replace ? WholeFile::kReplace : WholeFile::kCreate, {.bytes = bytes});
  errno = error;
  return error == 0;
}

namespace {

// Appenders of one file take turns, each for one record (the lock goes
// with the descriptor's close). A record that crosses a page boundary
// reaches the file in two steps, and another appender's look at the size
// between them took the first part for a torn record and filled over the
// second. One that holds its turn for longer (a stopped program) is
// waited for a bounded time; the append then goes on out of turn.
void take_append_turn(int fd) {
  constexpr int kTurnWaitMs = 2000;
  while_would_block(kTurnWaitMs, [&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; });
}

}  // namespace

RecordAppend append_record(const std::string& path, const void* record, size_t size, uint8_t pad) {
  assert(size > 0);
  RecordAppend result;
  int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.opened = true;
  take_append_turn(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  const off_t whole = static_cast<off_t>(size);
  if (off_t rest = st.st_size % whole) {
    // Filled at its own offset, not appended: programs that find the same
    // torn record write the same bytes to the same place, and a record
    // appended meanwhile stands after them, never inside them.
    result.torn_bytes = static_cast<long>(rest);
    std::vector<uint8_t> fill(static_cast<size_t>(whole - rest), pad);
    int pfd = open_regular(path, O_WRONLY, 0);
    ssize_t n = pfd < 0 ? -1 : ::pwrite(pfd, fill.data(), fill.size(), st.st_size);
    int error = n < 0 ? errno : ENOSPC;
    if (pfd >= 0 && ::close(pfd) != 0 && n == static_cast<ssize_t>(fill.size())) {
      n = -1;
      error = errno;
    }
    if (n != static_cast<ssize_t>(fill.size())) {
      result.error = error;
      ::close(fd);
      return result;
    }
  }
  // One write under O_APPEND: the kernel places it at the end in one
  // piece, whoever else appends at the same moment.
  ssize_t n = ::write(fd, record, size);
  if (n != static_cast<ssize_t>(size)) {
    result.error = n < 0 ? errno : ENOSPC;
    if (n > 0) {
      // Taken back only while the torn piece is still the end of the
      // file: what another program has appended after it stays.
      off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) {
        if (::ftruncate(fd, end - n) != 0) result.error = errno;
      }
    }
  }
  if (::close(fd) != 0 && result.error == 0) result.error = errno;
  return result;
}

namespace {

// The directories this program holds, each with the number of takes it
// has to give back, so that a file and its reserve side by side take
// their directory once.
struct HeldDirectory {
  dev_t device;
  ino_t inode;
  int fd;
  int takes;
};
std::vector<HeldDirectory> g_held;

}  // namespace

int lock_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
    return -1;
  }
  for (HeldDirectory& h : g_held)
    if (h.device == st.st_dev && h.inode == st.st_ino) {
      ::close(fd);
      ++h.takes;
      return h.fd;
    }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  g_held.push_back({st.st_dev, st.st_ino, fd, 1});
  return fd;
}

void unlock_directory(int handle) {
  for (size_t i = 0; i < g_held.size(); ++i)
    if (g_held[i].fd == handle && --g_held[i].takes == 0) {
      ::close(handle);
      g_held.erase(g_held.begin() + static_cast<long>(i));
      return;
    }
}

}  // namespace pc::host
