// The layer's own arithmetic: layout, the file dialog's buffer, image palettes.
#include "platform/gui/gui_file_path.h"
#include "platform/gui/gui_image.h"
#include "platform/gui/gui_layout.h"
#include "tests/platform/gui/scripted_fixture.h"

#include <cstring>
#include <string>

namespace {

// A control of fixed size per kind, so that every figure below can be worked out by hand.
void fixed_leaf(GuiElement* e, const GuiMetrics&, int* w, int* h) {
  *w = e->cls == GuiClass::Button ? 30 : 10;
  *h = e->cls == GuiClass::Button ? 20 : 10;
}

// Layout takes its character size, frame border and leaf sizes from this struct, so the expected
// figures do not depend on the fonts or theme of the machine.
GuiMetrics metrics() {
  GuiMetrics m;
  m.char_width = 8;
  m.char_height = 16;
  m.frame_border = 2;
  m.leaf_size = fixed_leaf;
  return m;
}

using Layout = ScriptedGui;

TEST_F(Layout, HboxNaturalSizeHasGapsAndMargins) {
  GuiElement* a = gui_create_button("a", nullptr);
  GuiElement* b = gui_create_button("b", nullptr);
  GuiElement* box = gui_create_hbox(a, b, nullptr);
  gui_set_attributes(box, "GAP=5, MARGIN=2x3");
  // Measuring fills in natural_w and natural_h, which the place call below passes on as the box's
  // size, so it has to come first.
  gui_layout_measure(box, metrics());
  // MARGIN=2x3 is 2 on the left and right and 3 at top and bottom, and the gap comes only between
  // children. That gives 69 by 26. Placed at 100,50, the first button starts at 102,53 and the
  // second at 137.
  EXPECT_EQ(box->natural_w, 30 + 5 + 30 + 2 * 2);
  EXPECT_EQ(box->natural_h, 20 + 2 * 3);
  gui_layout_place(box, metrics(), 100, 50, box->natural_w, box->natural_h);
  EXPECT_EQ(a->x, 102);
  EXPECT_EQ(a->y, 53);
  EXPECT_EQ(b->x, 102 + 30 + 5);
}

TEST_F(Layout, FillTakesTheFreeSpaceAndAlignmentCentres) {
  GuiElement* a = gui_create_button("a", nullptr);
  GuiElement* fill = gui_create_fill();
  GuiElement* small = gui_create_label("s");  // 10 x 10
  GuiElement* box = gui_create_hbox(a, fill, small, nullptr);
  gui_set_attribute(box, "ALIGNMENT", "ACENTER");
  gui_layout_measure(box, metrics());
  gui_layout_place(box, metrics(), 0, 0, 200, 20);
  // The fill has nothing of its own to show and takes what the other two leave: 160 of 200. The
  // label then starts at 30 + 160 = 190.
  EXPECT_EQ(fill->w, 200 - 30 - 10);
  EXPECT_EQ(small->x, 190);
  EXPECT_EQ(small->y, 5);  // (20 - 10) / 2
}

TEST_F(Layout, ExpandingChildrenShareTheSpaceEqually) {
  GuiElement* c1 = gl_canvas_create("a");
  GuiElement* c2 = gl_canvas_create("b");
  GuiElement* box = gui_create_hbox(c1, c2, nullptr);
  gui_set_attributes(box, "GAP=5");
  gui_layout_measure(box, metrics());
  gui_layout_place(box, metrics(), 0, 0, 648, 240);
  // After the gap, 643 pixels remain: 321 each with 1 left over. Giving the odd pixel to the last
  // child makes the row end exactly at 648.
  EXPECT_EQ(c1->w, 321);
  EXPECT_EQ(c2->w, 322);  // the remainder goes to the last
  EXPECT_EQ(c2->x, 326);
  EXPECT_EQ(c1->h, 240);
}

TEST_F(Layout, VboxGivesTheRestToExpandingChildrenOnly) {
  GuiElement* top = gui_create_button("t", nullptr);
  GuiElement* canvas = gl_canvas_create("c");
  GuiElement* label = gui_create_label("status");
  // Expands across the box only: the label gets the full width of 300, yet takes no share of the
  // spare height, so the canvas has all 170 pixels of it.
  gui_set_attribute(label, "EXPAND", "HORIZONTAL");
  GuiElement* box = gui_create_vbox(top, canvas, label, nullptr);
  gui_layout_measure(box, metrics());
  gui_layout_place(box, metrics(), 0, 0, 300, 200);
  EXPECT_EQ(top->h, 20);
  // The button does not expand, so it keeps its own width instead of being stretched to the
  // column's.
  EXPECT_EQ(top->w, 30);
  EXPECT_EQ(canvas->h, 200 - 20 - 10);
  EXPECT_EQ(label->w, 300);
  EXPECT_EQ(label->h, 10);
}

TEST_F(Layout, MarginIsTheBoxsOwnNotInherited) {
  GuiElement* label = gui_create_label("s");
  GuiElement* inner = gui_create_hbox(label, nullptr);
  GuiElement* frame = gui_create_frame(inner);
  GuiElement* outer = gui_create_hbox(frame, nullptr);
  gui_set_attributes(outer, "MARGIN=5x5");
  gui_layout_measure(outer, metrics());
  // An inherited margin would make this 20. The outer height builds up from inside: 10 for the
  // label, 14 with the frame's border on both sides, 24 with the outer margin.
  EXPECT_EQ(inner->natural_h, 10);
  EXPECT_EQ(frame->natural_h, 10 + 2 * 2);
  EXPECT_EQ(outer->natural_h, 14 + 2 * 5);
}

TEST_F(Layout, SizesInCharacterUnits) {
  GuiElement* val = gui_create_valuator("HORIZONTAL");  // default "80x18"
  gui_layout_measure(val, metrics());
  // SIZE counts in quarters of a character's width and eighths of its height: 80 * 8 / 4 = 160 and
  // 18 * 16 / 8 = 36 pixels.
  EXPECT_EQ(val->natural_w, 80 * 8 / 4);
  EXPECT_EQ(val->natural_h, 18 * 16 / 8);
  GuiElement* b = gui_create_button("b", nullptr);
  // RASTERSIZE is in pixels, and a side left out keeps its natural size: the width becomes 50
  // while the height stays at the button's 20.
  gui_set_attribute(b, "RASTERSIZE", "50x");
  gui_layout_measure(b, metrics());
  EXPECT_EQ(b->natural_w, 50);
  EXPECT_EQ(b->natural_h, 20);
}

struct SplitCase {
  const char* buffer;
  const char* directory;
  const char* filter;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.buffer << '"'; }

// Splitting is plain text work, so these cases need no open layer.
class FileStart : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FileStart, SplitsAtTheLastSeparator) {
  GuiFileStart s = gui_split_file_start(GetParam().buffer);
  EXPECT_EQ(s.directory, GetParam().directory);
  EXPECT_EQ(s.filter, GetParam().filter);
}

// Backslashes count as separators and come out as slashes. A missing folder becomes ".", the root
// keeps its "/", and both "*.*" and an empty filter become "*", which also matches names without a
// dot.
INSTANTIATE_TEST_SUITE_P(
    Buffers, FileStart,
    ::testing::Values(SplitCase{".\\*.*", ".", "*"}, SplitCase{"*.*", ".", "*"},
                      SplitCase{"/tmp/videos/*.avi", "/tmp/videos", "*.avi"},
                      SplitCase{"/*.*", "/", "*"}, SplitCase{"dir\\sub\\*.tif", "dir/sub", "*.tif"},
                      SplitCase{"a\\b/c", "a/b", "c"}, SplitCase{"videos/", "videos", "*"},
                      SplitCase{"", ".", "*"}));

TEST(PathBuffer, WritesOnlyAWholePath) {
  char buffer[8];
  std::memset(buffer, 'G', sizeof buffer);
  // Seven characters and the terminating zero just fit in 8 bytes; the eighth character below does
  // not. The failed write empties the buffer, so the earlier path cannot be mistaken for the new
  // one.
  EXPECT_TRUE(gui_write_path(buffer, 8, "/abcdef"));
  EXPECT_STREQ(buffer, "/abcdef");
  EXPECT_FALSE(gui_write_path(buffer, 8, "/abcdefg"));
  EXPECT_STREQ(buffer, "");
}

// The name field's text as the user left it, and what it names; the home folder is /home/me.
struct TypedCase {
  const char* field;
  bool finished;  // Enter was pressed
  const char* named;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << '"' << c.field << '"'; }

class TypedName : public ::testing::TestWithParam<TypedCase> {};

// The folder is already in the field when the user types, so a full path entered after it leaves
// both in the text. The function drops what stands before the path that counts.
TEST_P(TypedName, AFullPathAfterTheFolderStandsForItself) {
  EXPECT_EQ(gui_typed_name(GetParam().field, "/home/me", GetParam().finished), GetParam().named);
}

// The last double slash wins: "/home/me/a//b//c.avi" gives "/c.avi". A '~' as the final character
// counts as the home folder only once Enter was pressed, since until then it may be the start of a
// name such as "~old.avi".
INSTANTIATE_TEST_SUITE_P(
    Fields, TypedName,
    ::testing::Values(
        // A name typed after the folder stays in it.
        TypedCase{"/home/me/run.avi", false, "/home/me/run.avi"},
        TypedCase{"/home/me/videos/run.avi", true, "/home/me/videos/run.avi"},
        TypedCase{"/home/me/", false, "/home/me/"}, TypedCase{"", true, ""},
        // A full path typed or pasted after it.
        TypedCase{"/home/me//srv/videos/run.avi", true, "/srv/videos/run.avi"},
        TypedCase{"/home/me//", false, "/"}, TypedCase{"//srv", false, "/srv"},
        TypedCase{"/home/me/a//b//c.avi", false, "/c.avi"},
        TypedCase{"/srv/videos/run.avi", true, "/srv/videos/run.avi"},
        // The home folder.
        TypedCase{"/srv/~/videos/run.avi", true, "/home/me/videos/run.avi"},
        TypedCase{"~/videos/run.avi", false, "/home/me/videos/run.avi"},
        TypedCase{"/srv/~/", false, "/home/me/"}, TypedCase{"/srv/~", false, "~"},
        TypedCase{"/srv/~", true, "/home/me/"}, TypedCase{"~", true, "/home/me/"},
        // A '~' inside a name, or before another name, is part of it.
        TypedCase{"/srv/run~1.avi", true, "/srv/run~1.avi"},
        TypedCase{"/srv/~old.avi", true, "/srv/~old.avi"},
        TypedCase{"/srv/a~/b", true, "/srv/a~/b"}));

// Joining must yield exactly one slash, whether or not the home folder already ends in one: "/"
// with "run.avi" gives "/run.avi", not "//run.avi".
TEST(TypedName, TheHomeFolderAtTheRootAndWithATrailingSlash) {
  EXPECT_EQ(gui_typed_name("~/run.avi", "/", false), "/run.avi");
  EXPECT_EQ(gui_typed_name("~", "/", true), "/");
  EXPECT_EQ(gui_typed_name("~/run.avi", "/home/me/", false), "/home/me/run.avi");
  // Without a home folder a '~' is left as it is.
  EXPECT_EQ(gui_typed_name("/srv/~/run.avi", "", false), "~/run.avi");
}

struct ColorCase {
  const char* text;
  bool ok;
  // Compared only when the text is expected to parse; the zeros in the failing cases stand for
  // nothing.
  int r, g, b;
};

void PrintTo(const ColorCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ColorText : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorText, ParsesDecimalTriples) {
  GuiRgb c;
  ASSERT_EQ(gui_parse_color(GetParam().text, &c), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(c.r, GetParam().r);
    EXPECT_EQ(c.g, GetParam().g);
    EXPECT_EQ(c.b, GetParam().b);
  }
}

// Leading zeros do not make a number octal: "074" is 74, not 60. A part above 255, a missing part
// or a fourth one rejects the whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColorText,
    ::testing::Values(ColorCase{"074 074 074", true, 74, 74, 74},
                      ColorCase{"000 000 132", true, 0, 0, 132},
                      ColorCase{"228 72 82", true, 228, 72, 82},
                      ColorCase{"255 255 255", true, 255, 255, 255},
                      ColorCase{"256 0 0", false, 0, 0, 0}, ColorCase{"1 2", false, 0, 0, 0},
                      ColorCase{"BGCOLOR", false, 0, 0, 0}, ColorCase{"1 2 3 4", false, 0, 0, 0}));

using Palette = ScriptedGui;

TEST_F(Palette, EachPixelTakesItsEntryAndBgcolorTheFace) {
  // Twenty entries: the capture picture's palette size.
  unsigned char map[20];
  // Pixel i uses entry i, so each entry can be checked at bytes 3 * i to 3 * i + 2 of the result.
  for (int i = 0; i < 20; ++i) map[i] = static_cast<unsigned char>(i);
  GuiElement* image = gui_create_image(20, 1, map);
  // Static because the image keeps only pointers to these texts; a local array would be gone while
  // the image still exists, before TearDown closes the layer.
  static std::string texts[20];
  for (int i = 0; i < 20; ++i) {
    // The three parts differ in each entry, as in "30 3 252" for entry 3, so swapped channels
    // would be noticed.
    texts[i] = std::to_string(i * 10) + " " + std::to_string(i) + " " + std::to_string(255 - i);
    gui_set_attribute(image, std::to_string(i).c_str(), texts[i].c_str());
  }
  gui_set_attribute(image, "11", "BGCOLOR");
  std::vector<unsigned char> rgb = gui_image_rgb(image, GuiRgb{192, 191, 190});
  ASSERT_EQ(rgb.size(), 60u);
  for (int i = 0; i < 20; ++i) {
    if (i == 11) {
      // Entry 11 starts at byte 3 * 11 = 33. It names the background, so it takes the face colour
      // passed in.
      EXPECT_EQ(rgb[33], 192);
      EXPECT_EQ(rgb[34], 191);
      EXPECT_EQ(rgb[35], 190);
      continue;
    }
    EXPECT_EQ(rgb[3 * i], i * 10) << i;
    EXPECT_EQ(rgb[3 * i + 1], i) << i;
    EXPECT_EQ(rgb[3 * i + 2], 255 - i) << i;
  }
  // The image's own "BGCOLOR" comes before the face colour.
  gui_set_attribute(image, "BGCOLOR", "1 2 3");
  rgb = gui_image_rgb(image, GuiRgb{192, 191, 190});
  EXPECT_EQ(rgb[33], 1);
  EXPECT_EQ(rgb[35], 3);
}

TEST_F(Palette, AnEntryThatIsMissingDrawsBlack) {
  // The second pixel refers to entry 5, which is never set. It must come out as 0 0 0 and not as
  // the face colour of 200, which is reserved for entries that say BGCOLOR.
  unsigned char map[2] = {0, 5};
  GuiElement* image = gui_create_image(2, 1, map);
  gui_set_attribute(image, "0", "10 20 30");
  std::vector<unsigned char> rgb = gui_image_rgb(image, GuiRgb{200, 200, 200});
  EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 20, 30, 0, 0, 0}));
}

}  // namespace
