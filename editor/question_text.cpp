/*
 * Converts question records to and from a line-based UTF-8 text, storing each character as one
 * code page 437 byte. Parsing cuts the input into lines, gives each a kind, and lets a table
 * indexed by state and kind pick the function that handles it. Those functions share one Parser,
 * which gathers an entry piece by piece and appends it to the records once its answer is stored.
 * Formatting goes the other way and gathers problems as it writes, where parsing stops at the
 * first error.
 */
#include "editor/question_text.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/utf8.h"
#include "pc/compose.h"

namespace {

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string code_point(char32_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  return buf;
}

}  // namespace

namespace {

// One character of a field, at its column: its canonical form (the
// ANGSTROM SIGN is the letter A with ring above) in code page 437.
bool store_cp437(char32_t ch, size_t column, std::string& cp437, std::string& why) {
  assert(column == cp437.size() + 1);  // one byte a column
  char32_t canonical = pc::canonical(ch);
  // ASCII maps to itself without a lookup, so a tab arrives at the test below as 9 and is reported
  // as a control character, not as one the code page lacks.
  int byte = canonical < 0x80 ? static_cast<int>(canonical) : unicode_to_cp437(canonical);
  if (byte < 0 || !printable_cp437(static_cast<unsigned char>(byte))) {
    why = "holds " + code_point(canonical) + " at column " + std::to_string(column) + ", " +
          (byte < 0 ? "which code page 437 lacks" : "a control character");
    return false;
  }
  cp437 += static_cast<char>(byte);
  return true;
}

}  // namespace

// Works one character behind the input: each decoded character waits in last until the next one
// shows whether it composes with it. On failure cp437 keeps the characters stored before the bad
// one.
bool cp437_from_utf8(std::string_view utf8, std::string& cp437, std::string& why) {
  cp437.clear();
  // A letter and the combining marks after it that compose with it are one
  // character (Unicode's NFC), as an editor shows them: e and U+0301 are
  // e acute. Columns count such characters.
  size_t column = 0;  // 0: no character yet
  char32_t last = 0;  // the character at `column`, not stored yet
  for (size_t at = 0; at < utf8.size();) {
    char32_t ch;
    size_t n = decode_utf8(utf8.substr(at), ch);
    if (n == 0) {
      // The waiting character stands before the bad byte, so it is stored first; if it fails too,
      // the earlier column is the one reported.
      if (column > 0 && !store_cp437(last, column, cp437, why)) return false;
      why = "is not UTF-8 (byte " + hex_byte(static_cast<unsigned char>(utf8[at])) + " at column " +
            std::to_string(column + 1) + ")";
      return false;
    }
    at += n;
    if (column > 0 && pc::combining_mark(ch)) {
      // The joined character goes on waiting and column stays put, so e and U+0301 count as one
      // column and a further mark can still compose with the result. A mark that does not compose
      // becomes a character of its own below.
      if (char32_t joined = pc::composed(last, ch)) {
        last = joined;
        continue;
      }
    }
    if (column > 0 && !store_cp437(last, column, cp437, why)) return false;
    last = ch;
    ++column;
  }
  // The last character is still waiting when the input ends. Empty input succeeds with an empty
  // result.
  return column == 0 || store_cp437(last, column, cp437, why);
}

std::string utf8_from_cp437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    // Three bytes are enough because every code page 437 character lies below U+10000: e acute
    // takes two, a line-drawing character three.
    char buf[3];
    out.append(buf, encode_utf8(cp437_to_unicode(b), buf));
  }
  return out;
}

namespace {

// The order of these kinds is the column order of kTable, and that of the states its row order;
// the last name in each enum is the count that sizes the table.
enum LineKind { kBlank, kComment, kNumber, kQuestion, kAnswer, kOther, kLineKinds };
enum State { kBetween, kNumbered, kAsked, kStates };

// What the transitions share during one parse. The views point into the caller's text and the two
// pointers at the caller's results, so none of them may outlive the call.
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

// Returns false in every case, so a transition can report an error and stop the parse in one
// statement.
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

// The blank test comes first, which makes l[0] valid afterwards. Marks count only in the first
// column, so an indented "Q:" is kOther. For kinds without a text, p.text keeps its old value.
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
  // Texts are later copied in without a terminator; these zeros end them and fill the rest of each
  // field.
  std::memset(&p.entry, 0, sizeof p.entry);
  p.numbered = false;
  p.entry_line = p.line_no;
}

bool store_text(Parser& p, char* field, const char* name) {
  // Only one CR is dropped as part of the line end; a text that still ends
  // in one would lose it on the way back to text.
  if (!p.text.empty() && p.text.back() == '\r')
    return fail(p, std::string("the ") + name + " ends in a carriage return");
  if (p.text.find('\0') != std::string_view::npos)
    return fail(p, std::string("the ") + name + " holds a NUL byte");
  std::string stored, why;
  if (!cp437_from_utf8(p.text, stored, why)) return fail(p, std::string("the ") + name + " " + why);
  // The limit applies to converted bytes, one a character: 80 e acutes fit although they take 160
  // bytes or more in UTF-8.
  if (stored.size() > kTextMax)
    return fail(p, std::string("the ") + name + " is " + std::to_string(stored.size()) +
                       " characters long; at most 80 fit");
  std::memcpy(field, stored.data(), stored.size());
  return true;
}

// ---- transitions: one per (state, line kind) that the format allows ----

bool skip(Parser&) { return true; }

bool take_number(Parser& p) {
  begin_entry(p);
  std::string_view t = p.text;
  size_t close = t.find(']');
  // Without a "]" close is npos and digits is the whole rest; the first test below then refuses
  // the line. The length test also bounds the copy into num_quest.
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

// An entry without a number line starts here; numbered stays false, which tells take_answer to
// supply the number.
bool start_with_question(Parser& p) {
  begin_entry(p);
  return take_question(p);
}

bool take_answer(Parser& p) {
  if (!store_text(p, p.entry.answer, "answer")) return false;
  if (!p.numbered) {
    // Counts the entries stored so far, not the numbers typed: after [10] and [20], an unnumbered
    // third entry gets "3". Entry 10000 would need five digits and is refused.
    std::string position = std::to_string(p.records->size() + 1);
    if (position.size() > kNumQuestDigits)
      return fail(p, "entry " + position + " has no number, and its position does not fit in 4 digits");
    std::memcpy(p.entry.num_quest, position.data(), position.size());
  }
  // begin_entry cleared the entry, and each text is shorter than its field.
  assert(field_terminated(p.entry.num_quest) && field_terminated(p.entry.quest) &&
         field_terminated(p.entry.answer));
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
// Comments are skipped in every state, blank lines only between entries. A new line kind or state
// needs its column or row here in the enum's order.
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
  // A newline at the very end starts no further line, and a last line without one is still parsed.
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
  // Entries completed before the error are dropped too, so a caller never gets part of a text.
  if (!ok) records.clear();
  return ok;
}

namespace {

// Taking the field as an array reference keeps its size for the terminator test. Only the first
// control byte of a text is reported.
template <size_t N>
void check_text(std::string_view text, const char (&field)[N], const std::string& where,
                const char* name, std::vector<std::string>& problems) {
  if (!field_terminated(field)) problems.push_back(where + name + " has no terminating zero");
  for (char c : text)
    if (!printable_cp437(static_cast<unsigned char>(c))) {
      problems.push_back(where + name + " holds the control byte " + hex_byte(static_cast<unsigned char>(c)));
      break;
    }
}

}  // namespace

// Appends to problems without clearing it. The blank written after each colon is the one the
// parser removes, so a text that itself starts with a blank keeps it on the way back.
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
    out += utf8_from_cp437(question);
    out += "\nA: ";
    out += utf8_from_cp437(answer);
    out += '\n';
  }
  return out;
}
