// The standings as a small web page for the board's site: one HTML file
// with its style inside, no scripts and nothing it loads from elsewhere,
// laid out for a phone's narrow screen as well as a desktop's. Every name
// in it is text: code page 437 shown as Unicode, markup characters as
// entities, control bytes as blanks.
#ifndef QUORBIT_LEAGUE_WEB_PAGE_H
#define QUORBIT_LEAGUE_WEB_PAGE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "league/bulletin.h"

constexpr size_t kPageListed = 20;  // this board's best players on the page

// A code page 437 text as HTML text, in UTF-8.
std::string html_text(std::string_view cp437);

std::string render_web_page(const Standings& standings);

#endif  // QUORBIT_LEAGUE_WEB_PAGE_H
