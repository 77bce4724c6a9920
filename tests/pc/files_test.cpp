// DOS file names on the host's file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/testing.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A door directory as a sysop unpacks it on Linux: lower-case names, a
// few in mixed case, one name in two case variants.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qb_files_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    for (const char* d : {"door", "node1", "two"}) ::mkdir((root_ + "/" + d).c_str(), 0755);
    for (const char* f : {"door/blue.dat", "door/Mixed.Txt", "node1/door.sys", "two/blue.DAT",
                          "two/Blue.dat", "two/exact.dat", "two/EXACT.dat"})
      std::ofstream(root_ + "/" + f) << f;
    pc::testing::MachineOptions o;
    o.drive_c = root_;
    pc::testing::reset_machine(o);
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string root_;
};

TEST_F(DosFiles, NamesMapToHostPaths) {
  struct Case {
    std::string dos, host;  // host relative to drive C
  } cases[] = {
      {"C:\\DOOR\\BLUE.DAT", "door/blue.dat"},
      {"c:/door/BLUE.dat", "door/blue.dat"},
      {"DOOR\\BLUE.DAT", "door/blue.dat"},
      {"\\DOOR\\MIXED.TXT", "door/Mixed.Txt"},
      {"C:\\..\\..\\DOOR\\.\\BLUE.DAT", "door/blue.dat"},  // never above the drive
      {"C:\\DOOR\\NEW.DAT", "door/NEW.DAT"},               // to be created
      {"C:\\NOPE\\X.DAT", "NOPE/X.DAT"},
      // Two case variants: the first in byte order ("B" before "b").
      {"TWO\\BLUE.DAT", "two/Blue.dat"},
      // A name that exists as written wins over byte order.
      {"TWO\\exact.dat", "two/exact.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::host_path(c.dos.c_str()), root_ + "/" + c.host) << c.dos;
  // A host path the program has upper-cased, as it does with drop-file paths.
  EXPECT_EQ(pc::host_path(upper(root_ + "/node1/door.sys").c_str()), root_ + "/node1/door.sys");
}

TEST_F(DosFiles, OpenReadsTheMatchedFileOnly) {
  FILE* f = pc::fopen("C:\\DOOR\\BLUE.DAT", "rb");
  ASSERT_NE(f, nullptr);
  char buf[32] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 13u);
  EXPECT_STREQ(buf, "door/blue.dat");
  std::fclose(f);
  EXPECT_EQ(pc::fopen("C:\\DOOR\\GONE.DAT", "rb"), nullptr);
  EXPECT_EQ(pc::fopen("C:\\DOOR", "rb"), nullptr) << "a directory is not a file";
  EXPECT_FALSE(pc::exists("D:\\BLUE.DAT")) << "drive D has no host directory";
  EXPECT_TRUE(pc::exists("door\\mixed.txt"));

  FILE* w = pc::fopen("DOOR\\PLAYER.DAT", "wb");
  ASSERT_NE(w, nullptr);
  std::fputs("score", w);
  std::fclose(w);
  EXPECT_EQ(slurp(root_ + "/door/PLAYER.DAT"), "score");
}

TEST_F(DosFiles, RenameNeverReplaces) {
  EXPECT_EQ(pc::rename("DOOR\\BLUE.DAT", "DOOR\\MIXED.TXT"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(root_ + "/door/blue.dat"), "door/blue.dat");
  EXPECT_EQ(slurp(root_ + "/door/Mixed.Txt"), "door/Mixed.Txt");

  EXPECT_EQ(pc::rename("DOOR\\BLUE.DAT", "NODE1\\BLUE.BAK"), 0);
  EXPECT_FALSE(pc::exists("DOOR\\BLUE.DAT"));
  EXPECT_EQ(slurp(root_ + "/node1/BLUE.BAK"), "door/blue.dat");
}

// The replacement lands on the name as DOS matches it, and a failed one
// leaves the old file and nothing else: the target is a directory here, so
// the final rename fails after the new file was written.
TEST_F(DosFiles, ReplaceFileIsWholeOrNothing) {
  ASSERT_TRUE(pc::replace_file("C:\\DOOR\\BLUE.DAT", "new"));
  EXPECT_EQ(slurp(root_ + "/door/blue.dat"), "new");
  ASSERT_TRUE(pc::replace_file("C:\\DOOR\\FRESH.DAT", "fresh"));
  EXPECT_EQ(slurp(root_ + "/door/FRESH.DAT"), "fresh");

  ::mkdir((root_ + "/door/dir.dat").c_str(), 0755);
  errno = 0;
  EXPECT_FALSE(pc::replace_file("C:\\DOOR\\DIR.DAT", "lost"));
  EXPECT_NE(errno, 0);
  EXPECT_FALSE(pc::replace_file("C:\\NOPE\\X.DAT", "lost"));
  std::vector<std::string> listed;
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/door"))
    listed.push_back(e.path().filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"FRESH.DAT", "Mixed.Txt", "blue.dat", "dir.dat"}));
}

TEST_F(DosFiles, CurrentDirectoryAsDosKeepsIt) {
  EXPECT_EQ(pc::getcwd(), "C:\\");
  ASSERT_EQ(pc::chdir("door"), 0);
  EXPECT_EQ(pc::getcwd(), "C:\\DOOR");
  EXPECT_EQ(pc::host_path("BLUE.DAT"), root_ + "/door/blue.dat");
  EXPECT_EQ(pc::host_path("..\\NODE1\\DOOR.SYS"), root_ + "/node1/door.sys");
  EXPECT_EQ(pc::chdir("C:\\NOPE"), -1);
  EXPECT_EQ(pc::chdir("/"), -1) << "outside drive C";
  EXPECT_EQ(pc::getcwd(), "C:\\DOOR");
  pc::setdisk(3);  // D: has no host directory
  EXPECT_EQ(pc::getdisk(), 2);
}

TEST(DosDriveAtHostRoot, ChdirReachesEveryDirectory) {
  pc::testing::MachineOptions o;
  o.drive_c = "/";
  pc::testing::reset_machine(o);
  ASSERT_EQ(pc::chdir("\\TMP"), 0);
  EXPECT_EQ(pc::getcwd(), "C:\\TMP");
  EXPECT_EQ(pc::host_path("X.DAT"), "/tmp/X.DAT");
}

TEST(PlainNames, OnlyNamesInsideTheirDirectory) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"BLUE.DAT", true}, {"icon.bmp", true}, {"", false},       {".", false},
      {"..", false},      {"..\\X", false},   {"A:X", false},    {"DIR\\X", false},
      {"dir/x", false},   {"/etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::is_plain_name(c.name), c.plain) << '"' << c.name << '"';
  EXPECT_FALSE(pc::is_plain_name(nullptr));
}

}  // namespace
