// LEAGUE.CFG as a sysop writes it: comments and blanks, every setting,
// and a message naming the line of each mistake.
#include "league/config.h"

#include <gtest/gtest.h>

namespace {

// Each pair of digits is one byte, so the 64 letters decode to 32 bytes of 0xAA.
const std::string kKeyLine = "key = " + std::string(64, 'a') + "\n";

std::string member_config(const std::string& extra = "") {
  return "# The TRIV league\n"
         "; old-style comment\n"
         "\n"
         "tag = TRIV\n"
         "address = 21:1/101\n"
         "name =   Board A  \r\n"
         "hub = 21:1/100\n"
         "is_hub = no\n"
         "inbound = /var/spool/binkd/inbound\n"
         "outbound = out\n" +
         kKeyLine + extra;
}

TEST(LeagueConfig, AMemberBoard) {
  std::string error;
  auto config = parse_config(member_config(), "/opt/quorbit", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->tag, "TRIV");
  EXPECT_EQ(config->address, (FtnAddress{21, 1, 101}));
  EXPECT_EQ(config->name, "Board A");
  EXPECT_EQ(config->hub, (FtnAddress{21, 1, 100}));
  EXPECT_FALSE(config->is_hub);
  EXPECT_EQ(config->inbound, "/var/spool/binkd/inbound");
  // A relative folder is joined to the directory given to the parser, while the absolute inbound
  // above is kept as written.
  EXPECT_EQ(config->outbound, "/opt/quorbit/out");
  // The first and the last of the 32 bytes are looked at, so a key decoded only in part would
  // show.
  EXPECT_EQ(config->key[0], 0xAA);
  EXPECT_EQ(config->key[31], 0xAA);
}

// A hub is a board whose own address equals the hub setting. This text also has no spaces around
// the equals signs, and its members cover another zone and node 0, which is a valid node although
// zone 0 is refused below.
TEST(LeagueConfig, TheHubListsItsMembers) {
  std::string error;
  auto config = parse_config(
      "tag=T\naddress=2:5020/52\nname=Hub\nhub=2:5020/52\nis_hub=yes\ninbound=i\noutbound=o\n" + kKeyLine +
          "member = 2:5020/53\nmember = 3:1/0\n",
      "/d", error);
  ASSERT_TRUE(config) << error;
  EXPECT_TRUE(config->is_hub);
  ASSERT_EQ(config->members.size(), 2u);
  EXPECT_EQ(config->members[1], (FtnAddress{3, 1, 0}));
}

// Most of these texts are a single line, so a bad line has to be reported before missing settings
// are. Only a text whose lines are all good, like the lone tag, gets as far as the message about
// the missing address, which has no line number.
TEST(LeagueConfig, MistakesNameTheirLine) {
  struct Case {
    std::string text;
    // The start of the message is enough; the case with 63 digits and a g leaves out the hint
    // about keygen.
    const char* error;
  } cases[] = {
      {member_config("colour = blue\n"), "LEAGUE.CFG line 12: unknown setting \"colour\""},
      {member_config("just words\n"), "LEAGUE.CFG line 12: expected \"name = value\""},
      {member_config("tag = TRIV\n"), "LEAGUE.CFG line 12: \"tag\" was already given on line 4"},
      {member_config("member = 21:1/102\n"), "LEAGUE.CFG: member lines belong in the hub's configuration only"},
      {"tag = TOOLONGTAG\n", "LEAGUE.CFG line 1: the tag is 1 to 8 letters and digits"},
      {"tag = TR-IV\n", "LEAGUE.CFG line 1: the tag is 1 to 8 letters and digits"},
      {"address = 21:1\n", "LEAGUE.CFG line 1: \"21:1\" is not an address of the form zone:net/node"},
      {"address = 21:1/101.5\n", "LEAGUE.CFG line 1: \"21:1/101.5\" is not an address of the form zone:net/node"},
      {"address = 0:1/1\n", "LEAGUE.CFG line 1: \"0:1/1\" is not an address of the form zone:net/node"},
      {"hub = 1:99999/1\n", "LEAGUE.CFG line 1: \"1:99999/1\" is not an address of the form zone:net/node"},
      {"hub = 1:1/1x\n", "LEAGUE.CFG line 1: \"1:1/1x\" is not an address of the form zone:net/node"},
      {"name = " + std::string(41, 'n') + "\n", "LEAGUE.CFG line 1: the board's name is 1 to 40 printable characters"},
      {"name = a\x1b[2Jb\n", "LEAGUE.CFG line 1: the board's name is 1 to 40 printable characters"},
      {"is_hub = true\n", "LEAGUE.CFG line 1: is_hub is yes or no"},
      {"key = 1234\n", "LEAGUE.CFG line 1: the key is 64 hexadecimal digits (quorleague keygen makes one)"},
      {"key = " + std::string(63, 'a') + "g\n", "LEAGUE.CFG line 1: the key is 64 hexadecimal digits"},
      {"inbound =\n", "LEAGUE.CFG line 1: inbound needs a directory"},
      {"tag = T\n", "LEAGUE.CFG: \"address\" is missing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_config(c.text, "/d", error)) << c.text;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
  }
}

TEST(LeagueConfig, TheHubSettingAgreesWithTheAddresses) {
  std::string text = member_config();
  std::string error;
  std::string claims_hub = text;
  // 11 is the length of the text replaced, as 18 is for the address below. If member_config is
  // reworded so that find fails, replace throws instead of testing an unchanged text.
  claims_hub.replace(claims_hub.find("is_hub = no"), 11, "is_hub = yes");
  EXPECT_FALSE(parse_config(claims_hub, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: is_hub is yes, but address and hub differ");
  // Starts again from the unchanged text, so that this case too has just one contradiction.
  std::string is_hub_address = text;
  is_hub_address.replace(is_hub_address.find("address = 21:1/101"), 18, "address = 21:1/100");
  EXPECT_FALSE(parse_config(is_hub_address, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: address is the hub's, but is_hub is no");
}

}  // namespace
