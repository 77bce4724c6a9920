// The question record that quoredit writes and quordoor reads, and the six
// category files that hold such records. A category file is nothing but
// records of 167 bytes one after the other: record i starts at i * 167.
#ifndef QUORBIT_COMMON_QUESTIONS_H
#define QUORBIT_COMMON_QUESTIONS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// Field sizes as stored. Each text field ends at its first zero byte; the
// bytes after that zero are not significant (the editor leaves there what
// its buffer held before), so readers must stop at the zero.
constexpr size_t kNumQuestSize = 5;     // at most 4 digits and a zero
constexpr size_t kQuestSize = 81;       // at most 80 characters and a zero
constexpr size_t kAnswerSize = 81;
constexpr size_t kNumQuestOffset = 0;
constexpr size_t kQuestOffset = kNumQuestOffset + kNumQuestSize;
constexpr size_t kAnswerOffset = kQuestOffset + kQuestSize;
constexpr size_t kQuestionRecordSize = kAnswerOffset + kAnswerSize;
static_assert(kQuestOffset == 5 && kAnswerOffset == 86 && kQuestionRecordSize == 167);

constexpr size_t kNumQuestDigits = kNumQuestSize - 1;
// The largest record number the digits hold: the most records a file
// written by the editor numbers.
constexpr int kMostQuestionNumber = 9999;
static_assert(kNumQuestDigits == 4, "kMostQuestionNumber is the largest number of 4 digits");
constexpr size_t kTextMax = kQuestSize - 1;

struct questions_struct {
  char num_quest[kNumQuestSize];
  char quest[kQuestSize];
  char answer[kAnswerSize];

  // The editor's name for the question field.
  char* question() { return quest; }
  const char* question() const { return quest; }
};
static_assert(sizeof(questions_struct::num_quest) + sizeof(questions_struct::quest) +
                  sizeof(questions_struct::answer) ==
              kQuestionRecordSize);

// The editor's name for the same record.
using reader_struct = questions_struct;

// Category files in the order of the category numbers 1 to 6.
constexpr int kCategoryCount = 6;
extern const char* const category_files[kCategoryCount];

// The 167 stored bytes of a record and back, field by field.
void encode_question(const questions_struct& record, uint8_t (&bytes)[kQuestionRecordSize]);
void decode_question(const uint8_t (&bytes)[kQuestionRecordSize], questions_struct& record);

// One whole record from the stream's position; false (record untouched)
// when the stream ends before 167 bytes.
bool read_question(FILE* file, questions_struct& record);
// The record's 167 bytes at the stream's position; false on a write error.
bool write_question(FILE* file, const questions_struct& record);

// The text of a field up to its first zero, or the whole field when a
// damaged file left it without one.
template <size_t N>
std::string_view field_text(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}
// True when the field holds a terminating zero.
template <size_t N>
bool field_terminated(const char (&field)[N]) {
  return field_text(field).size() < N;
}

// Stores text into a field, cut to the field's room, and ends it with a
// zero; the bytes after the zero are left as they were.
template <size_t N>
void store_field(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  field[n] = '\0';
}

// The game's and the editor's comparison of texts: equal when they differ
// at most in the case of the letters A to Z. Other bytes (code page 437
// accented letters among them) compare exactly.
bool same_text_ignoring_case(std::string_view a, std::string_view b);

#endif  // QUORBIT_COMMON_QUESTIONS_H
