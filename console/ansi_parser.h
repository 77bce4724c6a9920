// The ANSI escape-sequence parser that both local emulators share: the
// text screen's (console/emulator.h) and the RIPscrip text window's
// (rip/). It collects ESC "[", the parameter digits and semicolons and the
// final character, and leaves what a sequence does to the emulator, which
// calls step() with its own actions; the graphic-rendition numbers map to
// PC colours through SetTextAttribute, for both.
//
// The sequences taken are those of the local screens: ESC "[" then either
// one letter (A B C D H F K s u: without a number) or a digit, more digits
// and semicolons, and the final character.
#ifndef QUORBIT_CONSOLE_ANSI_PARSER_H
#define QUORBIT_CONSOLE_ANSI_PARSER_H

#include <cassert>
#include <cstdint>

#include "console/ui.h"

// kRoom is how many characters a sequence may hold before its final one;
// a parameter character beyond them drops the sequence (and itself).
template <int kRoom>
class AnsiParser {
  static_assert(kRoom >= 3, "ESC, [ and a digit must fit");

 public:
  static constexpr unsigned char kEsc = 0x1B;

  // What an emulator's actions are told. Each is a member of the Actions
  // class given to step():
  //   text(ch)          a character outside any sequence (never ESC)
  //   not_a_sequence(ch) ESC followed by ch, not "[": the ESC was text
  //   bare(final)       ESC "[" and a character that is no digit
  //   sequence(final)   ESC "[" digits and semicolons, and the final
  //                     character; parameters() reads them
  // The parser is back in text before each is called, so an action may
  // start a sequence again (keep()).

  // Whether ch is kept as one more character of the sequence: ESC in text,
  // "[" after it, a digit after ESC "[", and then digits and semicolons
  // while there is room for them and a final character.
  bool extends(unsigned char ch) const {
    bool parameter = (ch >= '0' && ch <= '9') || ch == ';';
    if (length_ >= 3) return parameter && length_ < kRoom;
    if (length_ == 2) return parameter && ch != ';';
    return ch == (length_ == 0 ? kEsc : '[');
  }
  bool in_text() const { return length_ == 0; }
  // Keeps ch, which extends() has let through.
  void keep(unsigned char ch) {
    assert(extends(ch));
    sequence_[length_++] = ch;
  }
  // Back to text: a sequence being collected is dropped.
  void reset() { length_ = 0; }

  // One character that does not extend the sequence.
  template <class Actions>
  void step(unsigned char ch, Actions& actions) {
    assert(!extends(ch));
    int length = length_;
    length_ = 0;
    switch (length) {
      case 0: actions.text(ch); break;
      case 1: actions.not_a_sequence(ch); break;
      case 2: actions.bare(ch); break;
      default:
        // A parameter character here found no room: too long to be
        // anything we know, the sequence is dropped, and the character.
        if ((ch >= '0' && ch <= '9') || ch == ';') break;
        sequence_[length] = ch;  // ends the last number
        actions.sequence(ch);
        break;
    }
  }

  // The parameters of the sequence being performed, from the first digit;
  // the final character ends them.
  const unsigned char* parameters() const { return sequence_ + 2; }

  // A count or coordinate at p: the 16 bits ascbin leaves, taken as
  // unsigned so that a huge count moves to the edge instead of backwards.
  static long number_at(const unsigned char* p, const unsigned char** after) {
    int16_t value;
    *after = ascbin(p, &value);
    return static_cast<uint16_t>(value);
  }

  // attr changed by each graphic-rendition number of the sequence in turn;
  // an empty field reads as 0.
  int rendition(int attr) const {
    const unsigned char* p = parameters();
    for (;;) {
      int16_t number;
      p = ascbin(p, &number);
      attr = SetTextAttribute(attr, number) & 0xFF;
      if (*p != ';') return attr;
      ++p;
    }
  }

 private:
  // ESC, "[", the parameter characters and the final character; not
  // NUL-terminated. The length is also the parser state: 0 text, 1 after
  // ESC, 2 after ESC "[", 3 or more collecting parameters.
  unsigned char sequence_[kRoom + 1] = {};
  int16_t length_ = 0;
};

#endif  // QUORBIT_CONSOLE_ANSI_PARSER_H
