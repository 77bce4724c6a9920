/*
 * Hands the packets waiting in the spool to the mailer by naming each one in the flow file of the
 * node it goes to. attach_spool walks the node folders and passes each folder's sorted packets to
 * attach_files, which takes the node's busy flag, reads the flow file, appends the paths it lacks
 * and lets the flag go. What is shared with the mailer and with other runs lies on disk, so a flow
 * file is read and written here only while its flag is held. A node that fails does not keep the
 * next ones from being tried.
 */
#include "league/outbound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "league/files.h"
#include "league/packet.h"

namespace fs = std::filesystem;

namespace {

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// The zone is not part of the name, since zone_outbound puts it in the folder: net 100, node 2
// gives "00640002" in any zone.
std::string node_base(const FtnAddress& node) { return hex(node.net, 4) + hex(node.node, 4); }

// The paths a flow file names, without their '^', '#' or '~' marks.
std::set<std::string> named_in(const fs::path& flow) {
  std::set<std::string> names;
  std::vector<uint8_t> data;
  std::string error;
  // Any result but kOk gives an empty set, and attach_files then adds every file it was given, as
  // it must for a flow file that does not exist yet.
  if (read_whole_file(flow, size_t{16} << 20, data, error) != ReadResult::kOk) return names;
  std::string text(data.begin(), data.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With the mark gone, a path counts as named whatever is to be done with it, so a packet
    // already listed under another mark is not attached twice.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~' || line[0] == '-')) line.erase(0, 1);
    if (!line.empty()) names.insert(line);
  }
  return names;
}

std::optional<FtnAddress> spool_node(const std::string& name) {
  unsigned zone, net, node;
  char tail;
  // The %c matches only when something follows the third number: "1.100.2" converts three fields
  // and passes, "1.100.2.old" converts four and is refused.
  if (std::sscanf(name.c_str(), "%u.%u.%u%c", &zone, &net, &node, &tail) != 3) return std::nullopt;
  FtnAddress a{static_cast<uint16_t>(zone), static_cast<uint16_t>(net), static_cast<uint16_t>(node)};
  // The casts above keep only the low 16 bits, 65537 becoming 1, so the limits are tested on the
  // numbers as they were read.
  if (zone > kFtnMax || net > kFtnMax || node > kFtnMax || !valid_address(a)) return std::nullopt;
  return a;
}

// The process id at the start of a busy flag, as binkd and quorleague
// write it; -1 when there is none.
long flag_pid(const fs::path& flag) {
  std::vector<uint8_t> data;
  std::string ignored;
  if (read_whole_file(flag, 256, data, ignored) != ReadResult::kOk) return -1;
  size_t at = 0;
  while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
  long pid = 0;
  size_t digits = 0;
  for (; at < data.size() && data[at] >= '0' && data[at] <= '9' && digits < 10; ++at, ++digits)
    pid = pid * 10 + (data[at] - '0');
  // A flag that says "0" gives 0, which take_over_stale treats like -1: such a flag can become
  // stale only by its age.
  return digits > 0 ? pid : -1;
}

// Takes a stale busy flag away: renamed aside first, so that a flag
// another process made meanwhile is put back, never removed.
bool take_over_stale(const fs::path& busy, std::vector<std::string>& notes) {
  struct stat before;
  if (::lstat(busy.c_str(), &before) != 0) return true;  // gone already: try again
  long pid = flag_pid(busy);
  auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(before.st_mtime);
  std::string why;
  // A dead holder makes the flag stale at once. A live one, or a flag without a usable process id,
  // keeps it until the age limit: after 11 hours it stands, after 13 it is taken.
  if (pid > 0 && !process_alive(pid))
    why = "process " + std::to_string(pid) + " that made it is gone";
  else if (age > kStaleBusyAge)
    why = "it is older than " + std::to_string(kStaleBusyAge.count()) + " hours";
  else
    return false;
  fs::path aside = busy;
  aside += "." + std::to_string(::getpid()) + ".stale";
  if (::rename(busy.c_str(), aside.c_str()) != 0) return true;
  struct stat taken;
  // The path may have changed hands between the first lstat and the rename. Inode and device tell
  // whether the file now aside is the one that was judged stale; if not, link puts it back, and as
  // link never replaces a file, a still newer flag is left alone.
  if (::lstat(aside.c_str(), &taken) == 0 && (taken.st_ino != before.st_ino || taken.st_dev != before.st_dev)) {
    if (::link(aside.c_str(), busy.c_str()) != 0) {
      // Someone holds the node again by now: theirs stays.
    }
    ::unlink(aside.c_str());
    return true;
  }
  ::unlink(aside.c_str());
  notes.push_back("took over the stale busy flag " + busy.string() + ": " + why);
  return true;
}

}  // namespace

bool own_packet_name(const std::string& name, const std::string& tag) {
  if (!name.starts_with(tag + "_") || !name.ends_with(kPacketSuffix)) return false;
  // The '_' that ends the prefix cannot lie within ".qlp", so the two cuts never overlap;
  // "LEAGUE_1_100_2_17.qlp" leaves "1_100_2_17".
  std::string_view rest(name);
  rest.remove_prefix(tag.size() + 1);
  rest.remove_suffix(std::strlen(kPacketSuffix));
  int fields = 0;
  size_t digits = 0;
  for (char c : rest) {
    if (c == '_') {
      if (digits == 0) return false;
      ++fields;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 10) {
      ++digits;
    } else {
      return false;
    }
  }
  // Each '_' closes one number, so three of them and at least one digit after the last make four
  // numbers. Ten digits are enough for the largest sequence number, 4294967295.
  return fields == 3 && digits > 0;
}

// Three is the least width, not a limit: zone 2 gives ".002" and zone 4096 gives ".1000".
std::string zone_extension(uint16_t zone) { return "." + hex(zone, 3); }

fs::path zone_outbound(const fs::path& outbound, uint16_t home_zone, uint16_t zone) {
  if (zone == home_zone) return outbound;
  fs::path dir = outbound;
  // Path += adds text without a separator, so "outbound" becomes its sibling "outbound.002"; with
  // a slash at its end it would become a folder inside instead.
  dir += zone_extension(zone);
  return dir;
}

fs::path flow_file(const fs::path& outbound, uint16_t home_zone, const FtnAddress& node) {
  return zone_outbound(outbound, home_zone, node.zone) / (node_base(node) + ".flo");
}

fs::path busy_file(const fs::path& outbound, uint16_t home_zone, const FtnAddress& node) {
  return zone_outbound(outbound, home_zone, node.zone) / (node_base(node) + ".bsy");
}

fs::path spool_folder(const fs::path& door, const FtnAddress& node) {
  return door / kSpoolFolder /
         (std::to_string(node.zone) + "." + std::to_string(node.net) + "." + std::to_string(node.node));
}

bool attach_files(const fs::path& outbound, uint16_t home_zone, const FtnAddress& node,
                  const std::vector<fs::path>& files, std::chrono::milliseconds busy_wait,
                  std::vector<std::string>& notes, std::string& error) {
  if (files.empty()) return true;
  // The folder must exist before anything else, as the busy flag is made in it too.
  if (!ensure_directory(zone_outbound(outbound, home_zone, node.zone), error)) return false;
  fs::path busy = busy_file(outbound, home_zone, node);
  auto give_up = std::chrono::steady_clock::now() + busy_wait;
  // The flag is written whole under a temporary name and linked into
  // place, so that it never stands without the pid that tells whether
  // its holder still runs, whenever this run is cut short.
  fs::path zone_dir = busy.parent_path();
  clear_stale_temps(zone_dir);
  // It lies in the flag's own folder because a hard link cannot cross file systems, and carries
  // the process id so that two runs do not write to the same file.
  fs::path mine = zone_dir / ("." + busy.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  std::string pid = std::to_string(::getpid()) + "\n";
  ::unlink(mine.c_str());
  int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && write_all(fd, reinterpret_cast<const uint8_t*>(pid.data()), pid.size());
  if (!ok) error = errno_text(mine, fd < 0 ? "cannot create" : "cannot write");
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    error = errno_text(mine, "cannot write");
    ok = false;
  }
  for (; ok;) {
    // link either makes the flag or fails with EEXIST, in one step, so of several processes trying
    // at once only one gets the node.
    if (::link(mine.c_str(), busy.c_str()) == 0) break;
    if (errno != EEXIST) {
      error = errno_text(busy, "cannot create");
      ok = false;
    } else if (take_over_stale(busy, notes)) {
      continue;
    } else if (std::chrono::steady_clock::now() >= give_up) {
      // The deadline is looked at only after a failed try, so a wait of zero still tries once.
      error = "the mailer is busy with " + format_address(node) + " (" + busy.string() +
              "); the packets stay queued for the next run";
      ok = false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ::unlink(mine.c_str());
  if (!ok) return false;

  fs::path flow = flow_file(outbound, home_zone, node);
  // Read only now that the flag is held: an earlier reading could miss lines that another holder
  // added or marked meanwhile.
  std::set<std::string> named = named_in(flow);
  std::string lines;
  for (const fs::path& file : files)
    if (!named.count(file.string())) lines += "^" + file.string() + "\n";
  if (!lines.empty()) {
    // One write on a file opened for appending, under the busy flag: the
    // mailer reads whole lines or none of ours, and a write the disk cut
    // short is taken back to the flow file's old end.
    fd = ::open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st;
    // The size before the write is the point ftruncate goes back to; it stays the right one
    // because those who honour the flag add nothing meanwhile.
    ok = fd >= 0 && ::fstat(fd, &st) == 0;
    if (!ok) error = errno_text(flow, "cannot open");
    if (ok) {
      ssize_t n = ::write(fd, lines.data(), lines.size());
      if (n != static_cast<ssize_t>(lines.size())) {
        // A short write sets no errno, so one is chosen for the message: 40 of 90 bytes written is
        // reported as a full disk, and the 40 are cut off again.
        if (n >= 0) errno = ENOSPC;
        error = errno_text(flow, "cannot write");
        ok = false;
        if (n > 0 && ::ftruncate(fd, st.st_size) != 0) error += "; a part of a line is left in it";
      }
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      error = errno_text(flow, "cannot write");
      ok = false;
    }
  }
  ::unlink(busy.c_str());
  return ok;
}

bool attach_spool(const fs::path& door, const std::string& tag, const fs::path& outbound, uint16_t home_zone,
                  std::chrono::milliseconds busy_wait, std::vector<std::string>& notes, std::string& error) {
  fs::path spool = door / kSpoolFolder;
  std::error_code ec;
  // No spool folder means that nothing waits, which is success. The status is taken without
  // following links, so a link in its place is not walked.
  if (fs::symlink_status(spool, ec).type() != fs::file_type::directory) return true;
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(spool, ec)) {
    auto node = spool_node(entry.path().filename().string());
    if (!node || entry.symlink_status(ec).type() != fs::file_type::directory) continue;
    clear_stale_temps(entry.path());
    std::vector<fs::path> files;
    for (const auto& file : fs::directory_iterator(entry.path(), ec))
      if (file.symlink_status(ec).type() == fs::file_type::regular &&
          own_packet_name(file.path().filename().string(), tag))
        files.push_back(fs::absolute(file.path()).lexically_normal());
    // Directory order is not defined; sorting makes it repeatable. It goes by text, so sequence 10
    // comes before 9.
    std::sort(files.begin(), files.end());
    std::string failed;
    // Each node reports into a string of its own, and the failures are joined with newlines, so
    // the caller sees all of them and not just the last.
    if (!attach_files(outbound, home_zone, *node, files, busy_wait, notes, failed)) {
      if (!error.empty()) error += "\n";
      error += failed;
      ok = false;
    }
  }
  return ok;
}
