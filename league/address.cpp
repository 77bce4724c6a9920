/*
 * Turns address text into an FtnAddress and back. parse_address takes zone, net and node with
 * three calls of number, each of which cuts its digits and separator off the front of the same
 * view, so the calls must run in that order.
 */
#include "league/address.h"

namespace {

// Decimal digits up to `stop` (or the end); advances `text`.
std::optional<uint16_t> number(std::string_view& text, char stop) {
  size_t n = 0;
  uint32_t value = 0;
  while (n < text.size() && text[n] != stop) {
    char c = text[n];
    // At most five digits, leading zeros included, so value stays below 100000 and cannot overflow
    // before the range check.
    if (c < '0' || c > '9' || n >= 5) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    ++n;
  }
  if (n == 0 || value > kFtnMax) return std::nullopt;
  if (stop != '\0') {
    if (n == text.size()) return std::nullopt;
    ++n;  // the separator
  }
  text.remove_prefix(n);
  return static_cast<uint16_t>(value);
}

}  // namespace

bool valid_address(const FtnAddress& a) {
  return a.zone >= 1 && a.zone <= kFtnMax && a.net <= kFtnMax && a.node <= kFtnMax;
}

std::optional<FtnAddress> parse_address(std::string_view text) {
  auto zone = number(text, ':');
  if (!zone) return std::nullopt;
  auto net = number(text, '/');
  if (!net) return std::nullopt;
  auto node = number(text, '\0');
  if (!node || !text.empty()) return std::nullopt;
  FtnAddress a{*zone, *net, *node};
  if (!valid_address(a)) return std::nullopt;
  return a;
}

std::string format_address(const FtnAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}
