// Shared pieces of the league's tests: score records, a league's key and
// configuration, and a scratch door directory.
#ifndef QUORBIT_TESTS_LEAGUE_FIXTURE_H
#define QUORBIT_TESTS_LEAGUE_FIXTURE_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/players.h"
#include "common/questions.h"
#include "league/config.h"

// Fields other than the name and score stay zero, so equal arguments give equal records.
inline player_struct player(const std::string& name, float score) {
  player_struct p{};
  store_field(p.player, name);
  p.score = score;
  return p;
}

// One record as it is stored in PLAYER.DAT. The length is passed explicitly because the bytes may
// contain zeros.
inline std::string player_bytes(const std::string& name, float score) {
  uint8_t bytes[kPlayerRecordSize];
  encode_player(player(name, score), bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// A board's key pair made from a one-byte seed, and its two halves as
// LEAGUE.CFG writes them.
struct TestKeys {
  std::string seed_hex;
  SecretKey secret{};
  PublicKey public_key{};
  std::string public_hex() const { return hex_text(public_key.data(), public_key.size()); }
};

inline TestKeys test_keys(uint8_t seed) {
  uint8_t bytes[kSeedSize];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  TestKeys keys;
  keys.seed_hex = hex_text(bytes, sizeof bytes);
  key_pair_from_seed(bytes, keys.secret, keys.public_key);
  return keys;
}

// A file that can't be opened gives an empty string and no error, which play and carry rely on.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream is closed on return, so the data can be read at once.
inline void spit(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// A fresh directory under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the six X's in place, so they must come last and the string must be
    // writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorleague-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

#endif  // QUORBIT_TESTS_LEAGUE_FIXTURE_H
