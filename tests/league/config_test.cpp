// LEAGUE.CFG as a sysop writes it: comments and blanks, every setting,
// and a message naming the line of each mistake.
#include "league/config.h"

#include <gtest/gtest.h>

namespace {

// 64 digits make 32 bytes, each 0xAA, which AMemberBoard looks for at both ends of the seed.
const std::string kKeyLine = "secret_key = " + std::string(64, 'a') + "\n";
// 31 bytes of 0xBB and a last byte of 0x0C. The odd last byte shows that the end of the key is
// read properly, and its leading zero must survive the way back through hex_text.
const std::string kHubKey = std::string(62, 'b') + "0c";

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
         kKeyLine + "hub_key = " + kHubKey + "\n" + extra;
}

TEST(LeagueConfig, AMemberBoard) {
  std::string error;
  // The second argument is the folder that relative paths are joined to: "out" becomes
  // /opt/quorbit/out, while the absolute inbound stays as written.
  auto config = parse_config(member_config(), "/opt/quorbit", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->tag, "TRIV");
  EXPECT_EQ(config->address, (FtnAddress{21, 1, 101}));
  EXPECT_EQ(config->name, "Board A");
  EXPECT_EQ(config->hub, (FtnAddress{21, 1, 100}));
  EXPECT_FALSE(config->is_hub);
  EXPECT_EQ(config->inbound, "/var/spool/binkd/inbound");
  EXPECT_EQ(config->outbound, "/opt/quorbit/out");
  // The secret key holds its seed, then the public key made from it.
  EXPECT_EQ(config->secret_key[0], 0xAA);
  EXPECT_EQ(config->secret_key[31], 0xAA);
  EXPECT_EQ(std::equal(config->public_key.begin(), config->public_key.end(), config->secret_key.begin() + 32), true);
  EXPECT_EQ(hex_text(config->hub_key.data(), config->hub_key.size()), kHubKey);
}

// Also covers looser spelling: no blanks around '=', a tab between address and key, capital
// hexadecimal digits, and node 0 as a valid address. Address and hub are equal here, as is_hub=yes
// demands.
TEST(LeagueConfig, TheHubListsItsMembers) {
  std::string error;
  auto config = parse_config(
      "tag=T\naddress=2:5020/52\nname=Hub\nhub=2:5020/52\nis_hub=yes\ninbound=i\noutbound=o\n" + kKeyLine +
          "member = 2:5020/53 " + kHubKey + "\nmember = 3:1/0\t" + std::string(64, 'C') + "\n",
      "/d", error);
  ASSERT_TRUE(config) << error;
  EXPECT_TRUE(config->is_hub);
  // Stops the test on a wrong count, because the next lines index the second member.
  ASSERT_EQ(config->members.size(), 2u);
  EXPECT_EQ(config->members[1].address, (FtnAddress{3, 1, 0}));
  EXPECT_EQ(config->members[1].key[31], 0xCC);
  // The lookup goes by the full address and gives a pointer to the entry, or null for a board
  // without a member line, as for node 54.
  EXPECT_EQ(config->member(FtnAddress{2, 5020, 53})->key[31], 0x0C);
  EXPECT_EQ(config->member(FtnAddress{2, 5020, 54}), nullptr);
}

// Most texts here are a single line and lack nearly every required setting, yet the expected error
// is the one on that line. So mistakes in a line must be reported before missing settings; the
// last case, whose only line is valid, gets the message about a missing one.
TEST(LeagueConfig, MistakesNameTheirLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {member_config("colour = blue\n"), "LEAGUE.CFG line 13: unknown setting \"colour\""},
      {member_config("just words\n"), "LEAGUE.CFG line 13: expected \"name = value\""},
      {member_config("tag = TRIV\n"), "LEAGUE.CFG line 13: \"tag\" was already given on line 4"},
      {member_config("member = 21:1/102 " + kHubKey + "\n"),
       "LEAGUE.CFG: member lines belong in the hub's configuration only"},
      {"member = 21:1/102\n", "LEAGUE.CFG line 1: a member line is the board's address and its public key"},
      {"member = 21:1/102 " + kHubKey + "0\n", "LEAGUE.CFG line 1: a member line is the board's address"},
      {"member = 21:1/102 " + kHubKey + "\nmember = 21:1/102 " + kHubKey + "\n",
       "LEAGUE.CFG line 2: 21:1/102 has a member line already"},
      {"member = 21:1/1o2 " + kHubKey + "\n", "LEAGUE.CFG line 1: \"21:1/1o2\" is not an address"},
      {member_config("key = " + std::string(64, 'a') + "\n"),
       "LEAGUE.CFG line 13: the league's shared key is gone: each board signs its packets with a key pair of "
       "its own"},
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
      {"secret_key = 1234\n",
       "LEAGUE.CFG line 1: the secret key is 64 hexadecimal digits (quorleague keygen makes a key pair)"},
      {"secret_key = " + std::string(63, 'a') + "g\n", "LEAGUE.CFG line 1: the secret key is 64 hexadecimal"},
      {"hub_key = " + std::string(66, 'a') + "\n", "LEAGUE.CFG line 1: the hub's public key is 64 hexadecimal"},
      {"inbound =\n", "LEAGUE.CFG line 1: inbound needs a directory"},
      {"tag = T\n", "LEAGUE.CFG: \"address\" is missing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_config(c.text, "/d", error)) << c.text;
    // Matches at position 0 only, so a case may give just the beginning of a message, but nothing
    // may stand before it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
  }
}

TEST(LeagueConfig, OnlyAMemberHoldsTheHubsKey) {
  std::string error;
  std::string text = member_config();
  std::string without = text;
  // Erases from hub_key to the end of the text, which removes that one setting because it is the
  // last line when no extra is given.
  without.erase(without.find("hub_key"));
  EXPECT_FALSE(parse_config(without, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: \"hub_key\" is missing (the hub's public key)");
  std::string hub = text;
  // The lengths 11 and 18 are those of the texts searched for. Both replacements are needed: with
  // is_hub changed alone, the board would be refused for its differing addresses before its
  // hub_key was looked at.
  hub.replace(hub.find("is_hub = no"), 11, "is_hub = yes");
  hub.replace(hub.find("address = 21:1/101"), 18, "address = 21:1/100");
  EXPECT_FALSE(parse_config(hub, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: hub_key belongs in the members' configuration only");
}

// Checks the disagreement from both sides, changing one setting of a valid member configuration
// each time.
TEST(LeagueConfig, TheHubSettingAgreesWithTheAddresses) {
  std::string text = member_config();
  std::string error;
  std::string claims_hub = text;
  // This text still holds a hub_key, which a hub may not have, but the message expected is about
  // the addresses, so that check has to come first.
  claims_hub.replace(claims_hub.find("is_hub = no"), 11, "is_hub = yes");
  EXPECT_FALSE(parse_config(claims_hub, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: is_hub is yes, but address and hub differ");
  std::string is_hub_address = text;
  is_hub_address.replace(is_hub_address.find("address = 21:1/101"), 18, "address = 21:1/100");
  EXPECT_FALSE(parse_config(is_hub_address, "/d", error));
  EXPECT_EQ(error, "LEAGUE.CFG: address is the hub's, but is_hub is no");
}

}  // namespace
