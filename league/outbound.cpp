/*
 * Queues packets for the mailer by listing their paths in one flow file per node. attach_spool
 * walks the spool folders, each named after its node, and hands the files of each to attach_files.
 * That takes the node's busy file as a lock, reads which paths the flow file already names,
 * appends the others and removes the busy file. Because listed paths are skipped, a run can be
 * repeated without queuing a packet twice. The packets themselves are neither opened nor moved.
 */
#include "league/outbound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "league/files.h"

namespace fs = std::filesystem;

namespace {

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// Four hexadecimal digits each for net and node: net 100, node 26 gives "0064001a".
std::string node_base(const FtnAddress& node) { return hex(node.net, 4) + hex(node.node, 4); }

// The paths a flow file names, without their '^', '#' or '~' marks.
std::set<std::string> named_in(const fs::path& flow) {
  std::set<std::string> names;
  std::vector<uint8_t> data;
  std::string error;
  // A flow file that does not exist yet gives an empty set, so all the files count as new.
  if (read_whole_file(flow, size_t{16} << 20, data, error) != ReadResult::kOk) return names;
  std::string text(data.begin(), data.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line marked '~' or '-' still counts as naming its file, so that file is not listed again.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~' || line[0] == '-')) line.erase(0, 1);
    if (!line.empty()) names.insert(line);
  }
  return names;
}

std::optional<FtnAddress> spool_node(const std::string& name) {
  unsigned zone, net, node;
  char tail;
  // The extra %c catches trailing text: "1.2.3" fills three fields and passes, "1.2.3x" fills four
  // and is refused.
  if (std::sscanf(name.c_str(), "%u.%u.%u%c", &zone, &net, &node, &tail) != 3) return std::nullopt;
  FtnAddress a{static_cast<uint16_t>(zone), static_cast<uint16_t>(net), static_cast<uint16_t>(node)};
  // The limits are tested on the unsigned values, because the casts above wrap: 65537 would become
  // 1.
  if (zone > kFtnMax || net > kFtnMax || node > kFtnMax || !valid_address(a)) return std::nullopt;
  return a;
}

}  // namespace

fs::path zone_outbound(const fs::path& outbound, uint16_t home_zone, uint16_t zone) {
  if (zone == home_zone) return outbound;
  fs::path dir = outbound;
  // += extends the last part of the path without a separator, so zone 2 beside "out" gives
  // "out.002", a sibling folder and not one inside it.
  dir += "." + hex(zone, 3);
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
                  const std::vector<fs::path>& files, std::chrono::milliseconds busy_wait, std::string& error) {
  // With nothing to list, neither the folder nor the busy file is touched.
  if (files.empty()) return true;
  if (!ensure_directory(zone_outbound(outbound, home_zone, node.zone), error)) return false;
  fs::path busy = busy_file(outbound, home_zone, node);
  auto give_up = std::chrono::steady_clock::now() + busy_wait;
  int lock;
  for (;;) {
    // O_EXCL makes creation fail when the file exists, so only one process can get past this line
    // for a node. From here on each way out has to pass the unlink at the end, or the node stays
    // locked.
    lock = ::open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (lock >= 0) break;
    if (errno != EEXIST) {
      error = "cannot create " + busy.string() + ": " + std::strerror(errno);
      return false;
    }
    // The time is checked after a failed try, so even a wait of zero makes one attempt.
    if (std::chrono::steady_clock::now() >= give_up) {
      error = "the mailer is busy with " + format_address(node) + " (" + busy.string() +
              "); the packets stay queued for the next run";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The existence of the file is the lock; the process number inside is only information, so a
  // failed write does not matter.
  std::string pid = std::to_string(::getpid()) + "\n";
  ssize_t ignored = ::write(lock, pid.data(), pid.size());
  (void)ignored;
  ::close(lock);

  fs::path flow = flow_file(outbound, home_zone, node);
  // Read only once the lock is held, so that what the mailer or another run changed before then is
  // seen.
  std::set<std::string> named = named_in(flow);
  std::string lines;
  for (const fs::path& file : files)
    if (!named.count(file.string())) lines += "^" + file.string() + "\n";
  bool ok = true;
  if (!lines.empty()) {
    // One write on a file opened for appending: the mailer reads whole
    // lines or none of ours.
    int fd = ::open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ok = fd >= 0 && ::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    if (!ok) error = "cannot write " + flow.string() + ": " + std::strerror(errno);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      error = "cannot write " + flow.string() + ": " + std::strerror(errno);
      ok = false;
    }
  }
  ::unlink(busy.c_str());
  return ok;
}

// A node that fails does not hold up the rest: its message joins the others in error, one a line,
// and the result is false at the end. No spool folder means there is nothing to send, which is a
// success.
bool attach_spool(const fs::path& door, const fs::path& outbound, uint16_t home_zone,
                  std::chrono::milliseconds busy_wait, std::string& error) {
  fs::path spool = door / kSpoolFolder;
  std::error_code ec;
  if (!fs::is_directory(spool, ec)) return true;
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(spool, ec)) {
    auto node = spool_node(entry.path().filename().string());
    if (!node || !entry.is_directory(ec)) continue;
    std::vector<fs::path> files;
    // Names starting with '.' are unfinished temporary files. Paths are made absolute and
    // normalised because attach_files compares them as text with those in the flow file, and the
    // mailer may run in another directory.
    for (const auto& file : fs::directory_iterator(entry.path(), ec))
      if (file.is_regular_file(ec) && file.path().filename().string()[0] != '.')
        files.push_back(fs::absolute(file.path()).lexically_normal());
    // Directory order is unspecified; sorting makes the order of the lines the same on each run.
    std::sort(files.begin(), files.end());
    std::string failed;
    if (!attach_files(outbound, home_zone, *node, files, busy_wait, failed)) {
      if (!error.empty()) error += "\n";
      error += failed;
      ok = false;
    }
  }
  return ok;
}
