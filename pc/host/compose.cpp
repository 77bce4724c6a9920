// Canonical composition of what a UTF-8 terminal or text file sends as a
// letter and its accents apart: Unicode's own tables, through utf8proc.
#include <utf8proc.h>

#include "pc/compose.h"

namespace pc {

namespace {

// A character and a mark decompose into a few characters (four at most
// for canonical decompositions); more means they are not one letter.
constexpr utf8proc_ssize_t kMostDecomposed = 8;
constexpr auto kCanonical = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);

}  // namespace

char32_t composed(char32_t ch, char32_t mark) {
  utf8proc_uint8_t text[8];
  utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(ch), text);
  if (mark != 0) length += utf8proc_encode_char(static_cast<utf8proc_int32_t>(mark), text + length);
  if (length == 0) return 0;
  // Decomposed and in canonical order first, as NFC asks, then composed.
  utf8proc_int32_t buffer[kMostDecomposed];
  utf8proc_ssize_t n = utf8proc_decompose(text, length, buffer, kMostDecomposed, kCanonical);
  if (n <= 0 || n > kMostDecomposed) return 0;
  n = utf8proc_normalize_utf32(buffer, n, kCanonical);
  return n == 1 ? static_cast<char32_t>(buffer[0]) : 0;
}

char32_t canonical(char32_t ch) {
  if (ch < 0x80) return ch;
  char32_t one = composed(ch);
  return one >= 0x80 ? one : ch;
}

bool takes_marks(char32_t ch) {
  if (ch < 0x80) return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(ch))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool combining_mark(char32_t ch) {
  utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(ch));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

}  // namespace pc
