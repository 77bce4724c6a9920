// LEAGUE.CFG: which league this board plays in and where its mailer keeps
// its files. One setting a line, "name = value"; blank lines and lines
// starting with '#' or ';' are comments. docs/sysop-guide.md lists them.
#ifndef QUORBIT_LEAGUE_CONFIG_H
#define QUORBIT_LEAGUE_CONFIG_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"

constexpr char kConfigFile[] = "LEAGUE.CFG";
constexpr size_t kTagMax = 8;         // letters and digits
constexpr size_t kBoardNameMax = 40;  // as packets and LEAGUE.DAT store it
// Ed25519 keys as libsodium's crypto_sign has them. The file holds a
// secret key as its 32-byte seed and a public key as its 32 bytes, each
// in 64 hex digits.
constexpr size_t kPublicKeySize = 32;
constexpr size_t kSeedSize = 32;
constexpr size_t kSecretKeySize = 64;  // the seed, then the public key
using PublicKey = std::array<uint8_t, kPublicKeySize>;
using SecretKey = std::array<uint8_t, kSecretKeySize>;

struct Member {
  FtnAddress address;
  PublicKey key{};
};

struct LeagueConfig {
  std::string tag;
  FtnAddress address;
  std::string name;
  FtnAddress hub;
  bool is_hub = false;
  std::filesystem::path inbound;
  std::filesystem::path outbound;
  std::filesystem::path binkd_config;  // binkd's configuration, when LEAGUE.CFG names it
  SecretKey secret_key{};       // this board's, which signs its packets
  PublicKey public_key{};       // this board's, from the secret key
  PublicKey hub_key{};          // a member's copy of the hub's public key
  std::vector<Member> members;  // the hub's list of the other boards

  // The member line of `address` on the hub; null for a board with none.
  const Member* member(const FtnAddress& address) const;
};

// Parses the text of a LEAGUE.CFG. Relative directories are taken from
// `base`, the door directory. On a fault: nullopt and `error` names the
// line and what is wrong with it.
std::optional<LeagueConfig> parse_config(std::string_view text, const std::filesystem::path& base,
                                         std::string& error);

// True when the text is a tag a league may have.
bool valid_tag(std::string_view tag);

// 2 * size hex digits -> bytes; false for anything else.
bool parse_hex(std::string_view text, uint8_t* out, size_t size);
std::string hex_text(const uint8_t* data, size_t size);

// The key pair whose seed is `seed`.
void key_pair_from_seed(const uint8_t (&seed)[kSeedSize], SecretKey& secret, PublicKey& public_key);

#endif  // QUORBIT_LEAGUE_CONFIG_H
