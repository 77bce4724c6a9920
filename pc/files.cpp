// DOS file names on a Linux file system. A DOS program upper-cases names
// and writes backslashes and drive letters; the host has case-sensitive
// names under directories. Every name goes through host_path(), which
// matches each component case-insensitively (an exact match first, else
// the first case variant in byte order of the names in the directory).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core_internal.h"

namespace pc {

namespace {

constexpr int kDriveC = 2;

std::string g_start_dir;
std::string g_drive_root[26];   // host directory of each drive
std::string g_drive_cwd[26];    // current directory below the root, '/'-separated, no leading '/'
int g_current_drive = kDriveC;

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
  std::string p = host_path(dosname);
  struct stat st;
  // A directory is not a file, whatever fopen() of the host would allow.
  if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  return std::fopen(p.c_str(), mode);
}

int open(const char* dosname, int flags, int mode) {
  std::string p = host_path(dosname);
  return ::open(p.c_str(), flags | O_CLOEXEC, mode);
}

bool exists(const char* dosname) {
  std::string p = host_path(dosname);
  return ::access(p.c_str(), F_OK) == 0;
}

int rename(const char* from, const char* to) {
  std::string a = host_path(from), b = host_path(to);
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: a hard link fails on an
  // existing name just the same.
  if (::link(a.c_str(), b.c_str()) != 0) return -1;
  return ::unlink(a.c_str());
}

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool replace_file(const char* dosname, std::string_view bytes) {
  const std::string target = host_path(dosname);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  // A name no DOS program would make, so that nothing mistakes a file
  // being written for one of its own.
  std::string temp = dir + "/.quorbit-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp makes the file private; a file that others read (the game's
  // nodes may run as other users) keeps its permissions.
  struct stat st;
  mode_t mode = 0644;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  // The rename itself reaches the disk with the directory.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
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

}  // namespace pc
