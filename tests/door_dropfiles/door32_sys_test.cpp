// DOOR32.SYS: fixtures written from the format, good and broken, checked
// field by field against the session record, and the handle it names
// checked as the line the door then talks over.
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "pc/line.h"
#include "serial/serial.h"
#include "tests/door_dropfiles/door_files.h"

namespace door_files {
namespace {

// The fields DOOR32.SYS adds to those the other formats fill.
struct Door32Record {
  Record record;
  std::string bbs = "Quorbit Test BBS";
  int emulator_type = 2;  // the configuration below asks for FULLRIP
  bool operator==(const Door32Record&) const = default;
};

void PrintTo(const Door32Record& r, std::ostream* os) {
  PrintTo(r.record, os);
  *os << " bbs \"" << r.bbs << "\" emulator " << r.emulator_type;
}

Door32Record door32_record() { return {session_record(), OxBBSName, OxEmulatorType}; }

template <typename Fn>
Door32Record but(Door32Record r, Fn fn) {
  fn(r);
  return r;
}

// A socket pair: the BBS's end of the caller's connection is `handle`,
// the caller's own end is `caller`.
struct Connection {
  Connection() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    handle = fds[0];
    caller = fds[1];
  }
  ~Connection() {
    ::close(handle);
    ::close(caller);
  }
  // What the caller has received so far (the door's line pushed first).
  std::string received() {
    if (pc::Line* line = pc::com_line(0)) line->push();
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }
  int handle, caller;
};

// "$H" in a line stands for the handle of the connection under test.
Lines good_file(const std::string& comm_type = "2") {
  return {comm_type, "$H", "115200", "Mystic BBS v1.12 A48", "17", "Jane Roe", "Janie",
          "55", "42", "1", "3"};
}

const Door32Record kGood = {
    .record = {.user = "Jane Roe", .alias = "Janie", .ansi = 1, .security = 55, .minutes = 42,
               .port = 1, .node = 3, .baud = 115200},
    .emulator_type = 0,  // an ANSI caller: no RIPscrip query to make
};

class Door32Sys : public DoorFiles {
 protected:
  // Writes the config (FULLRIP, so the emulation's effect shows) and the
  // drop file with $H filled in, and runs load_config.
  int run_file(const Lines& lines, const std::string& bbs_name = "Quorbit Test BBS",
               const std::string& file_name = "DOOR32.SYS", const std::string& type = "DOOR32") {
    std::string file = join(lines);
    for (size_t at; (at = file.find("$H")) != std::string::npos;)
      file.replace(at, 2, std::to_string(connection.handle));
    write("NODE1/" + file_name, file);
    write("DOOR.CFG", join({type, "C:\\NODE1", bbs_name, "Sam Sysop", "0", "0", "FULLRIP"}));
    return run({"C:\\DOOR.CFG"});
  }

  // The door opens its port as the start-up does and says something.
  std::string door_says(const std::string& text) {
    OxCommOpen(OxSerialPort);
    OxCommSetPort(OxBaudRate, 8, 0, 1);
    OxCommPuts(text.c_str());
    std::string got = connection.received();
    OxCommClose();
    return got;
  }

  Connection connection;
};

TEST_F(Door32Sys, FieldsOfGoodFiles) {
  struct Case {
    const char* what;
    Lines file;
    Door32Record want;
  };
  const Case cases[] = {
      {"telnet", good_file(), kGood},
      {"serial", good_file("1"), kGood},
      {"blanks around the values, line feeds only", [] {
         Lines l = good_file();
         for (std::string& s : l) s = "  " + s + " ";
         return l;
       }(), kGood},
      {"a local caller needs no handle", with(good_file("0"), {{2, "-1"}}),
       but(kGood, [](Door32Record& r) { r.record.port = 0, r.record.baud = 0; })},
      {"local, and a handle that is no number at all", with(good_file("0"), {{2, "none"}}),
       but(kGood, [](Door32Record& r) { r.record.port = 0, r.record.baud = 0; })},
      {"a remote caller without a speed stays remote", with(good_file(), {{3, "0"}}),
       but(kGood, [](Door32Record& r) { r.record.baud = 38400; })},
      {"speed as text", with(good_file(), {{3, "TELNET"}}),
       but(kGood, [](Door32Record& r) { r.record.baud = 38400; })},
      {"no real name: the alias stands in", with(good_file(), {{6, ""}}),
       but(kGood, [](Door32Record& r) { r.record.user = "Janie"; })},
      {"no alias: the real name stands in", with(good_file(), {{7, ""}}),
       but(kGood, [](Door32Record& r) { r.record.alias = "Jane Roe"; })},
      {"numbers beyond their fields are held at the ends",
       with(good_file(), {{3, "99999999999"}, {8, "70000"}, {9, "-99999"}, {11, "40000"}}),
       but(kGood, [](Door32Record& r) {
         r.record.baud = 2147483647, r.record.security = 32767, r.record.minutes = -32768, r.record.node = 32767;
       })},
      {"names of 200 characters are cut to 80", with(good_file(), {{6, std::string(200, 'N')}}),
       but(kGood, [](Door32Record& r) { r.record.user = std::string(80, 'N'); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    EXPECT_EQ(run_file(c.file), -1) << output();
    EXPECT_EQ(door32_record(), c.want);
    EXPECT_EQ(output(), "");
  }
}

TEST_F(Door32Sys, EmulationMapsToWhatTheDoorSpeaks) {
  struct Case {
    std::string emulation;
    int ansi, emulator_type;
  } cases[] = {
      {"0", 0, 0},  // ASCII
      {"1", 1, 0},  // ANSI
      {"2", 1, 0},  // AVATAR: takes ANSI
      {"3", 1, 2},  // RIPscrip: the configured FULLRIP stands
      {"4", 1, 2},  // MAX graphics: the best the door has
      {"9", 1, 0},  // unknown: plain ANSI
      {"RIP", 0, 0},  // text where the number belongs reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("emulation " + c.emulation);
    reset();
    ASSERT_EQ(run_file(with(good_file(), {{10, c.emulation}})), -1) << output();
    EXPECT_EQ(OxAnsiColor, c.ansi);
    EXPECT_EQ(OxEmulatorType, c.emulator_type);
  }
}

TEST_F(Door32Sys, BoardNameIsTheSysopsUnlessTheConfigurationHasNone) {
  ASSERT_EQ(run_file(good_file(), "The Keep"), -1) << output();
  EXPECT_EQ(std::string(OxBBSName), "The Keep");
  reset();
  ASSERT_EQ(run_file(good_file(), ""), -1) << output();
  EXPECT_EQ(std::string(OxBBSName), "Mystic BBS v1.12 A48");
}

TEST_F(Door32Sys, NamesInAnyCaseAreFound) {
  EXPECT_EQ(run_file(good_file(), "Quorbit Test BBS", "door32.sys", "door32"), -1) << output();
  EXPECT_EQ(door32_record(), kGood);
}

TEST_F(Door32Sys, BrokenFilesEndWithTheirMessage) {
  const std::string name = "C:\\NODE1\\DOOR32.SYS";
  const std::string reading = "\376 Error reading file: " + name + "!\n\a\a";
  const std::string comm_type = "\376 ERROR: Invalid comm type in " + name + "!\a\a\n";
  const std::string handle = "\376 ERROR: Invalid comm handle in " + name + "!\a\a\n";
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"one line short", join(first(good_file(), 10)), reading},
      {"empty", "", reading},
      {"Ctrl-Z before the last line", join(first(good_file(), 9)) + "\x1A" + join(good_file()), reading},
      {"comm type 3", join(with(good_file(), {{1, "3"}})), comm_type},
      {"comm type -1", join(with(good_file(), {{1, "-1"}})), comm_type},
      {"comm type as a word", join(with(good_file(), {{1, "TELNET"}})), comm_type},
      {"comm type with more after it", join(with(good_file(), {{1, "2x"}})), comm_type},
      {"no comm type", join(with(good_file(), {{1, ""}})), comm_type},
      {"a handle that is no number", join(with(good_file(), {{2, "socket"}})), handle},
      {"a handle with more after it", join(with(good_file(), {{2, "$H;"}})), handle},
      {"no handle", join(with(good_file(), {{2, ""}})), handle},
      {"a handle beyond any descriptor", join(with(good_file(), {{2, "99999999999"}})), handle},
      {"handle -1: the door on standard I/O",
       join(with(good_file(), {{2, "-1"}})),
       "\376 ERROR: Comm handle -1 in " + name + " is not open; set PC_COM1 to name the line!\a\a\n"},
      {"a handle that is not open", join(with(good_file("1"), {{2, "1000"}})),
       "\376 ERROR: Comm handle 1000 in " + name + " is not open; set PC_COM1 to name the line!\a\a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    std::string file = c.file;
    for (size_t at; (at = file.find("$H")) != std::string::npos;)
      file.replace(at, 2, std::to_string(connection.handle));
    write("NODE1/DOOR32.SYS", file);
    write("DOOR.CFG", config("DOOR32"));
    EXPECT_EQ(run({"C:\\DOOR.CFG"}), 1);
    EXPECT_EQ(output(), c.message);
    EXPECT_EQ(pc::com_line(0), nullptr) << "no line taken for a file that is refused";
  }
}

TEST_F(Door32Sys, MissingFileIsNamed) {
  write("DOOR.CFG", config("DOOR32"));
  EXPECT_EQ(run({"C:\\DOOR.CFG"}), 1);
  EXPECT_EQ(output(), "\376 ERROR: C:\\NODE1\\DOOR32.SYS not found!\a\a\n");
}

TEST_F(Door32Sys, TheHandleIsTheLineBothWays) {
  ASSERT_EQ(run_file(good_file()), -1) << output();
  OxCommOpen(OxSerialPort);
  OxCommSetPort(OxBaudRate, 8, 0, 1);
  OxCommPuts("Welcome, Jane\r\n");
  EXPECT_EQ(connection.received(), "Welcome, Jane\r\n");

  // A telnet client's Enter (CR NUL) and a command the BBS's telnet
  // session may still bring (IAC NOP) reach the door as the one key.
  const char typed[] = "R\r\0\xFF\xF1Y";
  ASSERT_EQ(::send(connection.caller, typed, sizeof typed - 1, 0), static_cast<ssize_t>(sizeof typed - 1));
  std::string got;
  for (int i = 0; i < 50 && got.size() < 3; ++i) {
    pc::idle();
    while (OxCommKeyPressed()) got += static_cast<char>(OxCommGetch());
  }
  EXPECT_EQ(got, "R\rY");
  EXPECT_EQ(OxCommIsCarrier(), 1);

  ::shutdown(connection.caller, SHUT_RDWR);
  for (int i = 0; i < 50 && OxCommIsCarrier(); ++i) pc::idle();
  EXPECT_EQ(OxCommIsCarrier(), 0) << "the caller's hang-up is a lost carrier";
  OxCommClose();
}

TEST_F(Door32Sys, TelnetDoublesIacAndSerialPassesItAsItIs) {
  ASSERT_EQ(run_file(good_file("2")), -1) << output();
  EXPECT_EQ(door_says("\xFF"), "\xFF\xFF");
  reset();
  ASSERT_EQ(run_file(good_file("1")), -1) << output();
  EXPECT_EQ(door_says("\xFF"), "\xFF");
}

TEST_F(Door32Sys, AMachineSettingThatNamesTheLineWins) {
  // As PC_COM1=stdio would: the port has its line before the door starts.
  pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
  ASSERT_EQ(run_file(with(good_file(), {{2, "-1"}})), -1) << output();
  EXPECT_EQ(door32_record(), kGood);
  EXPECT_EQ(door_says("Hello"), "") << "nothing goes to the handle";
  EXPECT_EQ(caller.sent(), "Hello");
}

// The sample shipped in data/config/door32: a caller at the BBS's own
// keyboard, so it plays anywhere without a line.
TEST(Door32Sample, ReadsItsDropFileAsALocalSession) {
  // Run from the door directory, as a sysop tries it.
  fresh_session(std::string(QB_BINARY_DIR) + "/door");
  EXPECT_EQ(run_load_config({"samples/door32/DOOR.CFG"}), -1) << pc::testing::console_output();
  EXPECT_EQ(session_record(), (Record{.user = "Sam Sysop", .alias = "Sam", .ansi = 1, .security = 255,
                                      .minutes = 60, .port = 0, .node = 1, .baud = 0}));
  EXPECT_EQ(pc::com_line(0), nullptr);
}

}  // namespace
}  // namespace door_files
