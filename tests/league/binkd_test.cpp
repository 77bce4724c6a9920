// Where binkd reads a league's flow files: quorleague refuses an outbound
// that binkd reads for another zone, and names the folder to use.
#include "league/binkd.h"

#include <gtest/gtest.h>

#include "league/outbound.h"
#include "tests/league/league_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fills in just the settings these tests need, straight into the struct, so parse_config and its
// checks play no part. The name, the keys and the inbound keep their defaults. The hub shares the
// board's zone, 21, which is 15 in hexadecimal and so gives the folder ending .015 in the cases
// below.
LeagueConfig board_in_zone_21(const fs::path& outbound, const fs::path& binkd) {
  LeagueConfig c;
  c.tag = "TRIV";
  c.address = FtnAddress{21, 1, 101};
  c.hub = FtnAddress{21, 1, 100};
  c.outbound = outbound;
  c.binkd_config = binkd;
  return c;
}

TEST(LeagueBinkd, TheOutboundMustBeTheOneBinkdReadsForTheLeaguesZone) {
  ScratchDir dir;
  const fs::path spool = dir.path() / "spool";
  // The outbound is kept as a string because it is pasted into both binkd's text and the expected
  // messages. The test creates etc but not the spool folders, so the layout has to come from the
  // configuration text alone.
  const std::string out = (spool / "outbound").string();
  fs::create_directories(dir.path() / "etc");
  // binkd's own sample has comments, aliases, quotes and an include.
  spit(dir.path() / "etc/zones.inc", "domain league " + (spool / "league").string() + " 21\n");
  struct Case {
    const char* what;
    std::string binkd;     // binkd.cfg's text
    std::string outbound;  // LEAGUE.CFG's
    std::string error;     // empty: accepted
    std::string base;      // then the layout
    // Compared for accepted cases only; the 0 in the refused ones is filler, like their empty
    // base.
    uint16_t default_zone;
  } cases[] = {
      {"binkd's default zone is the league's", "domain fidonet " + out + " 21\n", out, "", out, 21},
      {"the zone trap: default zone 2", "# binkd\ndomain fidonet " + out + " 2\ndomain fido alias-for fidonet\n",
       out,
       "the outbound " + out + " (outbound in LEAGUE.CFG) is where binkd reads the flow files of zone 2 (domain "
       "fidonet, " + (dir.path() / "etc/binkd.cfg").string() + " line 2), but the league's boards are in zone 21, "
       "whose flow files binkd reads in " + out + ".015: set outbound = " + out + ".015",
       "", 0},
      {"the league's zone beside the default", "domain fidonet \"" + out + "\" 2\n", out + ".015", "", out, 2},
      {"another zone's folder", "domain fidonet " + out + " 2\n", out + ".016",
       "the outbound " + out + ".016 (outbound in LEAGUE.CFG) is where binkd reads the flow files of zone 22", "",
       0},
      {"a domain of its own, included", "include " + (dir.path() / "etc/zones.inc").string() + "\n",
       (spool / "league").string(), "", (spool / "league").string(), 21},
      {"no domain there", "domain fidonet " + out + " 2\n", (spool / "elsewhere").string(),
       "binkd's configuration " + (dir.path() / "etc/binkd.cfg").string() +
           " (binkd in LEAGUE.CFG) names no outbound at " + (spool / "elsewhere").string() +
           "; its domain lines name: " + out + " (zone 2)",
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, whose path and line number the expected messages quote.
    spit(dir.path() / "etc/binkd.cfg", c.binkd);
    OutboundLayout layout;
    std::string error;
    bool ok = outbound_layout(board_in_zone_21(c.outbound, dir.path() / "etc/binkd.cfg"), layout, error);
    EXPECT_EQ(ok, c.error.empty());
    if (ok) {
      EXPECT_EQ(layout.base, c.base);
      EXPECT_EQ(layout.default_zone, c.default_zone);
      // Closes the circle: from the layout found, the hub's flow file must land in the very folder
      // the sysop configured. With base "out" and default zone 2, zone 21 leads to out.015; with
      // default zone 21 it leads to out itself.
      EXPECT_EQ(flow_file(layout.base, layout.default_zone, FtnAddress{21, 1, 100}).parent_path(), c.outbound);
    } else {
      // Compares only as many characters as the case gives, so a case may stop early, as the one
      // for zone 22 does before the advice.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
  }
  // A binkd.cfg that LEAGUE.CFG names must be there.
  OutboundLayout layout;
  std::string error;
  EXPECT_FALSE(outbound_layout(board_in_zone_21(out, dir.path() / "etc/none.cfg"), layout, error));
  EXPECT_EQ(error.rfind("cannot read binkd's configuration (binkd in LEAGUE.CFG): ", 0), 0u) << error;
}

// With no configuration to read, the extension decides. A bare name is taken as the folder of the
// league's own zone, 21. The ending .015 is hexadecimal for 21, so it is cut off to get the base,
// and the default zone is left at 0, which differs from 21 and makes flow_file add the ending
// again. The ending .002 means zone 2 and is refused.
TEST(LeagueBinkd, WithoutBinkdsConfigurationTheFolderNameTells) {
  ScratchDir dir;
  const std::string out = (dir.path() / "outbound").string();
  struct Case {
    std::string outbound;
    bool ok;
    std::string base;
    uint16_t default_zone;
  } cases[] = {
      {out, true, out, 21},
      {out + ".015", true, out, 0},
      {out + ".002", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outbound);
    LeagueConfig config = board_in_zone_21(c.outbound, "");
    config.binkd_config.clear();
    OutboundLayout layout;
    std::string error;
    // The machine's own binkd.cfg names none of these folders.
    EXPECT_EQ(outbound_layout(config, layout, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(layout.base, c.base);
      EXPECT_EQ(layout.default_zone, c.default_zone);
    } else {
      // Searches the whole message, since only the advice matters here: the suggested folder
      // replaces .002 by .015 and does not append to it.
      EXPECT_NE(error.find("set outbound = " + out + ".015"), std::string::npos) << error;
    }
  }
}

}  // namespace
