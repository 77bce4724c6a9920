// Whole-file reads with a bound, files replaced only whole (written under
// a temporary name in the same folder, synced, then renamed), and moves
// that never hold a file in memory.
#ifndef QUORBIT_LEAGUE_FILES_H
#define QUORBIT_LEAGUE_FILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum class ReadResult { kOk, kMissing, kTooLarge, kError };

// A regular file's bytes, at most `limit` of them; a larger file is
// refused by its size before a byte is read. FIFOs and devices are
// refused (opened without blocking, checked before reading).
ReadResult read_whole_file(const std::filesystem::path& path, size_t limit, std::vector<uint8_t>& out,
                           std::string& error);

// Writes `data` as `path` (common/whole_file.h): a reader sees the old
// file or the new one, never a part. A file replaced keeps its owner and
// mode; through a symbolic link, the file it names is replaced and the
// link stays. Its temporary file is hidden (a name that starts with a
// dot), which the mailer does not send and the importer and the spool do
// not take.
bool replace_file(const std::filesystem::path& path, std::string_view data, std::string& error);

// Moves a file to `to`, a name not yet taken: a rename, or across file
// systems a whole-file copy through a small buffer, with the original's
// mode, then the original removed. A symbolic link is moved as the link, never followed.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Removes the temporary files of `dir` that runs cut short left behind:
// those of whole-file writes, and the ".NAME.PID.tmp" ones (the mailer's
// busy flags) once PID is gone.
void clear_stale_temps(const std::filesystem::path& dir);

// Creates the folder and its parents when missing.
bool ensure_directory(const std::filesystem::path& dir, std::string& error);

// The name in `dir` that is `name`, or `name.1`, `name.2`, ... when taken.
std::filesystem::path free_name(const std::filesystem::path& dir, const std::string& name);

// All of `data` to `fd`; false with errno set by the call that failed (a
// write that takes nothing more is a full disk).
bool write_all(int fd, const uint8_t* data, size_t size);

// "doing PATH: the system's reason" for the errno of the call that failed.
std::string errno_text(const std::filesystem::path& path, const char* doing);

// True while a process of that id runs (or is not ours to signal).
bool process_alive(long pid);

#endif  // QUORBIT_LEAGUE_FILES_H
