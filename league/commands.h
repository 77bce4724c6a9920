// quorleague's three jobs, each run in a door directory: the bulletin,
// the export of this board's new scores, and the import of the league's.
#ifndef QUORBIT_LEAGUE_COMMANDS_H
#define QUORBIT_LEAGUE_COMMANDS_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/bulletin.h"
#include "league/config.h"

constexpr char kWorkFolder[] = "leaguework";
constexpr char kExportFolder[] = "export";  // in the work folder
constexpr char kBadFolder[] = "bad";
constexpr char kForwardedSuffix[] = ".fwd";
// seasons/NAME.LEA: the league's scores of a closed season, as LEAGUE.DAT held them.
constexpr char kLeagueArchiveSuffix[] = ".LEA";

// What a run tells the sysop, a line each.
struct RunLog {
  std::vector<std::string> lines;
  void say(std::string line) { lines.push_back(std::move(line)); }
};

// LEAGUE.CFG of the door directory; nullopt with an empty `error` when
// there is none, with the fault in `error` when it is wrong.
std::optional<LeagueConfig> load_config(const std::filesystem::path& door, std::string& error);

// What a bulletin run writes besides TRIVBULL.ANS: the picture and the
// web page, each where the sysop names it (empty: not written).
struct BulletinViews {
  int top = kDefaultTop;  // the rows of this board's best on the screen
  std::filesystem::path png;
  std::filesystem::path html;
};

bool run_bulletin(const std::filesystem::path& door, const LeagueConfig* config, const BulletinViews& views,
                  RunLog& log, std::string& error);

bool run_export(const std::filesystem::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait,
                RunLog& log, std::string& error);

bool run_import(const std::filesystem::path& door, const LeagueConfig& config, std::chrono::milliseconds busy_wait,
                RunLog& log, std::string& error);

// The hub's close of the league's season: its own season closes as on a
// board alone, and every member gets a close, signed by the hub, that
// closes theirs when it arrives. `name` and `next` may be empty: the
// running season's name (or the year and month of the day before, for
// the league's first) and the year and month of the day after.
bool run_league_close(const std::filesystem::path& door, const LeagueConfig& config, const std::string& name,
                      const std::string& next, std::chrono::milliseconds busy_wait, RunLog& log,
                      std::string& error);

// Removes the files of bad/ rejected more than `days` days ago.
bool run_clean(const std::filesystem::path& door, int days, RunLog& log, std::string& error);

#endif  // QUORBIT_LEAGUE_COMMANDS_H
