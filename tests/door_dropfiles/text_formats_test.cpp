// The six text drop files, each checked against a table of fixtures
// written from its format: a good file and broken ones, compared field by
// field with the session record.
#include <optional>

#include "tests/door_dropfiles/door_files.h"

namespace door_files {
namespace {

// One row of a format's table; what names the row in a failure message.
struct TextCase {
  const char* what;
  std::string file;            // the drop file's bytes
  std::optional<Record> want;  // none: the reading error
};

class TextDropFiles : public DoorFiles {
 protected:
  // Runs each case through a whole load_config: fresh session, drop file written under NODE1,
  // DOOR.CFG naming the type. A case without a wanted record must end with code 1 and the reading
  // error, so a missing file or an absent caller's name cannot be tested through this table.
  void check(const std::string& type, const std::string& name, const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(c.what);
      // Puts the record back to its defaults; otherwise a field the reader skips could still hold
      // the value of the case before and pass.
      reset();
      write("NODE1/" + name, c.file);
      int code = run_type(type);
      if (c.want) {
        EXPECT_EQ(code, -1) << output();
        // Compares the whole record, so fields the format does not supply must still hold their
        // defaults.
        EXPECT_EQ(session_record(), *c.want);
      } else {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(output(), "\376 Error reading file: C:\\NODE1\\" + name + "!\n\a\a");
      }
    }
  }
};

// Each field of r changed by fn: keeps the tables short.
template <typename Fn>
Record but(Record r, Fn fn) {
  // r is a copy, so the base record stays as it was for the next row.
  fn(r);
  return r;
}

// The longest line the readers take, and one longer.
const std::string k255(255, 'A');
// The change of letter falls right after the 255th character, so a reader that went on in pieces
// would take the B part for the next line.
const std::string k300 = std::string(255, 'A') + std::string(45, 'B');
// What remains of an overlong text value once it is cut to the 80 characters a record field keeps.
const std::string kA80(80, 'A');

TEST_F(TextDropFiles, DoorSys) {
  const Lines good = {"COM2:", "14400", "8", "3", "Y", "Y", "N", "Y", "Y", "Jane Roe",
                      "Shelbyville, IL", "217-555-0199", "217-555-0198", "SECRET", "55", "12",
                      "01/04/26", "2520", "42", "GR", "24", "N", "1,2", "1", "12/31/99", "17",
                      "Z", "3", "12", "0", "9999", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\",
                      "Sam Sysop", "Janie", "00:00", "Y"};
  const Record base = {.user = "Jane Roe", .alias = "Janie", .city = "Shelbyville, IL",
                       .phone = "217-555-0199", .ansi = 1, .security = 55, .minutes = 42,
                       .port = 2, .node = 3, .baud = 14400};
  Lines padded = good;
  // Blanks go on both sides of every line, numbers and port included, and the record must come out
  // the same as from the plain file.
  for (std::string& l : padded) l = "  " + l + "   ";
  check("GAP", "DOOR.SYS", {
      {"good", join(good), base},
      {"line feeds only, blanks around the values", join(padded, "\n"), base},
      {"exactly 36 lines, the last without a line end",
       join(first(good, 35)) + good[35], base},
      {"COM0: is a local caller whatever the speed", join(with(good, {{1, "COM0:"}})),
       but(base, [](Record& r) { r.port = 0, r.baud = 0; })},
      {"COM4 without a colon", join(with(good, {{1, "COM4"}})),
       but(base, [](Record& r) { r.port = 4; })},
      {"a port line of three characters", join(with(good, {{1, "COM"}})),
       but(base, [](Record& r) { r.port = 0, r.baud = 0; })},
      {"NG graphics", join(with(good, {{20, "NG"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"gr in lower case", join(with(good, {{20, "gr"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"numbers beyond their fields are held at the ends",
       join(with(good, {{2, "9999999999"}, {4, "70000"}, {15, "-40000"}, {19, "99999"}})),
       but(base, [](Record& r) { r.baud = 2147483647, r.node = 32767, r.security = -32768, r.minutes = 32767; })},
      {"text where numbers belong", join(with(good, {{2, "fast"}, {4, ""}, {15, "high"}, {19, "lots"}})),
       but(base, [](Record& r) { r.baud = 0, r.node = 0, r.security = 0, r.minutes = 0; })},
      {"NUL bytes end a value", join(with(good, {{10, std::string("Jane\0Roe", 8)}, {19, std::string("4\0002", 3)}})),
       but(base, [](Record& r) { r.user = "Jane", r.minutes = 4; })},
      {"an alias of 255 characters is cut to 80", join(with(good, {{36, k255}})),
       but(base, [](Record& r) { r.alias = kA80; })},
      // Read on in pieces, a longer line would put its rest in the place
      // of the lines after it.
      {"a line of 256 characters", join(with(good, {{35, k255 + "B"}})), std::nullopt},
      {"a line of 300 characters", join(with(good, {{36, k300}})), std::nullopt},
      {"a first line of 100 KB", std::string(100 * 1024, 'C') + "\r\n" + join(good), std::nullopt},
      {"a first line of 100 KB of NUL bytes", std::string(100 * 1024, '\0') + "\r\n" + join(good), std::nullopt},
      {"Ctrl-Z after the last line read", join(good) + "\x1A" "garbage", base},
      {"one line short", join(first(good, 35)), std::nullopt},
      {"Ctrl-Z before line 36", join(first(good, 30)) + "\x1A" + join(good), std::nullopt},
      {"empty", "", std::nullopt},
      {"carriage returns only", "\r\r\r", std::nullopt},
  });
}

TEST_F(TextDropFiles, Dorinfo1Def) {
  const Lines good = {"QUORBIT TEST BBS", "SAM", "SYSOP", "COM2", "9600 BAUD,N,8,1", "0", "JANE",
                      "ROE", "SHELBYVILLE, IL", "1", "30", "45", "-1"};
  // Phone and node are left out because they must keep their defaults, empty and 0. The alias
  // repeats the joined name.
  const Record base = {.user = "JANE ROE", .alias = "JANE ROE", .city = "SHELBYVILLE, IL",
                       .ansi = 1, .security = 30, .minutes = 45, .port = 2, .baud = 9600};
  check("RBBS", "DORINFO1.DEF", {
      {"good", join(good), base},
      {"12 lines", join(first(good, 12)), base},
      {"graphics 0", join(with(good, {{10, "0"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"graphics 2, ANSI as RBBS-PC numbers it", join(with(good, {{10, "2"}})), base},
      {"graphics 3 is not the flag", join(with(good, {{10, "3"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"a first name only", join(with(good, {{8, ""}})),
       but(base, [](Record& r) { r.user = r.alias = "JANE"; })},
      {"COM0 keeps the speed", join(with(good, {{4, "COM0"}})), but(base, [](Record& r) { r.port = 0; })},
      {"a speed beyond 16 bits fits its 32-bit field", join(with(good, {{5, "115200 BAUD,N,8,1"}})),
       but(base, [](Record& r) { r.baud = 115200; })},
      {"numbers beyond their fields are held at the ends", join(with(good, {{11, "-99999"}, {12, "40000"}})),
       but(base, [](Record& r) { r.security = -32768, r.minutes = 32767; })},
      {"text where numbers belong", join(with(good, {{5, "LOCAL"}, {11, "x"}, {12, "y"}})),
       but(base, [](Record& r) { r.baud = 0, r.security = 0, r.minutes = 0; })},
      {"names of 80 characters each: the whole is cut to 80",
       join(with(good, {{7, kA80}, {8, std::string(80, 'B')}})),
       but(base, [](Record& r) { r.user = r.alias = kA80; })},
      {"the last name joins after one blank up to 80",
       join(with(good, {{7, std::string(70, 'A')}, {8, std::string(20, 'B')}})),
       but(base, [](Record& r) { r.user = r.alias = std::string(70, 'A') + " " + std::string(9, 'B'); })},
      {"NUL bytes end a value", join(with(good, {{8, std::string("R\0OE", 4)}})),
       but(base, [](Record& r) { r.user = r.alias = "JANE R"; })},
      {"one line short", join(first(good, 11)), std::nullopt},
      {"empty", "", std::nullopt},
  });
}

TEST_F(TextDropFiles, CallinfoBbs) {
  // One line more than the 35 the reader needs. Lines not filled in below stay "0", a value that
  // reads as a number as well as text.
  Lines good(36, "0");
  good = with(good, {{1, "JANE ROE"}, {2, "3"}, {3, "SHELBYVILLE, IL"}, {4, "25"}, {5, "44"},
                     {6, "COLOR"}, {7, "SECRET"}, {10, "10:00"}, {17, "217-555-0199"},
                     {29, "COM2"}, {33, "MNP/ARQ Connection"}, {35, "4"}});
  const Record base = {.user = "JANE ROE", .alias = "JANE ROE", .city = "SHELBYVILLE, IL",
                       .phone = "217-555-0199", .ansi = 1, .security = 25, .minutes = 44,
                       .port = 2, .node = 4, .error_correcting = 1, .baud = 9600};
  auto speed = [&](const char* code, int64_t baud) {
    return TextCase{code, join(with(good, {{2, code}})), but(base, [baud](Record& r) { r.baud = baud; })};
  };
  // Code 5 and codes outside the table both end at speed 0. Text differs from the other formats
  // here: it reads as the number 0, which is a valid code, so "fast" gives 2400 rather than a
  // local session. A NUL as the first byte of the city leaves it empty, whatever follows.
  check("WC", "CALLINFO.BBS", {
      {"good", join(good), base},
      speed("0", 2400), speed("1", 300), speed("2", 1200), speed("4", 19200), speed("5", 0),
      // Codes outside the table leave the default speed: a local session.
      speed("7", 0), speed("-1", 0), speed("99999", 0),
      // Text reads as code 0.
      speed("fast", 2400),
      {"MONO", join(with(good, {{6, "MONO"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"a normal connection", join(with(good, {{33, "Normal Connection"}})),
       but(base, [](Record& r) { r.error_correcting = 0; })},
      {"numbers beyond their fields are held at the ends",
       join(with(good, {{4, "65536"}, {5, "-65536"}, {35, "123456"}})),
       but(base, [](Record& r) { r.security = 32767, r.minutes = -32768, r.node = 32767; })},
      {"NUL bytes end a value", join(with(good, {{3, std::string("\0SHELBYVILLE", 12)}})),
       but(base, [](Record& r) { r.city = ""; })},
      {"35 lines", join(first(good, 35)), base},
      {"one line short", join(first(good, 34)), std::nullopt},
      {"empty", "", std::nullopt},
  });
}

TEST_F(TextDropFiles, SfdoorsDat) {
  const Lines good = {"17", "Jane Roe", "SECRET", "Jane", "14400", "2", "50", "36000", "C:\\SF\\",
                      "TRUE", "35", "12", "3", "90", "40", "10", "0", "0", "1024", "9999", "TRUE",
                      "FALSE", "FALSE", "3", "0"};
  const Record base = {.user = "Jane Roe", .alias = "Jane Roe", .ansi = 1, .security = 35,
                       .minutes = 50, .port = 2, .node = 3, .error_correcting = 1, .baud = 14400};
  // Minutes and security each lie one past the 16-bit range, 32768 and -32769, and must stop at
  // 32767 and -32768. The speed stops at the lowest 32-bit value. Only TRUE in capitals sets a
  // flag, and COM2 has no leading digits, so the port becomes 0.
  check("SF", "SFDOORS.DAT", {
      {"good", join(good), base},
      {"ANSI FALSE", join(with(good, {{10, "FALSE"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"ANSI true in lower case", join(with(good, {{10, "true"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"no error correction", join(with(good, {{21, "FALSE"}})),
       but(base, [](Record& r) { r.error_correcting = 0; })},
      {"a port written COM2 is text", join(with(good, {{6, "COM2"}})), but(base, [](Record& r) { r.port = 0; })},
      {"numbers beyond their fields are held at the ends",
       join(with(good, {{5, "-9999999999"}, {7, "32768"}, {11, "-32769"}, {24, "99999"}})),
       but(base, [](Record& r) { r.baud = -2147483648LL, r.minutes = 32767, r.security = -32768, r.node = 32767; })},
      {"a name of 100 characters is cut to 80", join(with(good, {{2, std::string(100, 'A')}})),
       but(base, [](Record& r) { r.user = r.alias = kA80; })},
      {"one line short", join(first(good, 23)), std::nullopt},
      {"empty", "", std::nullopt},
  });
}

TEST_F(TextDropFiles, ChainTxt) {
  const Lines good = {"17", "Janie", "Jane Roe", "", "33", "F", "0", "01/04/26", "80", "25", "40",
                      "0", "0", "1", "1", "3000.000", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\",
                      "C:\\WWIV\\LOGS\\", "19200", "2", "Quorbit Test BBS"};
  const Record base = {.user = "Jane Roe", .alias = "Janie", .ansi = 1, .security = 40,
                       .minutes = 50, .port = 2, .baud = 19200};
  auto seconds = [&](const char* text, int minutes) {
    return TextCase{text, join(with(good, {{16, text}})), but(base, [minutes](Record& r) { r.minutes = minutes; })};
  };
  // Seconds are held to 16 bits before the division, which drops the remainder: 100000 becomes
  // 32767, and 32767 / 60 is 546; -100000 becomes -32768 and gives -546, rounding towards zero.
  // The speed 4294967296 is 2 to the 32nd, which would wrap to 0 if it were not held. In the NUL
  // case "36" is left, under a minute, so 0; without the NUL it would be 3600 and 60 minutes. The
  // "00" is added separately because "\000" in one literal would be a single octal escape.
  check("WWIV", "CHAIN.TXT", {
      {"good", join(good), base},
      seconds("3600", 60), seconds("59", 0), seconds("3659.999", 60),
      // 16-bit seconds: anything beyond is held at 32767 rather than wrapped.
      seconds("32767", 546), seconds("100000", 546), seconds("-100000", -546), seconds("none", 0),
      {"ANSI 0", join(with(good, {{14, "0"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"numbers beyond their fields are held at the ends",
       join(with(good, {{11, "99999"}, {20, "4294967296"}, {21, "-70000"}})),
       but(base, [](Record& r) { r.security = 32767, r.baud = 2147483647, r.port = -32768; })},
      {"NUL bytes end a value", join(with(good, {{2, std::string("\0Janie", 6)}, {16, std::string("36\0", 3) + "00"}})),
       but(base, [](Record& r) { r.alias = "", r.minutes = 0; })},
      {"21 lines", join(first(good, 21)), base},
      {"one line short", join(first(good, 20)), std::nullopt},
      {"empty", "", std::nullopt},
  });
}

TEST_F(TextDropFiles, TribbsSys) {
  const Lines good = {"17", "Jane Roe", "SECRET", "45", "N", "Y", "55", "217-555-0199",
                      "Shelbyville, IL", "01/01/70", "4", "2", "28800", "38400", "Y", "Y",
                      "Quorbit Test BBS", "Sam Sysop", "Janie", "N"};
  const Record base = {.user = "Jane Roe", .alias = "Janie", .phone = "217-555-0199", .ansi = 1,
                       .security = 45, .minutes = 55, .port = 2, .node = 4, .error_correcting = 1,
                       .baud = 28800};
  // 115200 passes unchanged while 1000000 minutes stop at 32767: the speed is a 32-bit field,
  // minutes and node are 16-bit. The two phone rows show both limits on one line: 255 characters
  // are read and cut to 80, while 300 make the whole file a reading error.
  check("TRIBBS", "TRIBBS.SYS", {
      {"good", join(good), base},
      {"ANSI N", join(with(good, {{6, "N"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"ANSI y in lower case", join(with(good, {{6, "y"}})), but(base, [](Record& r) { r.ansi = 0; })},
      {"no error correction", join(with(good, {{16, "N"}})), but(base, [](Record& r) { r.error_correcting = 0; })},
      {"numbers beyond their fields are held at the ends",
       join(with(good, {{7, "1000000"}, {11, "-1000000"}, {13, "115200"}})),
       but(base, [](Record& r) { r.minutes = 32767, r.node = -32768, r.baud = 115200; })},
      {"text where numbers belong", join(with(good, {{4, "sysop"}, {12, "COM2"}})),
       but(base, [](Record& r) { r.security = 0, r.port = 0; })},
      {"a phone number of 255 characters is cut to 80", join(with(good, {{8, k255}})),
       but(base, [](Record& r) { r.phone = kA80; })},
      {"a phone number of 300 characters", join(with(good, {{8, k300}})), std::nullopt},
      {"19 lines", join(first(good, 19)), base},
      {"one line short", join(first(good, 18)), std::nullopt},
      {"empty", "", std::nullopt},
  });
}

}  // namespace
}  // namespace door_files
