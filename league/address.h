// FidoNet-style node addresses, zone:net/node, as the mailer and the
// league's files name a board.
#ifndef QUORBIT_LEAGUE_ADDRESS_H
#define QUORBIT_LEAGUE_ADDRESS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FtnAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;

  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// Zones are 1 to 32767; nets and nodes 0 to 32767, as FTN software has them.
constexpr uint16_t kFtnMax = 32767;
bool valid_address(const FtnAddress& address);

// "2:5020/52" and back; nullopt for anything else (points, domains, blanks).
std::optional<FtnAddress> parse_address(std::string_view text);
std::string format_address(const FtnAddress& address);

#endif  // QUORBIT_LEAGUE_ADDRESS_H
