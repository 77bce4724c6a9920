// DOS file names on the host's file system.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/file_size_limit.h"

namespace {

// Only the ASCII letters change, whatever the locale; 32 is the distance from 'a' to 'A'. The
// string is taken by value, so the caller's copy stays as it was.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A file that can't be opened reads as an empty string, so an empty result alone does not prove
// that the file exists.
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
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/qb_files_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    for (const char* d : {"door", "node1", "two"}) ::mkdir((root_ + "/" + d).c_str(), 0755);
    // Each file holds its own relative path as its content, so reading one back shows which of two
    // case variants was really opened.
    for (const char* f : {"door/blue.dat", "door/Mixed.Txt", "node1/door.sys", "two/blue.DAT",
                          "two/Blue.dat", "two/exact.dat", "two/EXACT.dat"})
      std::ofstream(root_ + "/" + f) << f;
    // Only drive C gets a host directory here, which the tests with a D: path count on.
    pc::testing::MachineOptions o;
    o.drive_c = root_;
    pc::testing::reset_machine(o);
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string root_;
};

// Parts of a path that exist take the host's spelling, and parts that don't are kept as the
// program wrote them: "C:\DOOR\NEW.DAT" becomes "door/NEW.DAT", while in "C:\NOPE\X.DAT" nothing
// matches and both parts stay upper-case.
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
  // "door/blue.dat" is 13 bytes long. Reading at most 31 into the zeroed buffer of 32 leaves a
  // closing zero for the string comparison.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 13u);
  EXPECT_STREQ(buf, "door/blue.dat");
  std::fclose(f);
  EXPECT_EQ(pc::fopen("C:\\DOOR\\GONE.DAT", "rb"), nullptr);
  EXPECT_EQ(pc::fopen("C:\\DOOR", "rb"), nullptr) << "a directory is not a file";
  EXPECT_FALSE(pc::exists("D:\\BLUE.DAT")) << "drive D has no host directory";
  EXPECT_TRUE(pc::exists("door\\mixed.txt"));

  // No file matches this name, so it is created with the spelling given, inside the existing
  // lower-case directory.
  FILE* w = pc::fopen("DOOR\\PLAYER.DAT", "wb");
  ASSERT_NE(w, nullptr);
  std::fputs("score", w);
  std::fclose(w);
  EXPECT_EQ(slurp(root_ + "/door/PLAYER.DAT"), "score");
}

// The host's own rename would silently replace the target, so a refusal has to leave both files
// with their old contents. The second half shows that a free name in another directory is
// accepted.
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
  // Successful calls need not clear errno, so it is zeroed here to make sure that a nonzero value
  // comes from the failing replacement.
  errno = 0;
  EXPECT_FALSE(pc::replace_file("C:\\DOOR\\DIR.DAT", "lost"));
  EXPECT_NE(errno, 0);
  EXPECT_FALSE(pc::replace_file("C:\\NOPE\\X.DAT", "lost"));
  std::vector<std::string> listed;
  // The full listing would reveal a leftover temporary file. FRESH.DAT is the only file added by
  // the replacements; dir.dat is the directory made above.
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/door"))
    listed.push_back(e.path().filename().string());
  // The iterator gives names in no set order. Sorted by byte, upper-case names come before
  // lower-case ones.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"FRESH.DAT", "Mixed.Txt", "blue.dat", "dir.dat"}));
}

// A directory lock as another program sees it: held while any take of
// this program is not given back, free after the last.
TEST_F(DosFiles, DirectoryLockIsTakenOnceAndGivenBackLast) {
  const std::string door = root_ + "/door";
  // An flock lock belongs to the open file description, so a fresh open in this same process
  // conflicts just as one in another program would. Closing the descriptor drops a lock the probe
  // did get, so probing changes nothing.
  const auto free_for_another = [&] {
    int fd = ::open(door.c_str(), O_RDONLY | O_DIRECTORY);
    bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return got;
  };
  int a = pc::lock_directory_of("C:\\DOOR\\BLUE.DAT");
  ASSERT_GE(a, 0);
  // There is no other.res in the directory: the lock concerns only the directory part of the name,
  // and the file need not exist.
  int b = pc::lock_directory_of("door/other.res");  // the same directory, by another name
  ASSERT_GE(b, 0);
  EXPECT_FALSE(free_for_another());
  // One of the two takes is still outstanding after this, so the lock must stay held until b is
  // given back as well.
  pc::unlock_directory(a);
  EXPECT_FALSE(free_for_another());
  pc::unlock_directory(b);
  EXPECT_TRUE(free_for_another());

  // Now the roles are swapped and the other side holds the lock. lock_directory_of must fail at
  // once with EWOULDBLOCK, since waiting would hang the test.
  int other = ::open(door.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  errno = 0;
  EXPECT_EQ(pc::lock_directory_of("C:\\DOOR\\BLUE.DAT"), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
  EXPECT_EQ(pc::lock_directory_of("C:\\NOPE\\X.DAT"), -1);
}

TEST_F(DosFiles, CurrentDirectoryAsDosKeepsIt) {
  EXPECT_EQ(pc::getcwd(), "C:\\");
  ASSERT_EQ(pc::chdir("door"), 0);
  EXPECT_EQ(pc::getcwd(), "C:\\DOOR");
  EXPECT_EQ(pc::host_path("BLUE.DAT"), root_ + "/door/blue.dat");
  EXPECT_EQ(pc::host_path("..\\NODE1\\DOOR.SYS"), root_ + "/node1/door.sys");
  EXPECT_EQ(pc::chdir("C:\\NOPE"), -1);
  EXPECT_EQ(pc::chdir("/"), -1) << "outside drive C";
  // Both failed changes must leave the current directory where it was.
  EXPECT_EQ(pc::getcwd(), "C:\\DOOR");
  // Drives count from 0 for A, so 3 is D and the 2 expected below is C: the switch to a drive with
  // no host directory has no effect.
  pc::setdisk(3);  // D: has no host directory
  EXPECT_EQ(pc::getdisk(), 2);
}

// With "/" as the drive's root, simply joining root, slash and name would give "//tmp/X.DAT"; a
// single slash is expected.
TEST(DosDriveAtHostRoot, ChdirReachesEveryDirectory) {
  pc::testing::MachineOptions o;
  o.drive_c = "/";
  pc::testing::reset_machine(o);
  ASSERT_EQ(pc::chdir("\\TMP"), 0);
  EXPECT_EQ(pc::getcwd(), "C:\\TMP");
  EXPECT_EQ(pc::host_path("X.DAT"), "/tmp/X.DAT");
}

// A backslash, a slash or a drive colon disqualifies a name, as do the empty name, the two dot
// names and a null pointer.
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

// ------------------------------------------- what the program may open ---

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  // If the directory can't be opened, d is null and the loop ends at once with an empty list.
  // Names with a leading dot are kept, because the temporary files looked for below start with
  // one.
  while (dirent* e = d ? ::readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  if (d) ::closedir(d);
  // readdir has no set order, so the list is sorted to make two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Everything that is no regular file, as a BBS's directory may hold it by
// mistake or by malice: the program is refused it at once.
class OddFiles : public DosFiles {
 protected:
  // The base class has to run first, because it creates root_ and starts the machine on it. The
  // links are there to show that the kind of the file behind a link is what counts.
  void SetUp() override {
    DosFiles::SetUp();
    // A wait would hang the test: the alarm ends it instead.
    ::alarm(30);
    dir_ = root_ + "/odd";
    ::mkdir(dir_.c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir_ + "/fifo").c_str(), (dir_ + "/to_fifo").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/zero").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (dir_ + "/null").c_str()), 0);
    ASSERT_EQ(::mkdir((dir_ + "/subdir").c_str(), 0755), 0);
    // Binding creates the socket's name in the directory. The descriptor is kept in a member so
    // that TearDown can close it.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address has a small fixed array for the path, so the write is bounded by its size.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/socket", dir_.c_str());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::ofstream(dir_ + "/real") << "real";
    ASSERT_EQ(::symlink((dir_ + "/real").c_str(), (dir_ + "/to_real").c_str()), 0);
  }
  // The alarm is cancelled so that it can't go off during a later test in the same process. The
  // base class then deletes the whole tree.
  void TearDown() override {
    ::alarm(0);
    ::close(socket_);
    DosFiles::TearDown();
  }

  struct Odd {
    const char* name;
    int error;
  };
  // ZERO and NULL are reached through links to devices. Only the directory has an error of its
  // own; the other kinds share EINVAL.
  static constexpr Odd kOdd[] = {
      {"FIFO", EINVAL}, {"TO_FIFO", EINVAL}, {"ZERO", EINVAL},
      {"NULL", EINVAL}, {"SOCKET", EINVAL},  {"SUBDIR", EISDIR},
  };
  std::string dir_;
  int socket_ = -1;
};

TEST_F(OddFiles, OpeningAnythingButARegularFileIsRefusedAtOnce) {
  for (const Odd& odd : kOdd) {
    std::string name = std::string("ODD\\") + odd.name;
    // The modes cover reading, updating, appending and writing. For "wbx" the name already exists,
    // yet the error expected is still the one for its kind and not EEXIST.
    for (const char* mode : {"rb", "r", "r+b", "ab", "a+b", "wb", "wbx"}) {
      SCOPED_TRACE(name + " " + mode);
      errno = 0;
      FILE* f = pc::fopen(name.c_str(), mode);
      EXPECT_EQ(f, nullptr);
      if (f) std::fclose(f);
      EXPECT_EQ(errno, odd.error);
    }
    // Linux opens a FIFO for reading and writing without waiting, so O_RDWR would succeed there if
    // the kind of file were not checked.
    for (int flags : {O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, O_RDWR}) {
      SCOPED_TRACE(name + " flags " + std::to_string(flags));
      errno = 0;
      int fd = pc::open(name.c_str(), flags);
      EXPECT_EQ(fd, -1);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(errno, odd.error);
    }
  }
  struct stat st;
  // lstat looks at the name itself, which shows whether a write mode has put a regular file in the
  // FIFO's place.
  ASSERT_EQ(::lstat((dir_ + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";

  // A link to a regular file is that file.
  FILE* f = pc::fopen("ODD\\TO_REAL", "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
  EXPECT_STREQ(buf, "real");
  std::fclose(f);
  f = pc::fopen("ODD\\TO_REAL", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+more", f);
  std::fclose(f);
  EXPECT_EQ(slurp(dir_ + "/real"), "real+more");
  f = pc::fopen("ODD\\REAL", "r+b");
  ASSERT_NE(f, nullptr);
  // Only the first byte is overwritten: "real+more" becomes "Real+more" with its length unchanged.
  std::fputs("R", f);
  std::fclose(f);
  EXPECT_EQ(slurp(dir_ + "/real"), "Real+more") << "update mode writes in place";
  f = pc::fopen("ODD\\REAL", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(slurp(dir_ + "/real"), "") << "write mode truncates";
}

TEST_F(OddFiles, AWholeFileTakesItsNameInOneStepOrNotAtAll) {
  const std::string dir = root_ + "/door";
  const std::vector<std::string> before = names_in(dir);
  // The cases run in order on the same files: blue.dat must first survive create_file with its old
  // content before replace_file changes it. An empty host means that there is no content to
  // compare.
  struct Case {
    const char* what;
    const char* name;
    bool replace;
    int error;                  // 0: written
    std::string host, content;  // what the host file then holds
  } cases[] = {
      {"a new file", "DOOR\\NEW.DAT", false, 0, dir + "/NEW.DAT", "new bytes"},
      {"an existing file, not replaced", "DOOR\\BLUE.DAT", false, EEXIST, dir + "/blue.dat", "door/blue.dat"},
      {"an existing file, replaced", "DOOR\\BLUE.DAT", true, 0, dir + "/blue.dat", "new bytes"},
      {"through a link", "ODD\\TO_REAL", true, 0, dir_ + "/real", "new bytes"},
      {"a FIFO", "ODD\\FIFO", true, EINVAL, "", ""},
      {"a device", "ODD\\ZERO", true, EINVAL, "", ""},
      {"a directory", "ODD\\SUBDIR", true, EISDIR, "", ""},
      {"no such directory", "NOPE\\X.DAT", true, ENOENT, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    // create_file refuses a name that is taken, while replace_file accepts one; both get the same
    // bytes.
    bool written = c.replace ? pc::replace_file(c.name, "new bytes") : pc::create_file(c.name, "new bytes");
    if (c.error == 0) {
      EXPECT_TRUE(written) << std::strerror(errno);
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(errno, c.error);
    }
    if (!c.host.empty()) { EXPECT_EQ(slurp(c.host), c.content); }
  }
  // Of all the cases only the new file may add a name to this directory, so one name is added to
  // the earlier listing.
  std::vector<std::string> after = before;
  after.push_back("NEW.DAT");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(names_in(dir), after) << "no temporary file is left behind";
  struct stat st;
  // stat would follow the link and report the regular file, so lstat is needed to see that the
  // link was not replaced by a file.
  ASSERT_EQ(::lstat((dir_ + "/to_real").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::lstat((dir_ + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(DosFiles, AReplacedFileKeepsItsModeAndAFailedWriteLeavesTheOldOne) {
  const std::string blue = root_ + "/door/blue.dat";
  // A mode unlike the usual 0644 of a new file, so a replacement that did not carry the old mode
  // over would show.
  ASSERT_EQ(::chmod(blue.c_str(), 0640), 0);
  ASSERT_TRUE(pc::replace_file("DOOR\\BLUE.DAT", "second"));
  struct stat st;
  ASSERT_EQ(::stat(blue.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission and set-id bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(blue), "second");

  const std::vector<std::string> before = names_in(root_ + "/door");
  const std::string big(64 * 1024, 'x');
  {
    // 64 KiB can't fit under a limit of 4096 bytes, so the write breaks off partway. errno is
    // checked inside the block, before the limit object's destructor could change it.
    FileSizeLimit limit(4096);
    errno = 0;
    EXPECT_FALSE(pc::replace_file("DOOR\\BLUE.DAT", big));
    EXPECT_EQ(errno, EFBIG);
  }
  EXPECT_EQ(slurp(blue), "second");
  EXPECT_EQ(names_in(root_ + "/door"), before);
}

// A program killed in the instant its new file had a name of its own
// left that name behind; the next write in the directory takes it away,
// but never the temporary file of a writer still running.
TEST_F(DosFiles, AWholeFileWriteClearsUpAfterAKilledWriter) {
  // This obtains a process number that no longer belongs to a running process. The child leaves
  // with _exit, so it neither runs the test program's exit handlers nor flushes its copied
  // buffers.
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // Until it is waited for, an ended child still occupies its process number and could pass for a
  // running writer.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dir = root_ + "/door/";
  // A temporary name carries its writer's process number and a further number. The first of the
  // three names belongs to the ended child, the second to this live process, and the third has no
  // number and must be left alone.
  const std::string stale = ".quorbit-" + std::to_string(gone) + "-0";
  const std::string running = ".quorbit-" + std::to_string(::getpid()) + "-3";
  for (const std::string& name : {stale, running, std::string(".quorbit-notapid")}) std::ofstream(dir + name) << "x";
  ASSERT_TRUE(pc::replace_file("DOOR\\BLUE.DAT", "new"));
  EXPECT_EQ(names_in(root_ + "/door"),
            (std::vector<std::string>{running, ".quorbit-notapid", "Mixed.Txt", "blue.dat"}));
}

// Records of 5 bytes: "AAAAA", "BBBBB", ...
std::string records_of(int n) {
  std::string s;
  // Record i is five copies of the i-th letter from 'A', so a shifted or damaged record is easy to
  // see.
  for (int i = 0; i < n; ++i) s += std::string(5, static_cast<char>('A' + i));
  return s;
}

TEST_F(DosFiles, ARecordIsAppendedWholeAtAWholeRecord) {
  const std::string file = root_ + "/door/REC.DAT";
  // A torn record is filled up to the next multiple of 5 before the new one goes in: 12 bytes get
  // 3 of 0xFF, and the new record starts at 15. The torn count is the 2 stray bytes found, not the
  // 3 added.
  struct Case {
    const char* what;
    bool present;
    std::string before;
    std::string after;
    long torn;
  } cases[] = {
      {"no file yet", false, "", "new!!", 0},
      {"an empty file", true, "", "new!!", 0},
      {"whole records", true, records_of(2), records_of(2) + "new!!", 0},
      {"a torn record", true, records_of(2) + "CC", records_of(2) + "CC\xff\xff\xffnew!!", 2},
      {"a torn record of one byte", true, records_of(1) + "B", records_of(1) + "B\xff\xff\xff\xffnew!!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(file.c_str());
    if (c.present) std::ofstream(file, std::ios::binary) << c.before;
    pc::RecordAppend r = pc::append_record("DOOR\\REC.DAT", "new!!", 5, 0xFF);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.torn_bytes, c.torn);
    EXPECT_EQ(slurp(file), c.after);
  }
}

TEST_F(DosFiles, AnAppendCutShortIsTakenBack) {
  const std::string file = root_ + "/door/REC.DAT";
  // With 10 bytes present, a limit of 13 lets in just "new" and a limit of 10 nothing. With 7
  // present, a limit of 10 has room for the 3 padding bytes but not for the record.
  struct Case {
    const char* what;
    std::string before;
    rlim_t limit;
  } cases[] = {
      {"room for part of the record", records_of(2), 13},
      {"room for nothing", records_of(2), 10},
      {"room for the padding only", records_of(1) + "BB", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.before;
    // Declared outside the block so that the result can be checked after the limit object is gone.
    pc::RecordAppend r;
    {
      FileSizeLimit limit(c.limit);
      r = pc::append_record("DOOR\\REC.DAT", "new!!", 5, 0xFF);
    }
    EXPECT_TRUE(r.opened);
    EXPECT_NE(r.error, 0);
    std::string now = slurp(file);
    // Nothing of the record, and no torn piece: only the padding may have
    // gone in (it makes the file whole).
    EXPECT_EQ(now.substr(0, c.before.size()), c.before);
    // "new" is exactly what a cut at 13 bytes would leave behind, so this search catches a piece
    // that was not taken back.
    EXPECT_EQ(now.find("new"), std::string::npos);
    // In the padding case this allows 7 bytes, untouched, or 10, padded to a whole record.
    EXPECT_TRUE(now.size() == c.before.size() || now.size() % 5 == 0) << now.size();
  }
  pc::RecordAppend fifo;
  ASSERT_EQ(::mkfifo((root_ + "/door/FIFO.DAT").c_str(), 0644), 0);
  // A refused open is told apart from a failed write by the opened flag: it is false here and true
  // in the cases above.
  fifo = pc::append_record("DOOR\\FIFO.DAT", "new!!", 5, 0xFF);
  EXPECT_FALSE(fifo.opened);
  EXPECT_EQ(fifo.error, EINVAL);
}

}  // namespace
