/*
 * Closes a season in a door directory and reads back the hall of fame that closes write. A close
 * takes the lock, refuses a name the hall already holds, renames the score file into the archive
 * and creates a fresh one. It then waits until no writer holds the archive, ranks its records and
 * adds the winners to the hall. The hall's line comes last and marks the close as done, so an
 * archive without one means an interrupted run, which a run with the same name resumes at the
 * wait.
 */
#include "league/season.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/plural.h"
#include "league/files.h"
#include "league/ranking.h"
#include "league/standings.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kHallOfFameMaxSize = 1 << 20;
constexpr std::chrono::milliseconds kWriterPoll{5};

// One close at a time in a door directory; the lock goes with the process.
class SeasonLock {
 public:
  // Never waits: a lock held elsewhere fails at once. The lock file stays behind after a close,
  // since removing it could let two processes lock different files of the same name.
  bool take(const fs::path& door, std::string& error) {
    fs::path path = door / kSeasonLock;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error = errno_text(path, "cannot open");
      return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? "another season close is running in " + door.string()
                                   : errno_text(path, "cannot lock");
      return false;
    }
    return true;
  }
  ~SeasonLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// 0 when no process holds the file open for writing (a read lease can be
// taken, and is given back at once); EAGAIN while one does; any other
// errno when leases cannot tell (not the file's owner, a file system
// without leases).
int writers_check(const fs::path& path) {
  // A read lease is granted only on a descriptor opened for reading alone.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = 0;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
    result = errno;
  else
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  return result;
}

bool wait_for_writers(const fs::path& archive, std::chrono::milliseconds limit, std::string& error) {
  // The steady clock keeps a change of the system's time from stretching or cutting the wait. The
  // check comes before the deadline is looked at, so a limit of 0 still gets one try.
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int result = writers_check(archive);
    if (result == 0) return true;
    if (result != EAGAIN) {
      error = "cannot tell whether a door still writes to " + archive.string() + ": " + std::strerror(result);
      return false;
    }
    if (std::chrono::steady_clock::now() >= end) {
      error = "a door still holds " + archive.string() + " open for writing; its score stays in that season. " +
              "Run the same close again to finish it";
      return false;
    }
    std::this_thread::sleep_for(kWriterPoll);
  }
}

// The new PLAYER.DAT, as the old one was: the doors' user must append to
// it whoever runs the close. A door that created it first keeps its own.
bool fresh_score_file(const fs::path& path, const struct stat& old, std::string& error) {
  // O_EXCL makes creation and the test for an existing file one step, so a file that a door has
  // just made is neither truncated nor given another mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old.st_mode & 0777);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = errno_text(path, "cannot create");
    return false;
  }
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Only root gives a file away; the closing user is the doors' user then.
  }
  // This restores what the umask took at the open: under 022, a mode of 0666 came out as 0644. It
  // follows the change of owner, which can clear the set-user and set-group bits.
  bool ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (!ok) error = errno_text(path, "cannot set the mode of");
  ::close(fd);
  return ok;
}

// A rename or a new file is sure to outlast a power loss only once its directory is synced.
// Failure is not reported and does not stop the close.
void sync_directory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::string score_words(float score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", static_cast<double>(score));
  return text;
}

}  // namespace

// Stops at the first damaged line with false; `hall` then holds just the lines before it.
bool load_hall_of_fame(const fs::path& door, std::vector<Champion>& hall, std::string& error) {
  hall.clear();
  fs::path path = door / kHallOfFameFile;
  std::vector<uint8_t> data;
  ReadResult read = read_whole_file(path, kHallOfFameMaxSize, data, error);
  if (read == ReadResult::kMissing) return true;
  if (read != ReadResult::kOk) return false;
  std::string text(data.begin(), data.end());
  size_t line_number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    // With a tab missing, npos + 1 wraps to 0 and the later searches stay in bounds; `ok` demands
    // all three before a position is used.
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    Champion c;
    char* stop = nullptr;
    bool ok = t1 != std::string::npos && t2 != std::string::npos && t3 != std::string::npos;
    if (ok) {
      c.season = line.substr(0, t1);
      c.place = static_cast<int>(std::strtol(line.c_str() + t1 + 1, &stop, 10));
      // The number must end exactly at the next tab, so a place of "1x" is refused.
      ok = stop == line.c_str() + t2;
      c.score = std::strtof(line.c_str() + t2 + 1, &stop);
      ok = ok && stop == line.c_str() + t3;
      c.name = shown_text(line.substr(t3 + 1));
    }
    // Place 0 stands for a season without scores and is the one place that may lack a name. The
    // score's range is tested in the negated form because strtof accepts "nan", which fails both
    // comparisons and so is refused.
    if (!ok || !valid_season_name(c.season) || c.place < 0 || c.place > static_cast<int>(kHallOfFamePlaces) ||
        !(c.score >= 0 && c.score <= 100) || (c.place > 0 && c.name.empty())) {
      error = path.string() + " line " + std::to_string(line_number) +
              " is damaged; it should read \"SEASON<TAB>PLACE<TAB>SCORE<TAB>NAME\"";
      return false;
    }
    hall.push_back(std::move(c));
  }
  return true;
}

bool run_season_close(const fs::path& door, const std::string& name, std::chrono::milliseconds writer_wait,
                      RunLog& log, std::string& error) {
  if (!valid_season_name(name)) {
    error = "\"" + name + "\" is no season name: 1 to 16 letters, digits, '-' and '_', starting with a letter or " +
            "digit";
    return false;
  }
  // Held until the return, so that no other close can change the hall between the check below and
  // the rewrite at the end.
  SeasonLock lock;
  if (!lock.take(door, error)) return false;
  std::vector<Champion> hall;
  if (!load_hall_of_fame(door, hall, error)) return false;
  for (const Champion& c : hall)
    if (c.season == name) {
      error = "season " + name + " is closed already (" + std::string(kHallOfFameFile) + " names it)";
      return false;
    }
  fs::path folder = door / kSeasonsFolder;
  fs::path archive = folder / (name + ".DAT");
  fs::path scores = door / kScoreFile;
  // A signal for a broken lease would end the program; no one breaks the
  // instant one is held, but nothing is left to chance.
  std::signal(SIGIO, SIG_IGN);

  struct stat st;
  // With the archive there, the rename must not happen again: it would replace the archived season
  // with the records written since. lstat also counts a dangling link as present.
  if (::lstat(archive.c_str(), &st) == 0) {
    log.say("finishing the close of season " + name + ", begun by an earlier run");
  } else {
    if (!ensure_directory(folder, error)) return false;
    // Owner and mode are taken before the rename, for the fresh file to copy. No score file at all
    // is a season without scores, not an error.
    bool had = ::stat(scores.c_str(), &st) == 0;
    if (!had && errno != ENOENT) {
      error = errno_text(scores, "cannot read");
      return false;
    }
    if (had) {
      // Tried while nothing has moved yet: where leases do not work, the wait after the rename
      // would fail too. EAGAIN passes, as it only means that a door is writing just now.
      int check = writers_check(scores);
      if (check != 0 && check != EAGAIN) {
        error = "cannot watch " + scores.string() + " for the doors' writes (" + std::strerror(check) +
                "): run the close as the user that owns it";
        return false;
      }
      // The one step that divides the season: every record goes to the
      // file its door opened, before or after it.
      if (::rename(scores.c_str(), archive.c_str()) != 0) {
        error = errno_text(scores, "cannot move");
        return false;
      }
      if (!fresh_score_file(scores, st, error)) return false;
    } else {
      std::string none;
      // An empty archive lets a later run see that this close had begun, just as a renamed one
      // does.
      if (!replace_file(archive, none, error)) return false;
    }
    // The rename changed both directories, so both are synced.
    sync_directory(door);
    sync_directory(folder);
  }
  // Ranking before the last writer is gone could miss its record. If the time runs out, the
  // archive stays and the next run comes back to this point.
  if (!wait_for_writers(archive, writer_wait, error)) return false;

  Ranking ranking;
  if (!read_score_file(
          archive, [&ranking](const player_struct& r, uint64_t order) { ranking.add(r, order); }, error))
    return false;
  std::vector<Ranked> winners = ranking.best(kHallOfFamePlaces);
  std::vector<uint8_t> old;
  std::string text;
  if (read_whole_file(door / kHallOfFameFile, kHallOfFameMaxSize, old, error) == ReadResult::kOk)
    text.assign(old.begin(), old.end());
  // Without this, a last line that lacks its newline would run together with the first new one.
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (size_t i = 0; i < winners.size(); ++i) {
    char score[32];
    // Nine significant digits bring a float back unchanged through strtof: 20.1f is written as
    // 20.1000004.
    std::snprintf(score, sizeof score, "%.9g", static_cast<double>(winners[i].score));
    text += name + "\t" + std::to_string(i + 1) + "\t" + score + "\t" + winners[i].name + "\n";
  }
  // Without this line the hall would not name the season, and a repeated close would not be
  // refused.
  if (winners.empty()) text += name + "\t0\t0\t\n";  // closed, with no one to name
  if (!replace_file(door / kHallOfFameFile, text, error)) return false;
  log.say("closed season " + name + ": " + counted(ranking.scores(), "score", "scores") + " by " +
          counted(ranking.players(), "player", "players") + " kept in " + archive.string());
  if (winners.empty())
    log.say("the season had no scores: the hall of fame names no one of it");
  else
    log.say("the hall of fame of " + name + ": " + winners[0].name + " (" + score_words(winners[0].score) + ")" +
            (winners.size() > 1 ? " and " + counted(winners.size() - 1, "more", "more") : ""));
  return true;
}
