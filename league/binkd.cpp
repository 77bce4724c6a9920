/*
 * Works out which folder is the base of binkd's outbound and which zone that base serves, and
 * refuses an outbound that belongs to another zone than the league's. The domain lines of binkd's
 * configuration are gathered first, following its includes, and compared in file order with the
 * configured outbound. Where they settle nothing and LEAGUE.CFG names no binkd configuration, the
 * hex extension of the folder's own name decides. Paths are resolved before they are compared, so
 * that two spellings of one folder match.
 */
#include "league/binkd.h"

#include <cstdio>

#include "league/files.h"
#include "league/outbound.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBinkdConfigMaxSize = 1 << 20;
constexpr int kIncludeDepth = 8;  // binkd's own limit is lower; a loop ends here

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // A # starts a comment only where a word would start; inside a word or quotes it is kept.
    if (at >= line.size() || line[at] == '#') break;
    size_t end = at;
    if (line[at] == '"') {
      end = line.find('"', at + 1);
      // An unclosed quote takes the rest of the line. Then at goes past the end, which the loop
      // condition allows for.
      if (end == std::string::npos) end = line.size();
      out.push_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// Appends to domains and never clears it, because the calls for included files add to the same
// list. An included file's domains therefore stand where its include line does, and that order
// matters to outbound_layout, which takes the first match.
bool read_domains(const fs::path& config, int depth, std::vector<BinkdDomain>& domains, std::string& error) {
  std::vector<uint8_t> data;
  if (read_whole_file(config, kBinkdConfigMaxSize, data, error) != ReadResult::kOk) {
    if (error.empty()) error = config.string() + " does not exist";
    return false;
  }
  std::string text(data.begin(), data.end());
  size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = words(line);
    // Only lines of exactly four words count, such as "domain fidonet /out 2". An alias-for line
    // also has four words but holds no path.
    if (w.size() == 4 && w[0] == "domain" && w[2] != "alias-for") {
      // strtoul gives 0 for a word that is no number, and the range check then drops the line.
      unsigned long zone = std::strtoul(w[3].c_str(), nullptr, 10);
      if (zone >= 1 && zone <= kFtnMax)
        domains.push_back({w[1], w[2], static_cast<uint16_t>(zone), config.string() + " line " + std::to_string(number)});
    } else if (w.size() == 2 && w[0] == "include" && depth < kIncludeDepth) {
      fs::path included = fs::path(w[1]).is_absolute() ? fs::path(w[1]) : config.parent_path() / w[1];
      // An include that cannot be read does not fail the whole configuration: its error is dropped
      // and the other domains still count.
      std::string ignored;
      read_domains(included, depth + 1, domains, ignored);
    }
  }
  return true;
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

// The zone of a folder named NAME.ZZZ, or 0.
uint16_t zone_of_name(const std::string& name) {
  size_t dot = name.rfind('.');
  // The length counts the dot, so three or four digits pass: "out.002" gives 2 and "out.1388"
  // gives 5000. Capital hex digits are not taken and give 0.
  if (dot == std::string::npos || dot == 0 || name.size() - dot < 4 || name.size() - dot > 5) return 0;
  unsigned zone = 0;
  for (char c : name.substr(dot + 1)) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return 0;
    zone = zone * 16 + static_cast<unsigned>(d);
  }
  return zone <= kFtnMax ? static_cast<uint16_t>(zone) : 0;
}

std::string wrong_zone(const fs::path& outbound, uint16_t zone, const std::string& how, uint16_t league,
                       const fs::path& right) {
  return "the outbound " + outbound.string() + " (outbound in " + kConfigFile + ") is where binkd reads the flow " +
         "files of zone " + std::to_string(zone) + " (" + how + "), but the league's boards are in zone " +
         std::to_string(league) + ", whose flow files binkd reads in " + right.string() + ": set outbound = " +
         right.string();
}

}  // namespace

bool read_binkd_domains(const fs::path& config, std::vector<BinkdDomain>& domains, std::string& error) {
  domains.clear();
  return read_domains(config, 0, domains, error);
}

bool outbound_layout(const LeagueConfig& config, OutboundLayout& layout, std::string& error) {
  const uint16_t league = config.address.zone;
  fs::path outbound = resolved(config.outbound);
  std::vector<BinkdDomain> domains;
  std::string unread;
  fs::path binkd = config.binkd_config.empty() ? fs::path(kBinkdConfig) : config.binkd_config;
  if (read_binkd_domains(binkd, domains, unread)) {
    for (const BinkdDomain& d : domains) {
      fs::path base = resolved(d.outbound);
      uint16_t zone = 0;
      // The base folder stands for the domain's default zone. A sibling named after it carries its
      // zone in its extension: beside /out, /out.002 is zone 2.
      if (outbound == base)
        zone = d.zone;
      else if (outbound.parent_path() == base.parent_path() &&
               outbound.filename().string().starts_with(base.filename().string() + "."))
        zone = zone_of_name(outbound.filename().string());
      if (zone == 0) continue;
      // The first domain that claims the outbound decides, whether for success or for the error;
      // later ones are not tried.
      if (zone != league) {
        error = wrong_zone(config.outbound, zone, "domain " + d.name + ", " + d.where, league,
                           zone_outbound(base, d.zone, league));
        return false;
      }
      layout = {base, d.zone};
      return true;
    }
    // Only a configuration named in LEAGUE.CFG must know the outbound. With the default path, an
    // outbound no domain claims falls through to the check by name.
    if (!config.binkd_config.empty()) {
      error = "binkd's configuration " + binkd.string() + " (binkd in " + kConfigFile + ") names no outbound at " +
              config.outbound.string() + "; its domain lines name:";
      for (const BinkdDomain& d : domains) error += " " + d.outbound.string() + " (zone " + std::to_string(d.zone) + ")";
      if (domains.empty()) error += " none";
      return false;
    }
  } else if (!config.binkd_config.empty()) {
    error = "cannot read binkd's configuration (binkd in " + std::string(kConfigFile) + "): " + unread;
    return false;
  }
  // No configuration to go by: the folder's own name.
  uint16_t named = zone_of_name(outbound.filename().string());
  if (named != 0 && named != league) {
    fs::path right = outbound.parent_path() / outbound.stem();
    right += zone_extension(league);
    error = wrong_zone(config.outbound, named, "by its name", league, right);
    return false;
  }
  // An extension that names the league's zone shows that the base is the name without it, but not
  // which zone the base serves, hence 0. A name without a zone is taken as the base itself,
  // serving the league's zone.
  if (named == league)
    layout = {outbound.parent_path() / outbound.stem(), 0};
  else
    layout = {outbound, league};
  return true;
}
