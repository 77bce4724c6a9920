// UTF-8 (RFC 3629), the form in which text crosses between the PC's code
// page and the world: a caller's terminal, the sysop's terminal and
// window, quoredit's text files, the league's web page. One decoder, strict, for a stream read
// a byte at a time (a line) and for text held whole (a file, a typed
// line) alike.
#ifndef QUORBIT_COMMON_UTF8_H
#define QUORBIT_COMMON_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// A character of the Basic Multilingual Plane (every one code page 437
// shows) as UTF-8 in `out`; the number of bytes, 1 to 3.
size_t encode_utf8(char32_t ch, char (&out)[3]);

// Decodes UTF-8 a byte at a time. Malformed: a byte that never starts a
// character (a continuation byte alone, C0, C1, F5-FF), a sequence cut
// short by a byte that is no continuation, an overlong form, a surrogate,
// a code point past U+10FFFF. Each malformed stretch is reported once, and
// the byte that cut a sequence short starts afresh.
class Utf8Decoder {
 public:
  enum class Kind : uint8_t {
    kMore,       // the byte is part of a character still coming
    kCharacter,  // the byte completes `ch`
    kMalformed,  // see above; with `again`, the byte itself is still unread
  };
  struct Result {
    Kind kind;
    char32_t ch;
    bool again;
  };

  Result feed(uint8_t b);
  // True while a character is part way through.
  bool mid_sequence() const { return missing_ > 0; }

 private:
  char32_t code_ = 0;
  char32_t least_ = 0;  // smallest code point the sequence's length may hold
  int missing_ = 0;     // continuation bytes still to come
};

// One character of UTF-8 at the start of `in`: its code point in `ch` and
// its length, or 0 when the bytes there are malformed or cut short by the
// end of `in` (also for an empty `in`).
size_t decode_utf8(std::string_view in, char32_t& ch);

#endif  // QUORBIT_COMMON_UTF8_H
