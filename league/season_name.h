// A season's name: how an archive, the hall of fame and the league's
// packets name the scores of a month (or of any span the sysop likes).
#ifndef QUORBIT_LEAGUE_SEASON_NAME_H
#define QUORBIT_LEAGUE_SEASON_NAME_H

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

constexpr size_t kSeasonNameMax = 16;

// 1 to 16 letters, digits, '-' and '_', starting with a letter or digit:
// a name that is also a file name everywhere, and that no screen or page
// shows as anything but itself.
bool valid_season_name(std::string_view name);

// The year and month of the day before `now` (local time): "2027-01" for
// a close on the night of 31 January as for one on 1 February.
std::string default_season_name(std::time_t now);

// The year and month of the day after `now`: the name a season that
// begins with a close on such a night takes, "2027-02" for both.
std::string default_next_season_name(std::time_t now);

#endif  // QUORBIT_LEAGUE_SEASON_NAME_H
