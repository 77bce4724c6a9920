#include "editor/tools.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/questions.h"
#include "editor/question_text.h"
#include "pc/pc.h"

namespace {

// The game's second draw reaches record 101 at most (two moves of up to 50
// records and the record between them), so a file needs 102 records.
constexpr size_t kRecordsTheGameReaches = 102;

bool read_whole_file(const char* name, std::string& bytes, FILE* err) {
  FILE* f = pc::fopen(name, "rb");
  if (!f) {
    std::fprintf(err, "quoredit: cannot open %s: %s\n", name, std::strerror(errno));
    return false;
  }
  bytes.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(err, "quoredit: cannot read %s\n", name);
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
  if (!read_whole_file(datfile, bytes, err)) return 1;
  std::vector<std::string> problems;
  std::string text = "# Questions of " + std::string(datfile) + "\n" +
                     format_question_text(split_records(bytes), problems);
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) != 0) {
    std::fprintf(err, "quoredit: cannot write the text: %s\n", std::strerror(errno));
    return 1;
  }
  if (size_t rest = bytes.size() % kQuestionRecordSize)
    problems.push_back(std::to_string(rest) + " bytes at the end make no whole record");
  for (const std::string& p : problems)
    std::fprintf(err, "quoredit: %s: %s; the text is not exact\n", datfile, p.c_str());
  return problems.empty() ? 0 : 1;
}

int import_questions(const char* textfile, const char* datfile, bool force, FILE* err) {
  std::string text, error;
  if (!read_whole_file(textfile, text, err)) return 1;
  std::vector<questions_struct> records;
  if (!parse_question_text(text, records, error)) {
    std::fprintf(err, "quoredit: %s %s; %s not written\n", textfile, error.c_str(), datfile);
    return 1;
  }
  // "x": created here or not at all, so an existing file stays untouched.
  FILE* f = pc::fopen(datfile, force ? "wb" : "wbx");
  if (!f) {
    if (errno == EEXIST)
      std::fprintf(err, "quoredit: %s exists already; --force replaces it\n", datfile);
    else
      std::fprintf(err, "quoredit: cannot create %s: %s\n", datfile, std::strerror(errno));
    return 1;
  }
  bool ok = true;
  for (const questions_struct& r : records) ok = ok && write_question(f, r);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(err, "quoredit: writing %s failed; the file is incomplete\n", datfile);
    std::remove(pc::host_path(datfile).c_str());
    return 1;
  }
  return 0;
}

int check_questions(const char* datfile, FILE* out) {
  std::string bytes;
  if (!read_whole_file(datfile, bytes, out)) return 1;
  std::vector<questions_struct> records = split_records(bytes);
  std::vector<std::string> problems;
  if (size_t rest = bytes.size() % kQuestionRecordSize)
    problems.push_back("the length, " + std::to_string(bytes.size()) + " bytes, is not a multiple of " +
                       std::to_string(kQuestionRecordSize) + ": " + std::to_string(rest) +
                       " bytes at the end make no whole record");
  if (records.size() < kRecordsTheGameReaches)
    problems.push_back(std::to_string(records.size()) + " records; the game needs at least " +
                       std::to_string(kRecordsTheGameReaches));
  std::unordered_map<std::string, size_t> first_of;
  for (size_t i = 0; i < records.size(); ++i) {
    const questions_struct& r = records[i];
    std::string where = "record " + std::to_string(i + 1) + " (number \"" +
                        std::string(field_text(r.num_quest)) + "\"): ";
    if (!field_terminated(r.num_quest)) problems.push_back(where + "the number has no terminating zero");
    if (!field_terminated(r.quest)) problems.push_back(where + "the question has no terminating zero");
    if (!field_terminated(r.answer)) problems.push_back(where + "the answer has no terminating zero");
    std::string_view question = field_text(r.quest);
    if (question.empty()) problems.push_back(where + "the question is empty");
    if (field_text(r.answer).empty()) problems.push_back(where + "the answer is empty");
    auto [it, fresh] = first_of.emplace(fold_case(question), i);
    if (!fresh && !question.empty())
      problems.push_back(where + "repeats the question of record " + std::to_string(it->second + 1));
  }
  for (const std::string& p : problems) std::fprintf(out, "%s: %s\n", datfile, p.c_str());
  if (problems.empty()) std::fprintf(out, "%s: %zu records, no problems found\n", datfile, records.size());
  return problems.empty() ? 0 : 1;
}

namespace {

int usage(FILE* err) {
  std::fputs(
      "usage: quoredit                          the question editor\n"
      "       quoredit --export FILE.DAT        the questions as text on standard output\n"
      "       quoredit --import [--force] TEXT FILE.DAT\n"
      "                                         a question file from a text\n"
      "       quoredit --check FILE.DAT         what would hurt the game in a question file\n",
      err);
  return 2;
}

}  // namespace

int run_tool(int argc, const char* const* argv, FILE* out, FILE* err) {
  if (argc <= 1) return -1;
  std::string_view command = argv[1];
  std::vector<const char*> names;
  bool force = false;
  for (int i = 2; i < argc; ++i) {
    if (command == "--import" && std::string_view(argv[i]) == "--force")
      force = true;
    else
      names.push_back(argv[i]);
  }
  if (command == "--export" && names.size() == 1) return export_questions(names[0], out, err);
  if (command == "--import" && names.size() == 2) return import_questions(names[0], names[1], force, err);
  if (command == "--check" && names.size() == 1) return check_questions(names[0], out);
  return usage(err);
}
