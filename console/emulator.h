// The terminal-emulator interface and the local ANSI emulator.
//
// The door hands every character it shows locally to Terminal->Putc. The
// virtual operations keep this order: other emulators are written against
// the slots.
#ifndef QUORBIT_CONSOLE_EMULATOR_H
#define QUORBIT_CONSOLE_EMULATOR_H

#include <cstdint>

#include "console/ui.h"

class EMULATORCLASS {
 public:
  virtual void Enable() {}
  virtual void Disable() {}
  virtual void MouseOn() {}
  virtual void MouseOff() {}
  // One character of the output stream; the result is not used.
  virtual int Putc(unsigned char ch) = 0;
  // Nonzero while a key produced by the mouse is queued.
  virtual int mbhit() { return 0; }
  virtual int getmb() { return 0; }
  virtual void putmb(short key) {}
  // -1 when the emulator has consumed the key, else the key unchanged.
  virtual short CheckForKeyboardHit(short key) { return key; }
  virtual void CheckForMouseHit() {}
  virtual void NonANSIParsingOn() {}
  virtual void NonANSIParsingOff() {}
  // 1 ANSI, 2 RIPscrip.
  virtual int TerminalType() { return 0; }

 protected:
  // The active emulator lives for the whole run and is never deleted
  // through the interface.
  ~EMULATORCLASS() = default;
};

// The active emulator; null until the door's start-up has created it.
extern EMULATORCLASS* Terminal;

// ANSI on rows 1-23 of the text screen; rows 24 and 25 belong to the
// status line.
class OXANSIEMULATORCLASS final : public EMULATORCLASS {
 public:
  OXANSIEMULATORCLASS();
  // Defined here, so that the door's output loop, which knows the type,
  // gets the short ways inline. They are the two steps most of a screen is
  // made of: a glyph outside a sequence that lands short of the row's end,
  // and one more character of a sequence before its final one. Both need
  // the cursor in the text area, as every step does; anything else takes
  // the full step. Always inline: left to itself the compiler makes it a
  // call, which costs as much as the short ways themselves.
  [[gnu::always_inline]] int Putc(unsigned char ch) override {
    if (length_ == 0) {
      // Text: the parser's state is known here, and a glyph is one test
      // of the character away.
      if (ch >= 0x20 && ch != 0x7F) {
        if (UITryPutGlyph(ch)) return ch;
        return step(ch);
      }
      if (ch != kEsc) return step(ch);
    } else if (!extends_sequence(ch)) {
      return step(ch);
    }
    if (UICursorRow() > ui_internal::kTextRows) return step(ch);
    sequence_[length_++] = ch;
    return ch;
  }
  int TerminalType() override { return 1; }

 private:
  // Characters a sequence may hold before its final one, so that the
  // final character always finds room in the buffer.
  static constexpr int kSequenceRoom = 254;
  static constexpr unsigned char kEsc = 0x1B;

  // ESC, '[', the parameter characters and the final character; not
  // NUL-terminated. The length is also the parser state: 0 text, 1 after
  // ESC, 2 after ESC[, 3 or more collecting parameters.
  unsigned char sequence_[kSequenceRoom + 1];
  int16_t length_;
  int16_t saved_row_;
  int16_t saved_column_;
  // The processor clock (pc::clock) at the last bell that rang, or -1.
  long last_bell_ = -1;

  // Whether ch is kept as one more character of a sequence: ESC in text,
  // '[' after it, a digit after ESC[, and then digits and semicolons while
  // there is room for them and a final character.
  bool extends_sequence(unsigned char ch) const {
    bool parameter = (ch >= '0' && ch <= '9') || ch == ';';
    if (length_ >= 3) return parameter && length_ < kSequenceRoom;
    if (length_ == 2) return parameter && ch != ';';
    return ch == (length_ == 0 ? kEsc : '[');
  }

  // Putc's full way: every character its short ways do not take; returns
  // ch, so that Putc can end in it.
  int step(unsigned char ch);
  // The steps, one per parser state, for a character that does not
  // extend the sequence.
  void text(unsigned char ch);
  void after_escape(unsigned char ch);
  void after_bracket(unsigned char ch);
  void parameter(unsigned char ch);
  void perform(unsigned char final);
};

#endif  // QUORBIT_CONSOLE_EMULATOR_H
