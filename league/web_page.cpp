/*
 * Builds the page as one string from top to bottom: head, this board's best, the league's two
 * tables if there is a league, and the hall of fame if it has champions. The cell helpers wrap one
 * value each, and text from the standings passes through `html_text`, which blends escaping and
 * conversion to UTF-8 in a single pass. Nothing is written to disk here and the standings are not
 * changed.
 */
#include "league/web_page.h"

#include <algorithm>
#include <cstdio>

#include "common/cp437.h"
#include "common/plural.h"
#include "common/utf8.h"

namespace {

constexpr char kHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// Dark as the bulletin on a terminal; the names may break anywhere, so a
// name of 30 letters without a blank still fits beside its score on a
// phone.
constexpr char kStyle[] =
    "<style>\n"
    "body { margin: 0 auto; max-width: 44em; padding: 0.5em 0.75em; background: #000; color: #ccc;\n"
    "  font-family: sans-serif; line-height: 1.4; }\n"
    "h1 { color: #ff5; background: #00a; padding: 0.2em 0.4em; font-size: 1.4em; }\n"
    "h2 { color: #fff; font-size: 1.15em; margin-top: 1.4em; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th, td { padding: 0.25em 0.4em; text-align: left; vertical-align: top; border-bottom: 1px solid #333; }\n"
    "td.rank { color: #0aa; width: 2.5em; }\n"
    "td.name { color: #ff5; overflow-wrap: anywhere; }\n"
    "td.board { color: #0a0; overflow-wrap: anywhere; }\n"
    "th.number, td.number { color: #5ff; text-align: right; white-space: nowrap; }\n"
    "th.number { color: #fff; }\n"
    "p.note { color: #0aa; }\n"
    "</style>\n"
    "</head>\n";

// Rounds to a whole number, so a score of 86.7 shows as 87. It takes a double to serve both scores
// and points.
std::string number_text(double n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", n);
  return text;
}

std::string score_cell(float score) {
  return "<td class=\"number\">" + number_text(static_cast<double>(score)) + " %</td>";
}

std::string rank_cell(size_t rank) { return "<td class=\"rank\">" + std::to_string(rank) + "</td>"; }

// `kind` goes into the markup as it is, so it must be a fixed class name from the code; only the
// text is escaped.
std::string cell(const char* kind, std::string_view cp437) {
  return std::string("<td class=\"") + kind + "\">" + html_text(cp437) + "</td>";
}

}  // namespace

std::string html_text(std::string_view cp437) {
  std::string out;
  // Goes byte by byte, as each code page 437 byte is one character. Markup characters become
  // entities here, so text must pass through once only: a second pass would turn "&lt;" into
  // "&amp;lt;".
  for (char c : shown_text(cp437)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: {
        // Three bytes are enough, since the characters of code page 437 lie below U+10000. The
        // double-line corner 0xC9 is U+2554 and becomes E2 95 94.
        char bytes[3];
        size_t n = encode_utf8(cp437_to_unicode(static_cast<uint8_t>(c)), bytes);
        out.append(bytes, n);
      }
    }
  }
  return out;
}

std::string render_web_page(const Standings& standings) {
  // Null without a league, which is what the later sections test. It points into `standings` and
  // is valid for this call.
  const LeagueView* league = standings.league ? &*standings.league : nullptr;
  std::string title = "Quorbit Trivia";
  // Joined unescaped, because the title is escaped at both places that use it.
  if (league) title += ": " + league->board;
  std::string page = kHead;
  page += "<title>" + html_text(title) + "</title>\n";
  // `kHead` leaves the head element open and `kStyle` closes it, so the title has to go between
  // them.
  page += kStyle;
  page += "<body>\n<h1>" + html_text(title) + "</h1>\n";
  if (league)
    page += "<p class=\"note\">League " + html_text(league->tag) +
            (league->season.empty() ? "" : ", season " + html_text(league->season)) + "</p>\n";

  page += "<h2>Best on this board</h2>\n";
  page += "<p class=\"note\">" + counted(standings.scores, "score", "scores") + " by " +
          counted(standings.players, "player", "players") +
          "; each player once, at their best score; equal scores: the most recent first.</p>\n";
  if (standings.best.empty()) {
    page += "<p>No scores yet.</p>\n";
  } else {
    page += "<table>\n<thead><tr><th>#</th><th>Player</th><th class=\"number\">Score</th></tr></thead>\n<tbody>\n";
    // The list may be longer or shorter than the page's limit: 35 players give 20 rows, 7 give 7.
    size_t shown = std::min(standings.best.size(), kPageListed);
    // The rank is the place in the list, so two players with equal scores still get different
    // numbers.
    for (size_t i = 0; i < shown; ++i)
      page += "<tr>" + rank_cell(i + 1) + cell("name", standings.best[i].name) + score_cell(standings.best[i].score) +
              "</tr>\n";
    page += "</tbody>\n</table>\n";
  }

  if (league) {
    page += "<h2>League standings</h2>\n";
    page += "<table>\n<thead><tr><th>#</th><th>Board</th><th class=\"number\">Players</th>"
            "<th class=\"number\">Points</th></tr></thead>\n<tbody>\n";
    // Shows every board in the order `league` holds them; unlike the players' lists, this one has
    // no limit.
    for (size_t i = 0; i < league->standings.size(); ++i) {
      const Standing& b = league->standings[i];
      page += "<tr>" + rank_cell(i + 1) + cell("board", b.name) + "<td class=\"number\">" +
              std::to_string(b.players) + "</td><td class=\"number\">" +
              number_text(static_cast<double>(b.points)) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
    page += "<p class=\"note\">A board's points: the best scores of its five best players.</p>\n";
    page += "<h2>Best in the league</h2>\n";
    page += "<table>\n<thead><tr><th>#</th><th>Player</th><th>Board</th><th class=\"number\">Score</th></tr>"
            "</thead>\n<tbody>\n";
    // Both bounds are needed: the list can be shorter than the row limit, and a longer one is cut
    // there.
    for (size_t i = 0; i < league->best.size() && i < static_cast<size_t>(kLeagueListRows); ++i) {
      const LeagueBest& p = league->best[i];
      page += "<tr>" + rank_cell(i + 1) + cell("name", p.player.name) + cell("board", p.board) +
              score_cell(p.player.score) + "</tr>\n";
    }
    page += "</tbody>\n</table>\n";
  }
  // The heading and table are left out when there is no champion to show, so a board that has
  // closed no season gets no empty section.
  std::vector<Champion> champions = latest_first(standings.hall);
  if (!champions.empty()) {
    page += "<h2>Hall of fame</h2>\n";
    page += "<table>\n<thead><tr><th>Season</th><th>#</th><th>Player</th><th class=\"number\">Score</th></tr>"
            "</thead>\n<tbody>\n";
    for (const Champion& c : champions)
      page += "<tr>" + cell("board", c.season) + rank_cell(static_cast<size_t>(c.place)) + cell("name", c.name) +
              score_cell(c.score) + "</tr>\n";
    page += "</tbody>\n</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}
