/*
 * Checks season names and forms default ones as year and month, from the local date a day before
 * or after a given time; nothing is kept between calls.
 */
#include "league/season_name.h"

#include <cstdio>

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

bool season_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string month_of(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];  // room for any int the year and month could be, as g++ checks
  // tm_year counts from 1900 and tm_mon from 0, so 127 and 0 give "2027-01".
  std::snprintf(text, sizeof text, "%04d-%02d", local.tm_year + 1900, local.tm_mon + 1);
  return text;
}

}  // namespace

bool valid_season_name(std::string_view name) {
  if (name.empty() || name.size() > kSeasonNameMax || name[0] == '-' || name[0] == '_') return false;
  for (char c : name)
    if (!season_char(c)) return false;
  return true;
}

std::string default_season_name(std::time_t now) { return month_of(now - kDay); }

std::string default_next_season_name(std::time_t now) { return month_of(now + kDay); }
