/*
 * Converts between code points and UTF-8 bytes. In the decoder a lead byte sets the count of
 * continuation bytes due and the least value allowed, and later calls shift in six bits apiece
 * until the count is zero. decode_utf8 runs a fresh decoder up to its first character or error.
 */
#include "common/utf8.h"

#include <cassert>

namespace {

enum ByteClass : uint8_t { kAscii, kFollow, kLead2, kLead3, kLead4, kNever };

ByteClass byte_class(uint8_t b) {
  if (b < 0x80) return kAscii;
  if (b < 0xC0) return kFollow;
  if (b < 0xC2) return kNever;  // C0, C1: only ever overlong
  if (b < 0xE0) return kLead2;
  if (b < 0xF0) return kLead3;
  if (b < 0xF5) return kLead4;
  return kNever;  // past U+10FFFF
}

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool surrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

}  // namespace

size_t encode_utf8(char32_t ch, char (&out)[3]) {
  assert(ch <= 0xFFFF && !surrogate(ch));
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    return 2;
  }
  // U+20AC, for example, becomes E2 82 AC.
  out[0] = static_cast<char>(0xE0 | (ch >> 12));
  out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (ch & 0x3F));
  return 3;
}

Utf8Decoder::Result Utf8Decoder::feed(uint8_t b) {
  ByteClass c = byte_class(b);
  if (missing_ > 0) {
    if (c != kFollow) {
      // Cleared first, so that the same byte fed again is judged as a start.
      missing_ = 0;
      return {Kind::kMalformed, 0, true};
    }
    code_ = (code_ << 6) | (b & 0x3F);
    if (--missing_ > 0) return {Kind::kMore, 0, false};
    // The value is judged only once complete: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
    // the surrogate D800.
    if (code_ < least_ || code_ > kLastCodePoint || surrogate(code_)) return {Kind::kMalformed, 0, false};
    return {Kind::kCharacter, code_, false};
  }
  switch (c) {
    case kAscii: return {Kind::kCharacter, b, false};
    case kLead2: code_ = b & 0x1F, missing_ = 1, least_ = 0x80; break;
    case kLead3: code_ = b & 0x0F, missing_ = 2, least_ = 0x800; break;
    case kLead4: code_ = b & 0x07, missing_ = 3, least_ = 0x10000; break;
    case kFollow:
    case kNever: return {Kind::kMalformed, 0, false};
  }
  return {Kind::kMore, 0, false};
}

size_t decode_utf8(std::string_view in, char32_t& ch) {
  Utf8Decoder decoder;
  for (size_t i = 0; i < in.size(); ++i) {
    Utf8Decoder::Result r = decoder.feed(static_cast<uint8_t>(in[i]));
    // A caller must test for 0, since `ch` is left unset here.
    if (r.kind == Utf8Decoder::Kind::kMalformed) return 0;
    if (r.kind == Utf8Decoder::Kind::kCharacter) {
      ch = r.ch;
      return i + 1;
    }
  }
  return 0;
}
