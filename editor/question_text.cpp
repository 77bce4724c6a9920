#include "editor/question_text.h"

#include <cstring>

namespace {

enum LineKind { kBlank, kComment, kNumber, kQuestion, kAnswer, kOther, kLineKinds };
enum State { kBetween, kNumbered, kAsked, kStates };

struct Parser {
  std::vector<questions_struct>* records;
  std::string* error;
  size_t line_no = 0;
  size_t entry_line = 0;     // where the entry being read began
  std::string_view line;     // the current line without its line end
  std::string_view text;     // the text after "[", "Q:" or "A:"
  questions_struct entry;
  bool numbered = false;
  State state = kBetween;
};

bool fail(Parser& p, const std::string& what) {
  *p.error = "line " + std::to_string(p.line_no) + ": " + what;
  return false;
}

// The text after a "Q:" or "A:": one blank after the colon is part of the
// syntax, everything else belongs to the text.
std::string_view field_after_colon(std::string_view line) {
  std::string_view rest = line.substr(2);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  return rest;
}

LineKind classify(Parser& p) {
  std::string_view l = p.line;
  if (l.find_first_not_of(" \t") == std::string_view::npos) return kBlank;
  if (l[0] == '#') return kComment;
  if (l[0] == '[') {
    p.text = l.substr(1);
    return kNumber;
  }
  if (l.size() >= 2 && l[1] == ':' && (l[0] == 'Q' || l[0] == 'A')) {
    p.text = field_after_colon(l);
    return l[0] == 'Q' ? kQuestion : kAnswer;
  }
  return kOther;
}

void begin_entry(Parser& p) {
  std::memset(&p.entry, 0, sizeof p.entry);
  p.numbered = false;
  p.entry_line = p.line_no;
}

bool store_text(Parser& p, char* field, const char* name) {
  if (p.text.size() > kTextMax)
    return fail(p, std::string("the ") + name + " is " + std::to_string(p.text.size()) +
                       " bytes long; at most 80 fit");
  if (p.text.find('\0') != std::string_view::npos)
    return fail(p, std::string("the ") + name + " holds a NUL byte");
  // Only one CR is dropped as part of the line end; a text that still ends
  // in one would lose it on the way back to text.
  if (!p.text.empty() && p.text.back() == '\r')
    return fail(p, std::string("the ") + name + " ends in a carriage return");
  std::memcpy(field, p.text.data(), p.text.size());
  return true;
}

// ---- transitions: one per (state, line kind) that the format allows ----

bool skip(Parser&) { return true; }

bool take_number(Parser& p) {
  begin_entry(p);
  std::string_view t = p.text;
  size_t close = t.find(']');
  std::string_view digits = t.substr(0, close);
  bool ok = close != std::string_view::npos && !digits.empty() && digits.size() <= kNumQuestDigits &&
            digits.find_first_not_of("0123456789") == std::string_view::npos &&
            t.substr(close + 1).find_first_not_of(" \t") == std::string_view::npos;
  if (!ok) return fail(p, "a number line is \"[\" and 1 to 4 digits and \"]\"");
  std::memcpy(p.entry.num_quest, digits.data(), digits.size());
  p.numbered = true;
  p.state = kNumbered;
  return true;
}

bool take_question(Parser& p) {
  if (!store_text(p, p.entry.quest, "question")) return false;
  p.state = kAsked;
  return true;
}

bool start_with_question(Parser& p) {
  begin_entry(p);
  return take_question(p);
}

bool take_answer(Parser& p) {
  if (!store_text(p, p.entry.answer, "answer")) return false;
  if (!p.numbered) {
    std::string position = std::to_string(p.records->size() + 1);
    if (position.size() > kNumQuestDigits)
      return fail(p, "entry " + position + " has no number, and its position does not fit in 4 digits");
    std::memcpy(p.entry.num_quest, position.data(), position.size());
  }
  p.records->push_back(p.entry);
  p.state = kBetween;
  return true;
}

bool answer_first(Parser& p) { return fail(p, "an \"A:\" line before the entry's \"Q:\" line"); }
bool second_number(Parser& p) {
  return fail(p, "a number line inside the entry of line " + std::to_string(p.entry_line));
}
bool second_question(Parser& p) {
  return fail(p, "a second \"Q:\" line in the entry of line " + std::to_string(p.entry_line));
}
bool gap_in_entry(Parser& p) {
  return fail(p, "a blank line inside the entry of line " + std::to_string(p.entry_line));
}
bool unknown_line(Parser& p) { return fail(p, "not a comment, \"[N]\", \"Q:\" or \"A:\" line"); }

using Transition = bool (*)(Parser&);
constexpr Transition kTable[kStates][kLineKinds] = {
    //           blank         comment  number         question             answer        other
    /*between*/ {skip,         skip,    take_number,   start_with_question, answer_first, unknown_line},
    /*numbered*/{gap_in_entry, skip,    second_number, take_question,       answer_first, unknown_line},
    /*asked*/   {gap_in_entry, skip,    second_number, second_question,     take_answer,  unknown_line},
};

}  // namespace

bool parse_question_text(std::string_view text, std::vector<questions_struct>& records,
                         std::string& error) {
  records.clear();
  Parser p;
  p.records = &records;
  p.error = &error;
  size_t at = 0;
  bool ok = true;
  while (ok && at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    p.line = text.substr(at, end - at);
    if (!p.line.empty() && p.line.back() == '\r') p.line.remove_suffix(1);
    at = end + 1;
    ++p.line_no;
    ok = kTable[p.state][classify(p)](p);
  }
  if (ok && p.state != kBetween) {
    ++p.line_no;
    ok = fail(p, "the entry of line " + std::to_string(p.entry_line) + " ends without " +
                     (p.state == kNumbered ? "its \"Q:\" line" : "its \"A:\" line"));
  }
  if (!ok) records.clear();
  return ok;
}

namespace {

template <size_t N>
void check_text(std::string_view text, const char (&field)[N], const std::string& where,
                const char* name, std::vector<std::string>& problems) {
  if (!field_terminated(field)) problems.push_back(where + name + " has no terminating zero");
  if (text.find('\n') != std::string_view::npos) problems.push_back(where + name + " holds a line feed");
  if (!text.empty() && text.back() == '\r') problems.push_back(where + name + " ends in a carriage return");
}

}  // namespace

std::string format_question_text(const std::vector<questions_struct>& records,
                                 std::vector<std::string>& problems) {
  std::string out;
  for (size_t i = 0; i < records.size(); ++i) {
    const questions_struct& r = records[i];
    std::string where = "record " + std::to_string(i + 1) + ": the ";
    std::string_view number = field_text(r.num_quest), question = field_text(r.quest),
                     answer = field_text(r.answer);
    if (number.empty() || number.size() > kNumQuestDigits ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
      problems.push_back(where + "number \"" + std::string(number) + "\" is not 1 to 4 digits");
    check_text(question, r.quest, where, "question", problems);
    check_text(answer, r.answer, where, "answer", problems);
    if (i) out += '\n';
    out += '[';
    out += number;
    out += "]\nQ: ";
    out += question;
    out += "\nA: ";
    out += answer;
    out += '\n';
  }
  return out;
}
