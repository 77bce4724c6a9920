/*
 * Gives the league code its file operations: bounded reads, whole replacement, moves, free names
 * and the clearing of leftovers. Functions that take `error` leave a message there when they fail.
 * errno_text reads errno, so it has to run before another call can change it, which is why
 * descriptors are closed after the message is built. Replacing a file and copying one across file
 * systems both go through write_whole_file, whose result written() turns into a message.
 */
#include "league/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/whole_file.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTempSuffix[] = ".tmp";

// The pid in a temporary file's name ".NAME.PID.tmp", or -1.
long temp_pid(const std::string& name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTempSuffix)) return -1;
  std::string stem = name.substr(0, name.size() - std::strlen(kTempSuffix));
  size_t dot = stem.rfind('.');
  // ".a.123.tmp" has the stem ".a.123" and gives 123. ".123.tmp" has only its leading dot, so
  // there is no NAME part and it is not taken for a temporary file.
  if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size()) return -1;
  long pid = 0;
  for (char c : stem.substr(dot + 1)) {
    if (c < '0' || c > '9' || pid > INT_MAX / 10) return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

std::string errno_text(const fs::path& path, const char* doing) {
  return std::string(doing) + " " + path.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write that returns 0 sets no errno, and callers build their message from it.
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool process_alive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  // Signal 0 is not delivered, it only tests for the process. A failure other than ESRCH, such as
  // EPERM, means that the process exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

ReadResult read_whole_file(const fs::path& path, size_t limit, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can refuse
  // it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    error = errno_text(path, "cannot open");
    return ReadResult::kError;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path.string() + " is not a regular file";
    ::close(fd);
    return ReadResult::kError;
  }
  if (static_cast<uintmax_t>(st.st_size) > limit) {
    error = path.string() + " is larger than " + std::to_string(limit) + " bytes";
    ::close(fd);
    return ReadResult::kTooLarge;
  }
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno_text(path, "cannot read");
      ::close(fd);
      return ReadResult::kError;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the bound as well.
    if (out.size() + static_cast<size_t>(n) > limit) {
      error = path.string() + " is larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return ReadResult::kTooLarge;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return ReadResult::kOk;
}

namespace {

// A whole-file write's failure as a message for the sysop.
bool written(const fs::path& path, int failure, std::string& error) {
  if (failure == 0) return true;
  // write_whole_file hands its failure back as a value, and errno_text looks at errno.
  errno = failure;
  if (failure == EISDIR || failure == EINVAL)
    error = path.string() + " is not a regular file; it is left as it is";
  else
    error = errno_text(path, "cannot write");
  return false;
}

}  // namespace

bool replace_file(const fs::path& path, std::string_view data, std::string& error) {
  return written(path, write_whole_file(path.string(), WholeFile::kReplace, {.bytes = data}), error);
}

bool move_file(const fs::path& from, const fs::path& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    // The new name is a change to the folder, so the folder has to be synced for the rename to
    // outlast a power cut.
    sync_directory(to.parent_path().empty() ? "." : to.parent_path().string());
    return true;
  }
  // Only a move between file systems goes on to the copy; any other failure of rename is final.
  if (errno != EXDEV) {
    error = errno_text(from, "cannot move");
    return false;
  }
  // With O_NOFOLLOW a symbolic link fails to open here, so the file it points to is not copied in
  // its place.
  int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno_text(from, "cannot move");
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = from.string() + " is not a regular file; it is left as it is";
    ::close(fd);
    return false;
  }
  const WholeFileSource source{.bytes = {}, .fd = fd, .mode = static_cast<int>(st.st_mode & 07777)};
  bool ok = written(to, write_whole_file(to.string(), WholeFile::kCreate, source), error);
  ::close(fd);
  if (!ok) return false;
  // The original goes only after the copy has succeeded. If it cannot be removed, both files exist
  // and the move reports failure.
  if (::unlink(from.c_str()) != 0) {
    error = errno_text(from, "cannot remove");
    return false;
  }
  return true;
}

void clear_stale_temps(const fs::path& dir) {
  remove_stale_whole_file_temps(dir.empty() ? "." : dir.string());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    long pid = temp_pid(name);
    // symlink_status looks at the entry itself, so a link with such a name is left alone, as is a
    // file whose process still runs.
    if (pid > 0 && !process_alive(pid) && entry.symlink_status(ec).type() == fs::file_type::regular)
      ::unlink(entry.path().c_str());
  }
}

bool ensure_directory(const fs::path& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // `ec` stays clear when the folder was already there, so an existing folder counts as success.
  if (ec || !fs::is_directory(dir)) {
    error = "cannot create the folder " + dir.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

fs::path free_name(const fs::path& dir, const std::string& name) {
  fs::path candidate = dir / name;
  std::error_code ec;
  // A dangling symbolic link counts as taken, since symlink_status does not follow it. The name
  // found is not reserved: another process can still take it before the caller does.
  for (int i = 1; fs::symlink_status(candidate, ec).type() != fs::file_type::not_found; ++i)
    candidate = dir / (name + "." + std::to_string(i));
  return candidate;
}
