#include "common/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The directory of a path; "." for a bare name.
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A FIFO would hold open() until a writer came, a device (/dev/zero, a
// terminal) would give endless or foreign bytes: neither is a file.
int refusal(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A descriptor's bytes to its end, through a small buffer: a file moved
// across file systems is never held in memory.
bool copy_all(int to, int from) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// The temporary file of a whole-file write: unnamed where the file
// system can do that (a killed program then leaves nothing behind), else
// a name no DOS program would make and no program of ours takes for one
// of its files, so that nothing mistakes a file being written for one.
struct TempFile {
  int fd = -1;
  std::string name;  // empty while the file has no name
};

// Names of temporary files: the prefix, the writer's process id, a dash.
constexpr char kTempPrefix[] = ".quorbit-";

std::string temp_name(const std::string& dir) {
  return dir + "/" + kTempPrefix + std::to_string(::getpid()) + "-";
}

bool make_temp(const std::string& dir, TempFile& t) {
  // The unnamed file gets its name through /proc.
  if (::access("/proc/self/fd", F_OK) == 0) {
    t.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (t.fd >= 0) return true;
  }
  std::string pattern = temp_name(dir) + "XXXXXX";
  t.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (t.fd < 0) return false;
  t.name = pattern;
  // mkostemp makes the file private; a new file gets what fopen() would
  // give it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(t.fd, 0666 & ~mask);
  return true;
}

// Gives an unnamed temporary file a name of its own beside the target.
bool name_temp(const std::string& dir, TempFile& t) {
  std::string proc = "/proc/self/fd/" + std::to_string(t.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temp_name(dir) + std::to_string(attempt);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      t.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The temporary file takes the target's name.
bool install_temp(const std::string& dir, const std::string& target, WholeFile how, TempFile& t) {
  const bool replace = how == WholeFile::kReplace;
  if (t.name.empty() && !replace) {
    // Linking the unnamed file to the target is the whole step, and fails
    // on an existing name.
    std::string proc = "/proc/self/fd/" + std::to_string(t.fd);
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  // From naming the unnamed file to the rename, a signal that ends the
  // program would leave the name behind: it waits until the rename is
  // done (SIGKILL cannot wait; remove_stale_whole_file_temps clears up
  // after it).
  sigset_t all, old;
  sigfillset(&all);
  const bool hold = t.name.empty();
  if (hold) ::sigprocmask(SIG_BLOCK, &all, &old);
  bool ok = (!t.name.empty() || name_temp(dir, t)) &&
            (replace ? ::rename(t.name.c_str(), target.c_str())
                     : rename_without_replacing(t.name.c_str(), target.c_str())) == 0;
  if (ok) t.name.clear();
  int error = errno;
  // A name the rename did not take goes before the signals are let in.
  if (!ok && !t.name.empty() && hold) {
    ::unlink(t.name.c_str());
    t.name.clear();
  }
  if (hold) ::sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return ok;
}

}  // namespace

void sync_directory(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

int rename_without_replacing(const char* from, const char* to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: a hard link fails on an
  // existing name just the same.
  if (::link(from, to) != 0) return -1;
  return ::unlink(from);
}

void remove_stale_whole_file_temps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const size_t prefix = std::strlen(kTempPrefix);
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, kTempPrefix, prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(e->d_name + prefix, &end, 10);
    if (pid <= 0 || pid > INT32_MAX || *end != '-') continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

int write_whole_file(const std::string& path, WholeFile how, const WholeFileSource& source) {
  assert(source.mode >= -1 && source.mode <= 07777);
  std::string target = path;
  struct stat old;
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return refusal(old.st_mode);
  if (exists && how == WholeFile::kCreate) return EEXIST;
  if (exists) {
    // Through a symbolic link: the file it names is the one replaced,
    // in its own directory, and the link stays.
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real)) target = real;
  }
  const std::string dir = directory_of(target);
  remove_stale_whole_file_temps(dir);

  TempFile t;
  if (!make_temp(dir, t)) return errno;
  bool ok = true;
  if (exists) {
    // The new file is the old one's successor: same owner, same mode.
    if (::fchown(t.fd, old.st_uid, old.st_gid) != 0) {
      // Only root can give a file away; the program's own user keeps it.
    }
    ok = ::fchmod(t.fd, old.st_mode & 07777) == 0;
  } else if (source.mode >= 0) {
    ok = ::fchmod(t.fd, static_cast<mode_t>(source.mode)) == 0;
  }
  ok = ok && (source.fd >= 0 ? copy_all(t.fd, source.fd) : write_all(t.fd, source.bytes)) &&
       ::fsync(t.fd) == 0 && install_temp(dir, target, how, t);
  int error = errno;
  if (!t.name.empty()) ::unlink(t.name.c_str());
  if (::close(t.fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) return error != 0 ? error : EIO;
  // The new name itself reaches the disk with the directory.
  sync_directory(dir);
  return 0;
}
