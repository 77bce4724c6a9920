// The question draw: one record of the category file that the roll picked,
// reached by random forward moves of 0 to 50 records, drawn again while it
// repeats the previous turn's question.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/plural.h"
#include "common/questions.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

FILE* questfile = nullptr;

namespace {

constexpr int kMoveSpan = 51;  // one move skips 0 to 50 records

const char kReadError[] = "*** Read error - ensure the file exists ***\n";
const char kUnableToRead[] = "Unable to read file!!\n";

// Whole records in the file; a partial record at its end does not count.
long whole_records(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(file);
  if (size < 0) return 0;
  return size / static_cast<long>(kQuestionRecordSize);
}

bool read_record(FILE* file, long index, questions_struct& record) {
  if (std::fseek(file, index * static_cast<long>(kQuestionRecordSize), SEEK_SET) != 0) return false;
  return read_question(file, record);
}

bool repeats(const questions_struct& record, std::string_view previous) {
  return same_text_ignoring_case(field_text(record.quest), previous);
}

[[noreturn]] void end_unreadable() {
  sysop_message("%s", kUnableToRead);
  std::fclose(questfile);
  questfile = nullptr;
  exit_game();
}

}  // namespace

void draw_question(int category, const char* previous, questions_struct& record) {
  if (questfile) std::fclose(questfile);
  questfile = nullptr;
  if (category >= 1 && category <= kCategoryCount)
    questfile = pc::fopen(category_files[category - 1], "rb");
  if (!questfile) {
    sysop_message("%s", kReadError);
    exit_game();
  }
  std::string_view before = previous ? std::string_view(previous) : std::string_view();

  long count = whole_records(questfile);
  if (count == 0) end_unreadable();

  // A file of 102 records or more never runs out under the moves below
  // unless its texts repeat. A shorter one does: the move then goes on
  // from the start of the file, so the turn always gets a record it read.
  long next = 0;  // the record after the one read last
  for (long draws = 0; draws < count; ++draws) {
    long target = next + random_below(kMoveSpan);
    if (target >= count) {
      sysop_message("%s", kUnableToRead);
      target %= count;
    }
    if (!read_record(questfile, target, record)) end_unreadable();
    if (!repeats(record, before)) return;
    next = target + 1;
  }

  // As many draws as the file has records all met the previous question:
  // the file may hold nothing else. Look at each record once, from where
  // the draws stopped; if every one repeats, the turn asks it again.
  for (long i = 0; i < count; ++i) {
    long index = (next + i) % count;
    if (!read_record(questfile, index, record)) end_unreadable();
    if (!repeats(record, before)) return;
  }
  sysop_message("%s", kUnableToRead);
}

void check_category_files() {
  for (const char* name : category_files) {
    FILE* file = pc::fopen(name, "rb");
    if (!file) {
      if (errno == ENOENT)
        sysop_message("Category file %s is missing\n", name);
      else
        sysop_message("Category file %s cannot be read: %s\n", name, std::strerror(errno));
      continue;
    }
    long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    unsigned char first;
    bool readable = size == 0 || (size > 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
                                  std::fread(&first, 1, 1, file) == 1);
    std::fclose(file);
    long records = size / static_cast<long>(kQuestionRecordSize);
    if (!readable)
      sysop_message("Category file %s cannot be read\n", name);
    else if (size % static_cast<long>(kQuestionRecordSize) != 0)
      sysop_message("Category file %s is not a whole number of %zu-byte questions (%s)\n", name,
                    kQuestionRecordSize, counted(size, "byte").c_str());
    else if (records < kMoveSpan)
      sysop_message("Category file %s holds %s; a turn may need %d\n", name, counted(records, "question").c_str(),
                    kMoveSpan);
  }
}
