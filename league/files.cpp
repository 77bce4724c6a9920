/*
 * Reads, replaces and moves files through POSIX calls, turning each reported failure into an error
 * text for the caller. Replacing and renaming both finish by syncing the target folder, so that
 * the new name itself reaches the disk. A move is a plain rename where possible; between file
 * systems it is put together from the bounded reader and the replacer, followed by removal of the
 * source.
 */
#include "league/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

std::string errno_text(const fs::path& path, const char* doing) {
  return std::string(doing) + " " + path.string() + ": " + std::strerror(errno);
}

// write may take only part of the data, so the loop goes on from the first byte not yet written
// and repeats an interrupted call. A result of 0 counts as failure, which keeps the loop from
// spinning.
bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void sync_directory(const fs::path& dir) {
  // A bare file name has an empty parent path, which here means the current directory.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

ReadResult read_whole_file(const fs::path& path, size_t limit, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // error stays untouched for a missing file; the result alone reports it.
    if (errno == ENOENT) return ReadResult::kMissing;
    error = errno_text(path, "cannot open");
    return ReadResult::kError;
  }
  struct stat st;
  // Made on the open descriptor, the check concerns the very file that is read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path.string() + " is not a regular file";
    ::close(fd);
    return ReadResult::kError;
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
    // Tested before the bytes are added, so out never grows past limit; a file of exactly limit
    // bytes still passes.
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

bool replace_file(const fs::path& path, std::string_view data, std::string& error) {
  fs::path dir = path.parent_path();
  fs::path temp = dir / ("." + path.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno_text(temp, "cannot create");
    return false;
  }
  // The sync must come before the rename, or a crash could leave the final name on data that never
  // reached the disk.
  bool ok = write_all(fd, reinterpret_cast<const uint8_t*>(data.data()), data.size()) && ::fsync(fd) == 0;
  if (!ok) error = errno_text(temp, "cannot write");
  // close can report a late write error. It runs in either case, but an earlier error text is
  // kept.
  if (::close(fd) != 0 && ok) {
    error = errno_text(temp, "cannot write");
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno_text(path, "cannot rename into");
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_directory(dir);
  return true;
}

bool move_file(const fs::path& from, const fs::path& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    sync_directory(to.parent_path());
    return true;
  }
  if (errno != EXDEV) {
    error = errno_text(from, "cannot move");
    return false;
  }
  std::vector<uint8_t> data;
  // Packets are bounded well below this; nothing larger is ever moved.
  if (read_whole_file(from, size_t{64} << 20, data, error) != ReadResult::kOk) return false;
  if (!replace_file(to, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error))
    return false;
  // The copy is complete under its new name by now, so stopping here leaves two files rather than
  // none. A failed removal returns false although the target exists.
  if (::unlink(from.c_str()) != 0) {
    error = errno_text(from, "cannot remove");
    return false;
  }
  return true;
}

bool ensure_directory(const fs::path& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    error = "cannot create the folder " + dir.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

fs::path free_name(const fs::path& dir, const std::string& name) {
  fs::path candidate = dir / name;
  std::error_code ec;
  for (int i = 1; fs::exists(candidate, ec); ++i) candidate = dir / (name + "." + std::to_string(i));
  return candidate;
}
