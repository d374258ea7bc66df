// The pixel maps: palette and picture agree, each picture fills its rectangle, the twins,
// the mirrored redo arrow and the zoom-out glass that differs only inside its lens.
#include <algorithm>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "icons/icon_maps.h"
#include "tests/icons/icon_table.h"
#include "tests/icons/scripted_icons.h"

namespace {

using IconPictures = ScriptedIcons;

const unsigned char* pixels_of(const char* name) {
  return gui_image_pixels(gui_get_handle(name));
}

int at(const unsigned char* pixels, int row, int column) {
  return pixels[row * kIconSide + column];
}

TEST_F(IconPictures, EveryPaletteEntryIsUsedAndNoOtherIndex) {
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    const unsigned char* pixels = pixels_of(icon.name);
    ASSERT_NE(pixels, nullptr);
    std::set<int> used(pixels, pixels + kIconSide * kIconSide);
    std::set<int> entries;
    for (int i = 0; i < static_cast<int>(icon.palette.size()); ++i) entries.insert(i);
    EXPECT_EQ(used, entries);
  }
}

TEST_F(IconPictures, NonBackgroundPixelsFillExactlyTheDrawnRectangle) {
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    const unsigned char* pixels = pixels_of(icon.name);
    ASSERT_NE(pixels, nullptr);
    int top = kIconSide, bottom = -1, left = kIconSide, right = -1;
    for (int r = 0; r < kIconSide; ++r)
      for (int c = 0; c < kIconSide; ++c)
        if (at(pixels, r, c) != icon.background) {
          top = std::min(top, r);
          bottom = std::max(bottom, r);
          left = std::min(left, c);
          right = std::max(right, c);
        }
    EXPECT_EQ(top, icon.top);
    EXPECT_EQ(bottom, icon.bottom);
    EXPECT_EQ(left, icon.left);
    EXPECT_EQ(right, icon.right);
  }
}

TEST_F(IconPictures, EachTwinHasItsActiveImagesPixelsInACopyOfItsOwn) {
  const struct {
    const char* active;
    const unsigned char* map;
  } pairs[] = {{"icon_lib_configure", icon_map_configure}, {"icon_lib_capture", icon_map_capture}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.active);
    const std::string twin = std::string(pair.active) + "_inactive";
    const unsigned char* a = pixels_of(pair.active);
    const unsigned char* b = pixels_of(twin.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both images hold copies of their own, not the creator's map.
    EXPECT_NE(a, b);
    EXPECT_NE(a, pair.map);
    EXPECT_NE(b, pair.map);
    EXPECT_EQ(std::memcmp(a, b, kIconSide * kIconSide), 0);
  }
}

TEST_F(IconPictures, RedoIsTheMirrorImageOfUndo) {
  const unsigned char* undo = pixels_of("icon_lib_undo");
  const unsigned char* redo = pixels_of("icon_lib_redo");
  for (int r = 0; r < kIconSide; ++r)
    for (int c = 0; c < kIconSide; ++c)
      ASSERT_EQ(at(redo, r, c), at(undo, r, kIconSide - 1 - c)) << "row " << r << ", column " << c;
}

// The lens: its grey pixels (index 1) and what they close off, such as the sign; everything
// that the border reaches without crossing lens grey (background, rim, handle) is outside.
std::vector<bool> lens_of(const unsigned char* pixels) {
  const int n = kIconSide * kIconSide;
  std::vector<bool> outside(n, false);
  std::vector<int> stack;
  for (int i = 0; i < kIconSide; ++i)
    for (int border : {i, (kIconSide - 1) * kIconSide + i, i * kIconSide, i * kIconSide + kIconSide - 1})
      stack.push_back(border);
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    if (outside[p] || pixels[p] == 1) continue;
    outside[p] = true;
    const int r = p / kIconSide, c = p % kIconSide;
    if (r > 0) stack.push_back(p - kIconSide);
    if (r < kIconSide - 1) stack.push_back(p + kIconSide);
    if (c > 0) stack.push_back(p - 1);
    if (c < kIconSide - 1) stack.push_back(p + 1);
  }
  std::vector<bool> lens(n);
  for (int p = 0; p < n; ++p) lens[p] = !outside[p];
  return lens;
}

TEST_F(IconPictures, ZoomOutDiffersFromZoomInOnlyInsideTheLens) {
  const unsigned char* in = pixels_of("icon_lib_zoom_in");
  const unsigned char* out = pixels_of("icon_lib_zoom_out");
  const std::vector<bool> lens = lens_of(in);
  int differing = 0;
  for (int p = 0; p < kIconSide * kIconSide; ++p) {
    if (in[p] == out[p]) continue;
    ++differing;
    EXPECT_TRUE(lens[p]) << "row " << p / kIconSide << ", column " << p % kIconSide;
    // Only the plus sign's upright is missing: black in zoom-in, lens grey in zoom-out.
    EXPECT_EQ(in[p], 2);
    EXPECT_EQ(out[p], 1);
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
