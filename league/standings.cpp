/*
 * Turns a door directory's files into the standings. Score records stream through a visitor into a
 * `Ranking`, so no list of records is held; the hall of fame follows. With a league configured,
 * the league file's records go into one ranking per board, which are then joined with this board's
 * own and handed to `league_view`. `out` is complete only when true is returned.
 */
#include "league/standings.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "league/export_state.h"
#include "league/files.h"
#include "league/league_file.h"
#include "league/season.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadBuffer = 1 << 20;

}  // namespace

bool read_score_file(const fs::path& path, const std::function<void(const player_struct&, uint64_t)>& visit,
                     std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT) return true;
    error = errno_text(path, "cannot open");
    return false;
  }
  // setvbuf must come before the first read, and the buffer must live until fclose, which it does
  // as it is freed on return.
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kReadBuffer);
  std::setvbuf(file, buffer.get(), _IOFBF, kReadBuffer);
  player_struct record;
  for (uint64_t order = 0; read_player(file, record); ++order) visit(record, order);
  // The loop ends alike at the end of the file and on a read error; ferror tells them apart and
  // must be asked before fclose.
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) error = "cannot read " + path.string();
  return !failed;
}

bool read_standings(const fs::path& door, const LeagueConfig* config, size_t listed, Standings& out,
                    std::string& error) {
  out = Standings{};
  Ranking local;
  if (!read_score_file(
          door / kScoreFile, [&local](const player_struct& r, uint64_t order) { local.add(r, order); }, error))
    return false;
  out.best = local.best(listed);
  out.players = local.players();
  out.scores = local.scores();
  if (!load_hall_of_fame(door, out.hall, error)) return false;
  if (!config) return true;

  struct Board {
    std::string name;  // the latest name it sent
    Ranking ranking;
  };
  std::map<FtnAddress, Board> boards;
  uint64_t order = 0;
  LeagueFile counts;
  auto take = [&](const LeagueRecord& r) {
    // Counted over all boards, skipped records included, so each board's ranking sees its orders
    // grow.
    ++order;
    if (r.origin == config->address) return;  // this board's own scores come from PLAYER.DAT
    Board& b = boards[r.origin];
    b.name = shown_text(r.board);  // checked when its packet came, but the file is outside data too
    b.ranking.add(r.player, order);
  };
  if (!read_league_file(door / kLeagueFile, take, counts, error)) return false;
  std::vector<BoardRanking> list;
  for (auto& [address, b] : boards)
    list.push_back(BoardRanking{address, b.name, b.ranking.players(), b.ranking.best(kPointsPlayers)});
  // Added even when it has no players, so this board is in the list passed on.
  list.push_back(BoardRanking{config->address, config->name, local.players(), local.best(kPointsPlayers)});
  out.league = league_view(list);
  out.league->tag = config->tag;
  ExportState state;
  if (!load_state(door, state, error)) return false;
  out.league->season = state.season;  // a valid season name: nothing a screen or page would take as markup
  out.league->address = config->address;
  out.league->board = config->name + " (" + format_address(config->address) + ")";
  return true;
}
