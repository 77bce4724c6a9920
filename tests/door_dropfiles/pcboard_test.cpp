// PCBOARD.SYS and USERS: binary fixtures built at the format's offsets,
// checked field by field against the session record.
#include <optional>

#include "tests/door_dropfiles/door_files.h"

namespace door_files {
namespace {

// Works on its own copy, so one good block can yield many broken ones. The length stays the same
// only while at + bytes.size() fits in the block; bytes running past the end would make it grow.
std::string put(std::string block, size_t at, const std::string& bytes) {
  block.replace(at, bytes.size(), bytes);
  return block;
}

// text must not be longer than width: the subtraction is unsigned and would wrap to a huge count.
std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// PCBOARD.SYS: graphics at 11, connect speed at 18 (5), name at 84 (25),
// minutes left at 109 (16-bit, low byte first), node at 111, port at 125.
std::string pcboard_sys() {
  std::string b(128, ' ');
  // Eleven characters, filling offsets 0 to 10 and stopping just before the graphics flag.
  b = put(b, 0, "-1 0-1 0 -1");
  b = put(b, 11, "Y");
  // A different speed right before the connect speed at 18: reading from the wrong offset gives
  // 38400 instead of 9600.
  b = put(b, 13, "38400");
  b = put(b, 18, "9600 ");
  b = put(b, 25, padded("JANE", 15));
  b = put(b, 84, padded("JANE ROE", 25));
  // The explicit length keeps the zero byte. 39h 00h is 57 minutes, low byte first, and the third
  // byte lands at 111 as node 3.
  b = put(b, 109, std::string("\x39\x00\x03", 3));
  b = put(b, 125, "2");
  return b;
}

// USERS: city at 25 (24), phone at 61 (13), security level at 107.
std::string users_record(const std::string& name, const std::string& city, unsigned char security) {
  std::string b(400, '\0');
  b = put(b, 0, padded(name, 25));
  b = put(b, 25, padded(city, 24));
  b = put(b, 49, padded("SECRET", 12));
  b = put(b, 61, padded("217-555-0199", 13));
  // Differs from the number at 61 in its last digit, so a reader taking the wrong field is caught.
  b = put(b, 74, padded("217-555-0198", 13));
  b[107] = static_cast<char>(security);
  return b;
}

struct PcbCase {
  const char* what;
  std::string sys, users;
  std::optional<Record> want;  // none: `error` is what the console shows
  std::string error = "";
};

template <typename Fn>
Record but(Record r, Fn fn) {
  fn(r);
  return r;
}

TEST_F(DoorFiles, PcboardSys) {
  const std::string sys = pcboard_sys();
  const std::string users = users_record("JANE ROE", "SHELBYVILLE, IL", 50);
  const Record base = {.user = "JANE ROE", .alias = "JANE ROE", .city = "SHELBYVILLE, IL",
                       .phone = "217-555-0199", .ansi = 1, .security = 50, .minutes = 57,
                       .port = 2, .node = 3, .baud = 9600};
  // A short file rings the bell after the line feed; the message for a missing file rings it
  // before.
  const std::string short_sys = "\376 Error reading file: C:\\NODE1\\PCBOARD.SYS!\n\a\a";
  const std::string short_users = "\376 Error reading file: C:\\NODE1\\USERS!\n\a\a";
  // Full-width fields have no terminator, so their neighbours expose an overrun: after the 25-byte
  // name comes 39h, the character 9, and after the 24-byte city the S of SECRET. Minutes are a
  // signed 16-bit value, so 8000h is -32768. Node and port are signed bytes: FFh gives node -1,
  // and port -1 - 48 = -49, since the port is a digit character less '0'. Only security is
  // expected as unsigned.
  const std::vector<PcbCase> cases = {
      {"good", sys, users, base},
      {"only the first USERS record counts", sys, users + users_record("JOE", "ELSEWHERE", 99), base},
      {"longer PCBOARD.SYS", sys + std::string(200, 'x'), users, base},
      {"speed Local is a local session", put(sys, 18, "Local"), users, but(base, [](Record& r) { r.baud = 0; })},
      {"speed of five digits", put(sys, 18, "38400"), users, but(base, [](Record& r) { r.baud = 38400; })},
      {"graphics N", put(sys, 11, "N"), users, but(base, [](Record& r) { r.ansi = 0; })},
      {"graphics y in lower case", put(sys, 11, "y"), users, but(base, [](Record& r) { r.ansi = 0; })},
      {"a name filling its 25 bytes", put(sys, 84, "ABCDEFGHIJKLMNOPQRSTUVWXY"), users,
       but(base, [](Record& r) { r.user = r.alias = "ABCDEFGHIJKLMNOPQRSTUVWXY"; })},
      {"blanks before the name", put(sys, 84, padded("   JANE", 25)), users,
       but(base, [](Record& r) { r.user = r.alias = "JANE"; })},
      {"a zero byte ends the name", put(sys, 84, std::string("JANE\0ROE", 8)), users,
       but(base, [](Record& r) { r.user = r.alias = "JANE"; })},
      {"a city filling its 24 bytes stops at its width", sys,
       put(users, 25, "ABCDEFGHIJKLMNOPQRSTUVWX"),
       but(base, [](Record& r) { r.city = "ABCDEFGHIJKLMNOPQRSTUVWX"; })},
      {"minutes 32767", put(sys, 109, "\xFF\x7F"), users, but(base, [](Record& r) { r.minutes = 32767; })},
      {"minutes 8000h", put(sys, 109, std::string("\x00\x80", 2)), users,
       but(base, [](Record& r) { r.minutes = -32768; })},
      {"node byte FFh", put(sys, 111, "\xFF"), users, but(base, [](Record& r) { r.node = -1; })},
      {"port character 0 is a local port", put(sys, 125, "0"), users, but(base, [](Record& r) { r.port = 0; })},
      {"port byte FFh", put(sys, 125, "\xFF"), users, but(base, [](Record& r) { r.port = -1 - '0'; })},
      {"security 255 is unsigned", sys, users_record("JANE ROE", "SHELBYVILLE, IL", 255),
       but(base, [](Record& r) { r.security = 255; })},
      {"PCBOARD.SYS one byte short", sys.substr(0, 127), users, std::nullopt, short_sys},
      {"PCBOARD.SYS empty", "", users, std::nullopt, short_sys},
      {"USERS one byte short of its record", sys, users.substr(0, 399), std::nullopt, short_users},
      {"USERS empty", sys, "", std::nullopt, short_users},
  };
  for (const PcbCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory outlives the reset, but each case overwrites both files, so nothing carries
    // over from the case before.
    reset();
    write("NODE1/PCBOARD.SYS", c.sys);
    write("NODE1/USERS", c.users);
    int code = run_type("PCB");
    if (c.want) {
      EXPECT_EQ(code, -1) << output();
      EXPECT_EQ(session_record(), *c.want);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(output(), c.error);
      // Record{} holds the defaults of a fresh session. Cases with a good PCBOARD.SYS and a short
      // USERS would show values stored too early.
      EXPECT_EQ(session_record(), Record{}) << "nothing is stored before both files are read";
    }
  }
}

// SetUp has already made a fresh session and an empty directory, so USERS is truly absent here,
// not merely empty as in the table above.
TEST_F(DoorFiles, PcboardSysWithoutUsers) {
  write("NODE1/PCBOARD.SYS", pcboard_sys());
  EXPECT_EQ(run_type("PCB"), 1);
  EXPECT_EQ(output(), "\376 ERROR: C:\\NODE1\\USERS not found!\a\a\n");
}

}  // namespace
}  // namespace door_files
