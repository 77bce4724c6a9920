// A count with its noun as the messages say it: "1 player", "2 players".
#ifndef QUORBIT_LEAGUE_COUNTED_H
#define QUORBIT_LEAGUE_COUNTED_H

#include <cstddef>
#include <string>
#include <string_view>

inline std::string counted(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

#endif  // QUORBIT_LEAGUE_COUNTED_H
