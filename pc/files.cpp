// DOS file names on a Linux file system. A DOS program upper-cases names
// and writes backslashes and drive letters; the host has case-sensitive
// names under directories. Every name goes through host_path(), which
// matches each component case-insensitively (an exact match first, else
// the first case variant in byte order of the names in the directory).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/whole_file.h"
#include "pc/core_internal.h"

namespace pc {

namespace {

constexpr int kDriveC = 2;

std::string g_start_dir;
std::string g_drive_root[26];   // host directory of each drive
std::string g_drive_cwd[26];    // current directory below the root, '/'-separated, no leading '/'
int g_current_drive = kDriveC;

// The directory of an absolute host path, as host_path gives them.
std::string directory_of(const std::string& host) {
  size_t slash = host.rfind('/');
  assert(slash != std::string::npos);
  return slash == 0 ? "/" : host.substr(0, slash);
}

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

// The host name of one component inside dir: the component itself when it
// exists as typed, else its first case variant, else as typed (a file
// about to be created).
std::string match_component(const std::string& dir, const std::string& comp) {
  std::string exact = dir == "/" ? "/" + comp : dir + "/" + comp;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return comp;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return comp;
  std::string best;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (!ascii_iequal(comp, e->d_name)) continue;
    if (!found || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    found = true;
  }
  ::closedir(d);
  return found ? best : comp;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Applies components to a base below a root: "." stays, ".." goes up but
// never above the root, as DOS keeps a path inside its drive.
std::string resolve(const std::string& root, std::vector<std::string> below,
                    const std::vector<std::string>& parts) {
  for (const std::string& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!below.empty()) below.pop_back();
      continue;
    }
    below.push_back(p);
  }
  std::string path = root.empty() ? "/" : root;
  for (const std::string& p : below) {
    std::string host = match_component(path, p);
    path = path == "/" ? "/" + host : path + "/" + host;
  }
  return path;
}

int drive_of(const char* name, const char** rest) {
  if (name[0] && name[1] == ':') {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 'A' && c <= 'Z') {
      *rest = name + 2;
      return c - 'A';
    }
  }
  *rest = name;
  return -1;
}

// A FIFO would hold open() until a writer came, a device (/dev/zero, a
// terminal) would give endless or foreign bytes: neither is a file.
int refusal(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// Opens a host path for the program: a regular file only, never waiting.
// The type is looked at before the open, so that no device is opened at
// all, and again on the descriptor, for a name replaced in between.
int open_regular(const std::string& path, int flags, int mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = refusal(st.st_mode);
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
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

}  // namespace

void reset_files(const Settings& s) {
  char buf[4096];
  g_start_dir = ::getcwd(buf, sizeof buf) ? buf : "/";
  for (int i = 0; i < 26; ++i) {
    g_drive_root[i] = s.drive[i];
    g_drive_cwd[i].clear();
  }
  if (g_drive_root[kDriveC].empty()) g_drive_root[kDriveC] = g_start_dir;
  g_current_drive = kDriveC;
}

std::string host_path(const char* dosname) {
  boot_once();
  if (!dosname) return std::string();
  if (dosname[0] == '/') return resolve("/", {}, split(dosname));
  const char* rest;
  int drive = drive_of(dosname, &rest);
  if (drive < 0) drive = g_current_drive;
  std::string root = g_drive_root[drive];
  if (root.empty()) {
    // A drive without a host directory: a path that cannot exist.
    return std::string("/nonexistent-drive-") + static_cast<char>('A' + drive) + "/" + rest;
  }
  std::vector<std::string> below;
  if (rest[0] != '\\' && rest[0] != '/') below = split(g_drive_cwd[drive]);
  return resolve(root, below, split(rest));
}

FILE* fopen(const char* dosname, const char* mode) {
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
  int fd = open_regular(host_path(dosname), flags, 0666);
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

int open(const char* dosname, int flags, int mode) { return open_regular(host_path(dosname), flags, mode); }

bool exists(const char* dosname) {
  std::string p = host_path(dosname);
  return ::access(p.c_str(), F_OK) == 0;
}

std::vector<std::string> directory_names(const char* dosname) {
  std::vector<std::string> names;
  DIR* d = ::opendir(host_path(dosname).c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

int rename(const char* from, const char* to) {
  std::string a = host_path(from), b = host_path(to);
  return rename_without_replacing(a.c_str(), b.c_str());
}

namespace {

bool put_whole_file(const char* dosname, std::string_view bytes, WholeFile how) {
  int error = write_whole_file(host_path(dosname), how, {.bytes = bytes});
  errno = error;
  return error == 0;
}

}  // namespace

bool replace_file(const char* dosname, std::string_view bytes) {
  return put_whole_file(dosname, bytes, WholeFile::kReplace);
}

bool create_file(const char* dosname, std::string_view bytes) {
  return put_whole_file(dosname, bytes, WholeFile::kCreate);
}

namespace {

// Appenders of one file take turns, each for one record (the lock goes
// with the descriptor's close). A record that crosses a page boundary
// reaches the file in two steps, and another appender's look at the size
// between them took the first part for a torn record and filled over the
// second. One that holds its turn for longer (a stopped program) is
// waited for a bounded time; the append then goes on out of turn.
void take_append_turn(int fd) {
  constexpr int kTries = 2000;  // of a millisecond each
  for (int i = 0; i < kTries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    ::usleep(1000);
  }
}

}  // namespace

RecordAppend append_record(const char* dosname, const void* record, size_t size, uint8_t pad) {
  assert(size > 0);
  RecordAppend result;
  std::string path = host_path(dosname);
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

int getdisk() {
  boot_once();
  return g_current_drive;
}

void setdisk(int drive) {
  boot_once();
  if (drive >= 0 && drive < 26 && !g_drive_root[drive].empty()) g_current_drive = drive;
}

int chdir(const char* dosname) {
  boot_once();
  const char* rest;
  int drive = drive_of(dosname, &rest);
  if (drive < 0) drive = g_current_drive;
  if (g_drive_root[drive].empty()) return -1;
  std::string host = host_path(dosname);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  const std::string& root = g_drive_root[drive];
  // A drive rooted at "/" holds every host path.
  if (root == "/" || (host.compare(0, root.size(), root) == 0 &&
                      (host.size() == root.size() || host[root.size()] == '/'))) {
    std::string below = host.substr(root.size());
    while (!below.empty() && below[0] == '/') below.erase(0, 1);
    g_drive_cwd[drive] = below;
    return 0;
  }
  return -1;  // outside the drive
}

std::string getcwd() {
  boot_once();
  std::string s(1, static_cast<char>('A' + g_current_drive));
  s += ":\\";
  for (char c : g_drive_cwd[g_current_drive]) {
    if (c == '/') c = '\\';
    else if (c >= 'a' && c <= 'z') c -= 32;
    s += c;
  }
  return s;
}

bool is_plain_name(const char* name) {
  if (!name || !name[0]) return false;
  // "." is the directory itself, ".." and longer runs of dots leave it.
  if (std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') return false;
  return true;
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

int lock_directory_of(const char* dosname) {
  const std::string dir = directory_of(host_path(dosname));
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

}  // namespace pc
