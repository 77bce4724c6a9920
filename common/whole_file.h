// Files written whole: the new bytes go to a temporary file in the
// target's directory, reach the disk, and then take the target's name in
// one step, so that a reader sees the old file or the new one, never a
// part, and a failed or killed write leaves the old file as it was. Both
// programs' files go through here: the virtual PC's (the door's and
// quoredit's) and quorleague's.
#ifndef QUORBIT_COMMON_WHOLE_FILE_H
#define QUORBIT_COMMON_WHOLE_FILE_H

#include <string>
#include <string_view>

enum class WholeFile {
  kReplace,  // the file is written whether or not the name is taken
  kCreate,   // only while the name is free; EEXIST else
};

// What the new file holds: `bytes`, or when `fd` is a descriptor what is
// read from it to its end. A new file (one with no file before it) gets
// `mode` (07777 bits), or with -1 what fopen() would give it.
struct WholeFileSource {
  std::string_view bytes;
  int fd = -1;
  int mode = -1;
};

// Writes the file at the host path `path`. A file replaced keeps its
// owner (where the writer may give it) and mode; through a symbolic link
// the file it names is replaced, in its own directory, and the link
// stays. A name that is there but no regular file is refused before
// anything is written: EISDIR for a directory, EINVAL for the rest
// (FIFOs, devices). Returns 0, or the errno of the step that failed.
int write_whole_file(const std::string& path, WholeFile how, const WholeFileSource& source);

// Renames `from` to `to` only while `to` is free (EEXIST else), also on
// file systems that have no such rename of their own. 0 or -1 and errno.
int rename_without_replacing(const char* from, const char* to);

// Brings a directory's names to the disk (after a rename into it).
void sync_directory(const std::string& dir);

// A writer killed in the instant its temporary file had a name left that
// name behind; each write takes those of writers that are gone from its
// directory, and this takes them from any directory.
void remove_stale_whole_file_temps(const std::string& dir);

#endif  // QUORBIT_COMMON_WHOLE_FILE_H
