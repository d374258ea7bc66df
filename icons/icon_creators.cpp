// The twenty creators. Every name and value is a string constant because the GUI layer
// keeps the pointers it is given. A twin is made from the same map as its active image,
// after the active image is complete and registered.
#include "icons/icon_lib.h"
#include "icons/icon_maps.h"

namespace {

// Each call makes a separate element, so an active image and its inactive twin can share one map
// and still carry different colours. The map holds colour indexes, not colours: the caller has to
// supply a colour for each index the map uses.
GuiElement* create_from(const unsigned char* map) {
    // The one side length serves as both width and height, so every icon made here is square and
    // of the same size; a map of another shape cannot go through this helper.
    return gui_create_image(icon_map_side, icon_map_side, map);
}

}  // namespace

// After the name and the image, the arguments are read in twos, an attribute and its value, up to
// the closing nullptr. Leaving out one half of a pair would shift all the pairs after it. A
// numeric attribute is a map index and its value a red, green, blue triple, so here index 2 is
// white; index 0 gets BGCOLOR in place of a fixed colour.
void icon_lib_create_new() {
    icon_lib_set_attributes("icon_lib_new", create_from(icon_map_new),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "255 255 255",
        nullptr);
}

// Yellow is used in two strengths, index 2 at full and index 5 at about half (132 of 255).
void icon_lib_create_open() {
    icon_lib_set_attributes("icon_lib_open", create_from(icon_map_open),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "255 255 000",
        "3", "255 255 255",
        "4", "128 128 128",
        "5", "132 132 000",
        nullptr);
}

void icon_lib_create_save() {
    icon_lib_set_attributes("icon_lib_save", create_from(icon_map_save),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "074 074 074",
        "2", "234 234 142",
        "3", "255 255 255",
        nullptr);
}

// The background is index 6 here and index 0 is black, the reverse of the icons that put BGCOLOR
// at 0. A map drawn for one numbering shows wrong colours under the other.
void icon_lib_create_connect() {
    // "7" is set before "6"; the order of setting changes nothing that is read back.
    icon_lib_set_attributes("icon_lib_connect", create_from(icon_map_connect),
        "0", "0 0 0",
        "1", "0 0 255",
        "2", "0 255 0",
        "3", "128 128 128",
        "4", "192 192 192",
        "5", "255 0 0",
        "7", "255 255 255",
        "6", "BGCOLOR",
        nullptr);
}

// Both lists must cover the same indexes, 0 to 19, because both images read the same map. Index 11
// stays BGCOLOR in both, which keeps the outline identical. In the twin, index 5 goes from white
// to 192 and the other eighteen all become 96, so shades such as 15 (228 45 57) and 18 (136 20 28)
// can no longer be told apart.
void icon_lib_create_capture() {
    icon_lib_set_attributes("icon_lib_capture", create_from(icon_map_capture),
        "0", "120 18 25",
        "1", "242 146 153",
        "2", "232 83 94",
        "3", "184 26 36",
        "4", "251 203 207",
        "5", "255 255 255",
        "6", "236 115 123",
        "7", "244 175 179",
        "8", "221 31 45",
        "9", "157 23 32",
        "10", "236 101 110",
        "11", "BGCOLOR",
        "12", "244 160 168",
        "13", "236 129 136",
        "14", "244 190 194",
        "15", "228 45 57",
        "16", "228 72 82",
        "17", "252 214 212",
        "18", "136 20 28",
        "19", "200 29 42",
        nullptr);
    // Inactive: the triangle light grey, the disc one dark grey.
    icon_lib_set_attributes("icon_lib_capture_inactive", create_from(icon_map_capture),
        "0", "96 96 96",
        "1", "96 96 96",
        "2", "96 96 96",
        "3", "96 96 96",
        "4", "96 96 96",
        "5", "192 192 192",
        "6", "96 96 96",
        "7", "96 96 96",
        "8", "96 96 96",
        "9", "96 96 96",
        "10", "96 96 96",
        "11", "BGCOLOR",
        "12", "96 96 96",
        "13", "96 96 96",
        "14", "96 96 96",
        "15", "96 96 96",
        "16", "96 96 96",
        "17", "96 96 96",
        "18", "96 96 96",
        "19", "96 96 96",
        nullptr);
}

// Has its own map and palette, shares nothing with icon_lib_capture, and gets no inactive twin.
void icon_lib_create_capture1() {
    icon_lib_set_attributes("icon_lib_capture1", create_from(icon_map_capture1),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "132 132 132",
        "3", "255 255 255",
        "4", "000 000 132",
        nullptr);
}

// The background is index 4 in both images. The greys at 2 and 3 are already neutral and pass to
// the twin unchanged; 0 and 1 merge into one shade, as do 5 and 6, so detail drawn only between
// the members of such a pair disappears there.
void icon_lib_create_configure() {
    icon_lib_set_attributes("icon_lib_configure", create_from(icon_map_configure),
        "0", "0 0 0",
        "1", "132 132 0",
        "2", "132 132 132",
        "3", "198 198 198",
        "4", "BGCOLOR",
        "5", "255 255 0",
        "6", "255 255 255",
        nullptr);
    // Inactive: black and dark yellow go dark grey, yellow and white light grey.
    icon_lib_set_attributes("icon_lib_configure_inactive", create_from(icon_map_configure),
        "0", "96 96 96",
        "1", "96 96 96",
        "2", "132 132 132",
        "3", "198 198 198",
        "4", "BGCOLOR",
        "5", "192 192 192",
        "6", "192 192 192",
        nullptr);
}

// Several entries are nearly equal, such as the near-blacks 2, 3, 11, 12 and 14. Each is still a
// separate map index, so none can be dropped without redrawing the map. The leading zeros are
// padding to three decimal digits: 008 means 8.
void icon_lib_create_transfer() {
    icon_lib_set_attributes("icon_lib_transfer", create_from(icon_map_transfer),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "020 016 000",
        "3", "000 000 008",
        "4", "247 255 247",
        "5", "204 204 204",
        "6", "247 247 255",
        "7", "239 239 247",
        "8", "247 255 239",
        "9", "000 000 123",
        "10", "136 135 175",
        "11", "000 008 008",
        "12", "016 004 012",
        "13", "255 255 000",
        "14", "008 000 000",
        "15", "239 247 243",
        nullptr);
}

// Some neighbours differ in one channel only: 12 and 13 in green (206 and 189), 11 and 15 in blue
// (214 and 222).
void icon_lib_create_freeze() {
    icon_lib_set_attributes("icon_lib_freeze", create_from(icon_map_freeze),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "153 150 158",
        "2", "127 062 032",
        "3", "255 239 239",
        "4", "241 239 209",
        "5", "129 139 079",
        "6", "004 000 000",
        "7", "187 164 039",
        "8", "255 255 148",
        "9", "253 244 188",
        "10", "017 009 000",
        "11", "255 255 214",
        "12", "255 206 008",
        "13", "255 189 008",
        "14", "002 006 008",
        "15", "255 255 222",
        nullptr);
}

void icon_lib_create_print() {
    icon_lib_set_attributes("icon_lib_print", create_from(icon_map_print),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "074 074 074",
        "2", "214 214 214",
        "3", "255 255 255",
        "4", "255 255 074",
        "5", "165 165 165",
        nullptr);
}

// Uses the same four greys as the print icon but numbers them differently: index 4 is light grey
// here and yellow there, so the two palettes cannot be exchanged.
void icon_lib_create_preview() {
    icon_lib_set_attributes("icon_lib_preview", create_from(icon_map_preview),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "074 074 074",
        "2", "255 255 255",
        "3", "165 165 165",
        "4", "214 214 214",
        "5", "074 255 255",
        nullptr);
}

void icon_lib_create_undo() {
    icon_lib_set_attributes("icon_lib_undo", create_from(icon_map_undo),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        nullptr);
}

// The palette equals that of undo; only the map tells the two icons apart.
void icon_lib_create_redo() {
    icon_lib_set_attributes("icon_lib_redo", create_from(icon_map_redo),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        nullptr);
}

void icon_lib_create_cut() {
    icon_lib_set_attributes("icon_lib_cut", create_from(icon_map_cut),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 132",
        "2", "000 000 000",
        nullptr);
}

void icon_lib_create_copy() {
    icon_lib_set_attributes("icon_lib_copy", create_from(icon_map_copy),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "255 255 255",
        "3", "000 000 132",
        nullptr);
}

// The dark blue 0 0 132 is shared with cut and copy, but sits at index 5 here, 1 in cut and 3 in
// copy.
void icon_lib_create_paste() {
    icon_lib_set_attributes("icon_lib_paste", create_from(icon_map_paste),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "132 132 000",
        "3", "206 206 206",
        "4", "255 255 000",
        "5", "000 000 132",
        "6", "255 255 255",
        nullptr);
}

void icon_lib_create_zoom_in() {
    icon_lib_set_attributes("icon_lib_zoom_in", create_from(icon_map_zoom_in),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "206 206 206",
        "2", "000 000 000",
        nullptr);
}

// Same palette as zoom in, so a colour changed in one has to be changed in the other to keep the
// pair alike.
void icon_lib_create_zoom_out() {
    icon_lib_set_attributes("icon_lib_zoom_out", create_from(icon_map_zoom_out),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "206 206 206",
        "2", "000 000 000",
        nullptr);
}

void icon_lib_create_search() {
    icon_lib_set_attributes("icon_lib_search", create_from(icon_map_search),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "000 000 000",
        "2", "255 255 255",
        nullptr);
}

// Takes the greys 74, 165 and 214 and the yellow of the print icon, and adds a blue at index 5.
void icon_lib_create_help() {
    icon_lib_set_attributes("icon_lib_help", create_from(icon_map_help),
        "ORIGIN", "Mosvik",
        "0", "BGCOLOR",
        "1", "074 074 074",
        "2", "255 255 255",
        "3", "165 165 165",
        "4", "255 255 074",
        "5", "074 074 165",
        "6", "214 214 214",
        nullptr);
}
