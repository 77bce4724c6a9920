// Screen files prepared by the sysop, sent through the console so that
// they show on the caller's terminal and the local screen alike. Files are
// read as DOS text: carriage returns are dropped and Ctrl-Z ends the file.
// They are taken from blocks read whole, so no line is too long and a
// large file costs no call per character to read. A caller who hangs up,
// or the sysop's F9, ends the session at the next line of the file,
// however much is left.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "console/emulator.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

constexpr int kPageLines = 22;
constexpr int kCtrlZ = 26;

const char kMorePrompt[] = "<N>onstop or <ENTER> for more? ";
const char kMoreEraser[] = "\r                               \r";
const char kBreakPrompt[] = "<S>top, <N>onstop or <ENTER> for more? ";
const char kBreakEraser[] = "\r                                       \r";
static_assert(sizeof kMorePrompt - 1 == 31 && sizeof kMoreEraser - 1 == 33);
static_assert(sizeof kBreakPrompt - 1 == 39 && sizeof kBreakEraser - 1 == 41);

class TextFile {
 public:
  explicit TextFile(const char* name)
      : file_(name && *name ? pc::fopen(name, "rb") : nullptr) {}
  ~TextFile() {
    if (file_) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool is_open() const { return file_ != nullptr; }

  // The next run of characters as DOS text mode gives them, at *run, and
  // its length; 0 at the end of the file. A run holds no carriage return
  // and ends at the first line feed, which it includes, so that the pager
  // sees every line end. Valid until the next read.
  size_t next_run(const unsigned char** run) {
    for (;;) {
      if (at_ == length_ && !fill()) return 0;
      const unsigned char* start = block_ + at_;
      // The run ends after the first line feed, or before a carriage
      // return or Ctrl-Z that comes sooner. Each search stops where the
      // one before found something, the line end first since every line
      // has one, and memchr takes many bytes a step.
      const unsigned char* end = block_ + length_;
      const unsigned char* p = find_or(start, end, '\n');
      if (p < end) ++p;
      p = find_or(start, p, '\r');
      p = find_or(start, p, kCtrlZ);
      if (p > start) {
        assert(std::memchr(start, '\r', static_cast<size_t>(p - start)) == nullptr);
        at_ = static_cast<size_t>(p - block_);
        *run = start;
        return static_cast<size_t>(p - start);
      }
      if (*p == kCtrlZ) {
        ended_ = true;
        return 0;
      }
      ++at_;  // a carriage return, dropped
    }
  }

  // The next character as DOS text mode gives it, or EOF. A read error (a
  // directory opened by name, a file that vanished) ends the file too.
  int next() {
    for (;;) {
      if (at_ == length_ && !fill()) return EOF;
      unsigned char c = block_[at_++];
      if (c == kCtrlZ) {
        ended_ = true;
        return EOF;
      }
      if (c != '\r') return c;
    }
  }

 private:
  // The first c in [from, to), or to.
  static const unsigned char* find_or(const unsigned char* from, const unsigned char* to, int c) {
    const void* found = std::memchr(from, c, static_cast<size_t>(to - from));
    return found ? static_cast<const unsigned char*>(found) : to;
  }

  bool fill() {
    if (!file_ || ended_) return false;
    length_ = std::fread(block_, 1, sizeof block_, file_);
    at_ = 0;
    if (length_ == 0) ended_ = true;
    return length_ > 0;
  }

  FILE* file_;
  bool ended_ = false;
  unsigned char block_[4096];
  size_t at_ = 0, length_ = 0;
};

// The paging step both displays share: counts the lines sent while paging
// is on and says when a line end fills a page.
class Pager {
 public:
  bool page_full(int c) {
    if (c != '\n' || !on_ || ++lines_ < kPageLines) return false;
    lines_ = 0;
    return true;
  }
  void nonstop() { on_ = false; }

 private:
  bool on_ = true;
  int lines_ = 0;
};

int upper_key(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// Waits at the prompt for one of the keys in `accepted` (upper case) and
// returns it; every other key is ignored without echo.
int prompt_answer(const char* accepted) {
  for (;;) {
    int key = upper_key(OxGetch());
    for (const char* a = accepted; *a; ++a)
      if (key == static_cast<unsigned char>(*a)) return key;
  }
}

}  // namespace

void OxDisplayFile(const char* name) {
  TextFile file(name);
  if (!file.is_open()) return;
  Pager pager;
  const unsigned char* run;
  for (size_t n = file.next_run(&run); n != 0; n = file.next_run(&run)) {
    put_characters(run, n);
    watch_while_sending();
    if (!pager.page_full(run[n - 1])) continue;
    OxPuts(kMorePrompt);
    if (prompt_answer("\rN") == 'N') pager.nonstop();
    OxPuts(kMoreEraser);
  }
}

void OxDisplayBreakableFile(const char* name) {
  TextFile file(name);
  if (!file.is_open()) return;
  Pager pager;
  for (int c = file.next(); c != EOF; c = file.next()) {
    OxPutch(c);
    if (c == '\n') watch_while_sending();
    if (OxKeyPressed() && OxGetch() == ' ') {
      OxPutch('\n');
      OxSetColor(pc::color::kLightGrey, pc::color::kBlack);
      return;
    }
    if (!pager.page_full(c)) continue;
    OxPuts(kBreakPrompt);
    int answer = prompt_answer("\rNS");
    OxPuts(kBreakEraser);
    if (answer == 'S') return;
    if (answer == 'N') pager.nonstop();
  }
}

void OxDisplayRIPFile(const char* name) {
  Terminal->NonANSIParsingOn();
  TextFile file(name);
  const unsigned char* run;
  for (size_t n = file.next_run(&run); n != 0; n = file.next_run(&run)) {
    put_characters(run, n);
    watch_while_sending();
  }
}
