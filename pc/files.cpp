// DOS file names on a Linux file system. A DOS program upper-cases names
// and writes backslashes and drive letters; the host has case-sensitive
// names under directories. Every name goes through host_path(), which
// matches each component case-insensitively (an exact match first, else
// the first case variant in byte order of the names in the directory).
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core_internal.h"
#include "pc/host.h"
#include "pc/state.h"

namespace pc {

namespace {

constexpr int kDriveC = FileState::kDriveC;

// The directory of an absolute host path, as host_path gives them.
std::string directory_of(const std::string& host) {
  size_t slash = host.rfind('/');
  assert(slash != std::string::npos);
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Applies components to a base below a root: "." stays, ".." goes up but
// never above the root, as DOS keeps a path inside its drive.
std::string resolve(const std::string& root, std::vector<std::string> below,
                    const std::vector<std::string>& parts) {
  for (const std::string& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!below.empty()) below.pop_back();
      continue;
    }
    below.push_back(p);
  }
  std::string path = root.empty() ? "/" : root;
  for (const std::string& p : below) {
    assert(p != "." && p != ".." && p.find('/') == std::string::npos);
    std::string name = host::match_component(path, p);
    path = path == "/" ? "/" + name : path + "/" + name;
  }
  assert(path.compare(0, root.size(), root) == 0);  // inside its drive
  return path;
}

int drive_of(const char* name, const char** rest) {
  if (name[0] && name[1] == ':') {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 'A' && c <= 'Z') {
      *rest = name + 2;
      return c - 'A';
    }
  }
  *rest = name;
  return -1;
}

}  // namespace

void reset_files(const Settings& s) {
  FileState& f = machine.files;
  f.start_dir = host::current_directory();
  if (f.start_dir.empty()) f.start_dir = "/";
  for (int i = 0; i < 26; ++i) f.drive_root[i] = s.drive[i];
  if (f.drive_root[kDriveC].empty()) f.drive_root[kDriveC] = f.start_dir;
}

std::string host_path(const char* dosname) {
  boot_once();
  if (!dosname) return std::string();
  if (dosname[0] == '/') return resolve("/", {}, split(dosname));
  const char* rest;
  int drive = drive_of(dosname, &rest);
  if (drive < 0) drive = machine.files.current_drive;
  std::string root = machine.files.drive_root[drive];
  if (root.empty()) {
    // A drive without a host directory: a path that cannot exist.
    return std::string("/nonexistent-drive-") + static_cast<char>('A' + drive) + "/" + rest;
  }
  std::vector<std::string> below;
  if (rest[0] != '\\' && rest[0] != '/') below = split(machine.files.drive_cwd[drive]);
  return resolve(root, below, split(rest));
}

FILE* fopen(const char* dosname, const char* mode) { return host::open_regular_stream(host_path(dosname), mode); }

int open(const char* dosname, int flags, int mode) { return host::open_regular(host_path(dosname), flags, mode); }

bool exists(const char* dosname) { return host::path_exists(host_path(dosname)); }

int appendable(const char* dosname) {
  std::string path = host_path(dosname);
  return host::appendable(path, directory_of(path));
}

std::vector<std::string> directory_names(const char* dosname) { return host::names_in(host_path(dosname)); }

int rename(const char* from, const char* to) {
  return host::rename_without_replacing(host_path(from), host_path(to));
}

bool replace_file(const char* dosname, std::string_view bytes) {
  return host::put_whole_file(host_path(dosname), bytes, true);
}

bool create_file(const char* dosname, std::string_view bytes) {
  return host::put_whole_file(host_path(dosname), bytes, false);
}

RecordAppend append_record(const char* dosname, const void* record, size_t size, uint8_t pad) {
  return host::append_record(host_path(dosname), record, size, pad);
}

int getdisk() {
  boot_once();
  return machine.files.current_drive;
}

void setdisk(int drive) {
  boot_once();
  if (drive >= 0 && drive < 26 && !machine.files.drive_root[drive].empty()) machine.files.current_drive = drive;
}

int chdir(const char* dosname) {
  boot_once();
  const char* rest;
  int drive = drive_of(dosname, &rest);
  if (drive < 0) drive = machine.files.current_drive;
  if (machine.files.drive_root[drive].empty()) return -1;
  std::string path = host_path(dosname);
  if (!host::is_directory(path)) return -1;
  const std::string& root = machine.files.drive_root[drive];
  // A drive rooted at "/" holds every host path.
  if (root == "/" || (path.compare(0, root.size(), root) == 0 &&
                      (path.size() == root.size() || path[root.size()] == '/'))) {
    std::string below = path.substr(root.size());
    while (!below.empty() && below[0] == '/') below.erase(0, 1);
    machine.files.drive_cwd[drive] = below;
    return 0;
  }
  return -1;  // outside the drive
}

std::string getcwd() {
  boot_once();
  std::string s(1, static_cast<char>('A' + machine.files.current_drive));
  s += ":\\";
  for (char c : machine.files.drive_cwd[machine.files.current_drive]) {
    if (c == '/') c = '\\';
    else if (c >= 'a' && c <= 'z') c -= 32;
    s += c;
  }
  return s;
}

bool is_plain_name(const char* name) {
  if (!name || !name[0]) return false;
  // "." is the directory itself, ".." and longer runs of dots leave it.
  if (std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') return false;
  return true;
}

int lock_directory_of(const char* dosname) { return host::lock_directory(directory_of(host_path(dosname))); }

void unlock_directory(int handle) { host::unlock_directory(handle); }

}  // namespace pc
