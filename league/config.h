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
constexpr size_t kKeySize = 32;       // HMAC-SHA256 key, 64 hex digits in the file

struct LeagueConfig {
  std::string tag;
  FtnAddress address;
  std::string name;
  FtnAddress hub;
  bool is_hub = false;
  std::filesystem::path inbound;
  std::filesystem::path outbound;
  std::array<uint8_t, kKeySize> key{};
  std::vector<FtnAddress> members;  // the hub's list of the other boards
};

// Parses the text of a LEAGUE.CFG. Relative directories are taken from
// `base`, the door directory. On a fault: nullopt and `error` names the
// line and what is wrong with it.
std::optional<LeagueConfig> parse_config(std::string_view text, const std::filesystem::path& base,
                                         std::string& error);

// True when the text is a tag a league may have.
bool valid_tag(std::string_view tag);

#endif  // QUORBIT_LEAGUE_CONFIG_H
