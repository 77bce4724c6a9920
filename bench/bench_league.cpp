// quorleague bulletin on big score files: ten years of a busy board
// (365,000 records), 10 million records of a board's regulars, and 10
// million records each of its own player. Each run is the program of
// this build in a process of its own, timed from its start to its end,
// with its peak resident memory as the kernel counts it (ru_maxrss). The
// baseline, in turns with it, is a process that reads the same file
// through the same reader and does nothing else: the least a bulletin
// can cost. Every bulletin is checked: its count of scores and players
// and its first player are what the file holds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/questions.h"
#include "league/standings.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
  std::string what;
  uint64_t records;
  uint64_t players;  // distinct names; records == players: each its own
};

// What a file holds, as its bulletin must say it.
struct Expected {
  uint64_t records = 0;
  uint64_t players = 0;
  std::string first;  // the best player: the latest of the best runs
};

std::string player_name(uint64_t n) {
  static const char* const kFirst[] = {"Ann", "Bob", "Cyrus", "Dee", "Edwina", "Fox", "Gus", "Hildegard"};
  static const char* const kLast[] = {"Arbor", "Brown", "Castellanos", "Dunn", "Everhart", "Fisk"};
  return std::string(kFirst[n % 8]) + " " + kLast[(n / 8) % 6] + " " + std::to_string(n / 48);
}

// Scores of a real run: right answers over at least 20 rolls.
float run_score(uint64_t i) {
  uint64_t rolls = 20 + (i * 2654435761u) % 30;
  uint64_t right = (i * 40503u) % (rolls + 1);
  return static_cast<float>(right) / static_cast<float>(rolls) * 100.0f;
}

Expected make_file(const fs::path& path, const Sample& s) {
  Expected e;
  e.records = s.records;
  e.players = s.players;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> block;
  float best = -1;
  for (uint64_t i = 0; i < s.records; ++i) {
    uint64_t who = s.records == s.players ? i : (i * 7919u) % s.players;
    player_struct r{};
    store_field(r.player, player_name(who));
    r.score = run_score(i);
    if (r.score >= best) {
      best = r.score;
      e.first = player_name(who);
    }
    uint8_t bytes[kPlayerRecordSize];
    encode_player(r, bytes);
    block.insert(block.end(), bytes, bytes + sizeof bytes);
    if (block.size() >= (1 << 20)) {
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return e;
}

struct Run {
  double seconds = 0;
  double cpu = 0;
  long peak_kb = 0;
  std::string output;
};

Run run_process(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  Run r;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  r.peak_kb = use.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d):\n%s\n", args[0].c_str(), status, r.output.c_str());
    std::exit(1);
  }
  return r;
}

// The baseline's process: every record through the bulletin's reader.
int read_only(const char* path) {
  uint64_t records = 0;
  double sum = 0;
  std::string error;
  bool ok = read_score_file(
      path,
      [&](const player_struct& r, uint64_t) {
        ++records;
        sum += static_cast<double>(r.score);
      },
      error);
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%llu %.1f\n", static_cast<unsigned long long>(records), sum);
  return 0;
}

void check_bulletin(const fs::path& door, const Expected& e) {
  std::ifstream in(door / kBulletinFile, std::ios::binary);
  std::string screen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string counts = std::to_string(e.records) + " scores by " + std::to_string(e.players) + " players";
  // The name is padded to its column, so a longer name with it as its start is no match.
  if (screen.find(counts) == std::string::npos || screen.find(e.first + " ") == std::string::npos) {
    std::fprintf(stderr, "the bulletin of %s lacks \"%s\" or its first player %s\n", door.c_str(), counts.c_str(),
                 e.first.c_str());
    std::exit(1);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_only(argv[2]);
  int runs = 5;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    if (std::strcmp(argv[i], "--small") == 0) small = true;  // the first file only
  }
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string program = QB_BINARY_DIR "/quorleague";
  fs::path root = fs::temp_directory_path() / ("bench_league." + std::to_string(getpid()));
  fs::create_directories(root);

  std::vector<Sample> samples = {
      {"365,000 records, 2,000 players", 365000, 2000},
      {"10 million records, 20,000 players", 10000000, 20000},
      {"10 million records, each its own player", 10000000, 10000000},
  };
  if (small) samples.resize(1);
  std::printf("%-42s %22s %22s %8s\n", "PLAYER.DAT", "bulletin s / peak MB", "reader s / peak MB", "ratio");
  for (const Sample& s : samples) {
    fs::path door = root / "door";
    fs::create_directories(door);
    Expected e = make_file(door / kScoreFile, s);
    std::vector<double> times, base_times, peaks, base_peaks;
    // A first pair that is not counted: it finds the file's pages cold.
    for (int i = -1; i < runs; ++i) {
      Run base = run_process({self, "--read", (door / kScoreFile).string()});
      if (base.output.rfind(std::to_string(e.records) + " ", 0) != 0) {
        std::fprintf(stderr, "the reader read %s of %llu records\n", base.output.c_str(),
                     static_cast<unsigned long long>(e.records));
        return 1;
      }
      fs::remove(door / kBulletinFile);
      Run run = run_process({program, "-d", door.string(), "bulletin"});
      check_bulletin(door, e);
      if (i < 0) continue;
      times.push_back(run.seconds);
      peaks.push_back(static_cast<double>(run.peak_kb) / 1024.0);
      base_times.push_back(base.seconds);
      base_peaks.push_back(static_cast<double>(base.peak_kb) / 1024.0);
    }
    double t = median(times), b = median(base_times);
    std::printf("%-42s %10.3f / %9.1f %10.3f / %9.1f %7.2fx\n", s.what.c_str(), t, median(peaks), b,
                median(base_peaks), t / b);
    std::fflush(stdout);
    fs::remove_all(door);
  }
  fs::remove_all(root);
  return 0;
}
