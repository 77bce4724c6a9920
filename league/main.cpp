// quorleague: the ranked bulletin of a Quorbit board and its InterBBS
// league. It reads the door's PLAYER.DAT and writes TRIVBULL.ANS, and
// carries scores between boards as packets that the BBS's mailer (binkd)
// moves; it never touches the network itself.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "league/bulletin.h"
#include "league/commands.h"

namespace {

constexpr std::chrono::milliseconds kBusyWait{10000};

int usage() {
  std::fprintf(stderr,
               "usage: quorleague [-d DOORDIR] bulletin [--top N]\n"
               "       quorleague [-d DOORDIR] export\n"
               "       quorleague [-d DOORDIR] import\n"
               "       quorleague keygen\n"
               "DOORDIR is the door directory, the current one by default. The sysop's\n"
               "guide (docs/sysop-guide.md) describes LEAGUE.CFG and the nightly event.\n");
  return 2;
}

int finish(bool ok, const RunLog& log, const std::string& error) {
  for (const std::string& line : log.lines) std::printf("quorleague: %s\n", line.c_str());
  if (!ok) std::fprintf(stderr, "quorleague: %s\n", error.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "quorleague: libsodium cannot start\n");
    return 1;
  }
  std::filesystem::path door = ".";
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "-d") == 0) {
    door = argv[at + 1];
    at += 2;
  }
  if (at >= argc) return usage();
  std::string command = argv[at++];

  if (command == "keygen") {
    if (at != argc) return usage();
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
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(secret.data(), secret.size());
    return 0;
  }

  int top = kDefaultTop;
  if (command == "bulletin" && at < argc) {
    if (at + 2 != argc || std::strcmp(argv[at], "--top") != 0) return usage();
    char* end = nullptr;
    long n = std::strtol(argv[at + 1], &end, 10);
    if (*argv[at + 1] == '\0' || *end != '\0' || n < 1 || n > kMaxTop) {
      std::fprintf(stderr, "quorleague: --top takes 1 to %d, the rows beside the door's own list\n", kMaxTop);
      return 2;
    }
    top = static_cast<int>(n);
    at = argc;
  }
  if (at != argc) return usage();

  std::string error;
  std::optional<LeagueConfig> config = load_config(door, error);
  if (!config && !error.empty()) {
    std::fprintf(stderr, "quorleague: %s\n", error.c_str());
    return 1;
  }
  RunLog log;
  if (command == "bulletin") {
    bool ok = run_bulletin(door, config ? &*config : nullptr, top, log, error);
    return finish(ok, log, error);
  }
  if (command != "export" && command != "import") return usage();
  if (!config) {
    std::fprintf(stderr, "quorleague: no %s in %s: this board is in no league\n", kConfigFile, door.c_str());
    return 1;
  }
  bool ok = command == "export" ? run_export(door, *config, kBusyWait, log, error)
                                : run_import(door, *config, kBusyWait, log, error);
  return finish(ok, log, error);
}
