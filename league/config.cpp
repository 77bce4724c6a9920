/*
 * Turns the text of a league configuration into a LeagueConfig, or into one message naming the
 * first fault found. parse_config walks the text line by line, passes each value through a small
 * checker and stores the result. Once the text is used up, it checks the settings against each
 * other, so they may come in any order. The map of names already seen serves both ends: it catches
 * repeated settings while reading and missing ones afterwards.
 */
#include "league/config.h"

#include <sodium.h>

#include <cassert>
#include <map>

#include "league/bytes.h"

namespace {

// Returns a view into the caller's characters, so those must outlive it. '\r' goes from the end
// only, which lets files with CRLF line ends parse.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_board_name(std::string_view name) {
  return !name.empty() && name.size() <= kBoardNameMax && printable_text(name);
}

// hub_key is left out because whether it is needed depends on is_hub; parse_config checks that
// separately. binkd and member are optional.
constexpr const char* kRequired[] = {"tag", "address", "name", "hub", "is_hub", "inbound", "outbound", "secret_key"};

}  // namespace

// The length must match exactly, so an empty text fails for any size above 0. Digits of either
// case pass: "1F" gives 1 * 16 + 15 = 31. On false, `out` may already be partly overwritten.
bool parse_hex(std::string_view text, uint8_t* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

std::string hex_text(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// The same seed gives the same pair each time, so the configuration needs to hold the seed alone.
void key_pair_from_seed(const uint8_t (&seed)[kSeedSize], SecretKey& secret, PublicKey& public_key) {
  static_assert(kPublicKeySize == crypto_sign_PUBLICKEYBYTES && kSecretKeySize == crypto_sign_SECRETKEYBYTES &&
                kSeedSize == crypto_sign_SEEDBYTES);
  // The static runs sodium_init once, on the first call. It returns 1 when the library was already
  // initialised, hence >= 0 and not == 0.
  static const bool sodium_ready = sodium_init() >= 0;
  assert(sodium_ready);
  (void)sodium_ready;
  crypto_sign_seed_keypair(public_key.data(), secret.data(), seed);
}

// The pointer goes into `members` and is no longer good once that vector grows.
const Member* LeagueConfig::member(const FtnAddress& a) const {
  for (const Member& m : members)
    if (m.address == a) return &m;
  return nullptr;
}

// Explicit ASCII ranges keep the answer independent of the locale.
bool valid_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > kTagMax) return false;
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::optional<LeagueConfig> parse_config(std::string_view text, const std::filesystem::path& base,
                                         std::string& error) {
  LeagueConfig config;
  std::map<std::string, int> seen;  // setting -> line it was given on
  int line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without '\n' has end == npos and uses up the rest. For "a=1\nb=2", end is 3 and
    // four characters go, leaving "b=2".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    auto fail = [&](const std::string& what) {
      error = std::string(kConfigFile) + " line " + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    // '#' and ';' mark a comment only at the start of a line; later on they belong to the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // Splits at the first '=', so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"name = value\"");
    std::string name(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    if (name != "member" && seen.count(name)) return fail("\"" + name + "\" was already given on line " +
                                                          std::to_string(seen[name]));
    seen.emplace(name, line_number);
    if (name == "tag") {
      if (!valid_tag(value)) return fail("the tag is 1 to 8 letters and digits");
      config.tag = value;
    } else if (name == "address" || name == "hub") {
      auto address = parse_address(value);
      if (!address) return fail("\"" + std::string(value) + "\" is not an address of the form zone:net/node");
      (name == "address" ? config.address : config.hub) = *address;
    } else if (name == "member") {
      // Without a blank, the whole value is taken as the address and the key stays empty, which
      // parse_hex then refuses.
      size_t space = value.find_first_of(" \t");
      std::string_view where = value.substr(0, space);
      auto address = parse_address(where);
      if (!address) return fail("\"" + std::string(where) + "\" is not an address of the form zone:net/node");
      Member m{*address, {}};
      std::string_view key = space == std::string_view::npos ? std::string_view() : trim(value.substr(space));
      if (!parse_hex(key, m.key.data(), m.key.size()))
        return fail("a member line is the board's address and its public key, 64 hexadecimal digits");
      if (config.member(m.address)) return fail(format_address(m.address) + " has a member line already");
      config.members.push_back(m);
    } else if (name == "name") {
      if (!valid_board_name(value)) return fail("the board's name is 1 to 40 printable characters");
      config.name = value;
    } else if (name == "is_hub") {
      if (value == "yes")
        config.is_hub = true;
      else if (value == "no")
        config.is_hub = false;
      else
        return fail("is_hub is yes or no");
    } else if (name == "inbound" || name == "outbound") {
      if (value.empty()) return fail(name + " needs a directory");
      // A relative directory is taken from `base`; an absolute one replaces it.
      std::filesystem::path dir = base / std::filesystem::path(value);
      (name == "inbound" ? config.inbound : config.outbound) = dir;
    } else if (name == "binkd") {
      if (value.empty()) return fail("binkd needs the file name of binkd's configuration");
      config.binkd_config = base / std::filesystem::path(value);
    } else if (name == "secret_key") {
      uint8_t seed[kSeedSize];
      if (!parse_hex(value, seed, sizeof seed))
        return fail("the secret key is 64 hexadecimal digits (quorleague keygen makes a key pair)");
      key_pair_from_seed(seed, config.secret_key, config.public_key);
      // sodium_memzero is not optimised away, as a plain memset of a dying buffer may be.
      sodium_memzero(seed, sizeof seed);
    } else if (name == "hub_key") {
      if (!parse_hex(value, config.hub_key.data(), config.hub_key.size()))
        return fail("the hub's public key is 64 hexadecimal digits, as the hub's quorleague keygen printed it");
    } else if (name == "key") {
      return fail("the league's shared key is gone: each board signs its packets with a key pair of its own "
                  "(quorleague keygen makes one; the sysop's guide says how boards swap public keys)");
    } else {
      return fail("unknown setting \"" + name + "\"");
    }
  }
  for (const char* name : kRequired)
    if (!seen.count(name)) {
      error = std::string(kConfigFile) + ": \"" + name + "\" is missing";
      return std::nullopt;
    }
  // is_hub must agree with the addresses: yes requires address and hub to be equal, no requires
  // them to differ.
  if (config.is_hub != (config.address == config.hub)) {
    error = std::string(kConfigFile) + (config.is_hub ? ": is_hub is yes, but address and hub differ"
                                                      : ": address is the hub's, but is_hub is no");
    return std::nullopt;
  }
  if (!config.is_hub && !config.members.empty()) {
    error = std::string(kConfigFile) + ": member lines belong in the hub's configuration only";
    return std::nullopt;
  }
  // Equal truth values are the fault: a hub with hub_key, or a member without it.
  if (config.is_hub == (seen.count("hub_key") > 0)) {
    error = std::string(kConfigFile) + (config.is_hub ? ": hub_key belongs in the members' configuration only"
                                                      : ": \"hub_key\" is missing (the hub's public key)");
    return std::nullopt;
  }
  // Checked only now because the address line may follow the member lines.
  for (const Member& m : config.members)
    if (m.address == config.address) {
      error = std::string(kConfigFile) + ": the hub lists itself as a member";
      return std::nullopt;
    }
  return config;
}
