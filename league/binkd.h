// Where binkd reads the flow files of a zone: its configuration's domain
// lines ("domain NAME PATH ZONE") give the outbound of the default zone,
// and BinkleyTerm-style naming puts every other zone ZZZ beside it, as
// PATH.ZZZ (three hex digits). A board whose binkd has another default
// zone than the league's must give the league's PATH.ZZZ as its outbound,
// or binkd reads the flow files for the wrong nodes and sends nothing.
#ifndef QUORBIT_LEAGUE_BINKD_H
#define QUORBIT_LEAGUE_BINKD_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "league/config.h"

// Debian's binkd reads this one; LEAGUE.CFG's "binkd" names another.
constexpr char kBinkdConfig[] = "/etc/binkd/binkd.cfg";

struct BinkdDomain {
  std::string name;
  std::filesystem::path outbound;  // the default zone's
  uint16_t zone = 0;
  std::string where;  // "FILE line N"
};

// The domain lines of a binkd configuration and the files it includes;
// false with `error` when it cannot be read.
bool read_binkd_domains(const std::filesystem::path& config, std::vector<BinkdDomain>& domains, std::string& error);

// The outbound as zone_outbound takes it: the default zone's folder and
// that zone (0 when unknown: then every zone but the league's is a .ZZZ).
struct OutboundLayout {
  std::filesystem::path base;
  uint16_t default_zone = 0;
};

// The layout for LEAGUE.CFG's outbound, from binkd's configuration when it
// can be read (it must be when LEAGUE.CFG names it), else from the
// folder's name. False with `error` naming the folder to use when the
// outbound is another zone's.
bool outbound_layout(const LeagueConfig& config, OutboundLayout& layout, std::string& error);

#endif  // QUORBIT_LEAGUE_BINKD_H
