// quoredit's dialogue driven by typed input: the bytes it shows and the
// bytes it leaves in the question files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "pc/pc.h"
#include "tests/file_size_limit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Plays whole typed sessions through quoredit_main and checks both the text shown and the files
// left in a temporary directory. New questions gather in the work file QUESTION.DAT and get the
// typed name when the round of questions ends, so the tests look under both names; edits go
// straight into the named file. The typed strings have to follow the prompts exactly, because
// run() also fails on input left over beyond a last line end, unless told that the program stops
// early. The three suites are aliases of one fixture and differ in name alone. Cases inside one
// test share its directory, so each loop has to clear what the previous case left.
const std::string kStart =
    "\n\r\n\rQuorbit 2.0\n\rQuestions Editor\n\rA tool for the sysop of a Quorbit door\n\r";
const std::string kMenu = "\n\rWould you like to (W)rite a data file, (E)dit one, or (Q)uit? ";
const std::string kAnother = "\n\r\n\rWould you like to enter another question?  ";
const std::string kEditAnother = "\n\r\n\rWould you like to edit another question?  ";
const std::string kIsThis = "\n\rIs this the question you want to edit? Y/N ";
// Has no line break in front, unlike the prompts above, because the sentence that counts the
// records of the work file already ends in one.
const std::string kLeftover = "Would you like to (K)eep adding to them, or (S)tart afresh without them? ";

// A text field is shown at its full width of 81, with blanks where the bytes behind the text are
// zero: "Two?" is followed by 77 blanks. The text must not be longer than 81 characters, or the
// unsigned subtraction wraps round.
std::string padded(const std::string& s) { return s + std::string(81 - s.size(), ' '); }

// The search resumes one character after the last hit, so overlapping occurrences would count as
// well. The prompts counted here cannot overlap themselves, which makes the result the number of
// times they were shown.
size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

using WriteRun = EditorTest;

// The output is compared whole, so a changed blank or line end in any prompt fails here. The typed
// number 12 does not reach the record, which is numbered 1. The menu comes back once after "n",
// which shows that this prompt takes the line end along with the reply; the edit dialogue differs
// in that.
TEST_F(WriteRun, ShowsTheDialogueAndNamesTheFile) {
  std::string shown = run("W\nBLUE.DAT\n12\nWhat is the chemical symbol for gold?\nAu\nn\nQ\n");
  EXPECT_EQ(shown,
            kStart + kMenu + "Please enter filename: " + "\n\rQuestions entered: 0\n\r" +
                "Please enter the question number: " +
                " You MUST enter at least 50 questions for proper operation!!\n\r\n\r" +
                "Please enter your question on line 1- PRESS ENTER\n\r" + "Enter your answer on line 2-\n\r" +
                "Press ENTER to save.\n\r" +
                "|--------10---------20---------30---------40---------50---------60--------70|\n\r\n\r" +
                "Q: " + "\n\rA: " + kAnother + "File named BLUE.DAT" + kMenu);
  EXPECT_THAT(fields(records("BLUE.DAT")), ElementsAre("1|What is the chemical symbol for gold?|Au"));
  // The work file must be gone once its records have the chosen name; if it stayed, the next write
  // run would report it as a leftover.
  EXPECT_FALSE(has("QUESTION.DAT"));
  // Five seconds on the start screen, three after naming the file.
  EXPECT_EQ(pc::time() - pc::testing::MachineOptions().start_epoch, 8);
}

// The name is asked for again with every question, and the one typed last, GREEN.DAT, is the one
// the file gets. The typed numbers 42, 42 and abc become 1, 2 and 3. Of the reply to "another
// question" the first letter decides, in either case: "no thanks" ends the round.
TEST_F(WriteRun, NumbersRecordsInOrderWhateverWasTypedAndTakesTheLastName) {
  std::string shown = run(
      "w\nFIRST.DAT\n42\nQ one\nA one\ny\n"
      "SECOND.DAT\n42\nQ two\nA two\nY\n"
      "GREEN.DAT\nabc\nQ three\nA three\nno thanks\n"
      "q\n");
  EXPECT_THAT(fields(records("GREEN.DAT")), ElementsAre("1|Q one|A one", "2|Q two|A two", "3|Q three|A three"));
  EXPECT_FALSE(has("FIRST.DAT"));
  EXPECT_FALSE(has("SECOND.DAT"));
  EXPECT_THAT(shown, HasSubstr("Questions entered: 0\n\r"));
  EXPECT_THAT(shown, HasSubstr("Questions entered: 1\n\r"));
  EXPECT_THAT(shown, HasSubstr("Questions entered: 2\n\r"));
  EXPECT_THAT(shown, HasSubstr("File named GREEN.DAT"));
}

// The record is not cleared between two questions of a round, so the stale bytes are part of the
// file's exact content.
TEST_F(WriteRun, AShorterEntryLeavesTheEarlierBytesBehindTheZero) {
  run("W\nF.DAT\n1\nA long first question\nA long answer\ny\nF.DAT\n2\nShort\nOK\nn\nQ\n");
  std::string b = bytes("F.DAT");
  ASSERT_EQ(b.size(), 2 * kQuestionRecordSize);
  // 167 skips the first record and 5 the number field of the second. "Short" and its zero cover
  // the six bytes of "A long", and " first question" stays behind them. The explicit length 21 is
  // needed because the literal has a zero inside, where a plain conversion would stop.
  EXPECT_EQ(b.substr(167 + 5, 21), std::string("Short\0 first question", 21));
  EXPECT_EQ(fields(records("F.DAT")[1]), "2|Short|OK");
}

// Two write runs in one session both ask for a name that is taken. The first leaves two records in
// the work file, so the second is asked about them, and "K" makes its question number 3 although 1
// was typed.
TEST_F(WriteRun, NeverReplacesAnExistingFileAndKeepsTheRecordsInTheWorkFile) {
  put_records("BLUE.DAT", {make_record("1", "Old question", "Old answer")});
  const std::string old = bytes("BLUE.DAT");
  std::string shown = run(
      "W\nBLUE.DAT\n1\nFirst A\nAnswer A\ny\nBLUE.DAT\n2\nSecond A\nAnswer 2A\nn\n"
      "W\nK\nBLUE.DAT\n1\nFirst B\nAnswer B\nn\n"
      "Q\n");
  EXPECT_EQ(bytes("BLUE.DAT"), old);
  // The second run was asked, and numbered on after the first one's.
  EXPECT_THAT(fields(records("QUESTION.DAT")),
              ElementsAre("1|First A|Answer A", "2|Second A|Answer 2A", "3|First B|Answer B"));
  EXPECT_EQ(count_of(shown, "Sorry, BLUE.DAT exists already!! The questions stay in QUESTION.DAT"), 2u);
  // Once, not twice: the first run starts without a work file and so has nothing to ask about.
  EXPECT_EQ(count_of(shown, kLeftover), 1u);
  EXPECT_THAT(shown, Not(HasSubstr("File named")));
}

// A work file an earlier run left behind is named, and the sysop decides
// what becomes of its records: they are never mixed in unasked.
TEST_F(WriteRun, AsksWhatBecomesOfAnEarlierRunsRecords) {
  const std::vector<questions_struct> earlier = {make_record("1", "Earlier one", "E1"),
                                                 make_record("2", "Earlier two", "E2")};
  // Built in memory rather than with put_records, because the cases append torn bytes to it or cut
  // it down to its first record.
  std::string earlier_bytes;
  for (const questions_struct& r : earlier) {
    uint8_t raw[kQuestionRecordSize];
    encode_question(r, raw);
    earlier_bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
  }
  const std::string named = "\n\rQUESTION.DAT holds 2 questions from an earlier run.\n\r";
  struct Case {
    const char* what;
    std::string work_file;  // QUESTION.DAT before the run
    std::string typed;      // after "W\n"
    // After "x and more" the question is repeated once, not once for each letter: this prompt
    // reads its line whole, while the menu takes single characters.
    std::string said;       // what the editor says of the work file
    // An empty list also tells the loop that the input ends before the file gets its name.
    std::vector<std::string> named_file;  // NEW.DAT afterwards; empty: not there
    std::vector<std::string> work_after;  // QUESTION.DAT afterwards
    // It equals the number of whole records kept, so 0 after "S". The value -1 marks the case
    // whose input ends before a first question is reached.
    int first_count;        // "Questions entered" at the first question
  } cases[] = {
      {"kept", earlier_bytes, "K\nNEW.DAT\n1\nMine\nM\nn\n", named + kLeftover,
       {"1|Earlier one|E1", "2|Earlier two|E2", "3|Mine|M"}, {}, 2},
      {"kept, in lower case", earlier_bytes, "k\nNEW.DAT\n1\nMine\nM\nn\n", named + kLeftover,
       {"1|Earlier one|E1", "2|Earlier two|E2", "3|Mine|M"}, {}, 2},
      {"started afresh", earlier_bytes, "S\nNEW.DAT\n1\nMine\nM\ny\nNEW.DAT\n2\nMore\nMo\nn\n", named + kLeftover,
       {"1|Mine|M", "2|More|Mo"}, {}, 0},
      {"asked again after another reply", earlier_bytes, "x and more\ns\nNEW.DAT\n1\nMine\nM\nn\n",
       named + kLeftover + "\n\r\n\r" + kLeftover, {"1|Mine|M"}, {}, 0},
      {"kept with a torn record after them", earlier_bytes + std::string("9\0Torn", 6), "K\nNEW.DAT\n1\nMine\nM\nn\n",
       "\n\rQUESTION.DAT holds 2 questions from an earlier run and 6 bytes of a torn one.\n\r" + kLeftover,
       {"1|Earlier one|E1", "2|Earlier two|E2", "3|Mine|M"}, {}, 2},
      {"one question and one byte of a torn one, kept", earlier_bytes.substr(0, kQuestionRecordSize) + "9",
       "K\nNEW.DAT\n1\nMine\nM\nn\n",
       "\n\rQUESTION.DAT holds 1 question from an earlier run and 1 byte of a torn one.\n\r" + kLeftover,
       {"1|Earlier one|E1", "2|Mine|M"}, {}, 1},
      {"only a torn record, started afresh", "Torn", "S\nNEW.DAT\n1\nMine\nM\nn\n",
       "\n\rQUESTION.DAT holds 0 questions from an earlier run and 4 bytes of a torn one.\n\r" + kLeftover,
       {"1|Mine|M"}, {}, 0},
      // Until a question of the new run is saved, nothing of the old goes.
      {"afresh, but the input ends first", earlier_bytes, "S\nNEW.DAT\n1\nHalf", named + kLeftover, {},
       {"1|Earlier one|E1", "2|Earlier two|E2"}, 0},
      {"the input ends at the question", earlier_bytes, "", named + kLeftover, {},
       {"1|Earlier one|E1", "2|Earlier two|E2"}, -1},
      {"an empty work file is no leftover", "", "NEW.DAT\n1\nMine\nM\nn\n", "", {"1|Mine|M"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An existing file is not replaced, so the NEW.DAT of the previous case would make this one
    // fail with "exists already".
    std::filesystem::remove(path("NEW.DAT"));
    // Also for the case with empty content: there the work file exists with a length of zero,
    // which is not the same as a missing one.
    put_bytes("QUESTION.DAT", c.work_file);
    bool ends_early = c.named_file.empty();
    // The closing "Q" is added only where the dialogue gets back to the menu; in the other cases
    // the end of the input is what is being tested.
    std::string shown = run("W\n" + c.typed + (ends_early ? "" : "Q\n"));
    if (c.first_count >= 0) {
      const std::string asked = kStart + kMenu + c.said + "Please enter filename: ";
      // Compares the beginning only, up to the file name prompt. That is enough to show that the
      // count of old records is stated before any name is asked for.
      EXPECT_EQ(shown.substr(0, asked.size()), asked);
      EXPECT_THAT(shown, HasSubstr("Questions entered: " + std::to_string(c.first_count) + "\n\r"));
    } else {
      EXPECT_EQ(shown, kStart + kMenu + c.said);
    }
    if (ends_early) {
      EXPECT_FALSE(has("NEW.DAT"));
      EXPECT_EQ(fields(records("QUESTION.DAT")), c.work_after);
    } else {
      // records() also demands a length that is a multiple of the record size, so the torn bytes
      // behind kept records must have been dropped and not written over in part.
      EXPECT_EQ(fields(records("NEW.DAT")), c.named_file);
      EXPECT_THAT(shown, HasSubstr("File named NEW.DAT"));
      EXPECT_FALSE(has("QUESTION.DAT"));
    }
  }
}

// The name is tried only after the question has been typed, so a bad one must not cost the sysop
// that work. The work file's own name counts as taken, in lower case too, because names are
// matched without regard to case.
TEST_F(WriteRun, ABadNameIsReportedAndTheRecordsStayInTheWorkFile) {
  struct Case {
    std::string typed;
    std::string message;
  } cases[] = {
      {"", "Sorry, \"\" is not a valid file name!! The questions stay in QUESTION.DAT"},
      {"WHAT?.DAT", "Sorry, \"WHAT?.DAT\" is not a valid file name!! The questions stay in QUESTION.DAT"},
      {"NODIR\\X.DAT", "Sorry, \"NODIR\\X.DAT\" is not a valid file name!! The questions stay in QUESTION.DAT"},
      {"question.dat", "Sorry, question.dat exists already!! The questions stay in QUESTION.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case leaves its record in the work file. Without this the next run would first ask
    // about the leftover, and the typed file name would be taken as the reply to that.
    std::filesystem::remove(path("QUESTION.DAT"));
    std::string shown = run("W\n" + c.typed + "\n1\nQ\nA\nn\nQ\n");
    EXPECT_THAT(shown, HasSubstr(c.message));
    EXPECT_THAT(shown, Not(HasSubstr("File named")));
    EXPECT_THAT(fields(records("QUESTION.DAT")), ElementsAre("1|Q|A"));
  }
}

// A line longer than its field must be read to its end, or the surplus would answer the prompts
// that follow. The name is cut after 12 characters, LONGNAME.DAT, and the texts after 80.
TEST_F(WriteRun, LongRepliesAreCutAndTheirRestAnswersNothing) {
  // The letter changes exactly at the limit of 80, so a single "z" in the stored answer would show
  // a cut made too late.
  const std::string question(200, 'q'), answer = std::string(80, 'a') + std::string(120, 'z');
  std::string shown = run("W\nLONGNAME.DATXYZ\n123456789\n" + question + "\n" + answer + "\nn\nQ\n");
  ASSERT_TRUE(has("LONGNAME.DAT"));
  std::vector<questions_struct> rs = records("LONGNAME.DAT");
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(fields(rs[0]), "1|" + std::string(80, 'q') + "|" + std::string(80, 'a'));
  EXPECT_THAT(shown, HasSubstr("File named LONGNAME.DAT" + kMenu));
}

// The carriage return must not end up in the file name, in a text or in a reply. After the last
// "Q" the "\r\n" stays unread, which run() accepts.
TEST_F(WriteRun, CarriageReturnLineEndsAreNotPartOfTheReply) {
  run("W\r\nCR.DAT\r\n1\r\nWith CR\r\nYes\r\nn\r\nQ\r\n");
  EXPECT_THAT(fields(records("CR.DAT")), ElementsAre("1|With CR|Yes"));
}

// The number field has 5 bytes, four digits and the zero, so 10000 would not fit. At 9999 the
// round ends by itself and the file gets its name, without an "n" having been typed.
TEST_F(WriteRun, StopsNumberingAtTheLastFourDigitNumber) {
  std::string typed = "W\n";
  for (int i = 0; i < 9999; ++i) typed += "MANY.DAT\n1\nQ\nA\ny\n";
  typed += "Q\n";
  std::string shown = run(typed);
  std::vector<questions_struct> rs = records("MANY.DAT");
  ASSERT_EQ(rs.size(), 9999u);
  EXPECT_EQ(fields(rs.back()), "9999|Q|A");
  EXPECT_TRUE(field_terminated(rs.back().num_quest));
  EXPECT_THAT(shown, HasSubstr("A file takes at most 9999 questions from one run.\n\rFile named MANY.DAT"));
}

// Two ways to fail: a directory in the place of the work file cannot be opened for writing, and a
// limit of 100 bytes is too small for one record of 167.
TEST_F(WriteRun, AWorkFileThatCannotBeWrittenIsReported) {
  struct Case {
    const char* what;
    std::string message;
  } cases[] = {
      {"directory", "\n\rSorry, unable to open file!!\n\r\n\r"},
      {"full disk", "\n\rSorry, unable to write file!!\n\r\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all, because the previous case may have left a directory here and not a file.
    std::filesystem::remove_all(path("QUESTION.DAT"));
    bool directory = std::string(c.what) == "directory";
    if (directory) std::filesystem::create_directory(path("QUESTION.DAT"));
    // The program ends at the failure: the rest of the input stays unread.
    std::string shown;
    {
      // The limit lasts until the end of this block, so that it covers the program and not the
      // checks after it. The directory case runs without one.
      FileSizeLimit full(directory ? RLIM_INFINITY : 100);
      shown = run("W\nX.DAT\n1\nQ\nA\nn\nQ\n", false);
    }
    // Stops the test if too little was shown; otherwise the subtraction in the next line would
    // wrap round and substr would throw.
    ASSERT_GE(shown.size(), c.message.size());
    EXPECT_EQ(shown.substr(shown.size() - c.message.size()), c.message);
    EXPECT_FALSE(has("X.DAT"));
  }
}

using Menu = EditorTest;

TEST_F(Menu, TakesALineCharacterByCharacter) {
  // "x" shows the menu again, "q" ends: the rest of the line is never read.
  std::string shown = run("xq\n");
  EXPECT_EQ(shown, kStart + kMenu + "\n\r\n\r" + kMenu);
}

// The input breaks off at each prompt in turn, and run() demands exit status 0 every time. Only
// records completed by their answer may be in the work file: of "Q2" without an answer nothing is
// kept.
TEST_F(Menu, TheEndOfInputEndsTheProgramWithTheRecordsWrittenSoFar) {
  put_records("F.DAT", {make_record("1", "Keep me", "Kept")});
  const std::string file = bytes("F.DAT");
  struct Case {
    const char* where;
    std::string typed;
    std::vector<std::string> work_file;  // records left in QUESTION.DAT
  } cases[] = {
      {"at the menu", "", {}},
      {"after a menu line", "x\n", {}},
      {"at the file name", "W\n", {}},
      {"in the middle of a question", "W\nX.DAT\n1\nHalf a question\n", {}},
      {"in the second question", "W\nX.DAT\n1\nQ1\nA1\ny\nX.DAT\n2\nQ2", {"1|Q1|A1"}},
      {"at \"another question\"", "W\nX.DAT\n1\nQ1\nA1\n", {"1|Q1|A1"}},
      {"at the number to edit", "E\nF.DAT\n", {}},
      {"at the edit's \"Y/N\"", "E\nF.DAT\n1\n", {}},
      {"at the edit's answer", "E\nF.DAT\n1\ny\nChanged question\n", {}},
      {"at \"edit another\"", "E\nF.DAT\n2\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // A work file left by the previous case would bring up the leftover question and shift every
    // reply after "W" by one prompt.
    std::filesystem::remove(path("QUESTION.DAT"));
    run(c.typed);
    // With no records expected, an empty work file is as good as none: whether it was created
    // already when the input ended is left open.
    if (c.work_file.empty())
      EXPECT_FALSE(has("QUESTION.DAT") && !bytes("QUESTION.DAT").empty());
    else
      EXPECT_EQ(fields(records("QUESTION.DAT")), c.work_file);
    // The chosen name is given only when the round of questions ends, and none of these inputs
    // gets that far.
    EXPECT_FALSE(has("X.DAT"));
    // Even with a changed question typed, the edited file stays as it was, since the record is
    // rewritten only after the answer line as well.
    EXPECT_EQ(bytes("F.DAT"), file);
  }
}

TEST_F(Menu, ColoursOnATerminalAndTheScreenIsCleared) {
  // Set after SetUp, which turns colours off for every test; TearDown turns them off again.
  editor_colour = true;
  std::string shown = run("W\nC.DAT\n1\nQ\nA\nn\nQ\n");
  const std::string head = "\033[2J\033[H\033[1;33m\n\r\n\rQuorbit 2.0\n\r";
  EXPECT_EQ(shown.substr(0, head.size()), head);
  EXPECT_THAT(shown, HasSubstr("\033[22;32mA tool for the sysop"));
  EXPECT_THAT(shown, HasSubstr("\033[1;36m\n\rWould you like to (W)rite"));
  EXPECT_THAT(shown, HasSubstr("\033[1;34mQ: \033[1;31m\n\rA: "));
  EXPECT_THAT(shown, HasSubstr("\033[22;36m\n\r\n\rWould you like to enter another question?  \033[1;31m"));
  // The four bytes of the reset sequence come last, so the terminal does not keep the editor's
  // colours after the program has ended.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\033[0m");
}

using EditRun = EditorTest;

// Only the second of three records may change; the neighbours show that the new one was written at
// its own offset and with its own length.
TEST_F(EditRun, ShowsTheRecordAndRewritesItInPlace) {
  put_records("F.DAT", {make_record("1", "One?", "1"), make_record("2", "Two?", "2"),
                        make_record("3", "Three?", "3")});
  std::string shown = run("E\nF.DAT\n2\ny\nNew two?\nNew 2\nn\nQ\n");
  EXPECT_EQ(shown, kStart + kMenu + "Please enter filename: " + "\n\rPlease enter the question number to edit: " +
                       "Question: " + padded("Two?") + "\n\r" + "Answer  : " + padded("2") + "\n\r" + kIsThis +
                       "\n\r" + "Please enter your change or new question on line 1- \n\r" +
                       "Enter your answer on line 2- PRESS ENTER\n\r" +
                       "Press ENTER without typing to retain data to save.\n\r" +
                       "|=-------10---------20---------30---------40---------50---------60-------70=|\n\r\n\r" +
                       "Q: " + "\n\rA: " + kEditAnother +
                       // The line end after "n" is still pending at the menu.
                       kMenu + "\n\r\n\r" + kMenu);
  EXPECT_THAT(fields(records("F.DAT")), ElementsAre("1|One?|1", "2|New two?|New 2", "3|Three?|3"));
}

// Question and answer are kept or replaced independently of each other, and the record's number is
// not asked for again.
TEST_F(EditRun, EnterAloneKeepsTheOldText) {
  struct Case {
    std::string q, a, expected;
  } cases[] = {
      {"", "", "7|Old question|Old answer"},
      {"New question", "", "7|New question|Old answer"},
      {"", "New answer", "7|Old question|New answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Written anew for each case, because the previous run changed the very record this one looks
    // for.
    put_records("F.DAT", {make_record("7", "Old question", "Old answer")});
    run("E\nF.DAT\n7\ny\n" + c.q + "\n" + c.a + "\nn\nQ\n");
    EXPECT_THAT(fields(records("F.DAT")), ElementsAre(c.expected));
  }
}

// The search runs through the file from front to back and compares the number fields as text, so
// "07" and "7" differ. Only a reply starting with n, in either case, moves on to the next match.
TEST_F(EditRun, FindsTheNumberAsTextAndOffersEachMatchInTurn) {
  const std::vector<questions_struct> file = {
      make_record("1", "First one", "a"), make_record("7", "Seven", "b"), make_record("1", "Second one", "c"),
      make_record("1", "Third one", "d")};
  struct Case {
    const char* why;
    std::string typed;
    std::vector<std::string> expected;
    // How often the Y/N prompt appears. After "1", "N", "y" it is 2: the first record is declined,
    // the 7 is passed over in silence, the third record is edited, and the fourth is not offered
    // any more.
    size_t offered;
  } cases[] = {
      {"07 does not find 7", "07\n", {"1|First one|a", "7|Seven|b", "1|Second one|c", "1|Third one|d"}, 0},
      {"7 does", "7\ny\nX\nY\n", {"1|First one|a", "7|X|Y", "1|Second one|c", "1|Third one|d"}, 1},
      {"N passes to the next match", "1\nN\ny\nX\nY\n", {"1|First one|a", "7|Seven|b", "1|X|Y", "1|Third one|d"}, 2},
      {"n passes too, ENTER edits", "1\nn\n\nX\nY\n", {"1|First one|a", "7|Seven|b", "1|X|Y", "1|Third one|d"}, 2},
      {"any other reply edits", "1\nmaybe\nX\nY\n", {"1|X|Y", "7|Seven|b", "1|Second one|c", "1|Third one|d"}, 1},
      {"every match declined", "1\nn\nn\nn\n", {"1|First one|a", "7|Seven|b", "1|Second one|c", "1|Third one|d"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    put_records("F.DAT", file);
    // The appended "n" answers "edit another" and the "Q" ends the program. Both fit every case,
    // since that prompt also comes after a search without a match.
    std::string shown = run("E\nF.DAT\n" + c.typed + "n\nQ\n");
    EXPECT_EQ(fields(records("F.DAT")), c.expected);
    EXPECT_EQ(count_of(shown, kIsThis), c.offered);
    EXPECT_THAT(shown, HasSubstr(kEditAnother));
  }
}

TEST_F(EditRun, EditsAnotherWhenAskedAndIgnoresATrailingPartialRecord) {
  put_records("F.DAT", {make_record("1", "One", "1"), make_record("2", "Two", "2")});
  // The old bytes are read as the argument, before put_bytes opens the file and empties it, so
  // reading and writing the same name works here.
  put_bytes("F.DAT", bytes("F.DAT") + "tail");
  run("E\nF.DAT\n1\ny\nUno\n\ny\nF.DAT\n2\ny\n\nDos\nn\nQ\n");
  std::string b = bytes("F.DAT");
  // 2 * 167 + 4 = 338 bytes: the edits neither drop the tail nor move it.
  EXPECT_EQ(b.size(), 2 * kQuestionRecordSize + 4);
  EXPECT_EQ(b.substr(b.size() - 4), "tail");
  // The tail has been checked by now and has to go, because records() reports a length that is no
  // multiple of the record size.
  b.resize(2 * kQuestionRecordSize);
  put_bytes("F.DAT", b);
  EXPECT_THAT(fields(records("F.DAT")), ElementsAre("1|Uno|1", "2|Two|Dos"));
}

// The number is asked for before the file is opened, so the error appears after that prompt. The
// program then ends with status 0 and leaves the "Q" unread, hence the false.
TEST_F(EditRun, AMissingFileEndsTheProgram) {
  std::string shown = run("E\nNONE.DAT\n1\nQ\n", false);
  EXPECT_EQ(shown, kStart + kMenu + "Please enter filename: \n\rPlease enter the question number to edit: " +
                       "*** Read error - ensure the file exists ***");
  EXPECT_FALSE(has("NONE.DAT"));
}

}  // namespace
