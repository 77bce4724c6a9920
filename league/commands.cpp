#include "league/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "league/bulletin.h"
#include "league/crc32.h"
#include "league/files.h"
#include "league/league_file.h"
#include "league/outbound.h"
#include "league/packet.h"

namespace fs = std::filesystem;

namespace {

constexpr char kScoreFile[] = "PLAYER.DAT";
constexpr size_t kConfigMaxSize = 64 * 1024;
constexpr size_t kStateMaxSize = 1024;

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every whole record of PLAYER.DAT, oldest first; a torn last one is left
// out, as the door leaves it out of its list.
bool read_score_file(const fs::path& door, std::vector<player_struct>& records, std::string& error) {
  records.clear();
  fs::path path = door / kScoreFile;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT) return true;
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  player_struct record;
  while (read_player(file, record)) records.push_back(record);
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) error = "cannot read " + path.string();
  return !failed;
}

// LEAGUE.STA: how many records of PLAYER.DAT have been exported, the last
// sequence number used, and the CRC-32 of those records, which tells a
// score file started afresh (deleted by the sysop) from one that grew:
// three lines "records N", "sequence S", "check XXXXXXXX".
struct ExportState {
  uint64_t records = 0;
  uint32_t sequence = 0;
  uint32_t check = 0;
};

uint32_t records_check(const std::vector<player_struct>& records, size_t count) {
  std::vector<uint8_t> bytes(count * kPlayerRecordSize);
  for (size_t i = 0; i < count; ++i) {
    uint8_t record[kPlayerRecordSize];
    encode_player(records[i], record);
    std::memcpy(bytes.data() + i * kPlayerRecordSize, record, sizeof record);
  }
  return crc32(bytes.data(), bytes.size());
}

bool load_state(const fs::path& door, ExportState& state, std::string& error) {
  std::vector<uint8_t> data;
  fs::path path = door / kExportState;
  ReadResult result = read_whole_file(path, kStateMaxSize, data, error);
  if (result == ReadResult::kMissing) return true;
  if (result != ReadResult::kOk) return false;
  std::string text(as_text(data));
  unsigned long long records, sequence;
  unsigned check;
  char tail;
  if (std::sscanf(text.c_str(), "records %llu\nsequence %llu\ncheck %8x\n%c", &records, &sequence, &check,
                  &tail) != 3 ||
      sequence > UINT32_MAX) {
    error = path.string() + " is damaged; it should hold three lines, \"records N\", \"sequence S\" and " +
            "\"check XXXXXXXX\"";
    return false;
  }
  state.records = records;
  state.sequence = static_cast<uint32_t>(sequence);
  state.check = check;
  return true;
}

bool save_state(const fs::path& door, const ExportState& state, std::string& error) {
  char check[16];
  std::snprintf(check, sizeof check, "%08x", state.check);
  std::string text = "records " + std::to_string(state.records) + "\nsequence " + std::to_string(state.sequence) +
                     "\ncheck " + check + "\n";
  return replace_file(door / kExportState, text, error);
}

// binkd's folders are binkd's to make: one that is missing is a mistake in
// LEAGUE.CFG, which quorleague reports rather than leave packets where
// binkd never looks.
bool mailer_folder(const fs::path& dir, const char* setting, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  error = std::string("the ") + setting + " folder " + dir.string() + " (" + setting + " in " + kConfigFile +
          ") does not exist";
  return false;
}

using PacketId = std::tuple<FtnAddress, uint32_t>;
using RecordId = std::tuple<FtnAddress, uint32_t, uint16_t>;

class Importer {
 public:
  Importer(const fs::path& door, const LeagueConfig& config, RunLog& log) : door_(door), config_(config), log_(log) {}

  bool run(std::string& error) {
    LeagueFile league;
    if (!load_league_file(door_ / kLeagueFile, league, error)) return false;
    for (const LeagueRecord& r : league.records) {
      packets_.insert({r.origin, r.sequence});
      records_.insert({r.origin, r.sequence, r.index});
    }
    if (!mailer_folder(config_.inbound, "inbound", error) || !ensure_directory(door_ / kWorkFolder, error))
      return false;

    // A packet in the work folder was accepted by a run that did not
    // finish it: it is finished first, and it is no replay.
    for (const fs::path& path : files_in(door_ / kWorkFolder, false))
      if (!finish(path, error)) return false;

    struct Accepted {
      PacketId id;
      fs::path path;
    };
    std::vector<Accepted> accepted;
    for (const fs::path& path : files_in(config_.inbound, true)) {
      std::vector<uint8_t> data;
      std::string why;
      ReadResult read = read_whole_file(path, kPacketMaxSize, data, why);
      if (read == ReadResult::kMissing) continue;
      if (read == ReadResult::kTooLarge) {
        if (!reject(path, "malformed: larger than any league packet", error)) return false;
        continue;
      }
      if (read != ReadResult::kOk) {
        error = why;
        return false;
      }
      Packet packet;
      Verdict verdict = decode_packet(data.data(), data.size(), config_, packet);
      if (!verdict) {
        if (!reject(path, verdict.reason, error)) return false;
        continue;
      }
      accepted.push_back({{packet.origin, packet.sequence}, path});
    }
    std::sort(accepted.begin(), accepted.end(),
              [](const Accepted& a, const Accepted& b) { return a.id < b.id || (a.id == b.id && a.path < b.path); });
    for (const Accepted& a : accepted) {
      const auto& [origin, sequence] = a.id;
      if (packets_.count(a.id)) {
        if (!reject(a.path,
                    "replayed: sequence number " + std::to_string(sequence) + " from " + format_address(origin) +
                        " was already imported",
                    error))
          return false;
        continue;
      }
      Packet named{config_.tag, origin, sequence, "", {}};
      fs::path work = door_ / kWorkFolder / packet_file_name(named);
      if (!move_file(a.path, work, error)) return false;
      if (!finish(work, error)) return false;
    }
    // Also what an earlier run forwarded while the mailer held the node.
    if (config_.is_hub) {
      std::string failed;
      if (!attach_spool(door_, config_.outbound, config_.address.zone, busy_wait, failed))
        log_.say("warning: " + failed);
    }
    return true;
  }

  std::chrono::milliseconds busy_wait{0};

 private:
  // Regular files of a folder, by name; from the inbound only packets.
  std::vector<fs::path> files_in(const fs::path& dir, bool packets_only) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      if (name[0] == '.' || !entry.is_regular_file(ec)) continue;
      if (packets_only && !is_packet_file_name(name)) continue;
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  bool reject(const fs::path& path, const std::string& reason, std::string& error) {
    fs::path bad = door_ / kBadFolder;
    if (!ensure_directory(bad, error)) return false;
    fs::path to = free_name(bad, path.filename().string());
    if (!move_file(path, to, error)) return false;
    std::string why = "file: " + path.string() + "\nreason: " + reason + "\n";
    if (!replace_file(to.string() + ".why", why, error)) return false;
    log_.say("rejected " + path.filename().string() + ": " + reason);
    return true;
  }

  // Forwards (on the hub), merges and removes one accepted packet of the
  // work folder. Each step can be done again: the forwarded copies are
  // replaced whole, and records already in LEAGUE.DAT are not added.
  bool finish(fs::path path, std::string& error) {
    std::vector<uint8_t> data;
    if (read_whole_file(path, kPacketMaxSize, data, error) != ReadResult::kOk) return false;
    Packet packet;
    Verdict verdict = decode_packet(data.data(), data.size(), config_, packet);
    if (!verdict) return reject(path, verdict.reason, error);
    std::string name = packet_file_name(packet);
    bool forwarded = path.string().ends_with(kForwardedSuffix);
    if (config_.is_hub && !forwarded) {
      const Member* origin = config_.member(packet.origin);
      assert(origin);  // decode_packet takes no other
      std::vector<uint8_t> endorsed = endorse_packet(data, origin->key, config_.secret_key);
      for (const Member& member : config_.members) {
        if (member.address == packet.origin) continue;
        fs::path spool = spool_folder(door_, member.address);
        if (!ensure_directory(spool, error) || !replace_file(spool / name, as_text(endorsed), error)) return false;
      }
      fs::path marked = path;
      marked += kForwardedSuffix;
      if (!move_file(path, marked, error)) return false;
      path = marked;
    }
    size_t added = 0;
    for (size_t i = 0; i < packet.records.size(); ++i) {
      RecordId id{packet.origin, packet.sequence, static_cast<uint16_t>(i)};
      if (records_.count(id)) continue;
      if (!appender_open_ && !(appender_open_ = appender_.open(door_ / kLeagueFile, error))) return false;
      LeagueRecord record{packet.origin, packet.sequence, static_cast<uint16_t>(i), packet.records[i], packet.board};
      if (!appender_.append(record, error)) return false;
      records_.insert(id);
      ++added;
    }
    if (::unlink(path.c_str()) != 0) {
      error = "cannot remove " + path.string() + ": " + std::strerror(errno);
      return false;
    }
    packets_.insert({packet.origin, packet.sequence});
    log_.say("imported " + name + " from " + format_address(packet.origin) + " (" + packet.board +
             "): " + std::to_string(added) + " scores" + (config_.is_hub ? ", forwarded" : ""));
    return true;
  }

  const fs::path& door_;
  const LeagueConfig& config_;
  RunLog& log_;
  std::set<PacketId> packets_;
  std::set<RecordId> records_;
  LeagueAppender appender_;
  bool appender_open_ = false;
};

}  // namespace

std::optional<LeagueConfig> load_config(const fs::path& door, std::string& error) {
  error.clear();
  std::vector<uint8_t> data;
  ReadResult result = read_whole_file(door / kConfigFile, kConfigMaxSize, data, error);
  if (result == ReadResult::kMissing) return std::nullopt;
  if (result != ReadResult::kOk) return std::nullopt;
  return parse_config(as_text(data), door, error);
}

bool run_bulletin(const fs::path& door, const LeagueConfig* config, int top, RunLog& log, std::string& error) {
  std::vector<player_struct> players;
  if (!read_score_file(door, players, error)) return false;
  std::vector<Ranked> local = rank_players(players);
  size_t scores = std::count_if(players.begin(), players.end(), sound_player);
  std::optional<LeagueView> view;
  if (config) {
    LeagueFile league;
    if (!load_league_file(door / kLeagueFile, league, error)) return false;
    std::map<FtnAddress, BoardScores> boards;
    for (const LeagueRecord& r : league.records) {
      if (r.origin == config->address) continue;  // this board's own scores come from PLAYER.DAT
      BoardScores& b = boards[r.origin];
      b.address = r.origin;
      b.name = r.board;  // the latest name it sent
      b.records.push_back(r.player);
    }
    boards[config->address] = BoardScores{config->address, config->name, players};
    std::vector<BoardScores> list;
    for (auto& [address, b] : boards) list.push_back(std::move(b));
    view = league_view(list);
    view->tag = config->tag;
    view->address = config->address;
    view->board = config->name + " (" + format_address(config->address) + ")";
  }
  std::string screen = render_bulletin(local, top, view ? &*view : nullptr, scores);
  if (!replace_file(door / kBulletinFile, screen, error)) return false;
  log.say("wrote " + std::string(kBulletinFile) + ": " + std::to_string(local.size()) + " players" +
          (view ? ", " + std::to_string(view->standings.size()) + " boards in the league" : ""));
  return true;
}

bool run_export(const fs::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait, RunLog& log,
                std::string& error) {
  if (!mailer_folder(config.outbound, "outbound", error)) return false;
  std::vector<player_struct> players;
  if (!read_score_file(door, players, error)) return false;
  ExportState state;
  if (!load_state(door, state, error)) return false;
  if (players.size() < state.records || records_check(players, state.records) != state.check) {
    log.say("PLAYER.DAT is not the one of the last export: it was started afresh and is exported from its start");
    state.records = 0;
  }
  std::vector<player_struct> fresh;
  size_t damaged = 0;
  for (size_t i = state.records; i < players.size(); ++i)
    if (sound_player(players[i]) && league_name_ok(players[i]))
      fresh.push_back(players[i]);
    else
      ++damaged;
  if (damaged) log.say("left out " + std::to_string(damaged) + " damaged records of PLAYER.DAT");

  std::vector<FtnAddress> to;
  if (config.is_hub)
    for (const Member& m : config.members) to.push_back(m.address);
  else
    to.push_back(config.hub);
  for (size_t at = 0; at < fresh.size(); at += kPacketMaxRecords) {
    size_t end = std::min(fresh.size(), at + kPacketMaxRecords);
    if (state.sequence == UINT32_MAX) {
      error = "the sequence numbers of this board are used up";
      return false;
    }
    Packet packet{config.tag, config.address, state.sequence + 1, config.name,
                  std::vector<player_struct>(fresh.begin() + at, fresh.begin() + end)};
    std::vector<uint8_t> bytes = encode_packet(packet, config.secret_key);
    std::string name = packet_file_name(packet);
    for (const FtnAddress& node : to) {
      fs::path spool = spool_folder(door, node);
      if (!ensure_directory(spool, error) ||
          !replace_file(spool / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        error))
        return false;
    }
    ++state.sequence;
    std::string whom;
    for (const FtnAddress& node : to) whom += (whom.empty() ? "" : ", ") + format_address(node);
    log.say("exported " + std::to_string(packet.records.size()) + " scores as " + name +
            (whom.empty() ? " (the hub has no members yet)" : " for " + whom));
  }
  if (fresh.empty()) log.say("no new scores to export");
  state.records = players.size();
  state.check = records_check(players, players.size());
  if (!save_state(door, state, error)) return false;
  return attach_spool(door, config.outbound, config.address.zone, busy_wait, error);
}

bool run_import(const fs::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait, RunLog& log,
                std::string& error) {
  Importer importer(door, config, log);
  importer.busy_wait = busy_wait;
  return importer.run(error);
}
