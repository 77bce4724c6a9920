// What the machine asks of its host. The core, the boot and the file
// layer of the virtual PC never call Linux themselves: they call these,
// which pc/host/ implements (as it implements the lines, pc/line.h, and
// the displays, pc/machine.h), so that one folder holds every system call.
#ifndef QUORBIT_PC_HOST_H
#define QUORBIT_PC_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace pc::host {

// ------------------------------------------------------------ Process ----

// At boot, before any terminal or line is touched (pc/host/signals.cpp):
// a broken pipe is a write error, not the end of the program, and a
// signal that ends the program first gives back every terminal the
// backends have noted.
void take_signals();
// A broken pipe is a write error (also on a test machine).
void ignore_broken_pipes();

// --------------------------------------------------------------- Wait ----

// One descriptor of the machine's idle wait (pc/host/wait.cpp). `events`
// as a device asked for them (Device::poll_fd), or, with `for_room`, room
// to write; `ready` says afterwards whether the descriptor woke the wait.
struct Waiting {
  int fd;
  short events;
  bool for_room;
  bool ready = false;
  short revents = 0;
};

// Waits until one of `waiting` is ready, a signal that leaves a note for
// the program (a hang-up, a snapshot) comes, or `timeout_ms` passes (0:
// only looks; never negative). True when anything woke it.
bool wait(std::vector<Waiting>& waiting, int timeout_ms);

// ------------------------------------------------------------- Output ----

// All of `data` to a descriptor of the host's (the copy of the DOS
// console for the sysop), as far as it takes it.
void write_out(int fd, const char* data, size_t length);
// Appends `line` in one write to a regular file, created when missing,
// never waiting for a FIFO or device named by mistake (the sysop's log);
// nothing with an empty line. "" or why it could not.
std::string append_to_file(const std::string& path, std::string_view line);

// -------------------------------------------------------------- Files ----
// Host paths, absolute, as the file layer (pc/files.cpp) makes them from
// DOS names (pc/host/files.cpp).

// The process's current directory, "" when it cannot be had.
std::string current_directory();
// The name of `component` inside `dir`: itself when it exists as typed,
// else its first case variant in byte order of the directory's names,
// else as typed (a file about to be created).
std::string match_component(const std::string& dir, const std::string& component);
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// The names in a directory but "." and "..", as the directory lists them.
std::vector<std::string> names_in(const std::string& dir);

// Opens a regular file only, never waiting (open(2)'s flags and mode): a
// FIFO or device is refused with EINVAL, a directory with EISDIR.
int open_regular(const std::string& path, int flags, int mode);
// The same as a stream, fopen(3)'s mode ("r", "w", "a", with "+", "x").
FILE* open_regular_stream(const std::string& path, const char* mode);
// As pc::appendable, on a host path and its directory.
int appendable(const std::string& path, const std::string& dir);

// rename() that refuses a taken name, as DOS does.
int rename_without_replacing(const std::string& from, const std::string& to);
// Writes the whole file (common/whole_file.h); false with errno set.
bool put_whole_file(const std::string& path, std::string_view bytes, bool replace);
// As pc::append_record, on a host path.
RecordAppend append_record(const std::string& path, const void* record, size_t size, uint8_t pad);
// As pc::lock_directory_of and unlock_directory, on the host directory.
int lock_directory(const std::string& dir);
void unlock_directory(int handle);

}  // namespace pc::host

#endif  // QUORBIT_PC_HOST_H
