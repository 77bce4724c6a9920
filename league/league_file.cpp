/*
 * Stores league scores as fixed-size records and reads them back. Encoding puts the fields at
 * fixed offsets and closes them with a CRC-32, which decoding checks before it fills a record.
 * Readers step through the file a whole record at a time, counting those that fail and noting a
 * partial one at the end. LeagueAppender has to be opened before it appends, and its sync tells
 * the caller whether the data reached the disk.
 */
#include "league/league_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "league/bytes.h"
#include "league/config.h"
#include "league/crc32.h"
#include "league/files.h"

// The header spells the board field's width as 40; this ties it to the limit that LEAGUE.CFG names
// are held to.
static_assert(kLrReserved - kLrBoard == kBoardNameMax);

void encode_league_record(const LeagueRecord& r, uint8_t (&bytes)[kLeagueRecordSize]) {
  // The reserved byte is not set below but is under the CRC, so it needs a fixed value.
  std::memset(bytes, 0, sizeof bytes);
  put_u16(bytes + kLrZone, r.origin.zone);
  put_u16(bytes + kLrNet, r.origin.net);
  put_u16(bytes + kLrNode, r.origin.node);
  put_u16(bytes + kLrIndex, r.index);
  put_u32(bytes + kLrSequence, r.sequence);
  uint8_t player[kPlayerRecordSize];
  encode_player(r.player, player);
  std::memcpy(bytes + kLrPlayer, player, sizeof player);
  put_text(bytes + kLrBoard, kBoardNameMax, r.board);
  // Comes last, because it covers bytes 0 to 87, everything before the CRC's own four.
  put_u32(bytes + kLrCrc, crc32(bytes, kLrCrc));
}

bool decode_league_record(const uint8_t (&bytes)[kLeagueRecordSize], LeagueRecord& r) {
  if (get_u32(bytes + kLrCrc) != crc32(bytes, kLrCrc)) return false;
  r.origin = FtnAddress{get_u16(bytes + kLrZone), get_u16(bytes + kLrNet), get_u16(bytes + kLrNode)};
  r.index = get_u16(bytes + kLrIndex);
  r.sequence = get_u32(bytes + kLrSequence);
  uint8_t player[kPlayerRecordSize];
  std::memcpy(player, bytes + kLrPlayer, sizeof player);
  decode_player(player, r.player);
  r.board = get_text(bytes + kLrBoard, kBoardNameMax);
  return true;
}

bool load_league_file(const std::filesystem::path& path, LeagueFile& file, std::string& error) {
  return read_league_file(
      path, [&file](const LeagueRecord& record) { file.records.push_back(record); }, file, error);
}

bool read_league_file(const std::filesystem::path& path, const std::function<void(const LeagueRecord&)>& visit,
                      LeagueFile& file, std::string& error) {
  // Cleared before the first visit, so the records that load_league_file's visitor pushes into
  // this same `file` are kept.
  file = LeagueFile{};
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    if (errno == ENOENT) return true;
    error = errno_text(path, "cannot open");
    return false;
  }
  uint8_t bytes[kLeagueRecordSize];
  size_t n;
  // A short count ends the loop, either at the end of the file or on a read error; ferror tells
  // them apart.
  while ((n = std::fread(bytes, 1, sizeof bytes, in)) == sizeof bytes) {
    LeagueRecord record;
    if (decode_league_record(bytes, record))
      visit(record);
    else
      ++file.skipped;
  }
  bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) {
    error = "cannot read " + path.string();
    return false;
  }
  // `n` is what the last read got: 0 at a record boundary, 1 to 91 for a partial record.
  file.torn_tail = n != 0;
  return true;
}

bool LeagueAppender::open(const std::filesystem::path& path, std::string& error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = errno_text(path, "cannot open");
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error = errno_text(path, "cannot read the size of");
    return false;
  }
  // A file of 200 bytes holds two records and 16 bytes of a third; 76 zeros bring it to 276, three
  // whole records.
  size_t tail = static_cast<size_t>(st.st_size) % kLeagueRecordSize;
  if (tail != 0) {
    uint8_t zeros[kLeagueRecordSize] = {};
    if (!write_all(fd_, zeros, kLeagueRecordSize - tail)) {
      error = errno_text(path, "cannot pad the torn end of");
      return false;
    }
  }
  return true;
}

bool LeagueAppender::append(const LeagueRecord& record, std::string& error) {
  uint8_t bytes[kLeagueRecordSize];
  encode_league_record(record, bytes);
  // A record the disk cut short is torn; the next open pads it, and the
  // score comes again from its packet.
  if (!write_all(fd_, bytes, sizeof bytes)) {
    error = errno_text(path_, "cannot write");
    return false;
  }
  return true;
}

bool LeagueAppender::sync(std::string& error) {
  if (::fsync(fd_) != 0) {
    error = errno_text(path_, "cannot write");
    return false;
  }
  return true;
}

// A failed fsync goes unreported here, so a caller who must know calls sync() first.
LeagueAppender::~LeagueAppender() {
  if (fd_ >= 0) {
    ::fsync(fd_);
    ::close(fd_);
  }
}
