// Font tables generated at build time (data/tools/mkfonts.py): bitmap
// fonts from the console fonts in code page 437 order, stroked fonts from
// the Hershey faces.
#ifndef QUORBIT_PC_FONT_DATA_H
#define QUORBIT_PC_FONT_DATA_H

#include <cstdint>

namespace pc::fontdata {

// One byte a pixel row, top row first, bit 7 the leftmost pixel.
extern const uint8_t kFont8x8[256 * 8];
extern const uint8_t kFont8x16[256 * 16];

// Stroked glyphs for the characters 32-126. A glyph is `count` vertices
// from kStrokeVertices[2 * start]: (x, y) pairs in its face's design
// units, y down, capitals from the face's cap_top to its baseline; a pair
// (-128, -128) lifts the pen. left and right bound the glyph's advance.
// The glyphs of an outline face are closed contours, each ending at the
// vertex it starts at.
constexpr int kStrokeFaces = 10;
constexpr int kStrokeGlyphCount = 95;
constexpr int kStrokeFirstChar = 32;
constexpr int kStrokePenUp = -128;
struct StrokeGlyph {
  int32_t start;
  int16_t count;
  int8_t left;
  int8_t right;
};
// Size of a face at the design size: its units times num / den; its
// capitals reach from y = cap_top to the baseline.
struct StrokeFace {
  const char* name;
  int num;
  int den;
  int cap_top;
  int baseline;
};
extern const int8_t kStrokeVertices[];
extern const StrokeGlyph kStrokeGlyphs[kStrokeFaces][kStrokeGlyphCount];
extern const StrokeFace kStrokeFace[kStrokeFaces];

}  // namespace pc::fontdata

#endif  // QUORBIT_PC_FONT_DATA_H
