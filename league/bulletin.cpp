/*
 * Ranks the league's boards and players and draws the standings as one string of ANSI sequences
 * and text. league_view builds the ranked lists, while render_bulletin takes a filled Standings
 * and draws it through Screen, which places the cursor, then adds coloured text. Without a league,
 * rows 2 to 7 hold a short explanation and totals instead of the two league lists. Each piece of
 * text is cut or padded to a fixed width, since nothing else keeps neighbouring columns apart.
 */
#include "league/bulletin.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "common/plural.h"
#include "common/questions.h"

namespace {

constexpr int kCols = 80;
constexpr int kPanelColumn = 46;  // this board's best, beside the door's list
constexpr int kPanelWidth = 34;
constexpr int kLeftColumn = 2;    // the league's standings
constexpr int kRightColumn = 42;  // the league's best players
constexpr int kBlockWidth = 38;

// Both right-hand blocks end in column 79 (46 + 34 - 1 and 42 + 38 - 1). Column 80 stays free
// because a character there can make a terminal wrap to the next row.
static_assert(kPanelColumn > 44 && kPanelColumn + kPanelWidth - 1 < kCols);
static_assert(kRightColumn + kBlockWidth - 1 < kCols && kLeftColumn + kBlockWidth < kRightColumn);

// Colours: SGR sequences the door's own emulator knows. Each names its
// colours, on black unless another background: a terminal whose own
// default is black on white would otherwise show the bulletin in its own.
constexpr char kTitle[] = "\x1b[0;1;33;44m";
constexpr char kHeading[] = "\x1b[0;1;37;40m";
constexpr char kRank[] = "\x1b[0;36;40m";
constexpr char kName[] = "\x1b[0;1;33;40m";
constexpr char kBoard[] = "\x1b[0;32;40m";
constexpr char kNumber[] = "\x1b[0;1;36;40m";
constexpr char kPlain[] = "\x1b[0;37;40m";

std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* format, ...) {
  // Longer results are cut to 127 characters, so this is for short fields and cursor sequences,
  // not for free text.
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A text cut or padded to `width` columns.
std::string fit(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Five columns for scores up to 100, as in "  7 %" and "100 %", which is the width of the "Score"
// headings.
std::string score_text(float score) { return printf_text("%3.0f %%", static_cast<double>(score)); }

class Screen {
 public:
  // The colour comes before the clear, because many terminals erase with the current background.
  Screen() { out_ = std::string(kPlain) + "\x1b[2J"; }
  void at(int row, int column) {
    assert(row >= 1 && row <= 23 && column >= 1 && column < kCols);
    out_ += printf_text("\x1b[%d;%dH", row, column);
  }
  void put(const char* colour, std::string_view text) {
    out_ += colour;
    out_ += text;
  }
  void centred(int row, const char* colour, std::string_view text, bool fill) {
    std::string line = fit(text, kCols - 1);
    if (text.size() < kCols - 1) {
      // A title of 31 characters gets (79 - 31) / 2 = 24 blanks before it.
      size_t left = (kCols - 1 - text.size()) / 2;
      line = fit(std::string(left, ' ') + std::string(text), kCols - 1);
    }
    // With fill, the trailing blanks stay and carry the background colour across the row; without
    // it they are dropped.
    if (!fill) {
      size_t end = line.find_last_not_of(' ');
      line.resize(end == std::string::npos ? 0 : end + 1);
    }
    at(row, 1);
    put(colour, line);
  }
  std::string finish() {
    // Leaves the terminal in the plain colours with the cursor at the start of row 23. This
    // appends to the screen, so it is called once, last.
    out_ += kPlain;
    out_ += "\x1b[23;1H";
    return out_;
  }

 private:
  std::string out_;
};

}  // namespace

// Fills only the two lists; the tag, season, board and address that render_bulletin also reads are
// left for the caller to set.
LeagueView league_view(const std::vector<BoardRanking>& boards) {
  LeagueView view;
  struct Board {
    Standing standing;
    std::vector<Ranked> players;
  };
  std::vector<Board> rankings;
  for (const BoardRanking& board : boards) {
    Board r{Standing{board.address, board.name, board.players, 0}, board.best};
    // The points are the sum of the first five entries, so each board's list must come in best
    // first.
    for (size_t i = 0; i < r.players.size() && i < kPointsPlayers; ++i) r.standing.points += r.players[i].score;
    rankings.push_back(std::move(r));
  }
  // The address settles full ties, so boards with different addresses get the same order however
  // the input was ordered.
  std::sort(rankings.begin(), rankings.end(), [](const Board& a, const Board& b) {
    if (a.standing.points != b.standing.points) return a.standing.points > b.standing.points;
    if (a.standing.players != b.standing.players) return a.standing.players > b.standing.players;
    return a.standing.address < b.standing.address;
  });
  // The players are gathered in the order of the standings, which the stable sort below relies on.
  // If one board has 90 and 80 and another 95, the first leads the standings with 170 points, yet
  // the best players run 95, 90, 80.
  for (const Board& r : rankings) {
    view.standings.push_back(r.standing);
    for (const Ranked& p : r.players) view.best.push_back(LeagueBest{p, r.standing.name});
  }
  // Stable: equal scores keep the board's standing, then its own order.
  std::stable_sort(view.best.begin(), view.best.end(),
                   [](const LeagueBest& a, const LeagueBest& b) { return a.player.score > b.player.score; });
  return view;
}

std::vector<Champion> latest_first(const std::vector<Champion>& hall) {
  std::vector<Champion> shown;
  size_t season_start = hall.size();
  // Walks backwards to the first entry of each season, then copies that season forwards. With S1
  // first, S1 second, S2 first, it yields S2 first, S1 first, S1 second. A season's entries must
  // be adjacent, or it would be split into several groups.
  for (size_t i = hall.size(); i-- > 0;) {
    if (i == 0 || hall[i - 1].season != hall[i].season) {
      for (size_t j = i; j < season_start; ++j)
        if (hall[j].place > 0) shown.push_back(hall[j]);
      season_start = i;
    }
  }
  return shown;
}

std::string render_bulletin(const Standings& standings, int top) {
  const std::vector<Ranked>& local = standings.best;
  const LeagueView* league = standings.league ? &*standings.league : nullptr;
  // The list of this board starts on row 10, so twelve entries end on row 21 and leave row 22 to
  // the door's prompt.
  assert(top >= 1 && top <= kMaxTop);
  Screen s;
  std::string title = "Quorbit Trivia  *  Hall of Fame";
  if (league && !league->season.empty()) title += "  *  Season " + league->season;
  s.centred(1, kTitle, title, true);
  if (league) {
    s.centred(2, kRank, "League " + league->tag + "  -  " + league->board, false);
    s.at(3, kLeftColumn);
    s.put(kHeading, fit("League standings", 23) + "Players Points");
    s.at(3, kRightColumn);
    s.put(kHeading, fit("Best in the league", 23) + fit("Board", 10) + "Score");
    // A board below the first five sees its own line and rank in the
    // last row: the row under them is the door's.
    std::vector<size_t> shown;
    for (size_t i = 0; i < kLeagueListRows && i < league->standings.size(); ++i) shown.push_back(i);
    // Reaching index 5 means that shown already holds five rows, so back() is valid. A board
    // ranked eighth replaces the fifth row and is drawn with its true rank, 8.
    for (size_t i = kLeagueListRows; i < league->standings.size(); ++i)
      if (league->standings[i].address == league->address) shown.back() = i;
    for (size_t row = 0; row < shown.size(); ++row) {
      const Standing& b = league->standings[shown[row]];
      s.at(4 + static_cast<int>(row), kLeftColumn);
      // The row takes 3 + 20 + 15 = 38 columns, the whole block; a wider field here would run
      // towards the players' list.
      s.put(kRank, printf_text("%2zu ", shown[row] + 1));
      s.put(kBoard, fit(b.name, 20));
      s.put(kNumber, printf_text(" %7zu %6.0f", b.players, static_cast<double>(b.points)));
    }
    for (int i = 0; i < kLeagueListRows && i < static_cast<int>(league->best.size()); ++i) {
      const LeagueBest& p = league->best[i];
      s.at(4 + i, kRightColumn);
      s.put(kRank, printf_text("%2d ", i + 1));
      s.put(kName, fit(p.player.name, 19) + " ");
      s.put(kBoard, fit(p.board, 9) + " ");
      s.put(kNumber, score_text(p.player.score));
    }
  } else {
    s.centred(2, kRank, "The best score of each player on this board", false);
    s.centred(5, kRank, "Each player once, at their best score; equal scores: the most recent first.", false);
    s.centred(7, kRank,
              counted(standings.scores, "score", "scores") + " by " + counted(standings.players, "player", "players"), false);
  }
  s.at(9, kPanelColumn);
  s.put(kHeading, fit("Best on this board", kPanelWidth - 5) + "Score");
  if (local.empty()) {
    s.at(10, kPanelColumn);
    s.put(kRank, "No scores yet.");
  }
  for (int i = 0; i < top && i < static_cast<int>(local.size()); ++i) {
    s.at(10 + i, kPanelColumn);
    s.put(kRank, printf_text("%2d ", i + 1));
    s.put(kName, fit(local[i].name, 25) + " ");
    s.put(kNumber, score_text(local[i].score));
  }
  std::string champions;
  for (const Champion& c : latest_first(standings.hall)) {
    if (c.place != 1) continue;
    std::string entry = (champions.empty() ? "" : "  ") + c.season + " " + c.name + " " +
                        printf_text("%.0f %%", static_cast<double>(c.score));
    // The heading takes 14 of the 79 columns, leaving 65 for winners. The first entry that does
    // not fit ends the list, so no older season is shown in place of a newer one.
    if (std::string("Hall of fame: ").size() + champions.size() + entry.size() > kCols - 1) break;
    champions += entry;
  }
  if (!champions.empty()) {
    s.at(23, 1);
    s.put(kHeading, "Hall of fame: ");
    s.put(kName, champions);
  }
  return s.finish();
}
