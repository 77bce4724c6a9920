// The terminal-emulator interface and the local ANSI emulator.
//
// The door hands every character it shows locally to Terminal->Putc. The
// virtual operations keep this order: other emulators are written against
// the slots.
#ifndef QUORBIT_CONSOLE_EMULATOR_H
#define QUORBIT_CONSOLE_EMULATOR_H

#include <cstdint>

#include "console/ansi_parser.h"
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
    if (parser_.in_text()) {
      // Text: the parser's state is known here, and a glyph is one test
      // of the character away.
      if (ch >= 0x20 && ch != 0x7F) {
        if (UITryPutGlyph(ch)) return ch;
        return step(ch);
      }
      if (ch != Parser::kEsc) return step(ch);
    } else if (!parser_.extends(ch)) {
      return step(ch);
    }
    if (UICursorRow() > kTextAreaRows) return step(ch);
    parser_.keep(ch);
    return ch;
  }
  int TerminalType() override { return 1; }

 private:
  // The parser calls the actions below.
  template <int>
  friend class AnsiParser;
  // Characters a sequence may hold before its final one.
  using Parser = AnsiParser<254>;

  Parser parser_;
  int16_t saved_row_;
  int16_t saved_column_;
  // The processor clock (pc::clock) at the last bell that rang, or -1.
  long last_bell_ = -1;

  // Putc's full way: every character its short ways do not take; returns
  // ch, so that Putc can end in it.
  int step(unsigned char ch);
  // The parser's actions (console/ansi_parser.h).
  void text(unsigned char ch);
  void not_a_sequence(unsigned char ch);
  void bare(unsigned char final);
  void sequence(unsigned char final);
};

#endif  // QUORBIT_CONSOLE_EMULATOR_H
