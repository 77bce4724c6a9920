// Export, import and the hub's forwarding between boards on one machine,
// with the mailer's part (carrying what a flow file names into the other
// board's inbound) done by the test; tests/league/league_e2e_test.py runs
// the same with binkd.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "league/commands.h"
#include "league/files.h"
#include "league/league_file.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "tests/league/league_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Flow files are named by net and node in four hexadecimal digits each: the hub is 00010064, A is
// 00010065 and B is 00010066.
const FtnAddress kHub{21, 1, 100}, kA{21, 1, 101}, kB{21, 1, 102};

struct Board {
  fs::path door, inbound, outbound;
  LeagueConfig config;
  RunLog log;

  // Each board's key pair comes from its node number unless `key_seed`
  // gives another; the hub's member lines hold the members' public keys.
  Board(const fs::path& root, const std::string& name, const FtnAddress& address, const std::string& extra = "",
        int key_seed = -1) {
    door = root / name;
    inbound = root / (name + "-in");
    outbound = root / (name + "-out");
    for (const fs::path& d : {door, inbound, outbound}) fs::create_directories(d);
    TestKeys keys = test_keys(static_cast<uint8_t>(key_seed < 0 ? address.node : key_seed));
    bool hub = address == kHub;
    std::string trust = hub ? "member = 21:1/101 " + test_keys(101).public_hex() + "\nmember = 21:1/102 " +
                                  test_keys(102).public_hex() + "\n"
                            : "hub_key = " + test_keys(100).public_hex() + "\n";
    spit(door / "LEAGUE.CFG", "tag = TRIV\naddress = " + format_address(address) + "\nname = Board " + name +
                                  "\nhub = 21:1/100\nis_hub = " + (hub ? "yes" : "no") + "\ninbound = " +
                                  inbound.string() + "\noutbound = " + outbound.string() +
                                  "\nsecret_key = " + keys.seed_hex + "\n" + trust + extra);
    std::string error;
    auto loaded = load_config(door, error);
    EXPECT_TRUE(loaded) << error;
    if (loaded) config = *loaded;
  }

  // Appends one record by rewriting the file. A missing PLAYER.DAT reads as empty, so the first
  // call creates it.
  void play(const std::string& name, float score) {
    spit(door / "PLAYER.DAT", slurp(door / "PLAYER.DAT") + player_bytes(name, score));
  }

  // The result is returned as well as checked, so that a test can stop with ASSERT_TRUE when later
  // steps need the packet.
  bool export_scores() {
    std::string error;
    bool ok = run_export(door, config, std::chrono::milliseconds(0), log, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  void import_packets() {
    std::string error;
    EXPECT_TRUE(run_import(door, config, std::chrono::milliseconds(0), log, error)) << error;
  }

  // LEAGUE.DAT as (origin, sequence, index) -> name, failing on a double.
  std::map<std::tuple<FtnAddress, uint32_t, uint16_t>, std::string> league() {
    LeagueFile file;
    std::string error;
    EXPECT_TRUE(load_league_file(door / "LEAGUE.DAT", file, error)) << error;
    std::map<std::tuple<FtnAddress, uint32_t, uint16_t>, std::string> out;
    for (const LeagueRecord& r : file.records) {
      // emplace leaves an existing entry alone and reports false, which is how a score stored
      // twice is noticed instead of being merged by the map.
      bool fresh = out.emplace(std::tuple{r.origin, r.sequence, r.index}, std::string(field_text(r.player.player)))
                       .second;
      EXPECT_TRUE(fresh) << "a score twice in LEAGUE.DAT";
    }
    return out;
  }

  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list rather than an
    // exception. A bad folder that was never created therefore counts as one without files.
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// What binkd does in a session: every file the flow file names goes to the
// other board's inbound and is deleted ('^'), then the flow file goes.
void carry(Board& from, Board& to) {
  // The sender's zone and the receiver's address choose the flow file. If nothing was queued it
  // reads as empty, and the loop and the final remove do nothing.
  fs::path flow = flow_file(from.outbound, from.config.address.zone, to.config.address);
  std::string text = slurp(flow);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // A failure here returns from carry only; the calling test goes on.
    ASSERT_EQ(line[0], '^') << line;
    fs::path file = line.substr(1);
    fs::copy_file(file, to.inbound / file.filename());
    fs::remove(file);
  }
  fs::remove(flow);
}

class LeagueExchange : public ::testing::Test {
 protected:
  // Each test gets its own fixture, so no test sees another's folders. The boards are locals of
  // the test body and are gone before this removes the tree.
  ScratchDir root;
};

TEST_F(LeagueExchange, ScoresGoFromAMemberThroughTheHubToTheOthersOnce) {
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA), b(root.path(), "B", kB);
  a.play("Ann Arbor", 70);
  a.play("Bob Brown", 85);
  ASSERT_TRUE(a.export_scores());
  // The packet's name holds the tag, the origin's zone, net and node, and the sequence number. Its
  // folder is named after the board it goes to.
  EXPECT_EQ(slurp(a.outbound / "00010064.flo"),
            "^" + (a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp").string() + "\n");
  carry(a, hub);
  hub.import_packets();
  // An imported packet must leave the inbound folder, or the next run would meet it again.
  EXPECT_EQ(hub.names_in(hub.inbound), std::vector<std::string>{});
  EXPECT_EQ(hub.league().size(), 2u);
  // Forwarded to B only: A sent it.
  EXPECT_TRUE(fs::exists(hub.outbound / "00010066.flo"));
  EXPECT_FALSE(fs::exists(hub.outbound / "00010065.flo"));
  carry(hub, b);
  b.import_packets();
  auto league = b.league();
  using Key = std::tuple<FtnAddress, uint32_t, uint16_t>;
  // The origin stays A although the packet came by way of the hub. Both scores are in A's packet
  // 1, at index 0 and 1.
  std::map<Key, std::string> expected{{{kA, 1, 0}, "Ann Arbor"}, {{kA, 1, 1}, "Bob Brown"}};
  EXPECT_EQ(league, expected);

  // The next export takes only what was played since.
  a.play("Cy Young", 55);
  ASSERT_TRUE(a.export_scores());
  // 27 characters cover "records 3", "sequence 2" and the word "check" with their line ends and
  // space; the check value after them is not compared. Three scores have been sent so far, in two
  // packets.
  EXPECT_EQ(slurp(a.door / "LEAGUE.STA").substr(0, 27), "records 3\nsequence 2\ncheck ");
  carry(a, hub);
  hub.import_packets();
  carry(hub, b);
  b.import_packets();
  EXPECT_EQ(b.league().size(), 3u);
  // The index starts at 0 again in each packet, so only the sequence number tells this score from
  // Ann Arbor's.
  EXPECT_EQ((b.league()[Key{kA, 2, 0}]), "Cy Young");
  EXPECT_EQ(b.names_in(b.door / "bad"), std::vector<std::string>{});

  // Nothing new: no packet, and nothing attached twice.
  ASSERT_TRUE(a.export_scores());
  // carry deleted the earlier flow file, so one found here could only come from this export.
  EXPECT_FALSE(fs::exists(a.outbound / "00010064.flo"));
}

TEST_F(LeagueExchange, TheHubsOwnScoresGoToEveryMember) {
  // Both members are served by one export: each has its own flow file, so carrying A's packet
  // leaves B's in place.
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA), b(root.path(), "B", kB);
  hub.play("Hal Hub", 90);
  ASSERT_TRUE(hub.export_scores());
  carry(hub, a);
  carry(hub, b);
  a.import_packets();
  b.import_packets();
  EXPECT_EQ(a.league().size(), 1u);
  EXPECT_EQ(b.league().size(), 1u);
}

TEST_F(LeagueExchange, RejectedPacketsGoToBadWithTheirReason) {
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA), b(root.path(), "B", kB);
  Board stranger(root.path(), "X", kA, "", 77);  // A's address, another key
  Board left(root.path(), "L", FtnAddress{21, 1, 199});  // no member line
  a.play("Ann Arbor", 70);
  ASSERT_TRUE(a.export_scores());
  fs::path sent = a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp";
  std::string good = slurp(sent);
  spit(hub.inbound / "first.qlp", good);
  hub.import_packets();
  std::string league_before = slurp(hub.door / "LEAGUE.DAT");
  ASSERT_EQ(league_before.size(), kLeagueRecordSize);

  stranger.play("Mallory", 100);
  ASSERT_TRUE(stranger.export_scores());
  std::string forged = slurp(stranger.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp");
  left.play("Lou", 100);
  ASSERT_TRUE(left.export_scores());
  std::string from_left = slurp(left.door / "leagueout/21.1.100/TRIV_21_1_199_1.qlp");
  Packet as_b{"TRIV", kB, 1, "Board B", {player("Bea", 1)}, PacketKind::kScores, "", ""};
  Packet other{"OTHER", kA, 5, "Board A", {player("Ann Arbor", 1)}, PacketKind::kScores, "", ""};
  Packet own{"TRIV", kHub, 5, "Board hub", {player("Hal", 1)}, PacketKind::kScores, "", ""};
  std::string version1 = good, version2 = good;
  version1[4] = 1;
  version2[4] = 2;
  struct Case {
    const char* file;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"forged.qlp", forged, "wrong signature: not signed by 21:1/101's key"},
      {"left.qlp", from_left, "not a member: 21:1/199 has no member line in LEAGUE.CFG"},
      {"TRIV_21_1_102_1.qlp", text(encode_packet(as_b, a.config.secret_key)),
       "wrong signature: not signed by 21:1/102's key"},
      {"truncated.qlp", good.substr(0, good.size() - 10), "truncated: "},
      {"TRIV_21_1_101_1.qlp", good, "replayed: sequence number 1 from 21:1/101 was already imported"},
      {"other.qlp", text(encode_packet(other, a.config.secret_key)), "other league \"OTHER\""},
      {"v1.qlp", version1, "old version 1: the sending board's quorleague is older than version 3"},
      {"v2.qlp", version2, "old version 2: the sending board's quorleague is older than version 3 (packets signed "
                           "by each board, naming their season)"},
      {"own.qlp.1", text(encode_packet(own, hub.config.secret_key)), "sent by this board itself (21:1/100)"},
      {"empty.qlp", "", "truncated: 0 bytes"},
      {"byte.qlp", "Q", "truncated: 1 byte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    spit(hub.inbound / c.file, c.bytes);
    hub.import_packets();
    EXPECT_FALSE(fs::exists(hub.inbound / c.file));
    EXPECT_EQ(slurp(hub.door / "bad" / c.file), c.bytes);
    std::string why = slurp(hub.door / "bad" / (std::string(c.file) + ".why"));
    EXPECT_NE(why.find("reason: " + std::string(c.reason)), std::string::npos) << why;
    EXPECT_EQ(slurp(hub.door / "LEAGUE.DAT"), league_before);
    EXPECT_EQ(hub.log.lines.back().rfind("rejected " + std::string(c.file) + ": ", 0), 0u)
        << hub.log.lines.back();
  }
  // B's own first packet is no replay of the one A forged in its name.
  b.play("Bea", 90);
  ASSERT_TRUE(b.export_scores());
  spit(hub.inbound / "TRIV_21_1_102_1.qlp", slurp(b.door / "leagueout/21.1.100/TRIV_21_1_102_1.qlp"));
  hub.import_packets();
  EXPECT_EQ(hub.league().size(), 2u);
  EXPECT_EQ((hub.league()[{kB, 1, 0}]), "Bea");
  // A member takes another member's packet only as the hub passed it on.
  spit(b.inbound / "straight.qlp", good);
  b.import_packets();
  EXPECT_NE(slurp(b.door / "bad/straight.qlp.why").find("reason: not passed on by the hub"), std::string::npos);
  EXPECT_FALSE(fs::exists(b.door / "LEAGUE.DAT"));
  // A file the mailer did not hand over as a packet stays where it is.
  spit(hub.inbound / "mail.pkt", "netmail");
  hub.import_packets();
  EXPECT_TRUE(fs::exists(hub.inbound / "mail.pkt"));
  // The same replay twice in bad/ keeps both.
  spit(hub.inbound / "TRIV_21_1_101_1.qlp", good);
  hub.import_packets();
  EXPECT_EQ(slurp(hub.door / "bad" / "TRIV_21_1_101_1.qlp.1"), good);
}

// An import cut short at each step, then run again: every score once, no
// packet in bad/, and the hub forwards a packet it had not yet forwarded.
TEST_F(LeagueExchange, AnInterruptedImportFinishesWithoutLossOrDouble) {
  struct Case {
    const char* what;
    bool hub;
    const char* work_name;  // where the cut left the packet
    size_t records_written;
    size_t torn_bytes;  // of the next record, after those
    bool expect_forward;
  } cases[] = {
      {"moved to the work folder only", false, "TRIV_21_1_101_1.qlp", 0, 0, false},
      {"one score written", false, "TRIV_21_1_101_1.qlp", 1, 0, false},
      {"the second score torn", false, "TRIV_21_1_101_1.qlp", 1, 40, false},
      {"every score written, not yet removed", false, "TRIV_21_1_101_1.qlp", 3, 0, false},
      {"the hub, before forwarding", true, "TRIV_21_1_101_1.qlp", 0, 0, true},
      {"the hub, forwarded and sent already", true, "TRIV_21_1_101_1.qlp.fwd", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Board a(dir.path(), "A", kA);
    Board target(dir.path(), c.hub ? "hub" : "B", c.hub ? kHub : kB);
    for (const char* name : {"Ann", "Bob", "Cy"}) a.play(name, 50);
    ASSERT_TRUE(a.export_scores());
    std::string bytes = slurp(a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp");
    Packet packet;
    ASSERT_TRUE(decode_packet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              Board(dir.path(), "hub2", kHub).config, packet));
    if (!c.hub) bytes = text(endorse_packet(std::vector<uint8_t>(bytes.begin(), bytes.end()), a.config.public_key,
                                            test_keys(100).secret));
    fs::create_directories(target.door / "leaguework");
    spit(target.door / "leaguework" / c.work_name, bytes);
    std::string league;
    for (size_t i = 0; i < c.records_written; ++i) {
      uint8_t record[kLeagueRecordSize];
      encode_league_record(LeagueRecord{kA, 1, static_cast<uint16_t>(i), packet.records[i], "Board A"}, record);
      league.append(reinterpret_cast<char*>(record), sizeof record);
    }
    league.append(c.torn_bytes, 'x');
    spit(target.door / "LEAGUE.DAT", league);

    target.import_packets();
    auto got = target.league();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ((got[{kA, 1, 2}]), "Cy");
    EXPECT_EQ(target.names_in(target.door / "leaguework"), std::vector<std::string>{});
    EXPECT_EQ(target.names_in(target.door / "bad"), std::vector<std::string>{});
    EXPECT_EQ(fs::exists(target.door / "leagueout/21.1.102/TRIV_21_1_101_1.qlp"), c.expect_forward);
    EXPECT_EQ(fs::exists(target.outbound / "00010066.flo"), c.expect_forward);
    // The same packet arriving once more is a replay now.
    spit(target.inbound / "again.qlp", bytes);
    target.import_packets();
    EXPECT_TRUE(fs::exists(target.door / "bad/again.qlp"));
    EXPECT_EQ(target.league().size(), 3u);
  }
}

TEST_F(LeagueExchange, PacketsWaitWhileTheMailerHoldsTheNodeAndAreAttachedOnce) {
  Board a(root.path(), "A", kA);
  a.play("Ann", 50);
  // The busy flag a mailer sets while it is in session with the hub. While it exists the flow file
  // must not be touched.
  spit(a.outbound / "00010064.bsy", "binkd\n");
  std::string error;
  EXPECT_FALSE(run_export(a.door, a.config, std::chrono::milliseconds(0), a.log, error));
  EXPECT_NE(error.find("the mailer is busy with 21:1/100"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(a.outbound / "00010064.flo"));
  EXPECT_TRUE(fs::exists(a.outbound / "00010064.bsy")) << "someone else's busy flag was removed";
  fs::remove(a.outbound / "00010064.bsy");
  ASSERT_TRUE(a.export_scores());
  // A second run with nothing new to send. The flow file must still hold one line, and the packet
  // still has sequence 1 despite the failed attempt before.
  ASSERT_TRUE(a.export_scores());
  std::string line = "^" + (a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp").string() + "\n";
  EXPECT_EQ(slurp(a.outbound / "00010064.flo"), line);
  // The export must leave no busy flag of its own, or the mailer would be kept from the node.
  EXPECT_FALSE(fs::exists(a.outbound / "00010064.bsy"));
}

TEST_F(LeagueExchange, WhatTheHubForwardsWhileTheMailerHoldsAMemberIsAttachedByTheNextRun) {
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA);
  a.play("Ann", 50);
  ASSERT_TRUE(a.export_scores());
  carry(a, hub);
  spit(hub.outbound / "00010066.bsy", "binkd\n");
  // A busy member is only a warning here: the import succeeds and the hub's own league gets the
  // score. Compare the export above, which fails when its node is busy.
  hub.import_packets();
  EXPECT_NE(hub.log.lines.back().find("warning: the mailer is busy with 21:1/102"), std::string::npos);
  EXPECT_EQ(hub.league().size(), 1u);
  EXPECT_FALSE(fs::exists(hub.outbound / "00010066.flo"));
  fs::remove(hub.outbound / "00010066.bsy");
  // Nothing new has arrived, so this run attaches the packet left over from the last one.
  hub.import_packets();
  EXPECT_EQ(slurp(hub.outbound / "00010066.flo"),
            "^" + (hub.door / "leagueout/21.1.102/TRIV_21_1_101_1.qlp").string() + "\n");
}

TEST_F(LeagueExchange, AMailerFolderThatIsNotThereIsNamed) {
  Board a(root.path(), "A", kA);
  a.play("Ann", 50);
  // The constructor created both folders, so they are taken away after it. They are still empty,
  // which remove requires.
  fs::remove(a.outbound);
  fs::remove(a.inbound);
  std::string error;
  EXPECT_FALSE(run_export(a.door, a.config, std::chrono::milliseconds(0), a.log, error));
  EXPECT_EQ(error, "the outbound folder " + a.outbound.string() + " (outbound in LEAGUE.CFG) does not exist");
  // No state may be saved by the failed run, or Ann's score would count as sent and be skipped
  // later.
  EXPECT_FALSE(fs::exists(a.door / "LEAGUE.STA"));
  EXPECT_FALSE(run_import(a.door, a.config, std::chrono::milliseconds(0), a.log, error));
  EXPECT_EQ(error, "the inbound folder " + a.inbound.string() + " (inbound in LEAGUE.CFG) does not exist");
}

TEST_F(LeagueExchange, AHubInAnotherZoneIsReachedThroughThatZonesOutbound) {
  fs::path out = root.path() / "out";
  // The second argument is the board's own zone. Another zone's folder gets the zone as a
  // three-digit hexadecimal suffix, 21 becoming 015, while the own zone uses the plain folder. Net
  // 5020 is 139c and node 52 is 0034.
  EXPECT_EQ(flow_file(out, 2, FtnAddress{21, 1, 100}), root.path() / "out.015/00010064.flo");
  EXPECT_EQ(flow_file(out, 2, FtnAddress{2, 5020, 52}), root.path() / "out/139c0034.flo");
  EXPECT_EQ(busy_file(out, 2, FtnAddress{2, 5020, 52}), root.path() / "out/139c0034.bsy");
}

TEST_F(LeagueExchange, ATornLastScoreWaitsUntilItIsWhole) {
  Board a(root.path(), "A", kA);
  a.play("Ann", 50);
  std::string bob = player_bytes("Bob", 60);
  spit(a.door / "PLAYER.DAT", slurp(a.door / "PLAYER.DAT") + bob.substr(0, 20));
  ASSERT_TRUE(a.export_scores());
  EXPECT_EQ(slurp(a.door / "LEAGUE.STA").substr(0, 27), "records 1\nsequence 1\ncheck ");
  spit(a.door / "PLAYER.DAT", slurp(a.door / "PLAYER.DAT") + bob.substr(20));
  ASSERT_TRUE(a.export_scores());
  EXPECT_EQ(slurp(a.door / "LEAGUE.STA").substr(0, 27), "records 2\nsequence 2\ncheck ");
  std::string second = slurp(a.door / "leagueout/21.1.100/TRIV_21_1_101_2.qlp");
  ASSERT_EQ(second.size(), 100u + 35 + kPacketTrailerSize);
  EXPECT_EQ(second.substr(100, 35), bob);
}

// A sysop who deletes PLAYER.DAT starts a new list: whatever it holds at
// the next export is new, however long it has grown by then.
// A new PLAYER.DAT, shorter, as long or longer than the one LEAGUE.STA
// counts, is told by its records and exported from its start.
TEST_F(LeagueExchange, AScoreFileStartedAfreshIsExportedFromItsStart) {
  struct Case {
    const char* what;
    std::vector<const char*> fresh;
  } cases[] = {
      {"shorter", {"Dee", "Eve"}},
      {"as long", {"Dee", "Eve", "Fay"}},
      {"longer", {"Dee", "Eve", "Fay", "Gus"}},
  };
  Board hub(root.path(), "hub", kHub);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board a(root.path(), std::string("A-") + c.what, kA);
    for (const char* name : {"Ann", "Bob", "Cy"}) a.play(name, 50);
    ASSERT_TRUE(a.export_scores());
    fs::remove(a.door / "PLAYER.DAT");
    for (const char* name : c.fresh) a.play(name, 60);
    ASSERT_TRUE(a.export_scores());
    std::string bytes = slurp(a.door / "leagueout/21.1.100/TRIV_21_1_101_2.qlp");
    Packet packet;
    ASSERT_TRUE(decode_packet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hub.config, packet));
    std::vector<std::string> sent;
    for (const player_struct& r : packet.records) sent.emplace_back(field_text(r.player));
    EXPECT_EQ(sent, std::vector<std::string>(c.fresh.begin(), c.fresh.end()));
    EXPECT_NE(a.log.lines[a.log.lines.size() - 2].find("started afresh"), std::string::npos);
    EXPECT_EQ(slurp(a.door / "LEAGUE.STA").substr(0, 21), "records " + std::to_string(c.fresh.size()) +
                                                              "\nsequence 2\n");
  }
}

// PLAYER.DAT is read as it goes by: a file of more scores than a packet
// holds goes out a full packet at a time, each score once, in order.
TEST_F(LeagueExchange, ManyScoresGoOutAFullPacketAtATime) {
  Board a(root.path(), "A", kA);
  const size_t total = 2 * kPacketMaxRecords + 7;
  std::string file;
  file.reserve(total * kPlayerRecordSize);
  for (size_t i = 0; i < total; ++i) file += player_bytes("P" + std::to_string(i), 50);
  spit(a.door / "PLAYER.DAT", file);
  ASSERT_TRUE(a.export_scores());
  a.play("Last", 70);
  ASSERT_TRUE(a.export_scores());
  Board hub(root.path(), "hub", kHub);
  size_t next = 0;
  const size_t sizes[] = {kPacketMaxRecords, kPacketMaxRecords, 7, 1};
  for (uint32_t seq = 1; seq <= 4; ++seq) {
    SCOPED_TRACE(seq);
    std::string bytes = slurp(a.door / ("leagueout/21.1.100/TRIV_21_1_101_" + std::to_string(seq) + ".qlp"));
    Packet packet;
    ASSERT_TRUE(decode_packet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hub.config, packet));
    ASSERT_EQ(packet.records.size(), sizes[seq - 1]);
    for (const player_struct& r : packet.records) {
      std::string want = next < total ? "P" + std::to_string(next) : "Last";
      ASSERT_EQ(field_text(r.player), want);
      ++next;
    }
  }
  EXPECT_EQ(next, total + 1);
  EXPECT_EQ(slurp(a.door / "LEAGUE.STA").substr(0, 26), "records 131078\nsequence 4\n");
}

}  // namespace

namespace {

// The age a file seems to have, set through its modification time.
void age(const fs::path& path, std::chrono::hours hours) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - hours);
}

// A process id that no process has: one past the largest the kernel gives.
long dead_pid() { return 99999999; }

}  // namespace

// A busy flag that nobody holds any more is taken over with a note; one
// whose holder lives, or that is fresh and names no process, is waited for.
TEST_F(LeagueExchange, AStaleBusyFlagIsTakenOverAndALiveOneWaitedFor) {
  struct Case {
    const char* what;
    std::string flag;
    std::chrono::hours age;
    const char* note;  // null: the node stays busy
  } cases[] = {
      {"a dead quorleague's pid", std::to_string(dead_pid()) + "\n", std::chrono::hours(0),
       "process 99999999 that made it is gone"},
      {"binkd's pid, padded", "  " + std::to_string(dead_pid()) + "\r\n", std::chrono::hours(0),
       "process 99999999 that made it is gone"},
      {"no pid, older than binkd's limit", "binkd\n", std::chrono::hours(13), "it is older than 12 hours"},
      {"a live pid, older than the limit", "1\n", std::chrono::hours(13), "it is older than 12 hours"},
      {"a live pid", std::to_string(::getpid()) + "\n", std::chrono::hours(0), nullptr},
      {"no pid, fresh", "binkd\n", std::chrono::hours(11), nullptr},
      {"empty, fresh", "", std::chrono::hours(0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Board a(dir.path(), "A", kA);
    a.play("Ann", 50);
    fs::path busy = a.outbound / "00010064.bsy";
    spit(busy, c.flag);
    age(busy, c.age);
    std::string error;
    bool ok = run_export(a.door, a.config, std::chrono::milliseconds(0), a.log, error);
    EXPECT_EQ(ok, c.note != nullptr) << error;
    if (c.note) {
      EXPECT_EQ(a.log.lines.back(), "note: took over the stale busy flag " + busy.string() + ": " + c.note);
      EXPECT_EQ(slurp(a.outbound / "00010064.flo"),
                "^" + (a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp").string() + "\n");
      EXPECT_FALSE(fs::exists(busy));
    } else {
      EXPECT_NE(error.find("the mailer is busy with 21:1/100"), std::string::npos) << error;
      EXPECT_EQ(slurp(busy), c.flag);
      EXPECT_FALSE(fs::exists(a.outbound / "00010064.flo"));
    }
    EXPECT_EQ(a.names_in(a.outbound), (c.note ? std::vector<std::string>{"00010064.flo"}
                                              : std::vector<std::string>{"00010064.bsy"}));
  }
}

// What an export cut short leaves in its work folder: a packet whose
// number LEAGUE.STA counts goes out as it is; one it does not count is
// thrown away and its scores go out under that number with the new ones.
TEST_F(LeagueExchange, AnExportCutShortIsFinishedOrThrownAway) {
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA), b(root.path(), "B", kB);
  hub.play("Ann", 50);
  ASSERT_TRUE(hub.export_scores());
  fs::path stage = hub.door / "leaguework/export";
  std::string first = slurp(hub.door / "leagueout/21.1.101/TRIV_21_1_100_1.qlp");
  std::string state = slurp(hub.door / "LEAGUE.STA");
  for (const char* member : {"21.1.101", "21.1.102"}) fs::remove(hub.door / "leagueout" / member / "TRIV_21_1_100_1.qlp");
  fs::remove(hub.outbound / "00010065.flo");
  fs::remove(hub.outbound / "00010066.flo");

  // Cut short after LEAGUE.STA counted packet 1, before the spool had it.
  spit(stage / "TRIV_21_1_100_1.qlp", first);
  hub.play("Bob", 60);
  // And a packet 2 that a later run wrote but never counted.
  spit(stage / "TRIV_21_1_100_2.qlp", "whatever was written of it");
  size_t said = hub.log.lines.size();
  ASSERT_TRUE(hub.export_scores());
  EXPECT_EQ(hub.log.lines.at(said),
            "threw away TRIV_21_1_100_2.qlp, written by an export cut short before it counted it; its scores go "
            "out with this export");
  EXPECT_EQ(hub.names_in(stage), std::vector<std::string>{});
  EXPECT_EQ(slurp(hub.door / "LEAGUE.STA").substr(0, 20), "records 2\nsequence 2");
  for (Board* m : {&a, &b}) {
    carry(hub, *m);
    m->import_packets();
    using Key = std::tuple<FtnAddress, uint32_t, uint16_t>;
    EXPECT_EQ(m->league(), (std::map<Key, std::string>{{{kHub, 1, 0}, "Ann"}, {{kHub, 2, 0}, "Bob"}}));
    EXPECT_EQ(m->names_in(m->door / "bad"), std::vector<std::string>{});
  }
  EXPECT_EQ(state.substr(0, 20), "records 1\nsequence 1");
}

// The spool holds what quorleague wrote there; the sysop's or anyone
// else's files beside them, links above all, are never sent.
TEST_F(LeagueExchange, TheSpoolAttachesOnlyThePacketsItWrote) {
  Board a(root.path(), "A", kA);
  fs::path spool = a.door / "leagueout/21.1.100";
  fs::create_directories(spool);
  spit(root.path() / "secret", "the sysop's secrets");
  fs::create_symlink(root.path() / "secret", spool / "TRIV_21_1_101_9.qlp");
  spit(spool / "notes.txt", "mine");
  spit(spool / "OTHER_21_1_101_1.qlp", "another league's");
  spit(spool / ".TRIV_21_1_101_3.qlp.1.tmp", "a live run's");
  fs::create_directories(spool / "TRIV_21_1_101_4.qlp");
  a.play("Ann", 50);
  ASSERT_TRUE(a.export_scores());
  EXPECT_EQ(slurp(a.outbound / "00010064.flo"), "^" + (spool / "TRIV_21_1_101_1.qlp").string() + "\n");
}

// Temporary files are ".NAME.PID.tmp": those of a process that is gone are
// cleared by the next run, wherever quorleague writes.
TEST_F(LeagueExchange, TemporaryFilesOfARunThatWasKilledAreCleared) {
  Board a(root.path(), "A", kA);
  std::string dead = "." + std::to_string(dead_pid()) + ".tmp";
  std::vector<fs::path> stale = {a.door / (".LEAGUE.STA" + dead), a.door / "bad" / (".x.qlp" + dead),
                                 a.door / "leaguework" / (".TRIV_21_1_102_1.qlp" + dead),
                                 a.door / "leaguework/export" / (".TRIV_21_1_101_1.qlp" + dead),
                                 a.door / "leagueout/21.1.100" / (".TRIV_21_1_101_1.qlp" + dead)};
  fs::path live = a.door / ".LEAGUE.STA.1.tmp";  // pid 1 always runs
  for (const fs::path& p : stale) {
    fs::create_directories(p.parent_path());
    spit(p, "half");
  }
  spit(live, "half");
  a.play("Ann", 50);
  ASSERT_TRUE(a.export_scores());
  for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(live));
}

// Everything in the inbound named as a packet is judged: a hidden name or
// a link goes to bad/ like a damaged packet, and a file far larger than
// any packet is refused by its size without being read.
TEST_F(LeagueExchange, HiddenFilesLinksAndHugeFilesInTheInboundGoToBad) {
  Board hub(root.path(), "hub", kHub), a(root.path(), "A", kA);
  a.play("Ann", 50);
  ASSERT_TRUE(a.export_scores());
  std::string good = slurp(a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp");
  spit(hub.inbound / ".TRIV_21_1_101_1.qlp", good);
  spit(root.path() / "elsewhere", good);
  fs::create_symlink(root.path() / "elsewhere", hub.inbound / "link.qlp");
  {
    std::ofstream huge(hub.inbound / "huge.qlp", std::ios::binary);
  }
  fs::resize_file(hub.inbound / "huge.qlp", std::uintmax_t{1} << 40);  // sparse: nothing to read but zeros
  spit(hub.inbound / "TRIV_21_1_101_1.qlp", good);
  spit(hub.inbound / ".hidden-mail", "not named as a packet: not ours");
  hub.import_packets();
  EXPECT_EQ(hub.league().size(), 1u);
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {".TRIV_21_1_101_1.qlp", "a hidden name, starting with '.'"},
      {"link.qlp", "not a regular file (a link, a folder or a device)"},
      {"huge.qlp", "malformed: larger than any league packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_NE(slurp(hub.door / "bad" / (std::string(c.file) + ".why")).find(std::string("reason: ") + c.reason),
              std::string::npos);
  }
  EXPECT_TRUE(fs::is_symlink(hub.door / "bad/link.qlp"));
  EXPECT_EQ(fs::file_size(hub.door / "bad/huge.qlp"), std::uintmax_t{1} << 40);
  EXPECT_EQ(hub.names_in(hub.inbound), std::vector<std::string>{".hidden-mail"});
  EXPECT_EQ(slurp(root.path() / "elsewhere"), good);
}

// A name of blanks or control bytes, or one without its zero, is left out
// of the export, since every board would refuse a packet with it.
TEST_F(LeagueExchange, NamesNoPacketMayCarryAreLeftOutOfTheExport) {
  Board a(root.path(), "A", kA);
  player_struct blank = player("   ", 90), unterminated = player("x", 95);
  std::memset(unterminated.player, 'U', sizeof unterminated.player);
  for (const player_struct& p : {blank, player("Ann", 50), unterminated, player("\x1b[5m", 99)}) {
    uint8_t bytes[kPlayerRecordSize];
    encode_player(p, bytes);
    spit(a.door / "PLAYER.DAT", slurp(a.door / "PLAYER.DAT") + std::string(reinterpret_cast<char*>(bytes), 35));
  }
  ASSERT_TRUE(a.export_scores());
  ASSERT_GE(a.log.lines.size(), 2u);
  EXPECT_EQ(a.log.lines[0], "exported 1 score as TRIV_21_1_101_1.qlp for 21:1/100");
  EXPECT_EQ(a.log.lines[1], "left out 3 damaged records of PLAYER.DAT");
  std::string sent = slurp(a.door / "leagueout/21.1.100/TRIV_21_1_101_1.qlp");
  ASSERT_EQ(sent.size(), 100u + 35 + kPacketTrailerSize);
  EXPECT_EQ(sent.substr(100, 35), player_bytes("Ann", 50));
}
