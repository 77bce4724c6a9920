// The door's configuration file: its errors, each with its exact message
// and code 1, what its seven lines set, the local logon, and the sample
// configurations shipped for sysops.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "tests/door_dropfiles/door_files.h"

namespace door_files {
namespace {

// A drop file every configuration below can end in.
const std::string kDoorSys = join(Lines(36, "1"));

// The fields are filled by position. The message is compared with the whole output, so any extra
// word or bell fails the case.
struct ErrorCase {
  const char* what;
  // What run() gets as the command line: the configuration's path, then LOCAL or nothing.
  std::vector<std::string> args;
  std::string config;  // DOOR.CFG on C:, not written when empty
  std::string message;
};

TEST_F(DoorFiles, ConfigurationErrors) {
  // One line short of the seven, so the file ends before the emulation line.
  const std::string six = join({"GAP", "C:\\NODE1", "BBS", "Sysop", "0", "0"});
  // File names and BBS types come back in upper case, even when given in lower case. The bells
  // stand before the newline in most messages but after it in the reading error, so the texts
  // can't share an ending. The "empty" case holds a single newline, because an empty string here
  // means no file at all. "\x1A" is split from "ANSI" since the hex escape would otherwise take in
  // the A. The 100 KB line is followed by a full configuration, and is still an error rather than
  // being cut.
  const std::vector<ErrorCase> cases = {
      {"no argument", {}, "", "\376 ERROR: Config file name not specified on command line!\a\a\n"},
      {"no such file", {"c:\\bbs\\nope.cfg"}, "", "\376 ERROR: Unable to open file: C:\\BBS\\NOPE.CFG!\a\a\n"},
      {"six lines", {"door.cfg"}, six, "\376 Error reading file: DOOR.CFG!\n\a\a"},
      {"seven lines, the last after a Ctrl-Z", {"C:\\DOOR.CFG"}, six + "\x1A" "ANSI\r\n",
       "\376 Error reading file: C:\\DOOR.CFG!\n\a\a"},
      {"empty", {"C:\\DOOR.CFG"}, "\n", "\376 Error reading file: C:\\DOOR.CFG!\n\a\a"},
      {"FOSSIL without a driver", {"C:\\DOOR.CFG"}, config("GAP", "C:\\NODE1", "FOSSIL"),
       "\376 ERROR: FOSSIL driver not present!\a\a\n"},
      {"IRQ 16", {"C:\\DOOR.CFG"}, config("GAP", "C:\\NODE1", "16"), "\376 ERROR: Invalid Nonstandard IRQ!\a\a\n"},
      {"IRQ -1", {"C:\\DOOR.CFG"}, config("GAP", "C:\\NODE1", "-1"), "\376 ERROR: Invalid Nonstandard IRQ!\a\a\n"},
      // 65541 would wrap to IRQ 5 in a 16-bit count.
      {"IRQ 65541", {"C:\\DOOR.CFG"}, config("GAP", "C:\\NODE1", "65541"),
       "\376 ERROR: Invalid Nonstandard IRQ!\a\a\n"},
      {"unknown BBS type", {"C:\\DOOR.CFG"}, config("Maximus"), "\376 Invalid BBS type MAXIMUS!\a\a\n"},
      {"empty BBS type", {"C:\\DOOR.CFG"}, config(""), "\376 Invalid BBS type !\a\a\n"},
      {"a first line of 100 KB", {"C:\\DOOR.CFG"}, std::string(100 * 1024, 'G') + "\r\n" + config("GAP"),
       "\376 Error reading file: C:\\DOOR.CFG!\n\a\a"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Cases without a configuration must not find the one an earlier case wrote.
    remove("DOOR.CFG");
    if (!c.config.empty()) write("DOOR.CFG", c.config);
    // The drop file is there in every case, so code 1 can't come from a missing one.
    write("NODE1/DOOR.SYS", kDoorSys);
    EXPECT_EQ(run(c.args), 1);
    EXPECT_EQ(output(), c.message);
  }
}

// A FIFO would hold the door before its first word, a device would feed
// it endless bytes: as the configuration, each is a file that cannot be
// opened.
TEST_F(DoorFiles, AConfigurationThatIsNoFileIsRefused) {
  for (const char* odd : {"fifo", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(odd);
    reset();
    // mkfifo and symlink both fail on a name that exists, so the entry of the round before has to
    // go first.
    remove("DOOR.CFG");
    const std::string host = dir_ + "/DOOR.CFG";
    // The FIFO is made in place, while the devices are reached through a link named DOOR.CFG, as
    // making a device node takes privileges. The refusal therefore has to look at what the link
    // leads to.
    if (std::string(odd) == "fifo")
      ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
    else
      ASSERT_EQ(::symlink(odd, host.c_str()), 0);
    write("NODE1/DOOR.SYS", kDoorSys);
    EXPECT_EQ(run({"C:\\DOOR.CFG"}), 1);
    EXPECT_EQ(output(), "\376 ERROR: Unable to open file: C:\\DOOR.CFG!\a\a\n");
  }
}

// The defaults are what the good configuration gives, so a case lists its fields only up to the
// last one that differs.
struct LinesCase {
  const char* what;
  Lines config;
  std::string path;  // doorfilepath as completed
  int32_t locked = 0;
  int irq = 0, emulation = 0;
  std::string bbs = "Quorbit Test BBS", sysop = "Sam Sysop";
};

TEST_F(DoorFiles, ConfigurationLines) {
  const Lines good = {"GAP", "C:\\NODE1", "Quorbit Test BBS", "Sam Sysop", "0", "0", "ANSI"};
  const std::string k100(100, 'N');
  // Type and path are taken in any case, but FOSSIL and RIP only in capitals: "fossil" reads as
  // the number 0 and "rip" leaves the emulation at 0. A speed too large for 32 bits stops at
  // 2147483647 instead of wrapping. The type with a NUL is built with its length of 5, or the
  // string would end at GAP.
  const std::vector<LinesCase> cases = {
      {"good", good, "C:\\NODE1\\"},
      {"a path with its backslash", with(good, {{2, "C:\\NODE1\\"}}), "C:\\NODE1\\"},
      {"a path in lower case", with(good, {{2, "c:\\node1"}}), "C:\\NODE1\\"},
      {"an empty path is the root", with(good, {{2, ""}}), "\\"},
      {"a type in lower case with blanks", with(good, {{1, "  gap  "}}), "C:\\NODE1\\"},
      {"a NUL byte ends the type", with(good, {{1, std::string("GAP\0X", 5)}}), "C:\\NODE1\\"},
      {"locked speed", with(good, {{5, "38400"}}), "C:\\NODE1\\", 38400},
      {"locked speed beyond 32 bits", with(good, {{5, "99999999999"}}), "C:\\NODE1\\", 2147483647},
      {"locked speed as text", with(good, {{5, "none"}}), "C:\\NODE1\\", 0},
      {"IRQ 15", with(good, {{6, "15"}}), "C:\\NODE1\\", 0, 15},
      {"fossil in lower case is the number 0", with(good, {{6, "fossil"}}), "C:\\NODE1\\", 0, 0},
      {"RIP", with(good, {{7, "RIP"}}), "C:\\NODE1\\", 0, 0, 1},
      {"FULLRIP with blanks", with(good, {{7, "  FULLRIP "}}), "C:\\NODE1\\", 0, 0, 2},
      {"rip in lower case stays ANSI", with(good, {{7, "rip"}}), "C:\\NODE1\\", 0, 0, 0},
      {"names of 100 characters are cut to 80", with(good, {{3, k100}, {4, k100}}), "C:\\NODE1\\", 0, 0, 0,
       k100.substr(0, 80), k100.substr(0, 80)},
      {"lines after the seventh are not read", [&] {
         // Line eight starts with a NUL and is given its length of 10 to keep it; line nine has
         // 5000 characters. Neither may cause an error or change a setting.
         Lines l = good;
         l.push_back(std::string("\0\xFF garbage", 10));
         l.push_back(std::string(5000, 'x'));
         return l;
       }(), "C:\\NODE1\\"},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    write("DOOR.CFG", join(c.config));
    write("NODE1/DOOR.SYS", kDoorSys);
    // The case with the empty path looks in the root, the others in NODE1, so both places hold a
    // drop file.
    write("DOOR.SYS", kDoorSys);
    EXPECT_EQ(run({"C:\\DOOR.CFG"}), -1) << output();
    EXPECT_EQ(std::string(doorfilepath), c.path);
    EXPECT_EQ(OxLockedBaudRate, c.locked);
    EXPECT_EQ(OxNonStandardIRQ, c.irq);
    EXPECT_EQ(OxFOSSIL, 0);
    EXPECT_EQ(OxEmulatorType, c.emulation);
    EXPECT_EQ(std::string(OxBBSName), c.bbs);
    EXPECT_EQ(std::string(OxSysopName), c.sysop);
    // Every line of the drop file is "1", so the user name is too once it has been read.
    EXPECT_EQ(std::string(OxUserName), "1") << "the drop file was read";
    EXPECT_EQ(output(), "");
  }
}

TEST_F(DoorFiles, LongDropFilePathKeepsItsBackslash) {
  // 90 characters do not fit the 80 of the field: the directory is cut to
  // 79 and still ends in a backslash, and the message names what was cut.
  std::string path = "C:\\" + std::string(87, 'D');
  // No drop file is written, so the run ends in the message that shows the cut path.
  write("DOOR.CFG", config("GAP", path));
  EXPECT_EQ(run({"C:\\DOOR.CFG"}), 1);
  std::string cut = path.substr(0, 79) + "\\";
  EXPECT_EQ(std::string(doorfilepath), cut);
  EXPECT_EQ(output(), "\376 ERROR: " + cut + "DOOR.SYS not found!\a\a\n");
}

TEST_F(DoorFiles, LocalLogonAsksUntilANameIsTyped) {
  write("DOOR.CFG", config("GAP", "c:\\nowhere", "0", "RIP"));
  // Enter alone is an empty name, which brings the prompt a second time.
  pc::testing::script_keys("\r");
  // Two blanks are typed and rubbed out, then the x of "Sx", which leaves "Sam Sysop".
  pc::testing::script_keys("  \b\bSam Sx\bysop\r", 2000);
  EXPECT_EQ(run({"C:\\DOOR.CFG", "local"}), -1) << output();
  // Each backspace is echoed as back, blank, back, which wipes the character from the screen.
  EXPECT_EQ(output(),
            "\376 Local Logon\n"
            "\376 Please enter your name: \n"
            "\376 Please enter your name:   \b \b\b \bSam Sx\b \bysop\n");
  // The whole record is compared: the alias repeats the name, and the other fields must be at
  // their defaults.
  EXPECT_EQ(session_record(), (Record{.user = "Sam Sysop", .alias = "Sam Sysop"}));
  EXPECT_EQ(OxEmulatorType, 1);
  // The path stays as it was written, in lower case and without a closing backslash.
  EXPECT_EQ(std::string(doorfilepath), "c:\\nowhere") << "no drop file is looked for";
  const std::string shown = "\376 Please enter your name: Sam Sysop";
  // Row 3 holds the second prompt, after the heading and the first one. The extra blank in the
  // comparison shows that nothing is left behind the name.
  EXPECT_EQ(pc::testing::screen_row(3).substr(0, shown.size() + 1), shown + " ");
}

TEST_F(DoorFiles, LocalLogonKeepsEightyCharacters) {
  write("DOOR.CFG", config("GAP"));
  // The ten characters too many are dropped, and the Enter after them still ends the input.
  pc::testing::script_keys(std::string(90, 'x') + "\r");
  EXPECT_EQ(run({"C:\\DOOR.CFG", "LoCaL"}), -1) << output();
  EXPECT_EQ(std::string(OxUserName), std::string(80, 'x'));
  EXPECT_EQ(std::string(OxAlias), std::string(80, 'x'));
}

TEST_F(DoorFiles, OtherSecondArgumentsReadTheDropFile) {
  write("DOOR.CFG", config("GAP"));
  // Only the second argument counts, and only as the whole word: LOCALLY doesn't match and the
  // LOCAL in third place is ignored. The missing drop file proves that one was looked for.
  EXPECT_EQ(run({"C:\\DOOR.CFG", "LOCALLY", "LOCAL"}), 1);
  EXPECT_EQ(output(), "\376 ERROR: C:\\NODE1\\DOOR.SYS not found!\a\a\n");
}

// The samples as the door directory holds them, in samples/TYPE/: each
// configuration, run from the door directory as a sysop tries it first,
// reads its drop file.
struct Sample {
  const char* type;
  Record want;
};

TEST(SampleConfigurations, EachReadsItsDropFile) {
  // A field left out is still compared, against its default in Record, so a value read by mistake
  // into, say, the phone of the rbbs sample fails the test.
  const Sample samples[] = {
      {"gap", {.user = "John Doe", .alias = "Johnny", .city = "Springfield, IL", .phone = "217-555-0100",
               .ansi = 1, .security = 20, .minutes = 59, .port = 1, .node = 1, .baud = 2400}},
      {"pcb", {.user = "JOHN DOE", .alias = "JOHN DOE", .city = "SPRINGFIELD, IL", .phone = "217-555-0100",
               .ansi = 1, .security = 50, .minutes = 57, .port = 2, .node = 3, .baud = 9600}},
      {"rbbs", {.user = "JOHN DOE", .alias = "JOHN DOE", .city = "SPRINGFIELD, IL", .ansi = 1, .security = 30,
                .minutes = 45, .port = 2, .baud = 9600}},
      {"wc", {.user = "JOHN DOE", .alias = "JOHN DOE", .city = "SPRINGFIELD, IL", .phone = "217-555-0100",
              .ansi = 1, .security = 25, .minutes = 44, .port = 1, .node = 2, .error_correcting = 1, .baud = 9600}},
      {"sf", {.user = "John Doe", .alias = "John Doe", .ansi = 1, .security = 35, .minutes = 50, .port = 1,
              .node = 3, .error_correcting = 1, .baud = 14400}},
      {"wwiv", {.user = "John Doe", .alias = "Johnny", .ansi = 1, .security = 40, .minutes = 50, .port = 1,
                .baud = 19200}},
      {"tribbs", {.user = "John Doe", .alias = "Johnny", .phone = "217-555-0100", .ansi = 1, .security = 45,
                  .minutes = 55, .port = 2, .node = 4, .error_correcting = 1, .baud = 28800}},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.type);
    // Every sample starts from a new session, so nothing the one before it read can pass for its
    // own.
    fresh_session(std::string(QB_BINARY_DIR) + "/door");
    EXPECT_EQ(run_load_config({"samples/" + std::string(s.type) + "/DOOR.CFG"}), -1)
        << pc::testing::console_output();
    EXPECT_EQ(session_record(), s.want);
    EXPECT_EQ(std::string(OxBBSName), "Quorbit Test BBS");
    std::string upper_type = s.type;
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& c : upper_type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The path is in upper case with its forward slash kept; only the end is a backslash.
    EXPECT_EQ(std::string(doorfilepath), "SAMPLES/" + upper_type + "\\");
  }
}

TEST(SampleConfigurations, LocalPlayConfiguration) {
  fresh_session(std::string(QB_BINARY_DIR) + "/door");
  pc::testing::script_keys("Sysop\r");
  EXPECT_EQ(run_load_config({"samples/local/DOOR.CFG", "LOCAL"}), -1) << pc::testing::console_output();
  EXPECT_EQ(std::string(OxUserName), "Sysop");
  // With no caller on a line the speed is 0.
  EXPECT_EQ(OxBaudRate, 0);
  EXPECT_EQ(OxEmulatorType, 0);
}

}  // namespace
}  // namespace door_files
