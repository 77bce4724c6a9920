// The machine's settings from the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/line_spec.h"
#include "pc/machine.h"

namespace {

// The parser gets an array that ends with a null pointer, as the environment does. The result is
// the error message, empty on success, and the settings are filled in through s.
std::string parse(pc::Settings& s, std::vector<const char*> env) {
  env.push_back(nullptr);
  return pc::parse_settings(s, env.data());
}

// A port variable that is set but empty counts as not set, and HOME is passed over as no concern
// of the parser.
TEST(Settings, DefaultsWithoutVariables) {
  pc::Settings s;
  ASSERT_EQ(parse(s, {"HOME=/root", "PC_COM1=", "PC_DISPLAY="}), "");
  for (const std::string& c : s.com) EXPECT_EQ(c, "none");
  EXPECT_FALSE(s.fossil);
  EXPECT_EQ(s.multitasker, pc::Multitasker::kWindows);
  EXPECT_FALSE(s.display_set) << "an empty PC_DISPLAY leaves the choice to the machine";
  EXPECT_EQ(s.clock_scale, 1.0);
}

TEST(Settings, ValidValuesAreTaken) {
  pc::Settings s;
  ASSERT_EQ(parse(s, {"PC_COM1=stdio,utf8", "PC_COM2=tcp:[::1]:2323,auto,irq=5", "PC_COM3=listen:0.0.0.0:23",
                      "PC_COM4=/dev/ttyS0", "PC_FOSSIL=1", "PC_MULTITASKER=os2", "PC_DRIVE_D=/tmp/",
                      "PC_DISPLAY=window", "PC_SNAPSHOT=local.png", "PC_CLOCK_SCALE=60.5"}),
            "");
  // Index 0 is COM1, so each port sits at its number less one.
  EXPECT_EQ(s.com[0], "stdio,utf8");
  EXPECT_EQ(s.com[1], "tcp:[::1]:2323,auto,irq=5");
  EXPECT_EQ(s.com[3], "/dev/ttyS0");
  EXPECT_TRUE(s.fossil);
  EXPECT_EQ(s.multitasker, pc::Multitasker::kOs2);
  // Drives are indexed from 0 for A, so D is 3. The trailing slash of "/tmp/" is dropped.
  EXPECT_EQ(s.drive[3], "/tmp");
  EXPECT_EQ(s.display, pc::DisplayKind::kWindow);
  EXPECT_TRUE(s.display_set);
  EXPECT_EQ(s.snapshot, "local.png");
  EXPECT_EQ(s.clock_scale, 60.5);
  // Port 0 is allowed only for listening; the malformed values below include "tcp:host:0".
  EXPECT_EQ(parse(s, {"PC_COM3=listen:127.0.0.1:0"}), "") << "a listening door may let the system pick";
}

// What the line grammar makes of a value: where the line is and its
// options, as the host opens it and the port is wired.
TEST(LineSpec, ValuesAreTakenApart) {
  using K = pc::LineSpec::Kind;
  using E = pc::LineSpec::Encoding;
  // An irq of 0 means that the text named none, and the encoding is CP437 unless an option says
  // otherwise.
  struct Case {
    const char* text;
    K kind;
    const char* where;  // the path, the descriptor or HOST:PORT as written again
    E encoding;
    int irq;
  } cases[] = {
      {"none", K::kNone, "", E::kCp437, 0},
      {"none,utf8", K::kNone, "", E::kUtf8, 0},
      {"stdio,auto", K::kStdio, "", E::kAuto, 0},
      {"fd:7,irq=3", K::kFd, "7", E::kCp437, 3},
      {"/dev/ttyS1,utf8,irq=5", K::kDevice, "/dev/ttyS1", E::kUtf8, 5},
      {"tcp:bbs.example.org:23", K::kTcp, "bbs.example.org:23", E::kCp437, 0},
      {"tcp:[::1]:2323,auto", K::kTcp, "[::1]:2323", E::kAuto, 0},
      {"listen:0.0.0.0:0", K::kListen, "0.0.0.0:0", E::kCp437, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<pc::LineSpec> spec = pc::parse_line_spec(c.text);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->kind, c.kind);
    // Each kind keeps its place in a different field, so it is turned into text here for one
    // comparison. The kinds none and stdio have no place and give an empty string.
    std::string where = c.kind == K::kDevice ? spec->path
                        : c.kind == K::kFd   ? std::to_string(spec->fd)
                        : c.kind == K::kTcp || c.kind == K::kListen ? pc::host_port_text(*spec)
                                                                    : "";
    EXPECT_EQ(where, c.where);
    EXPECT_EQ(spec->encoding, c.encoding);
    EXPECT_EQ(spec->irq, c.irq);
    std::string text = c.text;
    // The options are kept as written, with their leading comma: "fd:7,irq=3" gives ",irq=3".
    EXPECT_EQ(spec->options, text.find(',') == std::string::npos ? "" : text.substr(text.find(',')));
  }
  // The brackets only separate the address from the port, and host_port_text puts them back when
  // it writes the pair.
  EXPECT_EQ(pc::parse_line_spec("tcp:[::1]:2323")->host, "::1") << "the resolver gets the bare address";
}

TEST(Settings, MalformedValueIsNamedInTheMessage) {
  // Values such as " 5", "0x10" and "inf" are numbers to strtod, so the clock scale needs a
  // stricter check than that. An empty clock scale is an error too, unlike an empty port or
  // display.
  const char* bad[] = {
      "PC_COM1=bogus",          "PC_COM2=tcp:bbs.example", "PC_COM3=listen::23",
      "PC_COM4=tcp:host:70000", "PC_COM1=fd:x",            "PC_COM2=/dev/ttyS0,utf9",
      "PC_COM3=stdio,",         "PC_COM1=stdio,utf8,auto", "PC_FOSSIL=yes",           "PC_MULTITASKER=dos",
      "PC_DRIVE_D=/nonexistent/qb", "PC_DISPLAY=sdl",      "PC_CLOCK_SCALE=0",
      "PC_CLOCK_SCALE=20000",   "PC_CLOCK_SCALE=fast",     "PC_CLOCK_SCALE= 5",
      "PC_CLOCK_SCALE=0x10",    "PC_CLOCK_SCALE=inf",      "PC_CLOCK_SCALE=",
      "PC_COM4=tcp:host:0",
  };
  for (const char* entry : bad) {
    // Fresh settings for each entry, so that one bad value can't influence the next.
    pc::Settings s;
    std::string err = parse(s, {entry});
    // The name is cut before the equals sign: for "PC_COM1=bogus" the message has to begin with
    // "PC_COM1=".
    std::string var(entry, std::string(entry).find('='));
    EXPECT_EQ(err.rfind(var + "=", 0), 0u) << entry << " gave \"" << err << '"';
  }
}

}  // namespace
