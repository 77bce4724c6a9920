// LEAGUE.DAT: the scores of the other boards of the league, one 92-byte
// record per score, appended with one write each and never rewritten.
// Each record names the packet it came in (origin and sequence number)
// and its place in it, so an import run again after an interruption adds
// what is missing and nothing twice. A record whose CRC-32 does not match
// (a write cut short, then padded to the record boundary) is skipped and
// its score added again by the next import of its packet.
#ifndef QUORBIT_LEAGUE_LEAGUE_FILE_H
#define QUORBIT_LEAGUE_LEAGUE_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/players.h"
#include "league/address.h"

constexpr char kLeagueFile[] = "LEAGUE.DAT";
constexpr size_t kLrZone = 0, kLrNet = 2, kLrNode = 4, kLrIndex = 6, kLrSequence = 8, kLrPlayer = 12,
                 kLrBoard = kLrPlayer + kPlayerRecordSize, kLrReserved = kLrBoard + 40, kLrCrc = kLrReserved + 1,
                 kLeagueRecordSize = kLrCrc + 4;
static_assert(kLrBoard == 47 && kLeagueRecordSize == 92);

struct LeagueRecord {
  FtnAddress origin;
  uint32_t sequence = 0;
  uint16_t index = 0;  // the score's place in its packet, from 0
  player_struct player{};
  std::string board;
};

void encode_league_record(const LeagueRecord& record, uint8_t (&bytes)[kLeagueRecordSize]);
// False when the record's CRC-32 does not match.
bool decode_league_record(const uint8_t (&bytes)[kLeagueRecordSize], LeagueRecord& record);

struct LeagueFile {
  std::vector<LeagueRecord> records;  // the sound ones, in file order
  size_t skipped = 0;                 // records that failed their check
  bool torn_tail = false;             // the size is not a whole number of records
};

// Reads LEAGUE.DAT; a missing file is an empty league.
bool load_league_file(const std::filesystem::path& path, LeagueFile& file, std::string& error);

// The same as a stream: each sound record to `visit` in file order, and
// only the counts kept in `file`.
bool read_league_file(const std::filesystem::path& path, const std::function<void(const LeagueRecord&)>& visit,
                      LeagueFile& file, std::string& error);

// Appends records to LEAGUE.DAT, each with a write of its own. A torn
// tail is first padded to the record boundary so that the records after
// it stand where readers look for them.
class LeagueAppender {
 public:
  bool open(const std::filesystem::path& path, std::string& error);
  bool append(const LeagueRecord& record, std::string& error);
  // Every record appended so far on the disk.
  bool sync(std::string& error);
  ~LeagueAppender();

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

#endif  // QUORBIT_LEAGUE_LEAGUE_FILE_H
