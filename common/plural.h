// A count and its noun as the programs' messages say them, so that a
// message reads right for one as for many: counted(1, "question") is
// "1 question", counted(3, "entry", "entries") is "3 entries".
#ifndef QUORBIT_COMMON_PLURAL_H
#define QUORBIT_COMMON_PLURAL_H

#include <string>
#include <string_view>
#include <type_traits>

template <typename Count>
std::string counted(Count n, std::string_view one, std::string_view many = {}) {
  static_assert(std::is_integral_v<Count>);
  std::string text = std::to_string(n) + " ";
  if (n == 1) return text.append(one);
  if (many.empty()) return text.append(one).append("s");
  return text.append(many);
}

#endif  // QUORBIT_COMMON_PLURAL_H
