// What every drop-file type shares: where its files are looked for, how
// their names are matched, and the messages for a missing or unreadable
// file.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/door_dropfiles/door_files.h"

namespace door_files {
namespace {

struct Format {
  const char* type;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  const char* user;  // the caller's name the files give
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.type; }

// Files every reader accepts: "1" on each line reads as a number, a name
// and a port alike.
const std::string kLines = join(Lines(40, "1"));

const Format kFormats[] = {
    {"GAP", {{"DOOR.SYS", kLines}}, "1"},
    {"PCB", {{"PCBOARD.SYS", std::string(128, '1')}, {"USERS", std::string(400, '1')}}, "1111111111111111111111111"},
    {"SF", {{"SFDOORS.DAT", kLines}}, "1"},
    {"RBBS", {{"DORINFO1.DEF", kLines}}, "1 1"},
    {"WC", {{"CALLINFO.BBS", kLines}}, "1"},
    {"TRIBBS", {{"TRIBBS.SYS", kLines}}, "1"},
    {"WWIV", {{"CHAIN.TXT", kLines}}, "1"},
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class EveryFormat : public DoorFiles, public ::testing::WithParamInterface<Format> {
 protected:
  void write_files(const std::string& dir, bool lower_case) {
    for (const auto& [name, bytes] : GetParam().files) write(dir + "/" + (lower_case ? lower(name) : name), bytes);
  }
  const std::string& first_name() { return GetParam().files.front().first; }
};

TEST_P(EveryFormat, MissingFileIsNamed) {
  EXPECT_EQ(run_type(GetParam().type), 1);
  EXPECT_EQ(output(), "\376 ERROR: C:\\NODE1\\" + first_name() + " not found!\a\a\n");
}

TEST_P(EveryFormat, FileNamesInLowerCaseAreFound) {
  write_files("node1", true);
  write("DOOR.CFG", config(lower(GetParam().type), "c:\\node1"));
  EXPECT_EQ(run({"c:\\door.cfg"}), -1) << output();
  EXPECT_EQ(std::string(doorfilepath), "C:\\NODE1\\");
  EXPECT_EQ(std::string(OxUserName), GetParam().user);
  EXPECT_EQ(output(), "");
}

TEST_P(EveryFormat, PresentButUnreadableIsAnOpeningError) {
  write_files("NODE1", false);
  // A directory of the file's name exists but cannot be opened as a file.
  remove("NODE1/" + first_name());
  write("NODE1/" + first_name() + "/inside", "");
  EXPECT_EQ(run_type(GetParam().type), 1);
  EXPECT_EQ(output(), "\376 ERROR opening file: C:\\NODE1\\" + first_name() + "!\a\a\n");
}

// A FIFO would hold the door before its first word, a device would feed
// it endless bytes: each is refused as a file that cannot be opened.
TEST_P(EveryFormat, AFifoOrADeviceIsAnOpeningError) {
  for (const auto& [name, bytes] : GetParam().files) {
    for (const char* odd : {"fifo", "link to a fifo", "/dev/zero", "/dev/null"}) {
      SCOPED_TRACE(name + " as " + odd);
      reset();
      remove("NODE1");
      write_files("NODE1", false);
      const std::string host = dir_ + "/NODE1/" + name;
      remove("NODE1/" + name);
      if (std::string(odd) == "fifo") {
        ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
      } else if (std::string(odd) == "link to a fifo") {
        ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(::symlink((dir_ + "/fifo").c_str(), host.c_str()), 0);
      } else {
        ASSERT_EQ(::symlink(odd, host.c_str()), 0);
      }
      EXPECT_EQ(run_type(GetParam().type), 1);
      EXPECT_EQ(output(), "\376 ERROR opening file: C:\\NODE1\\" + name + "!\a\a\n");
      remove("fifo");
    }
  }
}

TEST_P(EveryFormat, HostDirectoryIsUpperCasedAndStillFound) {
  write_files("node1", true);
  write("DOOR.CFG", config(GetParam().type, dir_ + "/node1"));
  EXPECT_EQ(run({"C:\\DOOR.CFG"}), -1) << output();
  EXPECT_EQ(std::string(doorfilepath), upper(dir_) + "/NODE1\\");
  EXPECT_EQ(std::string(OxUserName), GetParam().user);

  reset();
  write("DOOR.CFG", config(GetParam().type, dir_ + "/nowhere"));
  EXPECT_EQ(run({"C:\\DOOR.CFG"}), 1);
  EXPECT_EQ(output(), "\376 ERROR: " + upper(dir_) + "/NOWHERE\\" + first_name() + " not found!\a\a\n");
}

INSTANTIATE_TEST_SUITE_P(DropFiles, EveryFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.type); });

// Every format's caller with no name at all (blanks only): no score of
// such a run could ever be listed, so the door refuses it at start-up.
TEST_F(DoorFiles, ACallerWithoutANameIsRefused) {
  const Lines ones(40, "1");
  std::string pcboard(128, '1');
  pcboard.replace(84, 25, std::string(25, ' '));
  const struct {
    const char* type;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"GAP", {{"DOOR.SYS", join(with(ones, {{10, "   "}}))}}},
      {"PCB", {{"PCBOARD.SYS", pcboard}, {"USERS", std::string(400, '1')}}},
      {"SF", {{"SFDOORS.DAT", join(with(ones, {{2, ""}}))}}},
      {"RBBS", {{"DORINFO1.DEF", join(with(ones, {{7, ""}, {8, " "}}))}}},
      {"WC", {{"CALLINFO.BBS", join(with(ones, {{1, ""}}))}}},
      {"TRIBBS", {{"TRIBBS.SYS", join(with(ones, {{2, ""}}))}}},
      {"WWIV", {{"CHAIN.TXT", join(with(ones, {{3, ""}}))}}},
      {"DOOR32", {{"DOOR32.SYS", join(with(ones, {{6, ""}, {7, ""}}))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    reset();
    remove("NODE1");
    for (const auto& [name, bytes] : c.files) write("NODE1/" + name, bytes);
    EXPECT_EQ(run_type(c.type), 1);
    EXPECT_EQ(output(), "\376 ERROR: No caller's name in C:\\NODE1\\" + c.files.front().first + "!\a\a\n");
  }
}

// RBBS boards that number their nodes write DORINFO<n>.DEF: read when it
// is the only one and there is no DORINFO1.DEF, and it names the node.
TEST_F(DoorFiles, DorinfoOfANumberedNode) {
  const std::string file = join({"THE KEEP", "SAM", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "JANE", "ROE",
                                 "SHELBYVILLE, IL", "1", "30", "45"});
  const std::string other = join(with(Lines(12, "1"), {{7, "JOE"}, {8, "BLOW"}}));
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string user;  // empty: DORINFO1.DEF is reported missing
    int node;
  } cases[] = {
      {"DORINFO4.DEF alone", {{"DORINFO4.DEF", file}}, "JANE ROE", 4},
      {"dorinfo12.def alone, in lower case", {{"dorinfo12.def", file}}, "JANE ROE", 12},
      {"DORINFO1.DEF beside another", {{"DORINFO1.DEF", file}, {"DORINFO4.DEF", other}}, "JANE ROE", 0},
      {"two numbered ones", {{"DORINFO3.DEF", file}, {"DORINFO4.DEF", other}}, "", 0},
      {"a letter for a number", {{"DORINFOA.DEF", file}}, "", 0},
      {"no number", {{"DORINFO.DEF", file}}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    remove("NODE1");
    for (const auto& [name, bytes] : c.files) write("NODE1/" + name, bytes);
    if (c.user.empty()) {
      EXPECT_EQ(run_type("RBBS"), 1);
      EXPECT_EQ(output(), "\376 ERROR: C:\\NODE1\\DORINFO1.DEF not found!\a\a\n");
    } else {
      EXPECT_EQ(run_type("RBBS"), -1) << output();
      EXPECT_EQ(std::string(OxUserName), c.user);
      EXPECT_EQ(OxNode, c.node);
    }
  }
}

}  // namespace
}  // namespace door_files
