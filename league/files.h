// Whole-file reads with a bound, and files replaced only whole: written
// under a temporary name in the same folder, synced, then renamed.
#ifndef QUORBIT_LEAGUE_FILES_H
#define QUORBIT_LEAGUE_FILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum class ReadResult { kOk, kMissing, kTooLarge, kError };

// A regular file's bytes, at most `limit` of them. FIFOs and devices are
// refused (opened without blocking, checked before reading).
ReadResult read_whole_file(const std::filesystem::path& path, size_t limit, std::vector<uint8_t>& out,
                           std::string& error);

// Writes `data` as `path`: a reader sees the old file or the new one,
// never a part. Temporary files start with '.', which the mailer does not
// send and the importer does not take.
bool replace_file(const std::filesystem::path& path, std::string_view data, std::string& error);

// Moves a file to `to`, across file systems too (copy, sync, then remove).
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Creates the folder and its parents when missing.
bool ensure_directory(const std::filesystem::path& dir, std::string& error);

// The name in `dir` that is `name`, or `name.1`, `name.2`, ... when taken.
std::filesystem::path free_name(const std::filesystem::path& dir, const std::string& name);

#endif  // QUORBIT_LEAGUE_FILES_H
