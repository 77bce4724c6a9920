#include "common/plural.h"
#include "editor/tools.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/cp437.h"
#include "common/questions.h"
#include "common/utf8.h"
#include "editor/question_text.h"
#include "pc/pc.h"

namespace {

// A turn's first draw moves 0 to 50 records from the start, so it reaches
// the first 51; the second draw, after a repeated question, goes on from
// the record after that one and reaches 102 (records 0 to 101).
constexpr size_t kFirstDrawReaches = 51;
constexpr size_t kRecordsTheGameReaches = 102;

// The most records a file can number with the 4 digits of `num_quest`,
// and room for the text of as many, each field in UTF-8 and a comment:
// inputs from anywhere stay within what memory holds without a thought.
constexpr size_t kLargestQuestionFile = kMostQuestionNumber * kQuestionRecordSize;
constexpr size_t kLargestQuestionText = 16 << 20;

bool read_whole_file(const char* name, std::string& bytes, size_t limit, FILE* err) {
  FILE* f = pc::fopen(name, "rb");
  if (!f) {
    std::fprintf(err, "quoredit: cannot open %s: %s\n", name, std::strerror(errno));
    return false;
  }
  bytes.clear();
  char buf[65536];
  size_t n;
  while (bytes.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) {
    std::fprintf(err, "quoredit: cannot read %s\n", name);
  } else if (bytes.size() > limit) {
    std::fprintf(err, "quoredit: %s is larger than %zu bytes, more than a question file or its text can be\n",
                 name, limit);
    ok = false;
  }
  return ok;
}

std::vector<questions_struct> split_records(const std::string& bytes) {
  std::vector<questions_struct> records(bytes.size() / kQuestionRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t raw[kQuestionRecordSize];
    std::memcpy(raw, bytes.data() + i * kQuestionRecordSize, sizeof raw);
    decode_question(raw, records[i]);
  }
  return records;
}

std::string join_records(const std::vector<questions_struct>& records, size_t from, size_t to) {
  assert(from <= to && to <= records.size());
  std::string bytes;
  bytes.reserve((to - from) * kQuestionRecordSize);
  for (size_t i = from; i < to; ++i) {
    uint8_t raw[kQuestionRecordSize];
    encode_question(records[i], raw);
    bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  return bytes;
}

// Letter case folded as the game folds it, for finding repeats.
std::string fold_case(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return s;
}

}  // namespace

int export_questions(const char* datfile, FILE* out, FILE* err) {
  std::string bytes;
  if (!read_whole_file(datfile, bytes, kLargestQuestionFile, err)) return 1;
  std::vector<std::string> problems;
  std::string text = "# Questions of " + std::string(datfile) + "\n" +
                     format_question_text(split_records(bytes), problems);
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) != 0) {
    std::fprintf(err, "quoredit: cannot write the text: %s\n", std::strerror(errno));
    return 1;
  }
  if (size_t rest = bytes.size() % kQuestionRecordSize)
    problems.push_back(counted(rest, "byte") + (rest == 1 ? " at the end makes" : " at the end make") +
                       " no whole record");
  for (const std::string& p : problems)
    std::fprintf(err, "quoredit: %s: %s; the text is not exact\n", datfile, p.c_str());
  return problems.empty() ? 0 : 1;
}

int import_questions(const char* textfile, const char* datfile, bool force, FILE* err) {
  std::string text, error;
  if (!read_whole_file(textfile, text, kLargestQuestionText, err)) return 1;
  std::vector<questions_struct> records;
  if (!parse_question_text(text, records, error)) {
    std::fprintf(err, "quoredit: %s %s; %s not written\n", textfile, error.c_str(), datfile);
    return 1;
  }
  if (records.size() * kQuestionRecordSize > kLargestQuestionFile) {
    std::fprintf(err, "quoredit: %s holds %s, more than the %d a question file can number; %s not written\n",
                 textfile, counted(records.size(), "entry", "entries").c_str(), kMostQuestionNumber, datfile);
    return 1;
  }
  // The game may be reading the file right now: it sees the old records
  // or the new ones, never a part, and a failure leaves the old ones.
  const std::string bytes = join_records(records, 0, records.size());
  if (!(force ? pc::replace_file(datfile, bytes) : pc::create_file(datfile, bytes))) {
    if (errno == EEXIST)
      std::fprintf(err, "quoredit: %s exists already; --force replaces it\n", datfile);
    else
      std::fprintf(err, "quoredit: cannot write %s: %s; it is as it was\n", datfile, std::strerror(errno));
    return 1;
  }
  return 0;
}

namespace {

// What in `text` code page 437 cannot show as text (the first such place),
// or empty when all of it is printable. UTF-8 pasted in from a modern
// system is named as such: its bytes are printable one by one, but they
// show as line-drawing garbage and no caller can type them.
std::string unprintable(std::string_view text) {
  char buf[96];
  for (size_t at = 0; at < text.size(); ++at) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    char32_t ch;
    size_t n = b >= 0x80 ? decode_utf8(text.substr(at), ch) : 0;
    if (n >= 2) {
      int byte = unicode_to_cp437(ch);
      std::snprintf(buf, sizeof buf, "holds UTF-8 at column %zu (U+%04X in %zu bytes)", at + 1,
                    static_cast<unsigned>(ch), n);
      return std::string(buf) + (byte < 0 ? "; code page 437 lacks the character"
                                           : "; code page 437 has it as one byte");
    }
    if (!printable_cp437(b)) {
      std::snprintf(buf, sizeof buf, "holds the control byte 0x%02X at column %zu", b, at + 1);
      return buf;
    }
  }
  return std::string();
}

}  // namespace

int check_questions(const char* datfile, FILE* out) {
  std::string bytes;
  if (!read_whole_file(datfile, bytes, kLargestQuestionFile, out)) return 1;
  std::vector<questions_struct> records = split_records(bytes);
  size_t errors = 0, warnings = 0;
  // An error breaks play; a warning names what is wasted or odd.
  const auto report = [&](bool breaks, const std::string& what) {
    std::fprintf(out, "%s: %s: %s\n", datfile, breaks ? "error" : "warning", what.c_str());
    ++(breaks ? errors : warnings);
  };
  if (size_t rest = bytes.size() % kQuestionRecordSize)
    report(true, "the length, " + std::to_string(bytes.size()) + " bytes, is not a multiple of " +
                     std::to_string(kQuestionRecordSize) + ": " + counted(rest, "byte") +
                     " after record " + std::to_string(records.size()) + (rest == 1 ? " makes" : " make") +
                     " no whole record");
  if (records.size() < kFirstDrawReaches)
    report(true, counted(records.size(), "record") + "; a turn's first draw reaches record " +
                     std::to_string(kFirstDrawReaches) + " and would run past the end");
  else if (records.size() < kRecordsTheGameReaches)
    report(false, counted(records.size(), "record") + "; the second draw after a repeated question reaches record " +
                      std::to_string(kRecordsTheGameReaches) + " and may run past the end");
  else if (records.size() > kRecordsTheGameReaches)
    report(false, (records.size() == kRecordsTheGameReaches + 1
                       ? "record " + std::to_string(records.size()) + " is"
                       : "records " + std::to_string(kRecordsTheGameReaches + 1) + " to " +
                             std::to_string(records.size()) + " are") +
                      " never asked: the game draws from the first " + std::to_string(kRecordsTheGameReaches));
  std::unordered_map<std::string, size_t> first_of;
  for (size_t i = 0; i < records.size(); ++i) {
    const questions_struct& r = records[i];
    std::string where = "record " + std::to_string(i + 1) + " (number \"" +
                        std::string(field_text(r.num_quest)) + "\"): ";
    if (!field_terminated(r.num_quest)) report(true, where + "the number has no terminating zero");
    if (!field_terminated(r.quest)) report(true, where + "the question has no terminating zero");
    if (!field_terminated(r.answer)) report(true, where + "the answer has no terminating zero");
    std::string_view question = field_text(r.quest), answer = field_text(r.answer);
    if (question.empty()) report(true, where + "the question is empty");
    if (answer.empty()) report(true, where + "the answer is empty");
    if (std::string bad = unprintable(question); !bad.empty()) report(true, where + "the question " + bad);
    if (std::string bad = unprintable(answer); !bad.empty()) report(true, where + "the answer " + bad);
    // The game compares the reply and the answer without the blanks around
    // them: such a blank costs nothing in play, but is likely a slip.
    if (!answer.empty() && answer.front() == ' ')
      report(false, where + "the answer starts with a blank, which the game ignores");
    if (!answer.empty() && answer.back() == ' ')
      report(false, where + "the answer ends with a blank, which the game ignores");
    auto [it, fresh] = first_of.emplace(fold_case(question), i);
    if (!fresh && !question.empty())
      report(false, where + "repeats the question of record " + std::to_string(it->second + 1));
  }
  if (errors + warnings == 0)
    std::fprintf(out, "%s: %s, no problems found\n", datfile, counted(records.size(), "record").c_str());
  else
    std::fprintf(out, "%s: %s, %s, %s\n", datfile, counted(records.size(), "record").c_str(),
                 counted(errors, "error").c_str(),
                 counted(warnings, "warning").c_str());
  return errors ? 1 : 0;
}

namespace {

bool read_records(const char* name, std::vector<questions_struct>& records, FILE* err) {
  std::string bytes;
  if (!read_whole_file(name, bytes, kLargestQuestionFile, err)) return false;
  if (bytes.size() % kQuestionRecordSize != 0) {
    std::fprintf(err, "quoredit: %s is not a whole number of records (quoredit --check %s tells more)\n", name,
                 name);
    return false;
  }
  records = split_records(bytes);
  return true;
}

bool same_record_text(const questions_struct& a, const questions_struct& b) {
  return field_text(a.quest) == field_text(b.quest) && field_text(a.answer) == field_text(b.answer);
}

}  // namespace

namespace {

// Holds the directories of the file and the reserve for one rotation. Two
// rotations at once would each write the file and the reserve from what
// they read, and one's file with the other's reserve loses records: the
// second is refused. The game reads without the lock and never waits.
class RotationLock {
 public:
  bool take(const char* dosname, FILE* err) {
    int handle = pc::lock_directory_of(dosname);
    if (handle >= 0) {
      handles_.push_back(handle);
      return true;
    }
    if (errno == EWOULDBLOCK)
      std::fprintf(err, "quoredit: another rotation is at work in the directory of %s; nothing written\n", dosname);
    else
      std::fprintf(err, "quoredit: cannot lock the directory of %s: %s\n", dosname, std::strerror(errno));
    return false;
  }
  ~RotationLock() {
    for (int h : handles_) pc::unlock_directory(h);
  }

 private:
  std::vector<int> handles_;
};

}  // namespace

int shuffle_questions(const char* datfile, const char* reserve, uint64_t seed, FILE* out, FILE* err) {
  RotationLock lock;
  if (!lock.take(datfile, err) || (reserve && !lock.take(reserve, err))) return 1;
  std::vector<questions_struct> pool, spares;
  if (!read_records(datfile, pool, err)) return 1;
  const size_t own = pool.size();
  size_t dropped = 0;
  if (reserve) {
    if (pc::host_path(reserve) == pc::host_path(datfile)) {
      std::fprintf(err, "quoredit: the reserve %s is the file itself\n", reserve);
      return 1;
    }
    if (!read_records(reserve, spares, err)) return 1;
    // A rotation cut short between its two renames leaves records in both
    // files; each comes back once.
    for (const questions_struct& r : spares) {
      bool known = false;
      for (size_t i = 0; i < own && !known; ++i) known = same_record_text(pool[i], r);
      if (known)
        ++dropped;
      else
        pool.push_back(r);
    }
  }
  // Without a reserve the file keeps all its records; with one it is
  // refilled to as many as the game reaches, and the rest wait.
  const size_t kept = reserve ? std::min(pool.size(), kRecordsTheGameReaches) : own;
  assert(reserve || kept == pool.size());
  if (kept < kFirstDrawReaches) {
    std::fprintf(err, "quoredit: %s would hold %zu records; the game needs at least %zu; nothing written\n",
                 datfile, kept, kFirstDrawReaches);
    return 1;
  }
  // Where each record came from goes along: a record at or past `own`
  // is the reserve's.
  std::vector<size_t> origin(pool.size());
  for (size_t i = 0; i < origin.size(); ++i) origin[i] = i;
  std::mt19937_64 random(seed);
  for (size_t i = pool.size(); i > 1; --i) {
    size_t j = random() % i;
    std::swap(pool[i - 1], pool[j]);
    std::swap(origin[i - 1], origin[j]);
  }

  // With a reserve, three writes, each of which may fail, and after each
  // the two files hold every record at least once: the reserve first with
  // its new records and those of its old ones that move into the file,
  // then the file, then the reserve without the ones that moved.
  std::vector<questions_struct> waiting(pool.begin() + static_cast<std::ptrdiff_t>(kept), pool.end());
  for (size_t i = 0; i < kept; ++i)
    if (origin[i] >= own) waiting.push_back(pool[i]);
  // The reserve's first write holds every record the file will not.
  assert(waiting.size() >= pool.size() - kept);
  const size_t moving = waiting.size() - (pool.size() - kept);
  if (reserve && !pc::replace_file(reserve, join_records(waiting, 0, waiting.size()))) {
    std::fprintf(err, "quoredit: cannot replace %s: %s; it and %s are unchanged\n", reserve, std::strerror(errno),
                 datfile);
    return 1;
  }
  if (!pc::replace_file(datfile, join_records(pool, 0, kept))) {
    std::fprintf(err, "quoredit: cannot replace %s: %s; it is unchanged", datfile, std::strerror(errno));
    if (reserve) std::fprintf(err, ", and %s holds records of it as well", reserve);
    std::fputc('\n', err);
    return 1;
  }
  if (reserve && moving > 0 && !pc::replace_file(reserve, join_records(pool, kept, pool.size()))) {
    std::fprintf(err, "quoredit: %s is rotated, but cannot replace %s: %s; it still holds %zu records now in %s\n",
                 datfile, reserve, std::strerror(errno), moving, datfile);
    return 1;
  }
  size_t from_reserve = 0;
  for (size_t i = 0; i < kept; ++i)
    for (const questions_struct& r : spares) from_reserve += same_record_text(pool[i], r) ? 1 : 0;
  std::fprintf(out, "%s: %s in a new order", datfile, counted(kept, "record").c_str());
  if (reserve)
    std::fprintf(out, ", %zu of them from %s; %s: %s", from_reserve, reserve, reserve,
                 counted(pool.size() - kept, "record").c_str());
  std::fputc('\n', out);
  if (dropped)
    std::fprintf(out, "%s: %s that %s holds as well %s gone from it\n", reserve,
                 counted(dropped, "record").c_str(), datfile, dropped == 1 ? "is" : "are");
  return 0;
}
