// Buttons: the face, each edge style, the selected look, labels in every
// place with their hot key marks, icon and clipboard faces, the record a
// mouse button leaves in the region table, and a gallery saved as PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip_fixture.h"

namespace {

using riptest::button;
using riptest::make_image;
using riptest::mega;
using riptest::megas;
using riptest::Pixel;
using riptest::RipTest;
using riptest::shows;
using riptest::Style;
using riptest::write_file;

constexpr int kClipboard = 1, kInvert = 2, kChisel = 8, kRecess = 16, kShadow = 32, kCopy = 64, kIcon = 128,
              kBevel = 512, kMouse = 1024, kUnderline = 2048, kHighlighted = 4096, kSunken = 32768;

// Every pixel of colour c lies in the rectangle, and there are some.
::testing::AssertionResult only_inside(int c, int x0, int y0, int x1, int y1) {
  int inside = 0;
  for (int y = 0; y < pc::kEgaHeight; ++y)
    for (int x = 0; x < pc::kEgaWidth; ++x) {
      if (pc::ega_pixel(x, y) != c) continue;
      if (x < x0 || x > x1 || y < y0 || y > y1)
        return ::testing::AssertionFailure() << "colour " << c << " at (" << x << ", " << y << ")";
      ++inside;
    }
  if (inside == 0) return ::testing::AssertionFailure() << "no pixel of colour " << c;
  return ::testing::AssertionSuccess();
}

class Buttons : public RipTest {
 protected:
  // Draws one button of the style at the rectangle, on a cleared screen.
  void draw(const Style& style, int left, int top, int right, int bottom, const std::string& text = "",
            int hotkey = 0, int state = 0) {
    rip_line({"*"});
    rip_line({style.command(), button(left, top, right, bottom, hotkey, state, text)});
  }

  const MOUSESTRUCT& last_button() const { return *rip->mouse_regions()[rip->mouse_regions().count() - 1].button; }
};

TEST_F(Buttons, TheStylesSizeReplacesTheCommandsCorners) {
  Style style;
  style.width = 10;
  style.height = 10;
  style.flags = kMouse;
  style.surface = 4;
  draw(style, 5, 5, 100, 100);
  EXPECT_TRUE(all_pixels(5, 5, 14, 14, 4));
  EXPECT_EQ(lit(), 100);
  ASSERT_EQ(rip->mouse_regions().count(), 1);
  const MOUSEREGION& r = rip->mouse_regions()[0];
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 14);
  EXPECT_EQ(r.bottom, 14);
  // Only one of the two given: the command's corners.
  style.height = 0;
  draw(style, 5, 5, 20, 8);
  EXPECT_TRUE(all_pixels(5, 5, 20, 8, 4));
  EXPECT_EQ(lit(), 16 * 4);
}

TEST_F(Buttons, ABevelOfTwo) {
  Style style;
  style.flags = kBevel | kMouse;
  style.bevel = 2;
  style.corner = 9;
  draw(style, 10, 10, 20, 20);
  EXPECT_TRUE(all_pixels(10, 10, 20, 20, 7));
  EXPECT_TRUE(shows({{9, 15, 15}, {8, 15, 15}, {15, 9, 15}, {15, 8, 15}, {21, 15, 8}, {22, 15, 8}, {15, 21, 8},
                     {15, 22, 8}, {8, 8, 9}, {9, 9, 9}, {22, 8, 9}, {21, 9, 9}, {22, 22, 9}, {21, 21, 9},
                     {8, 22, 9}, {9, 21, 9}}));
  EXPECT_EQ(lit(), 15 * 15);
  const MOUSESTRUCT& b = last_button();
  EXPECT_EQ(b.outer_left, 8);
  EXPECT_EQ(b.outer_top, 8);
  EXPECT_EQ(b.outer_right, 22);
  EXPECT_EQ(b.outer_bottom, 22);
}

TEST_F(Buttons, TheChiselGrooveFollowsTheHeight) {
  Style style;
  style.flags = kChisel;
  // A button 30 pixels high: insets 4 and 3; the eight lines.
  draw(style, 10, 10, 69, 39);
  EXPECT_TRUE(shows({{30, 13, 8}, {14, 13, 8}, {65, 13, 8}, {65, 20, 15}, {30, 36, 15}, {14, 20, 8}, {30, 14, 15},
                     {64, 20, 8}, {30, 35, 8}, {15, 20, 15}, {40, 25, 7}, {13, 13, 7}, {30, 12, 7}}));
  struct Case {
    int height, h, v;
  } cases[] = {{11, 1, 1}, {12, 3, 2}, {24, 3, 2}, {25, 4, 3}, {39, 4, 3}, {40, 6, 5}, {74, 6, 5}, {75, 7, 5},
               {149, 7, 5}, {150, 8, 6}, {199, 8, 6}, {200, 10, 6}, {249, 10, 6}, {250, 11, 8}, {299, 11, 8},
               {300, 13, 9}, {340, 13, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    draw(style, 10, 5, 60, 5 + c.height - 1);
    EXPECT_TRUE(shows({{10 + c.h, 5 + c.v, 8}, {9 + c.h, 5 + c.v, 7}, {10 + c.h, 4 + c.v, 7}}));
  }
}

TEST_F(Buttons, RecessAndSunkenEdges) {
  Style style;
  style.flags = kRecess | kMouse;
  style.corner = 9;
  rip_line({"*"});
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) pc::ega_set_pixel(x, y, 3);
  rip_line({style.command(), button(30, 30, 50, 40, 0, 0, "")});
  // A ring in the background colour, then dark left and bottom, bright top
  // and right, corner pixels.
  EXPECT_TRUE(shows({{29, 35, 0}, {40, 29, 0}, {51, 35, 0}, {40, 41, 0}, {28, 35, 8}, {40, 28, 15}, {52, 35, 15},
                     {40, 42, 8}, {28, 28, 9}, {52, 28, 9}, {52, 42, 9}, {28, 42, 9}, {27, 35, 3}, {40, 35, 7}}));
  EXPECT_EQ(last_button().outer_left, 28);
  EXPECT_EQ(last_button().outer_bottom, 42);

  style.flags = kSunken;
  draw(style, 30, 30, 50, 40);
  EXPECT_TRUE(shows({{40, 30, 8}, {50, 35, 15}, {40, 40, 15}, {30, 35, 8}, {30, 30, 9}, {50, 30, 9}, {50, 40, 9},
                     {30, 40, 9}, {40, 35, 7}, {29, 35, 0}}));
  EXPECT_EQ(lit(), 21 * 11);
}

TEST_F(Buttons, TheSelectedLookComplementsTheColoursButNotTheLabel) {
  Style style;
  style.flags = kBevel;
  style.bevel = 1;
  style.corner = 9;
  style.label = 14;
  draw(style, 100, 100, 139, 119, "<>OK", 0, 1);
  EXPECT_TRUE(shows({{101, 101, 8}, {99, 110, 0}, {140, 110, 7}, {99, 99, 6}}));
  EXPECT_GT(count(100, 100, 139, 119, 14), 10);
}

TEST_F(Buttons, LabelsInEachPlace) {
  // Font 0 size 1: eight pixels a character and eight high; the label
  // offset is 3. The button is (100, 100)-(139, 119).
  struct Case {
    int orientation, flags2, chisel;
    int x0, y0, x1, y1;  // where the label's pixels are
    const char* what;
  } cases[] = {
      {0, 0, 0, 113, 88, 128, 95, "above, centred: y = 100 - 8 - 5, x = 100 + 20 - 8"},
      {4, 0, 0, 113, 121, 128, 128, "below: y = 119 + 1"},
      {1, 0, 0, 77, 106, 92, 113, "left: \"OK \" ends at the left edge; centred on 110 - 1"},
      {2, 0, 0, 113, 106, 128, 113, "on the face"},
      {3, 0, 0, 148, 106, 163, 113, "right: \" OK  \" from the right edge"},
      {0, 8, 0, 109, 88, 124, 95, "above at the left: \" OK\" from the left edge"},
      {4, 16, 0, 116, 121, 131, 128, "below at the right: \"OK \" ends at the right edge"},
      {2, 8, 1, 112, 106, 127, 113, "on the face at the left, inside the chisel"},
      {2, 16, 1, 113, 106, 128, 113, "on the face at the right, inside the chisel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style style;
    style.orientation = c.orientation;
    style.flags2 = c.flags2;
    style.flags = c.chisel ? kChisel : 0;
    style.label = 14;
    draw(style, 100, 100, 139, 119, "<>OK");
    EXPECT_TRUE(only_inside(14, c.x0, c.y0, c.x1, c.y1));
    EXPECT_GT(count(c.x0, c.y0, c.x0 + 7, c.y1, 14), 0) << "the O in its first column";
  }
  // Orientations beyond 4 have no place: no label.
  Style style;
  style.orientation = 5;
  style.label = 14;
  draw(style, 100, 100, 139, 119, "<>OK");
  EXPECT_EQ(count(0, 0, 639, 349, 14), 0);
  EXPECT_EQ(lit(), 40 * 20);
}

TEST_F(Buttons, HotKeyUnderlineHighlightAndShadow) {
  Style style;
  style.orientation = 4;
  style.label = 14;
  style.underline = 12;
  style.shadow = 1;
  // "Exit" below (100, 100)-(139, 119) starts at x 104, y 120; the hot key
  // x is its second letter, after the E's eight pixels.
  style.flags = kUnderline;
  draw(style, 100, 100, 139, 119, "<>Exit", 'x');
  EXPECT_TRUE(only_inside(14, 105, 121, 136, 128));
  EXPECT_TRUE(only_inside(12, 113, 123, 120, 130));
  // The letter drawn again in the underline colour instead.
  style.flags = 0;
  style.flags2 = 2;
  draw(style, 100, 100, 139, 119, "<>Exit", 'X');
  EXPECT_TRUE(only_inside(12, 113, 121, 120, 128));
  // Both, and the shadow two pixels down and right of the label.
  style.flags = kUnderline | kShadow;
  draw(style, 100, 100, 139, 119, "<>Exit", 'x');
  EXPECT_TRUE(only_inside(1, 106, 122, 137, 131));
  EXPECT_TRUE(only_inside(12, 113, 121, 120, 130));
  // A hot key not in the label marks nothing.
  draw(style, 100, 100, 139, 119, "<>Exit", 'z');
  EXPECT_EQ(count(0, 0, 639, 349, 12), 0);
}

TEST_F(Buttons, TheLabelOffsetTableAndItsEdges) {
  Style style;
  style.label = 14;
  auto top_row = [&](const std::string& font_style) {
    rip_line({"*"});
    rip_line({font_style, style.command(), button(100, 100, 139, 119, 0, 0, "<>OK")});
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x)
        if (pc::ega_pixel(x, y) == 14) return y;
    return -1;
  };
  // The first glyph row with a pixel in O or K.
  int r = 8;
  for (unsigned char ch : {'O', 'K'})
    for (int row = 0; row < 8; ++row)
      if (pc::font8x8_cp437()[ch * 8 + row] && row < r) r = row;
  // d(0, 1) = 3: the anchor is 100 + 10 - 1 = 109, drawn at 110 and
  // centred on it, so the cells start at 110 - 4.
  int font0 = top_row("Y00000100");
  EXPECT_EQ(font0, 106 + r);
  // d(0, 2) = 7: anchor 107, drawn at 108, cells 16 high from 100.
  EXPECT_EQ(top_row("Y00000200"), 100 + 2 * r);
  // Outside the table (font 11, size 0) the offset is 0: a row lower.
  EXPECT_EQ(top_row("Y0B000100"), font0 + 1);
  EXPECT_EQ(top_row("Y00000000"), font0 + 1);
}

TEST_F(Buttons, TheTextSplitsIntoIconLabelAndHostCommand) {
  Style style;
  style.flags = kMouse;
  struct Case {
    std::string text;
    std::string icon, label, command;
  } cases[] = {
      {"ICON<>Label<>CMD^M", "ICON", "Label", "CMD^M"},
      {"<>OK", "", "OK", ""},
      {"JUST", "JUST", "", ""},
      {"<><>GO<>ON", "", "", "GO<>ON"},
      {std::string(90, 'i') + "<>" + std::string(100, 'l') + "<>" + std::string(85, 'c'), std::string(80, 'i'),
       std::string(80, 'l'), std::string(80, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rip_line({"*"});
    rip_line({style.command(), button(10, 10, 20, 20, 0, 0, c.text)});
    ASSERT_EQ(rip->mouse_regions().count(), 1);
    const MOUSESTRUCT& b = last_button();
    EXPECT_EQ(std::string(b.icon_name), c.icon);
    EXPECT_EQ(std::string(b.label), c.label);
    EXPECT_EQ(std::string(b.host_command), c.command);
    EXPECT_EQ(std::string(rip->mouse_regions()[0].host_command), c.command);
  }
}

TEST_F(Buttons, TheRegionsFlagsComeFromTheStyle) {
  struct Case {
    int flags;
    int invert, reset;
  } cases[] = {{kMouse, 0, 0}, {kMouse | kInvert, 1, 0}, {kMouse | kHighlighted, 1, 0}, {kMouse | 4, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Style style;
    style.flags = c.flags;
    draw(style, 10, 10, 20, 20);
    ASSERT_EQ(rip->mouse_regions().count(), 1);
    EXPECT_EQ(rip->mouse_regions()[0].invert, c.invert);
    EXPECT_EQ(rip->mouse_regions()[0].reset, c.reset);
  }
  // Without the mouse-button style only pixels are left.
  draw(Style{}, 10, 10, 20, 20, "<>A<>A", 'A');
  EXPECT_EQ(rip->mouse_regions().count(), 0);
  EXPECT_EQ(rip->CheckForKeyboardHit('a'), 'a');
}

TEST_F(Buttons, BeforeAnyStyleAButtonIsAllZero) {
  rip_line({button(10, 10, 30, 30, 'A', 0, "<>Label<>A")});
  EXPECT_EQ(lit(), 0);
  EXPECT_EQ(rip->mouse_regions().count(), 0);
}

TEST_F(Buttons, IconFaces) {
  auto face = [](int x, int y) { return (x * 3 + y) % 14 + 1; };
  write_file(icon_file("FACE.ICN"), make_image(12, 8, face));
  auto shows_face = [&](int x0, int y0, int (*f)(int)) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x)
        if (pixel(x0 + x, y0 + y) != f((x * 3 + y) % 14 + 1)) return false;
    return true;
  };
  Style style;
  style.flags = kIcon | kMouse;
  draw(style, 50, 60, 0, 0, "FACE");
  EXPECT_TRUE(shows_face(50, 60, [](int c) { return c; }));
  EXPECT_EQ(lit(), 12 * 8);
  EXPECT_EQ(rip->mouse_regions()[0].right, 61);
  EXPECT_EQ(rip->mouse_regions()[0].bottom, 67);
  // Selected: the icon inverted; with a highlighted icon and its style,
  // the highlighted icon.
  draw(style, 50, 60, 0, 0, "FACE", 0, 1);
  EXPECT_TRUE(shows_face(50, 60, [](int c) { return 15 - c; }));
  write_file(icon_file("FACE.HIC"), make_image(12, 8, [](int, int) { return 10; }));
  style.flags = kIcon | kHighlighted;
  draw(style, 50, 60, 0, 0, "FACE", 0, 1);
  EXPECT_TRUE(all_pixels(50, 60, 61, 67, 10));
  style.flags = kIcon;
  draw(style, 50, 60, 0, 0, "FACE", 0, 1);
  EXPECT_TRUE(shows_face(50, 60, [](int c) { return 15 - c; })) << "no highlighted look asked for";
  // A missing icon: a face of one pixel, with the edges around it.
  style.flags = kIcon | kBevel;
  style.bevel = 1;
  style.surface = 4;
  style.corner = 9;
  draw(style, 50, 60, 0, 0, "NONE");
  EXPECT_TRUE(shows({{50, 60, 4}, {49, 60, 15}, {51, 60, 8}}));
  EXPECT_EQ(lit(), 9);
}

TEST_F(Buttons, AnIconButtonShowsItsSelectedLookWhileHeld) {
  stop();
  start(true);
  write_file(icon_file("FACE.ICN"), make_image(12, 8, [](int x, int) { return x + 1; }));
  Style style;
  style.flags = kIcon | kMouse | kInvert;
  draw(style, 50, 60, 0, 0, "FACE<><>F");
  int held = -1;
  int64_t t = pc::now_ms();
  pc::testing::at_time(t + 200, [&] { held = pixel(50, 60); });
  pc::testing::at_time(t + 400, [] { pc::mouse_report(55, 62, 0); });
  pc::mouse_report(55, 62, 1);
  rip->CheckForMouseHit();
  EXPECT_EQ(held, 14);
  EXPECT_EQ(pixel(50, 60), 1);
  EXPECT_EQ(rip->getmb(), 'F');
}

TEST_F(Buttons, ClipboardFacesAndCopies) {
  rip_line({"*"});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) pc::ega_set_pixel(x, y, static_cast<uint8_t>(x + y + 1));
  rip_line({"1C" + megas({0, 0, 5, 3}) + "0"});
  Style style;
  style.flags = kClipboard | kBevel | kMouse;
  style.bevel = 3;
  rip_line({style.command(), button(200, 100, 0, 0, 0, 0, "")});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(200 + x, 100 + y), x + y + 1);
  EXPECT_EQ(count(190, 90, 215, 110, 0), 26 * 21 - 24) << "no bevel around the clipboard";
  EXPECT_EQ(rip->mouse_regions()[0].right, 205);
  EXPECT_EQ(rip->mouse_regions()[0].bottom, 103);
  EXPECT_EQ(rip->mouse_regions()[0].button->style_flags & kClipboard, 0);
  // Selected: the image inverted.
  rip_line({button(300, 100, 0, 0, 0, 1, "")});
  EXPECT_EQ(pixel(300, 100), 15 - 1);
  // With an empty clipboard nothing is drawn and the corners stay.
  rip_line({"*"});
  rip_line({style.command(), button(200, 100, 220, 120, 0, 0, "<>Label")});
  EXPECT_EQ(lit(), 0);
  EXPECT_EQ(rip->mouse_regions()[0].right, 220);
  // Style 64 puts the drawn button, its bevel included, on the clipboard.
  style.flags = kBevel | kCopy;
  style.bevel = 2;
  style.surface = 4;
  rip_line({style.command(), button(20, 20, 29, 29, 0, 0, ""), "1P" + megas({100, 200, 0}) + "0"});
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) ASSERT_EQ(pixel(100 + x, 200 + y), pixel(18 + x, 18 + y)) << x << ", " << y;
  EXPECT_EQ(rip->drawing().clipboard_size, pc::imagesize(0, 0, 13, 13));
}

TEST_F(Buttons, TheDrawingStateIsPutBack) {
  Style style;
  style.orientation = 1;
  style.flags = kBevel | kChisel;
  style.bevel = 1;
  rip_line({"c0C|=0000000" + std::string("3") + "|S0102"});
  rip_line({style.command(), button(200, 200, 260, 230, 0, 0, "<>Left"), "@" + megas({10, 10}) + "T",
            "L" + megas({10, 50, 20, 50}), "B" + megas({10, 60, 19, 69})});
  // Text left and top justified, the line in colour 12 and thick, the bar
  // solid green.
  EXPECT_TRUE(only_inside(12, 10, 10, 20, 51));
  EXPECT_GT(count(10, 10, 17, 17, 12), 5);
  EXPECT_TRUE(all_pixels(10, 49, 20, 51, 12));
  EXPECT_TRUE(all_pixels(10, 60, 19, 69, 2));
}

TEST_F(Buttons, AGalleryOfStyles) {
  rip_line({"*"});
  rip_line({"S0101|B" + megas({0, 0, 639, 349})});
  struct Entry {
    int flags, orientation, flags2, hotkey;
    const char* label;
  } entries[] = {
      {0, 2, 0, 0, "Plain"},
      {kBevel, 2, 0, 'B', "Bevel"},
      {kChisel, 2, 0, 'C', "Chisel"},
      {kRecess, 2, 0, 'R', "Recess"},
      {kSunken, 2, 0, 'S', "Sunken"},
      {kBevel | kChisel, 4, 0, 'o', "Both"},
      {kBevel | kRecess | kShadow | kUnderline, 0, 0, 'h', "Shadow"},
      {kBevel | kUnderline, 1, 2, 'L', "Left"},
      {kBevel | kUnderline, 3, 0, 'R', "Right"},
      {kChisel | kUnderline, 2, 8, 'a', "At left"},
  };
  int y = 8;
  for (const Entry& e : entries) {
    // Room for a label above or below.
    if (e.orientation == 0) y += 12;
    for (int selected = 0; selected < 2; ++selected) {
      Style style;
      style.flags = e.flags;
      style.orientation = e.orientation;
      style.flags2 = e.flags2;
      style.bevel = 3;
      style.corner = 0;
      style.dark = 8;
      style.bright = 15;
      int x = 110 + 260 * selected + (e.orientation == 1 ? 40 : 0);
      rip_line({style.command(), button(x, y, x + 90, y + 20, e.hotkey, selected, std::string("<>") + e.label)});
    }
    y += e.orientation == 4 ? 42 : 30;
  }
  save("buttons");
  // The plain button's face, and the selected one's complement.
  EXPECT_EQ(pixel(112, 10), 7);
  EXPECT_EQ(pixel(372, 10), 8);
}

}  // namespace
