#include "common/plural.h"
#include "editor/editor.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/utf8.h"
#include "editor/question_text.h"
#include "pc/hardware.h"
#include "pc/pc.h"

reader_struct expression;
char newfile[13];
FILE* editor_input = stdin;
FILE* editor_output = stdout;
bool editor_colour = false;
bool editor_utf8_input = false;
bool editor_utf8_output = false;

namespace {

// A writing run collects its records here and names the file at its end.
constexpr const char* kWorkFile = "QUESTION.DAT";
constexpr size_t kFileNameWidth = sizeof newfile - 1;
// A run numbers its records 1, 2, 3 ... in a field of four digits.
constexpr int kMostRecords = kMostQuestionNumber;
// The bytes of a question or answer typed on a UTF-8 terminal that are
// read: as many characters as the field holds, of up to four bytes each.
constexpr size_t kTypedTextMost = 4 * kTextMax;
// pr_quest pads each text to this many columns.
constexpr size_t kShownColumns = 81;

constexpr const char* kWriteRuler =
    "|--------10---------20---------30---------40---------50---------60--------70|\n\r\n\r";
constexpr const char* kEditRuler =
    "|=-------10---------20---------30---------40---------50---------60-------70=|\n\r\n\r";

enum PcColour {
  kGreen = 2,
  kCyan = 3,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kYellow = 14,
};

// The rest of a line the sysop typed is still waiting to be read: a
// one-character reply takes only the first byte of its line.
bool g_pending = false;
// The file a run holds open, closed on every way out of the program.
FILE* g_open = nullptr;

__attribute__((format(printf, 1, 2))) void say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(editor_output, fmt, ap);
  va_end(ap);
}

// The PC colour numbers as ANSI text colours; the background is left alone.
void colour(int pc_colour) {
  if (!editor_colour) return;
  std::fprintf(editor_output, "\033[%d;3%dm", pc_colour >= 8 ? 1 : 22, pc::kPcToAnsiColor[pc_colour & 7]);
}

[[noreturn]] void finish() {
  if (g_open) std::fclose(g_open);
  g_open = nullptr;
  if (editor_colour) say("\033[0m");
  std::fflush(editor_output);
  pc::exit(0);
}

// One-character reply: the next byte of the input, EOF at its end.
int read_char() {
  std::fflush(editor_output);
  int c = std::getc(editor_input);
  g_pending = c != '\n' && c != EOF;
  return c;
}

int read_char_or_finish() {
  int c = read_char();
  if (c == EOF) finish();
  return c;
}

// Drops what is left of the line the latest one-character reply came from;
// with nothing left it waits for nothing.
void discard_pending() {
  if (!g_pending) return;
  int c;
  while ((c = std::getc(editor_input)) != EOF && c != '\n') {
  }
  g_pending = false;
}

// Line reply: the whole line without its line end (LF or CR LF), cut to
// `width` bytes; the rest of a longer line is dropped so that it cannot
// answer the next prompt. False when the input has ended before the line
// began.
bool read_line(std::string& reply, size_t width) {
  std::fflush(editor_output);
  reply.clear();
  bool any = false, cut = false;
  int c, last = 0;
  while ((c = std::getc(editor_input)) != EOF && c != '\n') {
    any = true;
    last = c;
    if (reply.size() <= width)
      reply += static_cast<char>(c);
    else
      cut = true;
  }
  g_pending = false;
  if (!any && c == EOF) return false;
  if (!cut && last == '\r') reply.pop_back();
  if (reply.size() > width) reply.resize(width);
  return true;
}

std::string read_line_or_finish(size_t width) {
  std::string reply;
  if (!read_line(reply, width)) finish();
  return reply;
}

// A line typed on a UTF-8 terminal as code page 437, at most kTextMax
// characters. Bytes that are not UTF-8 are dropped one by one until a
// character begins again: a sequence cut short (by the line end, or by the
// next key), an overlong form, a lead byte that an erase on a terminal
// without UTF-8 line editing left behind; none shows as a character, so
// none is stored as one. False at the first character code page 437 lacks,
// with its code point and its bytes.
bool cp437_from_typed(std::string_view typed, std::string& text, char32_t& refused,
                      std::string_view& refused_bytes) {
  text.clear();
  for (size_t at = 0; at < typed.size() && text.size() < kTextMax;) {
    char32_t ch;
    size_t n = decode_utf8(typed.substr(at), ch);
    if (n == 0) {
      ++at;
      continue;
    }
    int byte = unicode_to_cp437(ch);
    if (byte < 0) {
      refused = ch;
      refused_bytes = typed.substr(at, n);
      return false;
    }
    text += static_cast<char>(byte);
    at += n;
  }
  assert(text.size() <= kTextMax);
  return true;
}

// A question or answer, asked with its prompt in its colour, as the file
// holds it: code page 437. From a UTF-8 terminal, a reply that holds a
// character code page 437 lacks is refused whole, and the prompt asked
// again: storing the rest would store what the sysop did not type.
std::string ask_text(int prompt_colour, const char* prompt) {
  colour(prompt_colour);
  say("%s", prompt);
  if (!editor_utf8_input) return read_line_or_finish(kTextMax);
  for (;;) {
    std::string typed = read_line_or_finish(kTypedTextMost), text;
    char32_t refused = 0;
    std::string_view refused_bytes;
    if (cp437_from_typed(typed, text, refused, refused_bytes)) return text;
    colour(kLightRed);
    // C1 control codes are shown by their number alone.
    if (refused >= 0xA0)
      say("Sorry, code page 437 has no \"%.*s\" (U+%04X)!! Please type it again.\n\r",
          static_cast<int>(refused_bytes.size()), refused_bytes.data(), static_cast<unsigned>(refused));
    else
      say("Sorry, code page 437 has no U+%04X!! Please type it again.\n\r", static_cast<unsigned>(refused));
    colour(prompt_colour);
    // The prompt again, on the line below the message.
    say("%s", prompt + std::strspn(prompt, "\n\r"));
  }
}

// A stored text on the sysop's screen, padded with blanks to kShownColumns
// characters: for a UTF-8 terminal each code page 437 byte as its
// character, else the bytes as they are.
void show_text(std::string_view cp437) {
  std::string shown = editor_utf8_output ? utf8_from_cp437(cp437) : std::string(cp437);
  size_t pad = cp437.size() < kShownColumns ? kShownColumns - cp437.size() : 0;
  say("%s%*s", shown.c_str(), static_cast<int>(pad), "");
}

// Names DOS would refuse, whatever the host file system takes.
bool valid_file_name(const char* name) {
  if (!name[0]) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || std::strchr("*?\"<>|", c)) return false;
  }
  return true;
}

// The end of a writing run: the work file gets the typed name. An existing
// file of that name is never replaced; then the records stay in the work
// file, and the sysop is told so.
void name_work_file() {
  colour(kLightRed);
  if (!valid_file_name(newfile)) {
    say("Sorry, \"%s\" is not a valid file name!! The questions stay in %s", newfile, kWorkFile);
    return;
  }
  if (pc::rename(kWorkFile, newfile) == 0) {
    say("File named %s", newfile);
    return;
  }
  int error = errno;
  if (error == EEXIST || pc::exists(newfile))
    say("Sorry, %s exists already!! The questions stay in %s", newfile, kWorkFile);
  else if (error == ENOENT || error == ENOTDIR || error == EINVAL || error == ENAMETOOLONG)
    say("Sorry, \"%s\" is not a valid file name!! The questions stay in %s", newfile, kWorkFile);
  else
    say("Sorry, %s could not be named %s (%s)!! The questions stay in %s", kWorkFile, newfile,
        std::strerror(error), kWorkFile);
}

// The file a run works on, asked for at the start of each run.
void ask_file_name() {
  discard_pending();
  colour(kGreen);
  say("Please enter filename: ");
  store_field(newfile, read_line_or_finish(kFileNameWidth));
  colour(kLightCyan);
}

[[noreturn]] void write_failed() {
  colour(kLightRed);
  say("\n\rSorry, unable to write file!!\n\r\n\r");
  finish();
}

// The work file as an earlier run left it, when its last name was refused
// or the editor ended before naming it.
struct Leftover {
  long records = 0;
  long torn_bytes = 0;  // of a record cut short after them
};

bool find_leftover(Leftover& found) {
  FILE* f = pc::fopen(kWorkFile, "rb");
  if (!f) return false;
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  std::fclose(f);
  if (size <= 0) return false;
  found.records = size / static_cast<long>(kQuestionRecordSize);
  found.torn_bytes = size % static_cast<long>(kQuestionRecordSize);
  return true;
}

// The work file without its torn record, so that the records added after
// it stand at whole records. False when it cannot be rewritten.
bool drop_torn_record(const Leftover& left) {
  std::string whole(static_cast<size_t>(left.records) * kQuestionRecordSize, '\0');
  FILE* f = pc::fopen(kWorkFile, "rb");
  if (!f) return false;
  bool read = std::fread(whole.data(), 1, whole.size(), f) == whole.size();
  std::fclose(f);
  return read && pc::replace_file(kWorkFile, whole);
}

// A writing run that finds records of an earlier run in the work file
// names them and lets the sysop decide: keep adding to them (numbered on
// after them) or start afresh without them. They are never mixed into the
// new file unasked. Gives the count the run goes on from, and whether the
// work file is to be emptied at the first record.
int settle_leftover(bool& afresh) {
  afresh = false;
  Leftover left;
  if (!find_leftover(left)) return 0;
  discard_pending();
  colour(kLightRed);
  say("\n\r%s holds %s from an earlier run", kWorkFile, counted(left.records, "question").c_str());
  if (left.torn_bytes) say(" and %s of a torn one", counted(left.torn_bytes, "byte").c_str());
  say(".\n\r");
  for (;;) {
    colour(kLightCyan);
    say("Would you like to (K)eep adding to them, or (S)tart afresh without them? ");
    int choice = read_char_or_finish();
    if (choice >= 'a' && choice <= 'z') choice -= 'a' - 'A';
    if (choice == 'S') {
      afresh = true;
      return 0;
    }
    if (choice == 'K') break;
    discard_pending();
    say("\n\r\n\r");
  }
  if (left.torn_bytes && !drop_torn_record(left)) write_failed();
  return static_cast<int>(left.records);
}

}  // namespace

void quoredit_main() {
  g_pending = false;
  std::memset(&expression, 0, sizeof expression);
  std::memset(newfile, 0, sizeof newfile);
  if (editor_colour) say("\033[2J\033[H");
  colour(kYellow);
  say("\n\r\n\rQuorbit 2.0\n\r");
  say("Questions Editor\n\r");
  colour(kGreen);
  say("A tool for the sysop of a Quorbit door\n\r");
  std::fflush(editor_output);
  pc::sleep(5);
  menu();
}

void menu() {
  for (;;) {
    colour(kLightCyan);
    say("\n\rWould you like to (W)rite a data file, (E)dit one, or (Q)uit? ");
    int choice = read_char_or_finish();
    if (choice >= 'a' && choice <= 'z') choice -= 'a' - 'A';
    if (choice == 'W')
      write_file();
    else if (choice == 'E')
      edit_file();
    else if (choice == 'Q')
      finish();
    else
      say("\n\r\n\r");
  }
}

void write_file() {
  bool afresh;
  int count = settle_leftover(afresh);
  if (count >= kMostRecords) {
    colour(kLightRed);
    say("\n\rA file takes at most %d questions from one run.\n\r", kMostRecords);
    return;
  }
  for (;;) {
    ask_file_name();
    say("\n\rQuestions entered: %d\n\r", count);
    say("Please enter the question number: ");
    // Typed, shown, and then replaced by the run's own count below.
    store_field(expression.num_quest, read_line_or_finish(kNumQuestDigits));
    say(" You MUST enter at least 50 questions for proper operation!!\n\r\n\r");
    say("Please enter your question on line 1- PRESS ENTER\n\r");
    say("Enter your answer on line 2-\n\r");
    say("Press ENTER to save.\n\r");
    colour(kYellow);
    say("%s", kWriteRuler);

    store_field(expression.quest, ask_text(kLightBlue, "Q: "));
    store_field(expression.answer, ask_text(kLightRed, "\n\rA: "));

    // Starting afresh, the earlier run's records go only now, once a
    // question of this run is there to take their place.
    assert(!g_open);
    g_open = pc::fopen(kWorkFile, afresh ? "wb" : "ab");
    afresh = false;
    if (!g_open) {
      colour(kLightRed);
      say("\n\rSorry, unable to open file!!\n\r\n\r");
      finish();
    }
    colour(kCyan);
    say("\n\r\n\rWould you like to enter another question?  ");
    colour(kLightRed);
    // The question was saved with ENTER after its answer, so it is
    // written even when the input ends at this reply.
    int reply = read_char();
    ++count;
    assert(count <= kMostRecords);
    // The run stops at kMostRecords, so the count fits the field's digits.
    std::string number = std::to_string(count).substr(0, sizeof expression.num_quest - 1);
    std::memcpy(expression.num_quest, number.c_str(), number.size() + 1);
    bool written = write_question(g_open, expression);
    if (std::fclose(g_open) != 0) written = false;
    g_open = nullptr;
    if (!written) write_failed();
    if (reply == EOF) finish();
    discard_pending();

    if (reply != 'y' && reply != 'Y') break;
    if (count >= kMostRecords) {
      colour(kLightRed);
      say("\n\rA file takes at most %d questions from one run.\n\r", kMostRecords);
      break;
    }
  }
  name_work_file();
  std::fflush(editor_output);
  pc::sleep(3);
}

void edit_file() {
  for (;;) {
    ask_file_name();
    say("\n\rPlease enter the question number to edit: ");
    discard_pending();
    std::string wanted = read_line_or_finish(kNumQuestDigits);

    assert(!g_open);
    g_open = pc::fopen(newfile, "r+b");
    if (!g_open) {
      say("*** Read error - ensure the file exists ***");
      finish();
    }
    while (read_question(g_open, expression)) {
      if (!same_text_ignoring_case(field_text(expression.num_quest), wanted)) continue;
      pr_quest(expression);
      colour(kGreen);
      say("\n\rIs this the question you want to edit? Y/N ");
      discard_pending();
      int reply = read_char_or_finish();
      if (reply == 'N' || reply == 'n') continue;
      getnew_quest(expression);
      if (std::fseek(g_open, -static_cast<long>(kQuestionRecordSize), SEEK_CUR) != 0 ||
          !write_question(g_open, expression) || std::fflush(g_open) != 0)
        write_failed();
      break;
    }
    std::fclose(g_open);
    g_open = nullptr;

    colour(kCyan);
    say("\n\r\n\rWould you like to edit another question?  ");
    discard_pending();
    int reply = read_char_or_finish();
    if (reply != 'y' && reply != 'Y') return;
  }
}

void pr_quest(const reader_struct& record) {
  colour(kLightBlue);
  say("Question: ");
  colour(kYellow);
  show_text(field_text(record.quest));
  say("\n\r");
  colour(kLightGreen);
  say("Answer  : ");
  colour(kYellow);
  show_text(field_text(record.answer));
  say("\n\r");
}

void getnew_quest(reader_struct& record) {
  say("\n\r");
  colour(kLightCyan);
  say("Please enter your change or new question on line 1- \n\r");
  say("Enter your answer on line 2- PRESS ENTER\n\r");
  say("Press ENTER without typing to retain data to save.\n\r");
  colour(kYellow);
  say("%s", kEditRuler);

  discard_pending();
  std::string question = ask_text(kLightBlue, "Q: ");
  if (!question.empty()) store_field(record.quest, question);

  discard_pending();
  std::string answer = ask_text(kLightRed, "\n\rA: ");
  if (!answer.empty()) store_field(record.answer, answer);
}
