// quoredit's command-line tools on small fixture files: the text format
// both ways, refusing to overwrite, and the report of what would hurt the
// game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/tools.h"
#include "editor_fixture.h"
#include "tests/file_size_limit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs quoredit's command-line tools in-process on files in a temporary directory and checks exit
// status, messages and resulting bytes. A test prepares files with the fixture's helpers, calls
// tool(), and then reads out and err, which the next call overwrites, so they must be checked or
// copied first. Status 0 means done, 1 a failure or a finding that counts as an error, 2 a wrong
// command line, and -1 that no tool was asked for. Where a command refuses or fails, the tests
// also compare the files with copies of their bytes taken before, since the message alone does not
// prove that nothing was written.
class Tools : public EditorTest {
 protected:
  std::string out, err;

  // Takes the arguments without the program name and puts that in front itself, as argv[0]. The
  // vector is a copy, so a list used in a loop stays as it was for the caller.
  int tool(std::vector<const char*> args) {
    args.insert(args.begin(), "quoredit");
    // Files from tmpfile have no name in the test's directory, so they do not disturb the tests
    // that count or list its entries.
    FILE* o = std::tmpfile();
    FILE* e = std::tmpfile();
    int status = run_tool(static_cast<int>(args.size()), args.data(), o, e);
    out = stream_contents(o);
    err = stream_contents(e);
    std::fclose(o);
    std::fclose(e);
    return status;
  }

  // Numbers and questions are all different, so --check finds nothing to report in 102 of them,
  // and other tests can rely on "Question 3?" being in record 3. With n above 9999 the numbers
  // would outgrow their four digits.
  std::vector<questions_struct> many(size_t n) const {
    std::vector<questions_struct> rs;
    for (size_t i = 1; i <= n; ++i)
      rs.push_back(make_record(std::to_string(i), "Question " + std::to_string(i) + "?", "Answer"));
    return rs;
  }
};

// Every kind of text the format carries: characters of code page 437 in
// UTF-8, 80 of them (also where UTF-8 takes two bytes each),
// blanks at both ends, a number with a leading zero, an entry without a
// number, comments between and inside entries, CR LF line ends, an empty
// answer and no line end at the very end.
std::string repeat(const std::string& s, size_t n) {
  // Needed for characters of more than one byte, where the fill constructor of std::string would
  // repeat a single byte. With n at 0 the result is empty.
  std::string out;
  while (n--) out += s;
  return out;
}

// Five entries. One blank after "Q:" or "A:" belongs to the mark and further ones to the text, so
// the third question begins with a blank. The last entry follows the empty answer directly: a "Q:"
// line after a finished entry opens a new one without a blank line or a number between them.
const std::string kText =
    "# Sample questions\n"
    "[1]\n"
    "Q: What is the chemical symbol for gold?\n"
    "A: Au\n"
    "\n"
    "[07]\r\n"
    "# a comment inside an entry\r\n"
    "Q: Caf\xC3\xA9 au lait, se\xC3\xB1or?\r\n"
    "A: \xC2\xA2 5\r\n"
    "\n\n"
    "Q:  two blanks, then " + std::string(59, 'x') + "\n"
    "A: trailing blank \n"
    "[9999]\n"
    "Q: " + std::string(80, 'q') + "\n"
    "A:\n"
    "Q: " + repeat("\xC3\xA9", 80) + "\n"
    "A: \xE2\x96\x91\xCF\x80\xE2\x89\xA5";

// Goes from text to records to text to records. The exported text may differ from the first one,
// as comments and carriage returns are lost, but importing it again has to give the same file byte
// for byte.
TEST_F(Tools, ImportBuildsTheRecordsAndExportGivesTheSameTextFieldsBack) {
  put_bytes("q.txt", kText);
  ASSERT_EQ(tool({"--import", "q.txt", "OUT.DAT"}), 0) << err;
  // The third and fifth entries have no number and get their positions, 3 and 5, while 07 keeps
  // its zero. The 80 characters of two bytes each become 80 single bytes.
  const std::vector<std::string> expected = {
      "1|What is the chemical symbol for gold?|Au",
      "07|Caf\x82 au lait, se\xA4or?|\x9B 5",
      "3| two blanks, then " + std::string(59, 'x') + "|trailing blank ",
      "9999|" + std::string(80, 'q') + "|",
      "5|" + std::string(80, '\x82') + "|\xB0\xE3\xF2",
  };
  EXPECT_EQ(fields(records("OUT.DAT")), expected);
  // Fresh records: the bytes behind every zero are zero.
  std::string b = bytes("OUT.DAT");
  EXPECT_EQ(b.substr(0, 5), std::string("1\0\0\0\0", 5));
  // The answer field begins at 5 + 81 = 86. "Au" takes two of its 81 bytes, and the other 79 must
  // be zero.
  EXPECT_EQ(b.substr(86 + 2, 79), std::string(79, '\0'));

  ASSERT_EQ(tool({"--export", "OUT.DAT"}), 0) << err;
  EXPECT_EQ(err, "");
  // A copy, because the import below overwrites out.
  const std::string exported = out;
  EXPECT_THAT(exported, HasSubstr("[07]\nQ: Caf\xC3\xA9 au lait, se\xC3\xB1or?\nA: \xC2\xA2 5\n"));
  put_bytes("again.txt", exported);
  ASSERT_EQ(tool({"--import", "again.txt", "AGAIN.DAT"}), 0) << err;
  EXPECT_EQ(bytes("AGAIN.DAT"), b);
}

// Several texts begin with a good entry and fail later, so a file holding just the entries before
// the fault would be noticed as well. Lines count from 1 and include comments and blank lines.
TEST_F(Tools, ImportNamesTheFaultyLineAndWritesNothing) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"Q: a\nA: b\n\nQ: " + std::string(81, 'q') + "\nA: b\n", "line 4: the question is 81 characters long; at most 80 fit"},
      {"Q: a\nA: " + std::string(81, 'a') + "\n", "line 2: the answer is 81 characters long; at most 80 fit"},
      {"Q: a\nA: " + repeat("\xC3\xA9", 81) + "\n", "line 2: the answer is 81 characters long"},
      // Characters code page 437 lacks, bytes that are not UTF-8 (a text
      // saved in code page 437 itself among them) and control characters.
      {"Q: a\nA: b\n\nQ: Price in \xE2\x82\xAC?\nA: 5\n",
       "line 4: the question holds U+20AC at column 10, which code page 437 lacks"},
      {"Q: Who wrote it?\nA: \xC5\x81" "em\n", "line 2: the answer holds U+0141 at column 1, which code page 437 lacks"},
      {"Q: Emoji \xF0\x9F\x98\x80?\nA: b\n", "line 1: the question holds U+1F600 at column 7"},
      {"Q: Caf\x82?\nA: b\n", "line 1: the question is not UTF-8 (byte 0x82 at column 4)"},
      {"Q: a\nA: \xC3\n", "line 2: the answer is not UTF-8 (byte 0xC3 at column 1)"},
      {"Q: a\nA: \xC0\xA9\n", "line 2: the answer is not UTF-8"},  // an overlong form
      {"Q: a\nA: \xED\xA0\x80\n", "line 2: the answer is not UTF-8"},  // a surrogate
      {"Q: a\tb\nA: c\n", "line 1: the question holds U+0009 at column 2, a control character"},
      {"Q: a\nA: c\x7F\n", "line 2: the answer holds U+007F at column 2, a control character"},
      {"[12345]\nQ: a\nA: b\n", "line 1: a number line is \"[\" and 1 to 4 digits and \"]\""},
      {"[1a]\nQ: a\nA: b\n", "line 1: a number line"},
      {"[]\nQ: a\nA: b\n", "line 1: a number line"},
      {"[1]\nA: b\n", "line 2: an \"A:\" line before the entry's \"Q:\" line"},
      {"[1]\n\nQ: a\nA: b\n", "line 2: a blank line inside the entry of line 1"},
      {"Q: a\nQ: b\n", "line 2: a second \"Q:\" line in the entry of line 1"},
      {"[1]\n[2]\n", "line 2: a number line inside the entry of line 1"},
      {"Q: a\nA: b\nsome words\n", "line 3: not a comment, \"[N]\", \"Q:\" or \"A:\" line"},
      {"Q: a\nA: b\n[3]\nQ: c\n", "line 5: the entry of line 3 ends without its \"A:\" line"},
      {std::string("Q: a\0b\nA: c\n", 12), "line 1: the question holds a NUL byte"},
      {"Q: a\nA: c\r\r\n", "line 2: the answer ends in a carriage return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    put_bytes("bad.txt", c.text);
    // The text is read to the end before the target is created, which is why no BAD.DAT may exist
    // after any of these cases.
    EXPECT_EQ(tool({"--import", "bad.txt", "BAD.DAT"}), 1);
    EXPECT_THAT(err, HasSubstr("bad.txt " + c.message));
    EXPECT_FALSE(has("BAD.DAT"));
  }
}

// A letter and the combining marks after it that compose with it are one
// character (Unicode's NFC), stored as the letter where code page 437 has
// it; columns and lengths count such characters.
TEST_F(Tools, ImportTakesALetterAndItsMarksAsOneCharacter) {
  struct Case {
    const char* what;
    // An empty message means that the import must succeed and store the given bytes; otherwise
    // stored is unused. In "Cs" with a circumflex the s and its mark are one character, U+015D at
    // column 2. A stray byte after "e" and its accent is at column 2 too, although three bytes
    // come before it.
    std::string answer, stored, message;
  } cases[] = {
      {"e and an acute accent", "Cafe\u0301", "Caf\x82", ""},
      {"letters with their marks among others", "Zu\u0308rich A\u030A", "Z\x81rich \x8F", ""},
      {"the ANGSTROM SIGN", "\u212B", "\x8F", ""},
      {"80 letters with their marks fit", repeat("e\u0301", 80), std::string(80, '\x82'), ""},
      {"a letter code page 437 lacks", "Cs\u0302", "", "the answer holds U+015D at column 2, which code page 437 lacks"},
      {"a mark with nothing to join", "\u0301x", "", "the answer holds U+0301 at column 1, which code page 437 lacks"},
      {"a mark after a digit", "5\u0301", "", "the answer holds U+0301 at column 2"},
      {"not UTF-8 after a letter and its mark", "e\u0301\xC3", "", "the answer is not UTF-8 (byte 0xC3 at column 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes("q.txt", "Q: q\nA: " + c.answer + "\n");
    // Without --force an import refuses an existing target, so the file of an earlier case has to
    // go first.
    std::filesystem::remove(dir / "N.DAT");
    if (c.message.empty()) {
      ASSERT_EQ(tool({"--import", "q.txt", "N.DAT"}), 0) << err;
      EXPECT_THAT(fields(records("N.DAT")), ElementsAre("1|q|" + c.stored));
    } else {
      EXPECT_EQ(tool({"--import", "q.txt", "N.DAT"}), 1);
      EXPECT_THAT(err, HasSubstr("q.txt line 2: " + c.message));
    }
  }
}

// The position counts every entry, numbered or not. The entry after [50] is the third and gets 3,
// not 51.
TEST_F(Tools, ImportGivesEntriesWithoutANumberTheirPosition) {
  put_bytes("q.txt", "Q: a\nA: 1\n[50]\nQ: b\nA: 2\nQ: c\nA: 3\n");
  ASSERT_EQ(tool({"--import", "q.txt", "N.DAT"}), 0) << err;
  EXPECT_THAT(fields(records("N.DAT")), ElementsAre("1|a|1", "50|b|2", "3|c|3"));
}

// Covers the refusal and both places where the option may stand, before the names and after them.
TEST_F(Tools, ImportReplacesAnExistingFileOnlyWithForce) {
  put_bytes("q.txt", "Q: new\nA: new\n");
  put_records("BLUE.DAT", {make_record("1", "old", "old")});
  const std::string old = bytes("BLUE.DAT");
  EXPECT_EQ(tool({"--import", "q.txt", "BLUE.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("BLUE.DAT exists already; --force replaces it"));
  EXPECT_EQ(bytes("BLUE.DAT"), old);
  // The name is matched as DOS would, whatever its case on disk.
  EXPECT_EQ(tool({"--import", "q.txt", "blue.dat"}), 1);
  EXPECT_EQ(bytes("BLUE.DAT"), old);

  EXPECT_EQ(tool({"--import", "--force", "q.txt", "BLUE.DAT"}), 0) << err;
  EXPECT_THAT(fields(records("BLUE.DAT")), ElementsAre("1|new|new"));
  // A different text for the second forced import; with the old one, a command that did nothing
  // would pass unnoticed.
  put_bytes("q.txt", "Q: newer\nA: newer\n");
  EXPECT_EQ(tool({"--import", "q.txt", "BLUE.DAT", "--force"}), 0) << err;
  EXPECT_THAT(fields(records("BLUE.DAT")), ElementsAre("1|newer|newer"));
}

// The new content must be complete before it takes the place of the old. Writing straight into
// BLUE.DAT would have destroyed the three old records by the time the limit is hit.
TEST_F(Tools, AnImportThatCannotBeWrittenLeavesTheOldFile) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Q: new " + std::to_string(i) + "\nA: new\n";
  put_bytes("q.txt", text);
  put_records("BLUE.DAT", many(3));
  const std::string old = bytes("BLUE.DAT");
  // Counts the entries of the directory; the empty braces stand for the end iterator. The same
  // count afterwards shows that no half-written file was left beside the old one.
  const auto before = std::distance(std::filesystem::directory_iterator(dir), {});
  // Declared outside the block so that the result can be checked after the limit is gone.
  int status;
  {
    // Room for two of the twenty new records, as on a nearly full disk.
    FileSizeLimit full(2 * kQuestionRecordSize);
    status = tool({"--import", "--force", "q.txt", "BLUE.DAT"});
  }
  EXPECT_EQ(status, 1);
  EXPECT_THAT(err, HasSubstr("quoredit: cannot write BLUE.DAT: File too large; it is as it was"));
  EXPECT_EQ(bytes("BLUE.DAT"), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), before) << "no temporary file stays";
}

// One run names every problem instead of stopping at the first, and still writes the text. The
// status of 1 is what tells a script that the text is not a full copy.
TEST_F(Tools, ExportNamesWhatTheTextCannotCarry) {
  questions_struct unterminated = make_record("2", "", "fine");
  // Fills all 81 bytes and so leaves no room for a zero. A reader of this field must stop at its
  // end, or it would run on into the answer.
  std::memset(unterminated.quest, 'u', sizeof unterminated.quest);
  put_records("ODD.DAT", {make_record("1", "Line\nbreak", "CR at the end\r"), unterminated,
                          make_record("", "no number", "x")});
  put_bytes("ODD.DAT", bytes("ODD.DAT") + "xyz");
  EXPECT_EQ(tool({"--export", "ODD.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("record 1: the question holds the control byte 0x0A"));
  EXPECT_THAT(err, HasSubstr("record 1: the answer holds the control byte 0x0D"));
  EXPECT_THAT(err, HasSubstr("record 2: the question has no terminating zero"));
  EXPECT_THAT(err, HasSubstr("record 3: the number \"\" is not 1 to 4 digits"));
  EXPECT_THAT(err, HasSubstr("3 bytes at the end make no whole record"));
  // Written all the same, as far as it goes.
  EXPECT_THAT(out, HasSubstr("[2]\nQ: " + std::string(81, 'u') + "\nA: fine\n"));
}

TEST_F(Tools, CheckReportsWhatWouldHurtTheGame) {
  using Records = std::vector<questions_struct>;
  // The index counts from 0 and the record number from 1, so set(2, ...) changes record 3. Both
  // strings are captured by value: the returned function runs much later, when the temporaries
  // passed in here are long gone.
  const auto set = [](size_t at, const std::string& q, const std::string& a) {
    return [=](Records& rs) { rs[at] = make_record(std::to_string(at + 1), q, a); };
  };
  // Leaves the records as many() made them, for cases about the length of the file alone.
  const auto none = [](Records&) {};
  struct Case {
    const char* what;
    size_t count;
    std::function<void(Records&)> change;
    // Added after encoding, so it can break the file's length. With 102 records of 167 bytes and
    // one byte more, the length is 17034 + 1 = 17035.
    std::string tail;  // bytes after the records
    // In the order of the report. The file name in front of each line is added by the loop.
    std::vector<std::string> report;  // before the summary line
    std::string summary;
  } cases[] = {
      {"clean", 102, none, "", {}, "102 records, no problems found"},
      {"code page 437 letters are fine", 102, set(2, "Caf\x82?", "Se\xA4or \x9B"), "", {}, "102 records, no problems found"},
      {"just enough for a first draw", 51, none, "",
       {"warning: 51 records; the second draw after a repeated question reaches record 102 and may run past the end"},
       "51 records, 0 errors, 1 warning"},
      {"too short for a first draw", 50, none, "",
       {"error: 50 records; a turn's first draw reaches record 51 and would run past the end"},
       "50 records, 1 error, 0 warnings"},
      {"more than the game reaches", 150, none, "",
       {"warning: records 103 to 150 are never asked: the game draws from the first 102"},
       "150 records, 0 errors, 1 warning"},
      {"one record more than the game reaches", 103, none, "",
       {"warning: record 103 is never asked: the game draws from the first 102"},
       "103 records, 0 errors, 1 warning"},
      {"one byte more than whole records", 102, none, "1",
       {"error: the length, 17035 bytes, is not a multiple of 167: 1 byte after record 102 makes no whole record"},
       "102 records, 1 error, 0 warnings"},
      {"no whole number of records", 102, none, "12345",
       {"error: the length, 17039 bytes, is not a multiple of 167: 5 bytes after record 102 make no whole record"},
       "102 records, 1 error, 0 warnings"},
      {"UTF-8 pasted into an answer", 102, set(2, "Question 3?", "Caf\xC3\xA9"), "",
       {"error: record 3 (number \"3\"): the answer holds UTF-8 at column 4 (U+00E9 in 2 bytes); "
        "code page 437 has it as one byte"},
       "102 records, 1 error, 0 warnings"},
      {"UTF-8 of a character code page 437 lacks", 102, set(3, "Price in \xE2\x82\xAC?", "5"), "",
       {"error: record 4 (number \"4\"): the question holds UTF-8 at column 10 (U+20AC in 3 bytes); "
        "code page 437 lacks the character"},
       "102 records, 1 error, 0 warnings"},
      {"a terminal's escape code", 102, set(4, "Red \x1b[31m?", "Red"), "",
       {"error: record 5 (number \"5\"): the question holds the control byte 0x1B at column 5"},
       "102 records, 1 error, 0 warnings"},
      {"blanks at either end of an answer", 102,
       [](Records& rs) {
         // Indexes 6 and 7 are records 7 and 8. Each keeps its own question, so the blank is the
         // only thing to report.
         rs[6] = make_record("7", "Question 7?", " Paris");
         rs[7] = make_record("8", "Question 8?", "Paris ");
       },
       "",
       {"warning: record 7 (number \"7\"): the answer starts with a blank, which the game ignores",
        "warning: record 8 (number \"8\"): the answer ends with a blank, which the game ignores"},
       "102 records, 0 errors, 2 warnings"},
      {"a question asked twice, in another case", 102, set(9, "QUESTION 3?", "Other"), "",
       {"warning: record 10 (number \"10\"): repeats the question of record 3"},
       "102 records, 0 errors, 1 warning"},
      {"empty texts", 102,
       [](Records& rs) {
         // Keeps the usual question, so that the empty answer is the only fault in this record;
         // record 31 is the opposite case.
         rs[20] = make_record("21", "Question 21?", "");
         rs[30] = make_record("31", "", "Answer");
       },
       "",
       {"error: record 21 (number \"21\"): the answer is empty",
        "error: record 31 (number \"31\"): the question is empty"},
       "102 records, 2 errors, 0 warnings"},
      {"fields without their zero", 102,
       [](Records& rs) {
         std::memset(rs[40].answer, 'a', sizeof rs[40].answer);
         // All five bytes of the number are digits, so the report quotes it as "55555", the whole
         // field, and must not read on into the question.
         std::memset(rs[50].num_quest, '5', sizeof rs[50].num_quest);
       },
       "",
       {"error: record 41 (number \"41\"): the answer has no terminating zero",
        "error: record 51 (number \"55555\"): the number has no terminating zero"},
       "102 records, 2 errors, 0 warnings"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records rs = many(c.count);
    // Has to come before put_records, which encodes the records into the file.
    c.change(rs);
    put_records("F.DAT", rs);
    put_bytes("F.DAT", bytes("F.DAT") + c.tail);
    // Warnings alone leave the status at 0; at least one error makes it 1. The blank before "0
    // errors" keeps a count such as 10 from matching. "51 records, 0 errors, 1 warning" gives 0,
    // "50 records, 1 error, 0 warnings" gives 1.
    const bool breaks = c.summary.find(" 0 errors") == std::string::npos &&
                        c.summary.find("no problems") == std::string::npos;
    EXPECT_EQ(tool({"--check", "F.DAT"}), breaks ? 1 : 0);
    std::string expected;
    for (const std::string& line : c.report) expected += "F.DAT: " + line + "\n";
    expected += "F.DAT: " + c.summary + "\n";
    // The whole output is compared, so a finding too many fails as surely as a missing one.
    EXPECT_EQ(out, expected);
  }
}

// The records of a file as their question texts, in order.
std::vector<std::string> questions_of(const std::vector<questions_struct>& rs) {
  std::vector<std::string> out;
  for (const questions_struct& r : rs) out.emplace_back(field_text(r.quest));
  return out;
}

// Takes a copy and leaves the caller's order alone. Comparing two sorted lists ignores order but
// still notices a record that is lost or doubled.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Sorted, because a directory is listed in no particular order and two listings are compared for
// equality.
std::vector<std::string> directory_listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return sorted(names);
}

// Records may move between the file and its reserve, but together they must hold what they held
// before. The test goes through a full file, a repeated seed, a file without a reserve, a short
// file and a reserve in another directory.
TEST_F(Tools, ShuffleRotatesTheRecordsAndTheReserve) {
  std::vector<questions_struct> file = many(102), reserve;
  for (size_t i = 1; i <= 30; ++i)
    reserve.push_back(make_record(std::to_string(200 + i), "Spare " + std::to_string(i) + "?", "Spare"));
  // Left in both by a rotation cut short: it comes back once.
  reserve.push_back(file[5]);
  put_records("BLUE.DAT", file);
  put_records("BLUE.RES", reserve);
  ::chmod(path("BLUE.DAT").c_str(), 0640);
  // Kept for the second run with the same seed, which must start from the same bytes in the same
  // order.
  const std::string old_bytes = bytes("BLUE.DAT");

  ASSERT_EQ(tool({"--shuffle", "BLUE.DAT", "--seed", "7", "--from", "BLUE.RES"}), 0) << err;
  std::vector<questions_struct> now = records("BLUE.DAT"), spares = records("BLUE.RES");
  EXPECT_EQ(now.size(), 102u);
  EXPECT_EQ(spares.size(), 30u);
  // Nothing lost, nothing twice, each record whole with its own number.
  std::vector<std::string> all = fields(now), before = fields(file);
  for (const std::string& f : fields(spares)) all.push_back(f);
  // Stops at 30 and so leaves out the doubled record, which is in the list already as one of the
  // file's 102. The total is 132.
  for (size_t i = 0; i < 30; ++i) before.push_back(fields(reserve[i]));
  EXPECT_EQ(sorted(all), sorted(before));
  EXPECT_NE(fields(now), fields(file));
  size_t came_in = 0;
  // rfind with position 0 can match only at the start, so this counts the records that came from
  // the reserve.
  for (const std::string& q : questions_of(now)) came_in += q.rfind("Spare", 0) == 0 ? 1 : 0;
  EXPECT_GT(came_in, 0u);
  // The count in the message must agree with the records found in the file.
  EXPECT_THAT(out, HasSubstr("BLUE.DAT: 102 records in a new order, " + std::to_string(came_in) +
                             " of them from BLUE.RES; BLUE.RES: 30 records\n"));
  EXPECT_THAT(out, HasSubstr("BLUE.RES: 1 record that BLUE.DAT holds as well is gone from it"));
  struct stat st;
  ASSERT_EQ(::stat(path("BLUE.DAT").c_str(), &st), 0);
  // A file that is replaced would get default permissions; the 0640 set above has to be carried
  // over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(directory_listing(dir), (std::vector<std::string>{"BLUE.DAT", "BLUE.RES"}));

  // The same seed gives the same order; without a reserve every record
  // stays, past 102 too.
  put_bytes("BLUE.DAT", old_bytes);
  // The first run changed the reserve too, and the same order can come only from the same two
  // inputs. The options change places to show that their order does not matter.
  put_records("BLUE.RES", reserve);
  ASSERT_EQ(tool({"--shuffle", "BLUE.DAT", "--from", "BLUE.RES", "--seed", "7"}), 0) << err;
  EXPECT_EQ(fields(records("BLUE.DAT")), fields(now));
  put_records("BIG.DAT", many(130));
  ASSERT_EQ(tool({"--shuffle", "big.dat", "--seed", "1"}), 0) << err;
  // The message repeats the name as it was typed, while the file on disk remains BIG.DAT.
  EXPECT_EQ(out, "big.dat: 130 records in a new order\n");
  EXPECT_EQ(sorted(fields(records("BIG.DAT"))), sorted(fields(many(130))));
  EXPECT_NE(fields(records("BIG.DAT")), fields(many(130)));
  // A short file is refilled to what the game reaches.
  put_records("SHORT.DAT", many(60));
  put_records("SHORT.RES", reserve);
  ASSERT_EQ(tool({"--shuffle", "SHORT.DAT", "--from", "SHORT.RES"}), 0) << err;
  // 60 records and 30 spares make 90, still below 102, so the whole reserve moves in. Its 31st
  // record repeats record 6, which this file holds as well, and is dropped.
  EXPECT_EQ(records("SHORT.DAT").size(), 90u);
  EXPECT_EQ(records("SHORT.RES").size(), 0u);
  // A reserve in a directory of its own.
  std::filesystem::create_directory(dir / "spare");
  std::vector<questions_struct> more;
  // All carry the number 9 but have different questions: records with the same number are not
  // taken for the same record.
  for (size_t i = 1; i <= 20; ++i) more.push_back(make_record("9", "More " + std::to_string(i) + "?", "More"));
  put_records("spare/SHORT.RES", more);
  // A DOS path with a backslash and in upper case finds the directory "spare".
  ASSERT_EQ(tool({"--shuffle", "SHORT.DAT", "--from", "SPARE\\SHORT.RES"}), 0) << err;
  // 90 + 20 = 110 records: the file is filled to 102 and the remaining 8 stay in the reserve.
  EXPECT_EQ(records("SHORT.DAT").size(), 102u);
  EXPECT_EQ(records("spare/SHORT.RES").size(), 8u);
}

// The safe order is the reserve first, holding for a while also the records that move into the
// file, and then the file. A failure between the two writes leaves some records in both places but
// none in neither.
TEST_F(Tools, AShuffleThatCannotWriteEverythingLosesNoQuestion) {
  // A file size limit that lets one write through and not another: the
  // reserve's first one (its 30 new records and those that move into the
  // file) is smaller than the file's 102 records.
  std::vector<questions_struct> file = many(102), reserve;
  for (size_t i = 1; i <= 30; ++i)
    reserve.push_back(make_record(std::to_string(200 + i), "Spare " + std::to_string(i) + "?", "Spare"));
  std::vector<std::string> every = fields(file);
  for (const std::string& f : fields(reserve)) every.push_back(f);
  struct Case {
    const char* what;
    // The reserve's first write has 30 records plus at most 30 that move, so it stays below 90,
    // and with this seed it is above 31. The file's 102 exceed both limits.
    size_t records_allowed;
    std::string message;
    bool file_unchanged, reserve_unchanged;
  } cases[] = {
      {"no write gets through", 31, "cannot replace BLUE.RES: File too large; it and BLUE.DAT are unchanged", true,
       true},
      {"the reserve's goes through, the file's does not", 90,
       "cannot replace BLUE.DAT: File too large; it is unchanged, and BLUE.RES holds records of it as well", true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_records("BLUE.DAT", file);
    put_records("BLUE.RES", reserve);
    const std::string old_file = bytes("BLUE.DAT"), old_reserve = bytes("BLUE.RES");
    int status;
    {
      // Set after the inputs are written and their bytes copied, because the limit would apply to
      // the test's own files as well.
      FileSizeLimit full(c.records_allowed * kQuestionRecordSize);
      status = tool({"--shuffle", "BLUE.DAT", "--seed", "7", "--from", "BLUE.RES"});
    }
    EXPECT_EQ(status, 1);
    EXPECT_THAT(err, HasSubstr(c.message));
    EXPECT_EQ(bytes("BLUE.DAT") == old_file, c.file_unchanged);
    EXPECT_EQ(bytes("BLUE.RES") == old_reserve, c.reserve_unchanged);
    // Every question is in one of the two, and the next rotation puts each
    // in one only.
    std::vector<std::string> held = fields(records("BLUE.DAT"));
    for (const std::string& f : fields(records("BLUE.RES"))) held.push_back(f);
    std::sort(held.begin(), held.end());
    // Doubled records are allowed at this point, as the reserve may hold copies. They are removed
    // so that only a lost one makes a difference.
    held.erase(std::unique(held.begin(), held.end()), held.end());
    EXPECT_EQ(held, sorted(every));
    ASSERT_EQ(tool({"--shuffle", "BLUE.DAT", "--seed", "7", "--from", "BLUE.RES"}), 0) << err;
    held = fields(records("BLUE.DAT"));
    for (const std::string& f : fields(records("BLUE.RES"))) held.push_back(f);
    // No duplicates are removed this time: after the repeated rotation each record must be in
    // exactly one of the two files.
    EXPECT_EQ(sorted(held), sorted(every));
  }
}

// Each refusal is checked against a listing and the bytes taken just before the call. A temporary
// file left behind would therefore fail the test too.
TEST_F(Tools, ShuffleRefusesAndLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    size_t count;       // records in F.DAT
    std::string tail;   // bytes after them
    long reserve;       // records in R.DAT, -1 for no reserve
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {"too few records", 50, "", -1, {"--shuffle", "F.DAT"},
       "F.DAT would hold 50 records; the game needs at least 51; nothing written"},
      {"too few even with the reserve", 20, "", 30, {"--shuffle", "F.DAT", "--from", "R.DAT"},
       "F.DAT would hold 50 records; the game needs at least 51; nothing written"},
      {"a torn file", 102, "xyz", -1, {"--shuffle", "F.DAT"}, "F.DAT is not a whole number of records"},
      {"a torn reserve", 102, "", 3, {"--shuffle", "F.DAT", "--from", "R.DAT"}, "R.DAT is not a whole number of records"},
      {"the file as its own reserve", 102, "", -1, {"--shuffle", "F.DAT", "--from", "f.dat"},
       "the reserve f.dat is the file itself"},
      {"no reserve file", 102, "", -1, {"--shuffle", "F.DAT", "--from", "NONE.DAT"}, "cannot open NONE.DAT"},
      {"no file", 0, "", -1, {"--shuffle", "NONE.DAT"}, "cannot open NONE.DAT"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the directory, so that an R.DAT of an earlier case cannot serve a case that names
    // none.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    // With a count of 0 there is no F.DAT at all. bytes() then gives an empty string before and
    // after the call, and the comparisons below still hold.
    if (c.count) {
      put_records("F.DAT", many(c.count));
      put_bytes("F.DAT", bytes("F.DAT") + c.tail);
    }
    if (c.reserve >= 0) {
      std::vector<questions_struct> rs;
      for (long i = 0; i < c.reserve; ++i) rs.push_back(make_record("9", "Spare " + std::to_string(i), "S"));
      put_records("R.DAT", rs);
      // One side has to be a std::string, since comparing two C strings would compare their
      // addresses. The reserve becomes 3 * 167 + 1 bytes long.
      if (c.what == std::string("a torn reserve")) put_bytes("R.DAT", bytes("R.DAT") + "x");
    }
    const std::vector<std::string> listing = directory_listing(dir);
    const std::string file = bytes("F.DAT"), reserve = bytes("R.DAT");
    EXPECT_EQ(tool(c.args), 1);
    EXPECT_THAT(err, HasSubstr(c.message));
    EXPECT_EQ(out, "");
    EXPECT_EQ(bytes("F.DAT"), file);
    EXPECT_EQ(bytes("R.DAT"), reserve);
    EXPECT_EQ(directory_listing(dir), listing);
  }
  // Another rotation holds the directory: this one would write a file and
  // a reserve from records the other is moving.
  put_records("F.DAT", many(102));
  put_records("R.DAT", many(3));
  const std::string file = bytes("F.DAT");
  int other = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  // The lock belongs to this descriptor, so the tool's own attempt through another one fails even
  // within the same process. The tool must not wait for it: this thread releases the lock only
  // after the call, so waiting would hang the test.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(tool({"--shuffle", "F.DAT", "--from", "R.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("another rotation is at work in the directory of F.DAT; nothing written"));
  EXPECT_EQ(bytes("F.DAT"), file);
  ::close(other);
  // Closing the descriptor has released the lock, and the same command now succeeds. The refusal
  // was due to the lock and not to the files.
  EXPECT_EQ(tool({"--shuffle", "F.DAT", "--from", "R.DAT"}), 0) << err;

  // Faults of the command line give status 2, unlike the refusals above, which give 1 after the
  // arguments were accepted.
  for (std::vector<const char*> args : {std::vector<const char*>{"--shuffle"}, {"--shuffle", "F.DAT", "--seed"},
                                        {"--shuffle", "F.DAT", "--seed", "x1"}, {"--shuffle", "F.DAT", "--from"},
                                        {"--shuffle", "A", "B"}, {"--check", "F.DAT", "--seed", "1"}}) {
    EXPECT_EQ(tool(args), 2) << args.size();
    EXPECT_THAT(err, HasSubstr("usage: quoredit"));
  }
}

// A question file has at most 9999 records: its numbers have 4 digits.
// Anything larger is refused before it fills memory.
TEST_F(Tools, InputsLargerThanAQuestionFileAreRefused) {
  // Exactly at the limit: 9999 * 167 = 1669833 bytes. The check still gives 0, as the records
  // beyond the game's reach are worth a warning only.
  put_records("HUGE.DAT", many(9999));
  EXPECT_EQ(tool({"--check", "HUGE.DAT"}), 0) << out;
  put_bytes("HUGE.DAT", bytes("HUGE.DAT") + "x");
  for (std::vector<const char*> args : {std::vector<const char*>{"--check", "HUGE.DAT"}, {"--export", "HUGE.DAT"},
                                        {"--shuffle", "HUGE.DAT"}}) {
    EXPECT_EQ(tool(args), 1) << args[0];
    // --check writes its findings to the standard output and the other two complain on the error
    // stream, so both are searched together.
    EXPECT_THAT(out + err, HasSubstr("HUGE.DAT is larger than 1669833 bytes")) << args[0];
  }
  std::string text;
  // Every entry has the same number, 1, so it is the count of entries that is limited and not the
  // numbers they carry.
  for (int i = 0; i < 10000; ++i) text += "[1]\nQ: Question " + std::to_string(i) + "?\nA: A\n";
  put_bytes("huge.txt", text);
  EXPECT_EQ(tool({"--import", "huge.txt", "OUT.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("huge.txt holds 10000 entries, more than the 9999 a question file can number"));
  EXPECT_FALSE(has("OUT.DAT"));
}

TEST_F(Tools, MissingFilesAndBadArguments) {
  // A check reports the missing file in its normal output, where its other findings go, while
  // export uses the error stream and keeps its output for the text.
  EXPECT_EQ(tool({"--check", "NONE.DAT"}), 1);
  EXPECT_THAT(out, HasSubstr("cannot open NONE.DAT"));
  EXPECT_EQ(tool({"--export", "NONE.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("cannot open NONE.DAT"));
  EXPECT_EQ(tool({"--import", "none.txt", "X.DAT"}), 1);
  EXPECT_FALSE(has("X.DAT"));

  EXPECT_EQ(tool({}), -1);  // no arguments: the dialogue
  // Too few names, too many, an option without a command and an unknown option all end in the
  // usage text with status 2.
  for (std::vector<const char*> args : {std::vector<const char*>{"--export"}, {"--check", "A", "B"},
                                        {"--import", "only.txt"}, {"--force", "a", "b"}, {"--edit"}}) {
    EXPECT_EQ(tool(args), 2) << args[0];
    EXPECT_THAT(err, HasSubstr("usage: quoredit"));
  }
}

// The command line as getopt_long reads it: a value after "=" or as the
// next word, options before or after the names, and each fault named as
// other programs name it, before the usage.
TEST_F(Tools, TheCommandLineIsReadAsOtherProgramsReadTheirs) {
  put_records("F.DAT", many(102));
  const std::string before = bytes("F.DAT");
  ASSERT_EQ(tool({"--shuffle", "F.DAT", "--seed", "7"}), 0) << err;
  const std::string seven = bytes("F.DAT");
  // Both runs must start from the same order; shuffling the already shuffled file would give a
  // different one even with an equal seed.
  put_bytes("F.DAT", before);
  ASSERT_EQ(tool({"--seed=7", "--shuffle", "F.DAT"}), 0) << err;
  EXPECT_EQ(bytes("F.DAT"), seven) << "--seed=7 and --seed 7 are one seed";
  // Without this the comparison above would also pass if neither command had changed the file.
  EXPECT_NE(seven, before);

  const struct {
    std::vector<const char*> args;
    // The complete first line of the error stream, without its line end.
    const char* said;
  } faults[] = {
      {{"--bogus"}, "quoredit: unrecognized option '--bogus'"},
      {{"--check", "F.DAT", "-x"}, "quoredit: unrecognized option '-x'"},
      {{"--shuffle", "F.DAT", "--seed"}, "quoredit: option '--seed' requires an argument"},
      {{"--check=F.DAT"}, "quoredit: option '--check' doesn't allow an argument"},
      {{"--shuffle", "F.DAT", "--seed", "x1"}, "quoredit: --seed takes a whole number, not 'x1'"},
      {{"--check", "F.DAT", "--seed", "1"}, "quoredit: --seed goes with --shuffle only"},
      {{"--export", "F.DAT", "--force"}, "quoredit: --force goes with --import only"},
      {{"--export", "--check", "F.DAT"}, "quoredit: --export and --check are two commands"},
      {{"--import", "only.txt"}, "quoredit: --import takes TEXT FILE.DAT"},
      {{"--check", "A", "B"}, "quoredit: --check takes FILE.DAT"},
      {{"F.DAT"}, "quoredit: no command for F.DAT"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.said);
    EXPECT_EQ(tool(f.args), 2);
    // Compares up to and including the first line end, so nothing may come before the message or
    // follow it on its line. Without any line end, find gives npos, adding 1 makes that 0, and the
    // empty result fails the comparison.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), std::string(f.said) + "\n");
    EXPECT_THAT(err, HasSubstr("usage: quoredit"));
  }
  EXPECT_EQ(bytes("F.DAT"), seven) << "no fault touched the file";
}

}  // namespace
