// The question record as stored: field offsets, the bytes behind a field's
// zero, short reads, and the letter-case comparison the game and the editor
// share.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/questions.h"

namespace {

// Encodes the record into its stored form and hands it back as a string that keeps zero bytes,
// since the length is given outright; so substr and == can look behind a field's zero.
std::string stored_bytes(const questions_struct& r) {
  uint8_t raw[kQuestionRecordSize];
  encode_question(r, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

// Filling the record with 'x' first makes each byte that store_field leaves alone visible. The
// question has 18 characters, so it takes bytes 5 to 22, its zero byte 23, and byte 24 is still
// 'x'.
TEST(QuestionRecord, FieldsLieAtTheirOffsetsWithTheBytesBehindTheZero) {
  questions_struct r;
  std::memset(&r, 'x', sizeof r);
  store_field(r.num_quest, "12");
  store_field(r.quest, "Capital of France?");
  store_field(r.answer, "Paris");
  std::string b = stored_bytes(r);
  // Fatal on purpose: the substr calls and indexes up to 166 below need all 167 bytes.
  ASSERT_EQ(b.size(), 167u);
  EXPECT_EQ(b.substr(0, 5), std::string("12\0xx", 5));
  EXPECT_EQ(b.substr(5, 19), std::string("Capital of France?\0", 19));
  EXPECT_EQ(b[24], 'x');  // behind the zero: kept, not cleared
  EXPECT_EQ(b.substr(86, 6), std::string("Paris\0", 6));
  EXPECT_EQ(b[166], 'x');

  uint8_t raw[kQuestionRecordSize];
  std::memcpy(raw, b.data(), sizeof raw);
  questions_struct back;
  decode_question(raw, back);
  EXPECT_EQ(stored_bytes(back), b);
  EXPECT_EQ(std::string(back.question()), "Capital of France?");
}

// The question field is 81 bytes, from offset 5 up to 86, so 200 characters are cut to 80 and the
// zero.
TEST(QuestionRecord, StoreFieldCutsToTheFieldAndFieldTextStopsAtItsEnd) {
  questions_struct r;
  std::memset(&r, 0, sizeof r);
  store_field(r.quest, std::string(200, 'q'));
  EXPECT_EQ(field_text(r.quest), std::string(80, 'q'));
  EXPECT_TRUE(field_terminated(r.quest));
  std::memset(r.num_quest, '9', sizeof r.num_quest);  // a damaged file: no zero
  EXPECT_EQ(field_text(r.num_quest), "99999");
  EXPECT_FALSE(field_terminated(r.num_quest));
}

TEST(QuestionRecord, ReadTakesOnlyWholeRecords) {
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  questions_struct a;
  std::memset(&a, 0, sizeof a);
  store_field(a.num_quest, "1");
  store_field(a.quest, "First");
  ASSERT_TRUE(write_question(f, a));
  std::fwrite("partial", 1, 7, f);
  std::rewind(f);

  questions_struct got;
  ASSERT_TRUE(read_question(f, got));
  EXPECT_EQ(field_text(got.quest), "First");
  EXPECT_FALSE(read_question(f, got));  // 7 bytes are no record
  // A failed read must leave the caller's record as it was.
  EXPECT_EQ(field_text(got.quest), "First");
  std::fclose(f);
}

// Each category number the die rolls opens the file named after the
// colour the board shows that category in, by its bare DOS name.
TEST(QuestionRecord, EachRolledCategoryOpensTheFileOfItsColour) {
  struct Case {
    int rolled;
    const char* file;
  } cases[] = {
      {1, "BLUE.DAT"}, {2, "LMAGENTA.DAT"}, {3, "YELLOW.DAT"}, {4, "BROWN.DAT"}, {5, "GREEN.DAT"}, {6, "LRED.DAT"},
  };
  ASSERT_EQ(kCategoryCount, 6);
  for (const Case& c : cases) EXPECT_STREQ(category_files[c.rolled - 1], c.file) << "rolled " << c.rolled;
}

TEST(QuestionRecord, CaseIsIgnoredForTheLettersAToZOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Who wrote Hamlet?", "WHO WROTE HAMLET?", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"[x]", "{x}", false},        // 0x5B/0x7B differ by 32 but are no letters
      {"@", "`", false},
      {"caf\x82", "CAF\x90", false},  // code page 437 accents compare exactly
      {"caf\x82", "CAF\x82", true},
  };
  for (const Case& c : cases) EXPECT_EQ(same_text_ignoring_case(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
