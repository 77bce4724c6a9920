// Seasons: a board's contest of a month (or of any span the sysop likes).
// Closing one moves PLAYER.DAT whole into seasons/NAME.DAT, so that a
// fresh PLAYER.DAT starts, and writes the season's three best players to
// the hall of fame, HALLFAME.TXT, which every view of the bulletin shows.
//
// The doors go on appending while a season closes, each opening
// PLAYER.DAT by its name for each record. The rename is one step: a door
// that opened the file before it writes into the archive, one that opens
// it after writes into the fresh file, and no record lands in both or in
// neither. The winners are read from the archive only once no door holds
// it open for writing any more, which a read lease on it tells.
#ifndef QUORBIT_LEAGUE_SEASON_H
#define QUORBIT_LEAGUE_SEASON_H

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "league/commands.h"
#include "league/season_name.h"

constexpr char kSeasonsFolder[] = "seasons";
constexpr char kHallOfFameFile[] = "HALLFAME.TXT";
constexpr char kSeasonLock[] = "SEASON.LCK";
// A door holds PLAYER.DAT open for a moment per record; one stopped in
// that moment would hold up the close.
constexpr std::chrono::milliseconds kSeasonWriterWait{60000};
// HALLFAME.TXT holds a Champion a line, "SEASON<TAB>PLACE<TAB>SCORE<TAB>NAME",
// the seasons in the order they closed; the names are shown names (no
// control bytes).
// The hall of fame of the door directory, oldest season first; a missing
// file is an empty hall.
bool load_hall_of_fame(const std::filesystem::path& door, std::vector<Champion>& hall, std::string& error);

// Closes the running season as `name`. `writer_wait` bounds the wait for
// doors that opened PLAYER.DAT before the close to finish their record.
bool run_season_close(const std::filesystem::path& door, const std::string& name,
                      std::chrono::milliseconds writer_wait, RunLog& log, std::string& error);

#endif  // QUORBIT_LEAGUE_SEASON_H
