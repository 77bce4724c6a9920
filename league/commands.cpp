#include "league/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "common/plural.h"
#include "league/binkd.h"
#include "league/bulletin.h"
#include "league/crc32.h"
#include "league/export_state.h"
#include "league/files.h"
#include "league/league_file.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "league/picture.h"
#include "league/season.h"
#include "league/standings.h"
#include "league/web_page.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kConfigMaxSize = 64 * 1024;

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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

// The sequence number at the end of a packet name of this board's.
uint32_t name_sequence(const std::string& name) {
  std::string stem = name.substr(0, name.size() - std::strlen(kPacketSuffix));
  return static_cast<uint32_t>(std::strtoul(stem.c_str() + stem.rfind('_') + 1, nullptr, 10));
}

std::vector<FtnAddress> export_targets(const LeagueConfig& config) {
  std::vector<FtnAddress> to;
  if (config.is_hub)
    for (const Member& m : config.members) to.push_back(m.address);
  else
    to.push_back(config.hub);
  return to;
}

// The packets an export has written but not yet put in the spool: those
// whose sequence number LEAGUE.STA holds are committed and go into the
// spool of every board they are for (a hard link each, the whole file or
// nothing); the others belong to an export cut short before it committed
// and are thrown away, their scores still ahead of LEAGUE.STA's count.
bool finish_exports(const fs::path& door, const LeagueConfig& config, uint32_t committed, RunLog& log,
                    std::string& error) {
  fs::path stage = door / kWorkFolder / kExportFolder;
  std::error_code ec;
  if (fs::symlink_status(stage, ec).type() != fs::file_type::directory) return true;
  clear_stale_temps(stage);
  std::vector<fs::path> staged;
  for (const auto& entry : fs::directory_iterator(stage, ec))
    if (entry.symlink_status(ec).type() == fs::file_type::regular &&
        own_packet_name(entry.path().filename().string(), config.tag))
      staged.push_back(entry.path());
  std::sort(staged.begin(), staged.end());
  for (const fs::path& path : staged) {
    std::string name = path.filename().string();
    if (name_sequence(name) > committed) {
      log.say("threw away " + name + ", written by an export cut short before it counted it; its scores go "
              "out with this export");
    } else {
      for (const FtnAddress& node : export_targets(config)) {
        fs::path spool = spool_folder(door, node);
        if (!ensure_directory(spool, error)) return false;
        if (::link(path.c_str(), (spool / name).c_str()) != 0 && errno != EEXIST) {
          error = errno_text(spool / name, "cannot write");
          return false;
        }
      }
    }
    if (::unlink(path.c_str()) != 0) {
      error = errno_text(path, "cannot remove");
      return false;
    }
  }
  return true;
}

// binkd's outbound for the league's zone, and where each zone's is. The
// folder of a zone that is not binkd's default one is made beside it when
// binkd has not yet made it.
bool mailer_outbound(const LeagueConfig& config, OutboundLayout& layout, std::string& error) {
  if (!outbound_layout(config, layout, error)) return false;
  std::error_code ec;
  if (!fs::is_directory(config.outbound, ec) && fs::is_directory(layout.base, ec) &&
      fs::weakly_canonical(config.outbound, ec) != layout.base)
    return ensure_directory(config.outbound, error);
  return mailer_folder(config.outbound, "outbound", error);
}

// Finishes a close that the state counts as begun: LEAGUE.DAT goes to
// seasons/NAME.LEA, the board's own scores close as on a board alone,
// and the state forgets the close. Every step can be done again, so a
// close cut short at any point ends at the next run.
bool finish_league_close(const fs::path& door, ExportState& state, RunLog& log, std::string& error) {
  if (state.closing.empty()) return true;
  const std::string name = state.closing;
  fs::path folder = door / kSeasonsFolder;
  fs::path league = door / kLeagueFile, archive = folder / (name + kLeagueArchiveSuffix);
  if (!ensure_directory(folder, error)) return false;
  std::error_code ec;
  if (fs::symlink_status(archive, ec).type() == fs::file_type::not_found &&
      fs::symlink_status(league, ec).type() != fs::file_type::not_found) {
    if (::rename(league.c_str(), archive.c_str()) != 0) {
      error = errno_text(league, "cannot move");
      return false;
    }
  }
  std::vector<Champion> hall;
  if (!load_hall_of_fame(door, hall, error)) return false;
  bool closed = std::any_of(hall.begin(), hall.end(), [&name](const Champion& c) { return c.season == name; });
  if (!closed && !run_season_close(door, name, kSeasonWriterWait, log, error)) return false;
  state.closing.clear();
  return save_state(door, state, error);
}

// Commits a close of season `name` with `next` to follow: the state names
// the season that begins and counts the close, and the fresh PLAYER.DAT
// is exported from its start. Then the close is done.
bool begin_league_close(const fs::path& door, ExportState& state, const std::string& name, const std::string& next,
                        RunLog& log, std::string& error) {
  state.closing = name;
  state.season = next;
  state.records = 0;
  state.check = RecordsCheck().value();
  return save_state(door, state, error) && finish_league_close(door, state, log, error);
}

// This board's new scores, written as packets while PLAYER.DAT is read:
// each is staged where nothing attaches it as soon as it holds
// kPacketMaxRecords scores, and LEAGUE.STA counts it only once every
// packet is written. A fault in the middle is kept for `finish`.
class ExportWriter {
 public:
  ExportWriter(const fs::path& door, const LeagueConfig& config, ExportState& state, RunLog& log)
      : door_(door), config_(config), state_(state), log_(log) {
    for (const FtnAddress& node : export_targets(config)) whom_ += (whom_.empty() ? "" : ", ") + format_address(node);
  }

  void add(const player_struct& record) {
    if (!error_.empty()) return;
    if (!sound_player(record) || !league_name_ok(record)) {
      ++damaged_;
      return;
    }
    records_.push_back(record);
    if (records_.size() == kPacketMaxRecords) write_packet();
  }

  bool finish(std::string& error) {
    if (error_.empty() && !records_.empty()) write_packet();
    if (!error_.empty()) {
      error = error_;
      return false;
    }
    if (damaged_) log_.say("left out " + counted(damaged_, "damaged record", "damaged records") + " of PLAYER.DAT");
    if (written_ == 0) log_.say("no new scores to export");
    return true;
  }

 private:
  void write_packet() {
    if (state_.sequence == UINT32_MAX) {
      error_ = "the sequence numbers of this board are used up";
      return;
    }
    Packet packet{config_.tag, config_.address, state_.sequence + 1, config_.name, std::move(records_),
                  PacketKind::kScores, state_.season, ""};
    records_.clear();
    fs::path stage = door_ / kWorkFolder / kExportFolder;
    std::vector<uint8_t> bytes = encode_packet(packet, config_.secret_key);
    std::string name = packet_file_name(packet);
    if (!ensure_directory(stage, error_) || !replace_file(stage / name, as_text(bytes), error_)) return;
    ++state_.sequence;
    ++written_;
    log_.say("exported " + counted(packet.records.size(), "score", "scores") + " as " + name +
             (whom_.empty() ? " (the hub has no members yet)" : " for " + whom_));
  }

  const fs::path& door_;
  const LeagueConfig& config_;
  ExportState& state_;
  RunLog& log_;
  std::string whom_;
  std::vector<player_struct> records_;
  size_t damaged_ = 0;
  size_t written_ = 0;
  std::string error_;
};

using PacketId = std::tuple<FtnAddress, uint32_t>;
using RecordId = std::tuple<FtnAddress, uint32_t, uint16_t>;

class Importer {
 public:
  Importer(const fs::path& door, const LeagueConfig& config, RunLog& log) : door_(door), config_(config), log_(log) {}

  // Finishes what a run cut short left in the work folder: the packets an
  // export wrote and those an import accepted. Every run does this before
  // it attaches anything, so no packet is put in the spool twice.
  bool finish_left_work(std::string& error) {
    // A close under way is finished first: LEAGUE.DAT is the running
    // season's only once it is.
    if (!load_state(door_, state_, error) || !finish_league_close(door_, state_, log_, error)) return false;
    std::vector<Champion> hall;
    if (!load_hall_of_fame(door_, hall, error)) return false;
    for (const Champion& c : hall) closed_.insert(c.season);
    LeagueFile league;
    if (!load_league_file(door_ / kLeagueFile, league, error)) return false;
    for (const LeagueRecord& r : league.records) {
      packets_.insert({r.origin, r.sequence});
      records_.insert({r.origin, r.sequence, r.index});
    }
    if (!ensure_directory(door_ / kWorkFolder, error)) return false;
    for (const fs::path& dir : {door_, door_ / kWorkFolder, door_ / kBadFolder}) clear_stale_temps(dir);
    if (!finish_exports(door_, config_, state_.sequence, log_, error)) return false;
    // A packet in the work folder was accepted by a run that did not
    // finish it: it is finished first, and it is no replay.
    std::error_code ec;
    std::vector<fs::path> work;
    for (const auto& entry : fs::directory_iterator(door_ / kWorkFolder, ec)) {
      std::string name = entry.path().filename().string();
      if (name[0] != '.' && entry.symlink_status(ec).type() == fs::file_type::regular)
        work.push_back(entry.path());
    }
    std::sort(work.begin(), work.end());
    for (const fs::path& path : work)
      if (!finish(path, error)) return false;
    return true;
  }

  bool run(std::string& error) {
    OutboundLayout layout;
    if (!mailer_folder(config_.inbound, "inbound", error) || !mailer_outbound(config_, layout, error) ||
        !finish_left_work(error))
      return false;
    std::vector<Accepted> accepted;
    for (const fs::path& path : packets_in_inbound()) {
      std::string name = path.filename().string();
      std::error_code ec;
      fs::file_type type = fs::symlink_status(path, ec).type();
      if (type == fs::file_type::not_found) continue;
      if (type != fs::file_type::regular) {
        reject(path, "not a regular file (a link, a folder or a device)");
        continue;
      }
      if (name[0] == '.') {
        reject(path, "a hidden name, starting with '.'");
        continue;
      }
      std::vector<uint8_t> data;
      std::string why;
      ReadResult read = read_whole_file(path, kPacketMaxSize, data, why);
      if (read == ReadResult::kMissing) continue;
      if (read == ReadResult::kTooLarge) {
        reject(path, "malformed: larger than any league packet");
        continue;
      }
      if (read != ReadResult::kOk) {
        log_.say("warning: " + why + "; it stays in the inbound");
        continue;
      }
      Packet packet;
      Verdict verdict = decode_packet(data.data(), data.size(), config_, packet);
      if (!verdict) {
        reject(path, verdict.reason);
        continue;
      }
      accepted.push_back({{packet.origin, packet.sequence}, path, packet.kind, packet.season, packet.next_season});
    }
    std::sort(accepted.begin(), accepted.end(),
              [](const Accepted& a, const Accepted& b) { return a.id < b.id || (a.id == b.id && a.path < b.path); });
    // The running season's scores first, then the hub's close of it, then
    // the scores of the season that begins; what is left is of a season
    // this board does not play.
    std::vector<bool> done(accepted.size(), false);
    for (bool next_season = true; next_season;) {
      for (size_t i = 0; i < accepted.size(); ++i)
        if (!done[i] && accepted[i].kind == PacketKind::kScores && accepted[i].season == state_.season) {
          done[i] = true;
          if (!take(accepted[i], error)) return false;
        }
      next_season = false;
      for (size_t i = 0; i < accepted.size() && !next_season; ++i)
        if (!done[i] && accepted[i].kind == PacketKind::kSeasonClose) {
          done[i] = true;
          if (!close_season(accepted[i], next_season, error)) return false;
        }
      // A board that joins while a season runs learns its name from the
      // hub's own scores.
      for (size_t i = 0; i < accepted.size() && !next_season && state_.season.empty(); ++i)
        if (!done[i] && !config_.is_hub && std::get<0>(accepted[i].id) == config_.hub &&
            accepted[i].kind == PacketKind::kScores && !closed_.count(accepted[i].season)) {
          state_.season = accepted[i].season;
          if (!save_state(door_, state_, error)) return false;
          log_.say("this board plays season " + state_.season + ", which the hub's scores name");
          next_season = true;
        }
    }
    for (size_t i = 0; i < accepted.size(); ++i)
      if (!done[i]) reject(accepted[i].path, season_fault(accepted[i].season));
    // Also what an earlier run forwarded or exported while the mailer
    // held the node.
    std::vector<std::string> notes;
    std::string failed;
    bool attached = attach_spool(door_, config_.tag, layout.base, layout.default_zone, busy_wait, notes, failed);
    for (const std::string& note : notes) log_.say("note: " + note);
    if (!attached) log_.say("warning: " + failed);
    return true;
  }

  std::chrono::milliseconds busy_wait{0};

 private:
  // The inbound's files named as packets, hidden ones too, by name.
  std::vector<fs::path> packets_in_inbound() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config_.inbound, ec)) {
      std::string name = entry.path().filename().string();
      std::string_view shown = name;
      while (!shown.empty() && shown.front() == '.') shown.remove_prefix(1);
      if (is_packet_file_name(shown)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Moves a file that is no packet of this league into bad/, with its
  // reason beside it. A rejection never stops the run: a file that cannot
  // be moved stays where it is, with a warning, for the next run.
  void reject(const fs::path& path, const std::string& reason) {
    fs::path bad = door_ / kBadFolder;
    std::string error;
    fs::path to = free_name(bad, path.filename().string());
    if (!ensure_directory(bad, error) || !move_file(path, to, error)) {
      log_.say("warning: " + path.filename().string() + " (" + reason + ") cannot go to bad/: " + error +
               "; it stays where it is");
      return;
    }
    std::string why = "file: " + path.string() + "\nreason: " + reason + "\n";
    if (!replace_file(to.string() + ".why", why, error)) log_.say("warning: " + error);
    log_.say("rejected " + path.filename().string() + ": " + reason);
  }

  struct Accepted {
    PacketId id;
    fs::path path;
    PacketKind kind;
    std::string season, next_season;
  };

  // A packet of the running season: into the work folder, then finished.
  bool take(const Accepted& a, std::string& error) {
    const auto& [origin, sequence] = a.id;
    if (packets_.count(a.id)) {
      reject(a.path, "replayed: sequence number " + std::to_string(sequence) + " from " + format_address(origin) +
                         " was already imported");
      return true;
    }
    Packet named{config_.tag, origin, sequence, "", {}, PacketKind::kScores, "", ""};
    fs::path work = door_ / kWorkFolder / packet_file_name(named);
    return move_file(a.path, work, error) && finish(work, error);
  }

  // The hub's close: this board's season ends as the hub's did, with the
  // same close as on a board alone, and the next one begins.
  bool close_season(const Accepted& a, bool& closed, std::string& error) {
    closed = false;
    if (closed_.count(a.season)) {
      reject(a.path, "replayed: the close of season " + a.season + ", which is closed already");
      return true;
    }
    if (!state_.season.empty() && state_.season != a.season) {
      reject(a.path, "a close of season " + a.season + ", which is not the season this board plays (" +
                         state_.season + ")");
      return true;
    }
    // In the work folder, the close is this board's own to finish, as an
    // accepted packet is: a run cut short does not take it for a replay.
    Packet named{config_.tag, std::get<0>(a.id), std::get<1>(a.id), "", {}, PacketKind::kSeasonClose, "", ""};
    fs::path work = door_ / kWorkFolder / packet_file_name(named);
    if (!move_file(a.path, work, error)) return false;
    closed = true;
    return finish(work, error);
  }

  // Ends the season of the hub's close found in the work folder, or only
  // removes the close when a run cut short ended the season already.
  bool apply_close(const fs::path& path, const Packet& close, std::string& error) {
    if (!closed_.count(close.season) || state_.season != close.next_season) {
      // LEAGUE.DAT goes with the season: the appender lets go of it first.
      appender_.reset();
      log_.say("the hub " + format_address(config_.hub) + " closed season " + close.season + "; season " +
               close.next_season + " begins");
      if (!begin_league_close(door_, state_, close.season, close.next_season, log_, error)) return false;
      closed_.insert(close.season);
    }
    if (::unlink(path.c_str()) != 0) {
      error = errno_text(path, "cannot remove");
      return false;
    }
    return true;
  }

  // Why scores of `season` do not count here; empty when they do.
  std::string season_fault(const std::string& season) const {
    if (season == state_.season) return "";
    std::string named = season.empty() ? "the league's first (unnamed)" : season;
    if (closed_.count(season) || (season.empty() && !state_.season.empty()))
      return "closed season " + named + ": its scores came after the hub closed it";
    return "season " + named + " has not begun here: this board plays " +
           (state_.season.empty() ? std::string("the league's first season") : "season " + state_.season);
  }

  // Forwards (on the hub), merges and removes one accepted packet of the
  // work folder. Each step can be done again: the forwarded copies are
  // replaced whole, and records already in LEAGUE.DAT are not added.
  bool finish(fs::path path, std::string& error) {
    std::vector<uint8_t> data;
    if (read_whole_file(path, kPacketMaxSize, data, error) != ReadResult::kOk) return false;
    Packet packet;
    Verdict verdict = decode_packet(data.data(), data.size(), config_, packet);
    if (verdict && packet.kind == PacketKind::kSeasonClose) return apply_close(path, packet, error);
    if (verdict && !season_fault(packet.season).empty())
      verdict = Verdict{Rejection::kClosedSeason, season_fault(packet.season)};
    if (!verdict) {
      reject(path, verdict.reason);
      return true;
    }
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
      if (!appender_) {
        appender_ = std::make_unique<LeagueAppender>();
        if (!appender_->open(door_ / kLeagueFile, error)) return false;
      }
      LeagueRecord record{packet.origin, packet.sequence, static_cast<uint16_t>(i), packet.records[i], packet.board};
      if (!appender_->append(record, error)) return false;
      records_.insert(id);
      ++added;
    }
    // The scores reach the disk before the packet that held them goes.
    if (appender_ && !appender_->sync(error)) return false;
    if (::unlink(path.c_str()) != 0) {
      error = errno_text(path, "cannot remove");
      return false;
    }
    packets_.insert({packet.origin, packet.sequence});
    log_.say("imported " + name + " from " + format_address(packet.origin) + " (" + packet.board +
             "): " + counted(added, "score", "scores") + (config_.is_hub ? ", forwarded" : ""));
    return true;
  }

  const fs::path& door_;
  const LeagueConfig& config_;
  RunLog& log_;
  std::set<PacketId> packets_;
  std::set<RecordId> records_;
  std::unique_ptr<LeagueAppender> appender_;
  ExportState state_;
  std::set<std::string> closed_;  // the seasons HALLFAME.TXT names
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

bool run_bulletin(const fs::path& door, const LeagueConfig* config, const BulletinViews& views, RunLog& log,
                  std::string& error) {
  Standings standings;
  size_t listed = std::max(static_cast<size_t>(views.top), views.html.empty() ? 0 : kPageListed);
  if (!read_standings(door, config, listed, standings, error)) return false;
  std::string screen = render_bulletin(standings, views.top);
  if (!replace_file(door / kBulletinFile, screen, error)) return false;
  log.say("wrote " + std::string(kBulletinFile) + ": " + counted(standings.players, "player", "players") +
          (standings.league ? ", " + counted(standings.league->standings.size(), "board", "boards") + " in the league"
                            : ""));
  if (!views.png.empty()) {
    std::string png;
    if (!render_picture(screen, png, error) || !replace_file(views.png, png, error)) return false;
    log.say("wrote " + views.png.string() + ": the bulletin as a picture of " + std::to_string(kPictureColumns) +
            " x " + std::to_string(kPictureRows));
  }
  if (!views.html.empty()) {
    if (!replace_file(views.html, render_web_page(standings), error)) return false;
    log.say("wrote " + views.html.string() + ": the standings as a web page");
  }
  return true;
}

bool run_export(const fs::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait, RunLog& log,
                std::string& error) {
  OutboundLayout layout;
  if (!mailer_outbound(config, layout, error)) return false;
  Importer left(door, config, log);
  if (!left.finish_left_work(error)) return false;
  ExportState state;
  if (!load_state(door, state, error)) return false;
  // PLAYER.DAT as a stream: the records LEAGUE.STA counts are checked, the
  // ones after them go out a packet at a time, so memory holds one
  // packet's records whatever the file's size.
  ExportWriter writer(door, config, state, log);
  auto pass = [&](uint64_t from, uint64_t& seen, RecordsCheck& check, bool& same_file) {
    seen = 0;
    check = RecordsCheck();
    same_file = true;  // until the records LEAGUE.STA counts are read
    return read_score_file(
        door / kScoreFile,
        [&](const player_struct& r, uint64_t order) {
          if (order == from && from > 0) same_file = check.value() == state.check;
          check.add(r);
          ++seen;
          if (order >= from && same_file) writer.add(r);
        },
        error);
  };
  uint64_t seen;
  RecordsCheck check;
  bool same_file;
  if (!pass(state.records, seen, check, same_file)) return false;
  if (seen < state.records || (seen == state.records && check.value() != state.check) || !same_file) {
    log.say("PLAYER.DAT is not the one of the last export: it was started afresh and is exported from its start");
    if (!pass(0, seen, check, same_file)) return false;
  }
  if (!writer.finish(error)) return false;
  // LEAGUE.STA counts the packets (synced) before they go into the spool:
  // a number is never used for two packets, and a run cut short leaves
  // packets that the next run finishes or throws away.
  state.records = seen;
  state.check = check.value();
  if (!save_state(door, state, error) || !finish_exports(door, config, state.sequence, log, error)) return false;
  std::vector<std::string> notes;
  bool attached = attach_spool(door, config.tag, layout.base, layout.default_zone, busy_wait, notes, error);
  for (const std::string& note : notes) log.say("note: " + note);
  return attached;
}

bool run_import(const fs::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait, RunLog& log,
                std::string& error) {
  Importer importer(door, config, log);
  importer.busy_wait = busy_wait;
  return importer.run(error);
}

bool run_league_close(const fs::path& door, const LeagueConfig& config, const std::string& name,
                      const std::string& next, std::chrono::milliseconds busy_wait, RunLog& log,
                      std::string& error) {
  if (!config.is_hub) {
    error = "in a league the hub closes the season, for every board: this board closes its own when the hub " +
            format_address(config.hub) + "'s close arrives, at an import";
    return false;
  }
  OutboundLayout layout;
  if (!mailer_outbound(config, layout, error)) return false;
  ExportState state;
  if (!load_state(door, state, error)) return false;
  // A close cut short is the one this run finishes, and no other.
  bool cut_short = !state.closing.empty();
  if (cut_short) log.say("finishing the league's close of season " + state.closing + ", begun by an earlier run");
  Importer left(door, config, log);
  if (!left.finish_left_work(error)) return false;
  std::vector<std::string> notes;
  if (cut_short) {
    bool attached = attach_spool(door, config.tag, layout.base, layout.default_zone, busy_wait, notes, error);
    for (const std::string& note : notes) log.say("note: " + note);
    return attached;
  }
  std::vector<Champion> hall;
  if (!load_hall_of_fame(door, hall, error)) return false;
  std::time_t now = std::time(nullptr);
  std::string closing = !state.season.empty() ? state.season : !name.empty() ? name : default_season_name(now);
  std::string begins = !next.empty() ? next : default_next_season_name(now);
  for (const Champion& c : hall)
    if (c.season == name || c.season == begins) {
      error = "season " + c.season + " is closed already (" + std::string(kHallOfFameFile) + " names it)" +
              (c.season == begins ? ": name the season that begins with --next=NAME" : "");
      return false;
    }
  if (!name.empty() && !state.season.empty() && name != state.season) {
    error = "the league plays season " + state.season + ", which closes under that name: give it, or no name";
    return false;
  }
  for (const std::string* n : {&closing, &begins})
    if (!valid_season_name(*n)) {
      error = "\"" + *n + "\" is no season name: 1 to 16 letters, digits, '-' and '_', starting with a letter or " +
              "digit";
      return false;
    }
  if (std::any_of(hall.begin(), hall.end(), [&closing](const Champion& c) { return c.season == closing; })) {
    error = "season " + closing + " is closed already (" + std::string(kHallOfFameFile) + " names it)";
    return false;
  }
  if (begins == closing) {
    error = "season " + closing + " would begin again as it closes: name the season that begins with --next=NAME";
    return false;
  }
  if (state.sequence == UINT32_MAX) {
    error = "the sequence numbers of this board are used up";
    return false;
  }
  // The close is a packet of the hub's, signed like its scores and
  // numbered after them, committed as an export's packets are.
  Packet close{config.tag, config.address, state.sequence + 1, config.name, {},
               PacketKind::kSeasonClose, closing, begins};
  std::vector<uint8_t> bytes = encode_packet(close, config.secret_key);
  fs::path stage = door / kWorkFolder / kExportFolder;
  if (!ensure_directory(stage, error) || !replace_file(stage / packet_file_name(close), as_text(bytes), error))
    return false;
  ++state.sequence;
  if (!begin_league_close(door, state, closing, begins, log, error) ||
      !finish_exports(door, config, state.sequence, log, error))
    return false;
  log.say("the league's season " + closing + " is closed: " + packet_file_name(close) + " tells " +
          counted(config.members.size(), "member", "members") + "; season " + begins + " begins");
  bool attached = attach_spool(door, config.tag, layout.base, layout.default_zone, busy_wait, notes, error);
  for (const std::string& note : notes) log.say("note: " + note);
  return attached;
}

bool run_clean(const fs::path& door, int days, RunLog& log, std::string& error) {
  assert(days >= 0);
  fs::path bad = door / kBadFolder;
  std::error_code ec;
  if (fs::symlink_status(bad, ec).type() != fs::file_type::directory) {
    log.say("bad/ holds nothing to remove");
    return true;
  }
  // A rejected file goes with its NAME.why, judged by the time of the
  // rejection that the .why holds; the file itself keeps the time the
  // mailer wrote it.
  time_t limit = std::time(nullptr) - static_cast<time_t>(days) * 24 * 60 * 60;
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(bad, ec)) names.insert(entry.path());
  if (ec) {
    error = "cannot read the folder " + bad.string() + ": " + ec.message();
    return false;
  }
  size_t removed = 0;
  for (const fs::path& path : names) {
    fs::path why = path;
    why += ".why";
    bool is_why = path.extension() == ".why" && names.count(path.parent_path() / path.stem());
    if (is_why) continue;  // goes with its file
    const fs::path& judged = names.count(why) ? why : path;
    struct stat st;
    if (::lstat(judged.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
    if (st.st_mtime >= limit) continue;
    for (const fs::path& gone : {path, why}) {
      if (!names.count(gone)) continue;
      if (::unlink(gone.c_str()) != 0) {
        error = errno_text(gone, "cannot remove");
        return false;
      }
      ++removed;
    }
  }
  log.say("removed " + counted(removed, "file", "files") + " of bad/ older than " + counted(days, "day", "days"));
  return true;
}
