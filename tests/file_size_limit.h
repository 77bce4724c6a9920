// A full disk without a disk: the process's file size limit cuts writes
// short at `bytes` (a write that would pass it writes what fits, the next
// one fails with EFBIG), with SIGXFSZ ignored so that the write only fails.
// Both are put back when the limit goes out of scope.
#ifndef QUORBIT_TESTS_FILE_SIZE_LIMIT_H
#define QUORBIT_TESTS_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
  void (*old_handler_)(int);
};

#endif  // QUORBIT_TESTS_FILE_SIZE_LIMIT_H
