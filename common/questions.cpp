/*
 * Moves question records between memory, their stored bytes and a stream, and compares texts
 * without regard to case.
 */
#include "common/questions.h"

#include <cstring>

// Indexed from 0: category number 1 is category_files[0], BLUE.DAT.
const char* const category_files[kCategoryCount] = {
    "BLUE.DAT", "LMAGENTA.DAT", "YELLOW.DAT", "BROWN.DAT", "GREEN.DAT", "LRED.DAT",
};

void encode_question(const questions_struct& record, uint8_t (&bytes)[kQuestionRecordSize]) {
  // Fields are copied at full size, so a record read and written back keeps even the bytes after
  // each zero.
  std::memcpy(bytes + kNumQuestOffset, record.num_quest, kNumQuestSize);
  std::memcpy(bytes + kQuestOffset, record.quest, kQuestSize);
  std::memcpy(bytes + kAnswerOffset, record.answer, kAnswerSize);
}

void decode_question(const uint8_t (&bytes)[kQuestionRecordSize], questions_struct& record) {
  std::memcpy(record.num_quest, bytes + kNumQuestOffset, kNumQuestSize);
  std::memcpy(record.quest, bytes + kQuestOffset, kQuestSize);
  std::memcpy(record.answer, bytes + kAnswerOffset, kAnswerSize);
}

bool read_question(FILE* file, questions_struct& record) {
  uint8_t bytes[kQuestionRecordSize];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  decode_question(bytes, record);
  return true;
}

bool write_question(FILE* file, const questions_struct& record) {
  uint8_t bytes[kQuestionRecordSize];
  encode_question(record, bytes);
  // True means the stream took the bytes; they may still be buffered, and a later flush or close
  // can fail.
  return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

namespace {
// Plain arithmetic, so the locale has no say: 'q' (0x71) less 32 is 'Q' (0x51).
unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
}  // namespace

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
