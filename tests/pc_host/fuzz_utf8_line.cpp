// Any bytes through a UTF-8 line, both ways: the first byte picks how the
// rest is split into caller's input and door's output. Decoding gives at
// most one byte per byte typed, never a byte the caller did not type for
// ASCII, and never loses the line's state; encoding never shrinks output.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pc/line.h"
#include "tests/pc_host/fuzz_host_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  keep_fuzzers_alarm();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::string error;
  std::unique_ptr<pc::Line> line = pc::open_host_line("fd:" + std::to_string(fds[0]) + ",utf8", error);
  if (!line) std::abort();

  size_t split = 1 + data[0] % size;
  const uint8_t* typed = data + 1;
  size_t typed_size = split - 1;
  if (typed_size && ::send(fds[1], typed, typed_size, 0) != static_cast<ssize_t>(typed_size)) std::abort();
  line->look();
  size_t got = 0, ascii_in = 0, ascii_out = 0;
  for (size_t i = 0; i < typed_size; ++i) ascii_in += typed[i] < 0x80;
  while (line->available() > 0) {
    uint8_t b = line->take();
    ascii_out += b < 0x80 && b != '?';
    ++got;
  }
  if (got > typed_size || ascii_out > ascii_in) std::abort();

  for (size_t i = split; i < size; ++i) line->send(data[i]);
  line->push();
  size_t wire = 0;
  char buf[16384];
  ssize_t n;
  while ((n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) wire += static_cast<size_t>(n);
  if (wire < size - split || wire > 3 * (size - split)) std::abort();

  line.reset();
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
