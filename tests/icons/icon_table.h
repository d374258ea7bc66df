// What each of the twenty-two toolbar pictures must be: its palette exactly as set, the
// entry that is "BGCOLOR", and the rectangle its picture fills.
#pragma once

#include <vector>

// One row per picture, written by hand and independent of the code that creates the images, so the
// tests have something to compare against.
struct ExpectedIcon {
  const char* name;
  // An index into palette, where that position holds "BGCOLOR". It is not always 0:
  // icon_lib_connect has it at 6.
  int background;                // the "BGCOLOR" entry
  // The smallest rectangle around all pixels that are not background. For icon_lib_new, rows 5 to
  // 17 and columns 6 to 16 make it 13 rows high and 11 columns wide.
  int top, bottom, left, right;  // rows and columns of the drawn rectangle, inclusive
  bool tagged;                   // carries "ORIGIN" = "Mosvik"
  // Compared as text, so "074 074 074" and "74 74 74" are different entries. The length matters
  // too: the tests expect each index below it to occur in the pixels and no entry to exist at the
  // index equal to it. Colours may repeat, as in the inactive twins, whose pixels keep the indices
  // of the active picture.
  std::vector<const char*> palette;  // entries "0", "1", ... in order
};

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Some rows depend on each other. A twin shares its active picture's background and
// rectangle, because their pixels are equal. Redo mirrors undo, so undo's columns 5 to 18 become
// 22 - 18 = 4 to 22 - 5 = 17.
inline const std::vector<ExpectedIcon>& expected_icons() {
  static const std::vector<ExpectedIcon> icons = {
      {"icon_lib_new", 0, 5, 17, 6, 16, true, {"BGCOLOR", "000 000 000", "255 255 255"}},
      {"icon_lib_open", 0, 4, 18, 3, 20, true,
       {"BGCOLOR", "000 000 000", "255 255 000", "255 255 255", "128 128 128", "132 132 000"}},
      {"icon_lib_save", 0, 4, 17, 4, 17, true,
       {"BGCOLOR", "074 074 074", "234 234 142", "255 255 255"}},
      {"icon_lib_connect", 6, 2, 21, 0, 21, false,
       {"0 0 0", "0 0 255", "0 255 0", "128 128 128", "192 192 192", "255 0 0", "BGCOLOR",
        "255 255 255"}},
      {"icon_lib_capture", 11, 0, 22, 1, 22, false,
       {"120 18 25", "242 146 153", "232 83 94", "184 26 36", "251 203 207", "255 255 255",
        "236 115 123", "244 175 179", "221 31 45", "157 23 32", "236 101 110", "BGCOLOR",
        "244 160 168", "236 129 136", "244 190 194", "228 45 57", "228 72 82", "252 214 212",
        "136 20 28", "200 29 42"}},
      {"icon_lib_capture_inactive", 11, 0, 22, 1, 22, false,
       {"96 96 96", "96 96 96", "96 96 96", "96 96 96", "96 96 96", "192 192 192", "96 96 96",
        "96 96 96", "96 96 96", "96 96 96", "96 96 96", "BGCOLOR", "96 96 96", "96 96 96",
        "96 96 96", "96 96 96", "96 96 96", "96 96 96", "96 96 96", "96 96 96"}},
      {"icon_lib_capture1", 0, 5, 17, 3, 18, true,
       {"BGCOLOR", "000 000 000", "132 132 132", "255 255 255", "000 000 132"}},
      {"icon_lib_configure", 4, 3, 20, 1, 22, false,
       {"0 0 0", "132 132 0", "132 132 132", "198 198 198", "BGCOLOR", "255 255 0",
        "255 255 255"}},
      {"icon_lib_configure_inactive", 4, 3, 20, 1, 22, false,
       {"96 96 96", "96 96 96", "132 132 132", "198 198 198", "BGCOLOR", "192 192 192",
        "192 192 192"}},
      {"icon_lib_transfer", 0, 5, 19, 4, 19, true,
       {"BGCOLOR", "000 000 000", "020 016 000", "000 000 008", "247 255 247", "204 204 204",
        "247 247 255", "239 239 247", "247 255 239", "000 000 123", "136 135 175",
        "000 008 008", "016 004 012", "255 255 000", "008 000 000", "239 247 243"}},
      {"icon_lib_freeze", 0, 3, 18, 3, 18, true,
       {"BGCOLOR", "153 150 158", "127 062 032", "255 239 239", "241 239 209", "129 139 079",
        "004 000 000", "187 164 039", "255 255 148", "253 244 188", "017 009 000",
        "255 255 214", "255 206 008", "255 189 008", "002 006 008", "255 255 222"}},
      {"icon_lib_print", 0, 4, 17, 3, 18, true,
       {"BGCOLOR", "074 074 074", "214 214 214", "255 255 255", "255 255 074", "165 165 165"}},
      {"icon_lib_preview", 0, 4, 18, 4, 19, true,
       {"BGCOLOR", "074 074 074", "255 255 255", "165 165 165", "214 214 214", "074 255 255"}},
      {"icon_lib_undo", 0, 6, 16, 5, 18, true, {"BGCOLOR", "000 000 000"}},
      {"icon_lib_redo", 0, 6, 16, 4, 17, true, {"BGCOLOR", "000 000 000"}},
      {"icon_lib_cut", 0, 5, 18, 7, 15, true, {"BGCOLOR", "000 000 132", "000 000 000"}},
      {"icon_lib_copy", 0, 5, 17, 4, 18, true,
       {"BGCOLOR", "000 000 000", "255 255 255", "000 000 132"}},
      {"icon_lib_paste", 0, 4, 17, 4, 18, true,
       {"BGCOLOR", "000 000 000", "132 132 000", "206 206 206", "255 255 000", "000 000 132",
        "255 255 255"}},
      {"icon_lib_zoom_in", 0, 3, 19, 3, 18, true, {"BGCOLOR", "206 206 206", "000 000 000"}},
      {"icon_lib_zoom_out", 0, 3, 19, 3, 18, true, {"BGCOLOR", "206 206 206", "000 000 000"}},
      {"icon_lib_search", 0, 5, 17, 4, 18, true, {"BGCOLOR", "000 000 000", "255 255 255"}},
      {"icon_lib_help", 0, 4, 19, 5, 18, true,
       {"BGCOLOR", "074 074 074", "255 255 255", "165 165 165", "255 255 074", "074 074 165",
        "214 214 214"}},
  };
  return icons;
}

// Width and height of each picture. A pixel map holds 23 * 23 = 529 indices, with the pixel at a
// row and column found at row * 23 + column.
constexpr int kIconSide = 23;
