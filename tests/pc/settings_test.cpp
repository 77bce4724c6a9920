// The machine's settings from the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

std::string parse(pc::Settings& s, std::vector<const char*> env) {
  env.push_back(nullptr);
  return pc::parse_settings(s, env.data());
}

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
  EXPECT_EQ(s.com[0], "stdio,utf8");
  EXPECT_EQ(s.com[1], "tcp:[::1]:2323,auto,irq=5");
  EXPECT_EQ(s.com[3], "/dev/ttyS0");
  EXPECT_TRUE(s.fossil);
  EXPECT_EQ(s.multitasker, pc::Multitasker::kOs2);
  EXPECT_EQ(s.drive[3], "/tmp");
  EXPECT_EQ(s.display, pc::DisplayKind::kWindow);
  EXPECT_TRUE(s.display_set);
  EXPECT_EQ(s.snapshot, "local.png");
  EXPECT_EQ(s.clock_scale, 60.5);
  EXPECT_EQ(parse(s, {"PC_COM3=listen:127.0.0.1:0"}), "") << "a listening door may let the system pick";
}

TEST(Settings, MalformedValueIsNamedInTheMessage) {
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
    pc::Settings s;
    std::string err = parse(s, {entry});
    std::string var(entry, std::string(entry).find('='));
    EXPECT_EQ(err.rfind(var + "=", 0), 0u) << entry << " gave \"" << err << '"';
  }
}

}  // namespace
