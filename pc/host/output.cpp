// What the machine writes to the host for the sysop: the copy of the DOS
// console on a descriptor, and the lines of the sysop's log file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host.h"

namespace pc::host {

void write_out(int fd, const char* data, size_t length) {
  while (fd >= 0 && length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

std::string append_to_file(const std::string& path, std::string_view line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  if (!line.empty()) {
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
  }
  ::close(fd);
  return "";
}

}  // namespace pc::host
