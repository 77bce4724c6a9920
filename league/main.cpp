// quorleague: the ranked bulletin of a Quorbit board and its InterBBS
// league. It reads the door's PLAYER.DAT and writes TRIVBULL.ANS, and
// carries scores between boards as packets that the BBS's mailer (binkd)
// moves; it never touches the network itself.
#include <getopt.h>
#include <sodium.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/version.h"
#include "league/bulletin.h"
#include "league/commands.h"
#include "league/season.h"

namespace fs = std::filesystem;

namespace {

// How long export, import and a league's season close are told to wait; bulletin and clean are not
// given it.
constexpr std::chrono::milliseconds kBusyWait{10000};
// Low enough that the day count fits the int that run_clean takes.
constexpr long kMaxCleanDays = 100000;

// The sysop's guide where this program's package put it: the installed
// layout keeps the guide at a fixed place relative to the program, so a
// copy installed under any prefix (or unpacked under a staging root)
// names its own; a program run from its build tree names where the
// configured install would put it.
std::string guide_path() {
  // The error_code overloads keep a missing /proc or guide from throwing; either one leads to the
  // configured path at the end.
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Takes the ".." parts out of the joined path by text alone, so the usage message shows a
    // plain path.
    fs::path guide = (program.parent_path() / QB_BIN_TO_DOC / "sysop-guide.md").lexically_normal();
    if (fs::is_regular_file(guide, ec)) return guide.string();
  }
  return QB_DOC_DIR "/sysop-guide.md";
}

// Goes to stdout when the user asked for help and to stderr after a mistake. The arguments at the
// end must stay in the order of the conversions in the text: the three --top numbers, the day
// limit, then the guide's path.
void print_usage(FILE* to) {
  std::fprintf(to,
               "usage: quorleague [-d DOORDIR] bulletin [--top=N] [--png=FILE] [--html=FILE]\n"
               "                                                   TRIVBULL.ANS, the ranked scores\n"
               "       quorleague [-d DOORDIR] export              this board's new scores, for the hub\n"
               "       quorleague [-d DOORDIR] import [--older-than=DAYS]\n"
               "                                                   the league's packets from the mailer\n"
               "       quorleague [-d DOORDIR] clean --older-than=DAYS\n"
               "                                                   removes what bad/ got DAYS days ago\n"
               "       quorleague [-d DOORDIR] season close [NAME] [--next=NAME]\n"
               "                                                   ends the season: its scores kept\n"
               "                                                   as NAME (by default the year and\n"
               "                                                   month of the day before), a fresh\n"
               "                                                   PLAYER.DAT, its best in the hall of\n"
               "                                                   fame; in a league, on the hub only,\n"
               "                                                   for every board\n"
               "       quorleague keygen                           a key pair for this board's LEAGUE.CFG\n"
               "       quorleague --help | --version\n"
               "  -d, --door=DOORDIR  the door directory, the current one by default\n"
               "      --top=N         how many of this board's players the bulletin lists,\n"
               "                      %d to %d (%d by default)\n"
               "      --png=FILE      the bulletin also as a picture, a PNG file\n"
               "      --html=FILE     the standings also as a web page\n"
               "      --next=NAME     in a league, the season that begins (by default the\n"
               "                      year and month of the day after)\n"
               "      --older-than=DAYS  how old a rejection clean (or import, after its run)\n"
               "                         removes from bad/, 0 to %ld days\n"
               "The sysop's guide describes LEAGUE.CFG and the nightly event:\n"
               "  %s\n"
               "See also quorleague(6).\n",
               1, kMaxTop, kDefaultTop, kMaxCleanDays, guide_path().c_str());
}

int usage() {
  print_usage(stderr);
  // Status 2 means the command line was wrong; a command that ran and failed gives 1.
  return 2;
}

int finish(bool ok, const RunLog& log, const std::string& error) {
  // The log is printed on failure too, so the sysop sees what was done before the error.
  for (const std::string& line : log.lines) std::printf("quorleague: %s\n", line.c_str());
  if (!ok) std::fprintf(stderr, "quorleague: %s\n", error.c_str());
  return ok ? 0 : 1;
}

struct CommandLine {
  fs::path door = ".";
  BulletinViews views;
  // Points at a string literal; when several such options are given, the last one is named in the
  // message.
  const char* bulletin_option = nullptr;  // an option given that only bulletin takes
  long older_than = -1;                   // clean's and import's, -1 when not given
  std::string next_season;                // season close's in a league
  std::vector<std::string> words;  // the command and what follows it
};

// The decimal number `text` when it is one from `low` to `high`, else -1.
long number_in(const char* text, long low, long high) {
  // -1 is the answer for a bad number, so it must not lie within the range.
  assert(low >= 0);
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  // "12x" stops at the 'x' and gives -1. The empty text needs its own test, since strtol turns it
  // into 0 with nothing left over. `errno` catches numbers too large for a long.
  return *text == '\0' || *end != '\0' || errno || n < low || n > high ? -1 : n;
}

// Starts above any character value, so a long option cannot be mistaken for 'd' or for the '?'
// that getopt_long returns on an error.
enum Option { kTop = 1000, kPng, kHtml, kOlderThan, kNext, kVersion, kHelp };

// Options may stand anywhere, before or after the command; "--" ends them.
// nullopt: the program is done, with `status`.
std::optional<CommandLine> parse(int argc, char** argv, int& status) {
  static const option kOptions[] = {
      {"door", required_argument, nullptr, 'd'},
      {"top", required_argument, nullptr, kTop},
      {"png", required_argument, nullptr, kPng},
      {"html", required_argument, nullptr, kHtml},
      {"older-than", required_argument, nullptr, kOlderThan},
      {"next", required_argument, nullptr, kNext},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  // With glibc, 0 resets the scanner completely, including its place inside an argument, which 1
  // would not.
  optind = 0;  // a fresh scan each call
  for (int c; (c = getopt_long(argc, argv, "d:", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'd':
        line.door = optarg;
        break;
      case kTop: {
        long n = number_in(optarg, 1, kMaxTop);
        if (n < 0) {
          std::fprintf(stderr, "quorleague: --top takes 1 to %d, the rows beside the door's own list\n", kMaxTop);
          status = 2;
          return std::nullopt;
        }
        line.views.top = static_cast<int>(n);
        line.bulletin_option = "--top";
        break;
      }
      case kPng:
      case kHtml:
        // "--png=" satisfies getopt_long with an empty argument, which would otherwise be stored
        // as if no file had been asked for.
        if (*optarg == '\0') {
          std::fprintf(stderr, "quorleague: %s takes a file name\n", c == kPng ? "--png" : "--html");
          status = 2;
          return std::nullopt;
        }
        (c == kPng ? line.views.png : line.views.html) = optarg;
        line.bulletin_option = c == kPng ? "--png" : "--html";
        break;
      case kOlderThan:
        // 0 is a valid age, so "not given" has to be -1, and the tests after the loop compare with
        // 0 accordingly.
        line.older_than = number_in(optarg, 0, kMaxCleanDays);
        if (line.older_than < 0) {
          std::fprintf(stderr, "quorleague: --older-than takes a number of days, 0 to %ld\n", kMaxCleanDays);
          status = 2;
          return std::nullopt;
        }
        break;
      case kNext:
        if (!valid_season_name(optarg)) {
          std::fprintf(stderr, "quorleague: --next takes a season name: 1 to %zu letters, digits, '-' and '_', "
                       "starting with a letter or digit\n", kSeasonNameMax);
          status = 2;
          return std::nullopt;
        }
        line.next_season = optarg;
        break;
      case kHelp:
        // Ends the scan at once: later options are not looked at, and no command is needed.
        print_usage(stdout);
        status = 0;
        return std::nullopt;
      case kVersion:
        std::fputs("quorleague " QUORBIT_VERSION "\n", stdout);
        status = 0;
        return std::nullopt;
      default:  // getopt_long has said what is wrong
        status = usage();
        return std::nullopt;
    }
  }
  // getopt_long has moved the options to the front of argv, so the words from optind on are the
  // command and its arguments in their original order.
  for (int i = optind; i < argc; ++i) line.words.push_back(argv[i]);
  if (line.words.empty()) {
    status = usage();
    return std::nullopt;
  }
  // These checks wait until the scan is over because the command may stand after its options, as
  // in "--top=5 bulletin".
  if (line.bulletin_option && line.words[0] != "bulletin") {
    std::fprintf(stderr, "quorleague: %s is an option of bulletin\n", line.bulletin_option);
    status = 2;
    return std::nullopt;
  }
  if (line.older_than >= 0 && line.words[0] != "clean" && line.words[0] != "import") {
    std::fprintf(stderr, "quorleague: --older-than is an option of clean and import\n");
    status = 2;
    return std::nullopt;
  }
  if (!line.next_season.empty() && line.words[0] != "season") {
    std::fprintf(stderr, "quorleague: --next is an option of season close\n");
    status = 2;
    return std::nullopt;
  }
  // Import treats the age as optional, but clean has no default, so nothing is removed without an
  // explicit number of days.
  if (line.older_than < 0 && line.words[0] == "clean") {
    std::fprintf(stderr, "quorleague: clean needs --older-than=DAYS\n");
    status = usage();
    return std::nullopt;
  }
  return line;
}

// Prints a fresh key pair as lines for LEAGUE.CFG and writes no file. All but the secret_key line
// start with '#', so the whole output can be pasted in: the public key is there to be copied out,
// not read as a setting.
int keygen() {
  uint8_t seed[kSeedSize];
  randombytes_buf(seed, sizeof seed);
  SecretKey secret;
  PublicKey public_key;
  key_pair_from_seed(seed, secret, public_key);
  std::printf("# A key pair of quorleague keygen. The secret key stays in this board's\n"
              "# LEAGUE.CFG and nowhere else:\n"
              "secret_key = %s\n"
              "# The public key goes to the hub, for this board's member line (on the\n"
              "# hub: to every member, for their hub_key line):\n"
              "# public_key = %s\n",
              hex_text(seed, sizeof seed).c_str(), hex_text(public_key.data(), public_key.size()).c_str());
  // A plain memset of buffers that are not used again may be dropped by the compiler;
  // sodium_memzero is not.
  sodium_memzero(seed, sizeof seed);
  sodium_memzero(secret.data(), secret.size());
  return 0;
}

// Alone, a board closes its season when its sysop says; in a league, the
// hub closes it for every board.
int season(const CommandLine& line) {
  // Takes "season close" or "season close NAME"; a further word is a usage error, not ignored.
  if (line.words.size() < 2 || line.words.size() > 3 || line.words[1] != "close") return usage();
  std::string given = line.words.size() == 3 ? line.words[2] : "";
  std::string error;
  std::optional<LeagueConfig> config = load_config(line.door, error);
  // No config and no error text means that the door has no league, which is not a failure here.
  // Only a message marks a LEAGUE.CFG that could not be used.
  if (!config && !error.empty()) {
    std::fprintf(stderr, "quorleague: %s\n", error.c_str());
    return 1;
  }
  RunLog log;
  bool ok;
  if (config) {
    // An omitted name is passed on empty. Only the branch for a board alone fills in the default
    // name itself.
    ok = run_league_close(line.door, *config, given, line.next_season, kBusyWait, log, error);
  } else if (!line.next_season.empty()) {
    // Refused, not ignored, so nothing is closed when the sysop wrongly takes the board to be in a
    // league.
    ok = false;
    error = "--next names the season that begins in a league, and this board is in none";
  } else {
    ok = run_season_close(line.door, given.empty() ? default_season_name(std::time(nullptr)) : given,
                          kSeasonWriterWait, log, error);
  }
  return finish(ok, log, error);
}

}  // namespace

// Parses the options, starts libsodium, then picks the command. Commands that need no LeagueConfig
// from here are dealt with before load_config, so a faulty LEAGUE.CFG does not stop main from
// reaching them.
int main(int argc, char** argv) {
  int status = 0;
  std::optional<CommandLine> line = parse(argc, argv, status);
  if (!line) return status;
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure. It has to come before keygen draws random bytes and before any command that works
  // with keys.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "quorleague: libsodium cannot start\n");
    return 1;
  }
  const std::string& command = line->words[0];
  // Season is the only command that takes further words, so it goes ahead of the check for exactly
  // one.
  if (command == "season") return season(*line);
  if (line->words.size() != 1) return usage();
  if (command == "keygen") return keygen();
  if (command == "clean") {
    RunLog log;
    std::string error;
    // parse() refuses clean without an age, so the value here is from 0 to kMaxCleanDays.
    bool ok = run_clean(line->door, static_cast<int>(line->older_than), log, error);
    return finish(ok, log, error);
  }
  // An unknown command gets the usage text before any config is read, so a config error cannot
  // hide the typing mistake.
  if (command != "bulletin" && command != "export" && command != "import") return usage();

  std::string error;
  std::optional<LeagueConfig> config = load_config(line->door, error);
  if (!config && !error.empty()) {
    std::fprintf(stderr, "quorleague: %s\n", error.c_str());
    return 1;
  }
  RunLog log;
  if (command == "bulletin") {
    // A board in no league still gets a bulletin; the null pointer says that there is no league.
    bool ok = run_bulletin(line->door, config ? &*config : nullptr, line->views, log, error);
    return finish(ok, log, error);
  }
  if (!config) {
    std::fprintf(stderr, "quorleague: no %s in %s: this board is in no league\n", kConfigFile,
                 line->door.c_str());
    return 1;
  }
  bool ok = command == "export" ? run_export(line->door, *config, kBusyWait, log, error)
                                : run_import(line->door, *config, kBusyWait, log, error);
  // Cleaning follows only an import that succeeded. It adds to the same log, and if it fails the
  // whole run exits with 1 although the import itself went through.
  if (ok && command == "import" && line->older_than >= 0)
    ok = run_clean(line->door, static_cast<int>(line->older_than), log, error);
  return finish(ok, log, error);
}
