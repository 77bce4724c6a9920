// quoredit's command-line tools on small fixture files: the text format
// both ways, refusing to overwrite, and the report of what would hurt the
// game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/tools.h"
#include "editor_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Tools : public EditorTest {
 protected:
  std::string out, err;

  int tool(std::vector<const char*> args) {
    args.insert(args.begin(), "quoredit");
    FILE* o = std::tmpfile();
    FILE* e = std::tmpfile();
    int status = run_tool(static_cast<int>(args.size()), args.data(), o, e);
    out = stream_contents(o);
    err = stream_contents(e);
    std::fclose(o);
    std::fclose(e);
    return status;
  }

  std::vector<questions_struct> many(size_t n) const {
    std::vector<questions_struct> rs;
    for (size_t i = 1; i <= n; ++i)
      rs.push_back(make_record(std::to_string(i), "Question " + std::to_string(i) + "?", "Answer"));
    return rs;
  }
};

// Every kind of text the format carries: code page 437 bytes, 80 bytes,
// blanks at both ends, a number with a leading zero, an entry without a
// number, comments between and inside entries, CR LF line ends, an empty
// answer and no line end at the very end.
const std::string kText =
    "# Sample questions\n"
    "[1]\n"
    "Q: What is the chemical symbol for gold?\n"
    "A: Au\n"
    "\n"
    "[07]\r\n"
    "# a comment inside an entry\r\n"
    "Q: Caf\x82 au lait, se\xA4or?\r\n"
    "A: \x9B 5\r\n"
    "\n\n"
    "Q:  two blanks, then " + std::string(59, 'x') + "\n"
    "A: trailing blank \n"
    "[9999]\n"
    "Q: " + std::string(80, 'q') + "\n"
    "A:";

TEST_F(Tools, ImportBuildsTheRecordsAndExportGivesTheSameTextFieldsBack) {
  put_bytes("q.txt", kText);
  ASSERT_EQ(tool({"--import", "q.txt", "OUT.DAT"}), 0) << err;
  const std::vector<std::string> expected = {
      "1|What is the chemical symbol for gold?|Au",
      "07|Caf\x82 au lait, se\xA4or?|\x9B 5",
      "3| two blanks, then " + std::string(59, 'x') + "|trailing blank ",
      "9999|" + std::string(80, 'q') + "|",
  };
  EXPECT_EQ(fields(records("OUT.DAT")), expected);
  // Fresh records: the bytes behind every zero are zero.
  std::string b = bytes("OUT.DAT");
  EXPECT_EQ(b.substr(0, 5), std::string("1\0\0\0\0", 5));
  EXPECT_EQ(b.substr(86 + 2, 79), std::string(79, '\0'));

  ASSERT_EQ(tool({"--export", "OUT.DAT"}), 0) << err;
  EXPECT_EQ(err, "");
  const std::string exported = out;
  EXPECT_THAT(exported, HasSubstr("[07]\nQ: Caf\x82 au lait, se\xA4or?\nA: \x9B 5\n"));
  put_bytes("again.txt", exported);
  ASSERT_EQ(tool({"--import", "again.txt", "AGAIN.DAT"}), 0) << err;
  EXPECT_EQ(bytes("AGAIN.DAT"), b);
}

TEST_F(Tools, ImportNamesTheFaultyLineAndWritesNothing) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"Q: a\nA: b\n\nQ: " + std::string(81, 'q') + "\nA: b\n", "line 4: the question is 81 bytes long; at most 80 fit"},
      {"Q: a\nA: " + std::string(81, 'a') + "\n", "line 2: the answer is 81 bytes long; at most 80 fit"},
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
    EXPECT_EQ(tool({"--import", "bad.txt", "BAD.DAT"}), 1);
    EXPECT_THAT(err, HasSubstr("bad.txt " + c.message));
    EXPECT_FALSE(has("BAD.DAT"));
  }
}

TEST_F(Tools, ImportGivesEntriesWithoutANumberTheirPosition) {
  put_bytes("q.txt", "Q: a\nA: 1\n[50]\nQ: b\nA: 2\nQ: c\nA: 3\n");
  ASSERT_EQ(tool({"--import", "q.txt", "N.DAT"}), 0) << err;
  EXPECT_THAT(fields(records("N.DAT")), ElementsAre("1|a|1", "50|b|2", "3|c|3"));
}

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
  put_bytes("q.txt", "Q: newer\nA: newer\n");
  EXPECT_EQ(tool({"--import", "q.txt", "BLUE.DAT", "--force"}), 0) << err;
  EXPECT_THAT(fields(records("BLUE.DAT")), ElementsAre("1|newer|newer"));
}

TEST_F(Tools, ExportNamesWhatTheTextCannotCarry) {
  questions_struct unterminated = make_record("2", "", "fine");
  std::memset(unterminated.quest, 'u', sizeof unterminated.quest);
  put_records("ODD.DAT", {make_record("1", "Line\nbreak", "CR at the end\r"), unterminated,
                          make_record("", "no number", "x")});
  put_bytes("ODD.DAT", bytes("ODD.DAT") + "xyz");
  EXPECT_EQ(tool({"--export", "ODD.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("record 1: the question holds a line feed"));
  EXPECT_THAT(err, HasSubstr("record 1: the answer ends in a carriage return"));
  EXPECT_THAT(err, HasSubstr("record 2: the question has no terminating zero"));
  EXPECT_THAT(err, HasSubstr("record 3: the number \"\" is not 1 to 4 digits"));
  EXPECT_THAT(err, HasSubstr("3 bytes at the end make no whole record"));
  // Written all the same, as far as it goes.
  EXPECT_THAT(out, HasSubstr("[2]\nQ: " + std::string(81, 'u') + "\nA: fine\n"));
}

TEST_F(Tools, CheckReportsWhatWouldHurtTheGame) {
  struct Case {
    const char* what;
    std::vector<questions_struct> records;
    std::string tail;  // bytes after the records
    std::vector<std::string> report;
  } cases[] = {
      {"clean", many(102), "", {"F.DAT: 102 records, no problems found"}},
      {"too short", many(101), "", {"F.DAT: 101 records; the game needs at least 102"}},
      {"no whole number of records",
       many(102),
       "12345",
       {"F.DAT: the length, 17039 bytes, is not a multiple of 167: 5 bytes at the end make no whole record"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_records("F.DAT", c.records);
    put_bytes("F.DAT", bytes("F.DAT") + c.tail);
    const bool clean = c.report[0].find("no problems") != std::string::npos;
    EXPECT_EQ(tool({"--check", "F.DAT"}), clean ? 0 : 1);
    std::string expected;
    for (const std::string& line : c.report) expected += line + "\n";
    EXPECT_EQ(out, expected);
  }

  std::vector<questions_struct> rs = many(102);
  rs[9] = make_record("10", "QUESTION 3?", "Answer");  // the game's comparison ignores case
  rs[20] = make_record("21", "Question 21?", "");
  rs[30] = make_record("31", "", "Answer");
  std::memset(rs[40].answer, 'a', sizeof rs[40].answer);
  std::memset(rs[50].num_quest, '5', sizeof rs[50].num_quest);
  put_records("F.DAT", rs);
  EXPECT_EQ(tool({"--check", "F.DAT"}), 1);
  EXPECT_EQ(out,
            "F.DAT: record 10 (number \"10\"): repeats the question of record 3\n"
            "F.DAT: record 21 (number \"21\"): the answer is empty\n"
            "F.DAT: record 31 (number \"31\"): the question is empty\n"
            "F.DAT: record 41 (number \"41\"): the answer has no terminating zero\n"
            "F.DAT: record 51 (number \"55555\"): the number has no terminating zero\n");
}

TEST_F(Tools, MissingFilesAndBadArguments) {
  EXPECT_EQ(tool({"--check", "NONE.DAT"}), 1);
  EXPECT_THAT(out, HasSubstr("cannot open NONE.DAT"));
  EXPECT_EQ(tool({"--export", "NONE.DAT"}), 1);
  EXPECT_THAT(err, HasSubstr("cannot open NONE.DAT"));
  EXPECT_EQ(tool({"--import", "none.txt", "X.DAT"}), 1);
  EXPECT_FALSE(has("X.DAT"));

  EXPECT_EQ(tool({}), -1);  // no arguments: the dialogue
  for (std::vector<const char*> args : {std::vector<const char*>{"--export"}, {"--check", "A", "B"},
                                        {"--import", "only.txt"}, {"--force", "a", "b"}, {"--edit"}}) {
    EXPECT_EQ(tool(args), 2) << args[0];
    EXPECT_THAT(err, HasSubstr("usage: quoredit"));
  }
}

}  // namespace
