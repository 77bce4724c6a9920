// RIPscrip art's text in the stroked fonts, as the art draws it: titles in
// the outline fonts 9 and 10 whose letters are then filled from a point
// inside each, and lines laid out by the widths the scaled design gives.
// The screens are saved as PNG files in build/tests/rip-screens/ and the
// pixels checked in the saved picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "rip_fixture.h"
#include "tests/png_picture.h"

namespace {

using riptest::mega;
using riptest::RipTest;

constexpr uint32_t kWhite = 0xFFFFFF;  // colour 15, the letters' outlines
constexpr uint32_t kRed = 0xFF5555;    // colour 12, the fills
constexpr uint32_t kBlack = 0x000000;

// The screen as the saved PNG shows it.
Png snapshot(const std::string& name) {
  std::string dir = QB_BINARY_DIR "/tests/rip-screens";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".png";
  Png out;
  if (pc::save_png(path.c_str())) read_png(path, &out);
  return out;
}

std::string font_style(int font, int size) { return "|Y" + mega(font, 2) + "00" + mega(size, 2) + "00"; }

// Text at (x, y) in colour 15, as art writes it.
std::string text_at(int font, int size, int x, int y, const std::string& text) {
  return font_style(font, size) + "|c0F|@" + mega(x, 2) + mega(y, 2) + text;
}

// A solid fill in colour 12 from (x, y), bounded by colour 15.
std::string fill_at(int x, int y) { return "|S010C|F" + mega(x, 2) + mega(y, 2) + "0F"; }

// Where each letter of a text drawn at x starts, and where the text ends,
// by the library's widths in the current style.
std::vector<int> letter_starts(int x, const std::string& text) {
  std::vector<int> at;
  for (char c : text) {
    at.push_back(x);
    char one[2] = {c, '\0'};
    x += pc::textwidth(one);
  }
  at.push_back(x);
  return at;
}

// The pixels of colour c in columns [x0, x1) of the picture, and their
// rows' extent.
struct Count {
  int pixels = 0, top = 9999, bottom = -1;
};
Count tally(const Png& png, int x0, int x1, uint32_t c) {
  Count n;
  for (int y = 0; y < png.height; ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, png.width); ++x)
      if (png.at(x, y) == c) {
        ++n.pixels;
        n.top = std::min(n.top, y);
        n.bottom = std::max(n.bottom, y);
      }
  return n;
}

// Whether every black pixel of the box (x0, y0)-(x1, y1) reaches the box's
// edge through pixels that are not the outline's: none is shut inside a
// letter where its fill did not get.
::testing::AssertionResult nothing_left_unfilled(const Png& png, int x0, int y0, int x1, int y1) {
  int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> stack;
  auto push = [&](int x, int y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return;
    char& s = seen[static_cast<size_t>(y - y0) * w + (x - x0)];
    if (s || png.at(x, y) == kWhite) return;
    s = 1;
    stack.emplace_back(x, y);
  };
  for (int x = x0; x <= x1; ++x) push(x, y0), push(x, y1);
  for (int y = y0; y <= y1; ++y) push(x0, y), push(x1, y);
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (png.at(x, y) == kBlack && !seen[static_cast<size_t>(y - y0) * w + (x - x0)])
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is shut in and unfilled";
  return ::testing::AssertionSuccess();
}

class ArtText : public RipTest {};

// Letters without a hole whose middle, across at half their cell and 12/25
// down from the top of the capitals, is on a stroke: the middle of H's and
// E's bar, of T's and I's stem, where X crosses, on Z's and N's diagonal.
constexpr char kSeeded[] = "HETXZNI";

// The art's way with the outline fonts, in each size: the title written,
// then every letter filled from inside one of its strokes, the text's own
// colour the border. Each fill paints its letter's inside, all of it, and
// nothing outside the letter.
TEST_F(ArtText, FillsSeededInsideOutlineLettersPaintTheirInsidesOnly) {
  for (int font : {pc::EUROPEAN_FONT, pc::BOLD_FONT})
    for (int size = 1; size <= 10; ++size) {
      SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
      pc::settextstyle(font, pc::HORIZ_DIR, size);
      // As many of the letters as fit the screen, from x = 6.
      std::string text = kSeeded;
      while (letter_starts(6, text).back() > 634) text.pop_back();
      ASSERT_GE(text.size(), 2u);
      std::vector<int> at = letter_starts(6, text);
      const int top = 20, height = pc::textheight(text.c_str());
      std::string art = "\f!" + text_at(font, size, 6, top, text);
      for (size_t i = 0; i < text.size(); ++i) art += fill_at((at[i] + at[i + 1]) / 2, top + height * 12 / 25);
      feed(art + "\n");
      Png png = snapshot("outline-fill-" + std::to_string(font) + "-" + std::to_string(size));
      ASSERT_EQ(png.width, 640);
      for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(std::string("letter ") + text[i]);
        Count ink = tally(png, at[i], at[i + 1], kWhite);
        Count fill = tally(png, at[i], at[i + 1], kRed);
        ASSERT_GT(ink.pixels, 0);
        // Wider than a hairline: the inside holds more than the edges at
        // the larger sizes, and at the smallest still half as much.
        EXPECT_GE(fill.pixels * 2, ink.pixels);
        // Within the letter's own rows and columns.
        EXPECT_GE(fill.top, ink.top);
        EXPECT_LE(fill.bottom, ink.bottom);
        EXPECT_TRUE(nothing_left_unfilled(png, at[i], top - 1, at[i + 1] - 1, top + height + 1));
      }
      // Beside and below the text the screen is as it was.
      EXPECT_EQ(tally(png, 0, at[0], kRed).pixels, 0);
      EXPECT_EQ(tally(png, at.back(), 640, kRed).pixels, 0);
      EXPECT_EQ(png.at(639, 349), kBlack);
    }
}

// Titles as the art lays them out at the smallest size: within the room
// it leaves for them, ink and advance alike.
TEST_F(ArtText, TitlesInTheOutlineFontsFitTheRoomTheArtLeaves) {
  struct Case {
    std::string title;
    int room;
  } cases[] = {{"MEMBERS AREA", 235}, {"QUORBIT GAMES", 255}, {"The Quorbit Arena", 267}, {"Welcome, players!", 267}};
  for (int font : {pc::EUROPEAN_FONT, pc::BOLD_FONT})
    for (const Case& c : cases) {
      SCOPED_TRACE("font " + std::to_string(font) + " " + c.title);
      feed("\f!" + text_at(font, 1, 10, 40, c.title) + "\n");
      Png png = snapshot("outline-title");
      ASSERT_EQ(png.width, 640);
      EXPECT_LE(pc::textwidth(c.title.c_str()), c.room);
      EXPECT_GT(tally(png, 10, 10 + c.room, kWhite).pixels, 0);
      EXPECT_EQ(tally(png, 10 + c.room, 640, kWhite).pixels, 0);
      EXPECT_EQ(tally(png, 0, 10, kWhite).pixels, 0);
    }
}

// Every glyph of the outline fonts at the two smallest sizes, to be
// looked at ("|" and "\\" would need escapes in a RIP line:
// they are left out).
TEST_F(ArtText, TheOutlineFontsScreens) {
  for (int font : {pc::EUROPEAN_FONT, pc::BOLD_FONT}) {
    std::string art = "\f!";
    int y = 0;
    for (int size : {1, 2}) {
      pc::settextstyle(font, pc::HORIZ_DIR, size);
      std::string line;
      for (int c = 33; c <= 127; ++c) {
        if (c == '|' || c == '\\') continue;
        std::string more = line + static_cast<char>(c);
        if (c == 127 || pc::textwidth(more.c_str()) > 630) {
          art += text_at(font, size, 4, y, line);
          y += pc::textheight(line.c_str()) * 5 / 4;
          more = std::string(1, static_cast<char>(c));
        }
        line = more;
      }
    }
    feed(art + "\n");
    Png png = snapshot("outline-font-" + std::to_string(font));
    ASSERT_EQ(png.width, 640);
    EXPECT_LT(y, 350);
    EXPECT_GT(tally(png, 0, 640, kWhite).pixels, 1000);
  }
}

// The insides of a glyph drawn alone on a black screen in colour 15, in
// the box (0, 0)-(x1, y1) that has a margin all round: the regions (4-
// connected, as a fill spreads) of pixels not of its colour that its
// outlines shut in and that lie just one outline away from the outside
// (the letter's holes lie further in, behind the inside).
std::vector<std::vector<std::pair<int, int>>> insides(int x1, int y1) {
  int w = x1 + 1;
  auto at = [&](int x, int y) { return static_cast<size_t>(y) * w + x; };
  std::vector<int> label(static_cast<size_t>(w) * (y1 + 1), -1);
  auto ink = [&](int x, int y) { return pc::ega_pixel(x, y) == 15; };
  auto grow = [&](int sx, int sy, int id) {
    std::vector<std::pair<int, int>> stack{{sx, sy}}, region;
    label[at(sx, sy)] = id;
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      region.emplace_back(x, y);
      for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
        if (nx < 0 || nx > x1 || ny < 0 || ny > y1 || label[at(nx, ny)] >= 0 || ink(nx, ny)) continue;
        label[at(nx, ny)] = id;
        stack.emplace_back(nx, ny);
      }
    }
    return region;
  };
  for (int x = 0; x <= x1; ++x)
    for (int y : {0, y1})
      if (label[at(x, y)] < 0 && !ink(x, y)) grow(x, y, 0);
  for (int y = 0; y <= y1; ++y)
    for (int x : {0, x1})
      if (label[at(x, y)] < 0 && !ink(x, y)) grow(x, y, 0);
  std::vector<std::vector<std::pair<int, int>>> found;
  for (int y = 0; y <= y1; ++y)
    for (int x = 0; x <= x1; ++x) {
      if (label[at(x, y)] >= 0 || ink(x, y)) continue;
      auto region = grow(x, y, static_cast<int>(found.size()) + 1);
      bool by_outside = false;
      for (auto [px, py] : region)
        for (auto [qx, qy] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}})
          for (auto [ox, oy] : {std::pair{qx + 1, qy}, {qx - 1, qy}, {qx, qy + 1}, {qx, qy - 1}})
            by_outside = by_outside || (ox >= 0 && ox <= x1 && oy >= 0 && oy <= y1 && label[at(ox, oy)] == 0);
      if (by_outside) found.push_back(region);
    }
  return found;
}

// Every glyph of the outline fonts, at every size: closed outlines (the
// glyph has an inside) and every inside at least 2 pixels wide wherever
// it goes: its 2 x 2 blocks of pixels make one piece, no pinch parts them,
// and they reach every pixel of it but the odd one at a rounded tip.
constexpr size_t kSliver = 12;
TEST_F(ArtText, OutlineGlyphsAreClosedWithRoomInside) {
  for (int font : {pc::EUROPEAN_FONT, pc::BOLD_FONT})
    for (int size = 1; size <= 10; ++size) {
      pc::settextstyle(font, pc::HORIZ_DIR, size);
      for (int c = 33; c < 127; ++c) {
        SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size) + " '" +
                     std::string(1, static_cast<char>(c)) + "'");
        char one[2] = {static_cast<char>(c), '\0'};
        pc::ega_fill(0, 0, 639, 349, 0);
        pc::setcolor(15);
        // Room above the capitals and below the baseline for what reaches
        // beyond them.
        int h = pc::textheight(one);
        pc::outtextxy(4, 4 + h / 2, one);
        int x1 = std::min(639, 4 + pc::textwidth(one) + 4), y1 = std::min(349, 4 + h * 2);
        int w = x1 + 1;
        auto found = insides(x1, y1);
        EXPECT_FALSE(found.empty()) << "no closed outline";
        for (const auto& region : found) {
          // A sliver where two strokes meet at a sharp angle, shut off
          // where the outlines come together, is no stroke's inside.
          if (region.size() < kSliver) continue;
          std::vector<char> in(static_cast<size_t>(w) * (y1 + 1), 0), wide(in.size(), 0);
          auto at = [&](int x, int y) { return static_cast<size_t>(y) * w + x; };
          auto has = [&](const std::vector<char>& v, int x, int y) {
            return x >= 0 && y >= 0 && x <= x1 && y <= y1 && v[at(x, y)];
          };
          for (auto [x, y] : region) in[at(x, y)] = 1;
          int wide_count = 0;
          std::pair<int, int> first{-1, -1};
          for (auto [x, y] : region)
            if (has(in, x + 1, y) && has(in, x, y + 1) && has(in, x + 1, y + 1))
              for (auto [bx, by] : {std::pair{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}})
                if (!wide[at(bx, by)]) {
                  wide[at(bx, by)] = 1;
                  ++wide_count;
                  first = {bx, by};
                }
          EXPECT_GT(wide_count, 0) << "an inside at (" << region[0].first << ", " << region[0].second
                                   << ") is nowhere 2 pixels wide";
          if (wide_count == 0) continue;
          // One piece: all of it reached from one of its pixels.
          std::vector<char> reached(in.size(), 0);
          std::vector<std::pair<int, int>> stack{first};
          reached[at(first.first, first.second)] = 1;
          int reached_count = 0;
          while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            ++reached_count;
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
              if (has(wide, nx, ny) && !reached[at(nx, ny)]) {
                reached[at(nx, ny)] = 1;
                stack.emplace_back(nx, ny);
              }
          }
          EXPECT_EQ(reached_count, wide_count) << "an inside pinched to 1 pixel near (" << first.first << ", "
                                               << first.second << ")";
          for (auto [x, y] : region)
            EXPECT_TRUE(wide[at(x, y)] || has(wide, x + 1, y) || has(wide, x - 1, y) || has(wide, x, y + 1) ||
                        has(wide, x, y - 1))
                << "pixel (" << x << ", " << y << ") of an inside is in a gap 1 pixel wide";
        }
      }
    }
}

}  // namespace
