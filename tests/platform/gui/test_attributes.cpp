// Attributes, inheritance, globals and handles.
#include "tests/platform/gui/scripted_fixture.h"

#include <cstring>
#include <string>

namespace {

using Attributes = ScriptedGui;

// The checks compare addresses with EXPECT_EQ, not texts with EXPECT_STREQ, so they fail if
// gui_set_attribute ever starts to copy. The price of that rule falls on the caller: a string
// handed over must live for as long as the element may be asked for it, which is why the value
// here is static.
TEST_F(Attributes, StoresThePointerItselfAndNullRemoves) {
  GuiElement* b = gui_create_button("b", nullptr);
  static const char value[] = "value";
  gui_set_attribute(b, "THING", value);
  EXPECT_EQ(gui_get_attribute(b, "THING"), value);

  int record = 0;  // an address travels unchanged, as the application's record does
  gui_set_attribute(b, "APP_DATA", reinterpret_cast<const char*>(&record));
  EXPECT_EQ(reinterpret_cast<const int*>(gui_get_attribute(b, "APP_DATA")), &record);

  gui_set_attribute(b, "THING", nullptr);
  EXPECT_EQ(gui_get_attribute(b, "THING"), nullptr);
}

// gui_set_attributes returns the element it was given, so null in means null out.
TEST_F(Attributes, NullElementIsIgnored) {
  gui_set_attribute(nullptr, "A", "1");
  gui_set_attribute_format(nullptr, "A", "%d", 1);
  EXPECT_EQ(gui_set_attributes(nullptr, "A=1"), nullptr);
  EXPECT_EQ(gui_get_attribute(nullptr, "A"), nullptr);
}

TEST_F(Attributes, UnknownNameGivesNullAndKnownNamesTheirDefaults) {
  GuiElement* v = gui_create_valuator("HORIZONTAL");
  GuiElement* t = gui_create_toggle("", nullptr);
  EXPECT_EQ(gui_get_attribute(v, "NO_SUCH_NAME"), nullptr);
  EXPECT_STREQ(gui_get_attribute(v, "SIZE"), "80x18");
  // The value is compared as a number, so the test does not depend on how zero is written. atof
  // needs a real string: if the valuator had no VALUE, this line would crash rather than report a
  // failure.
  EXPECT_DOUBLE_EQ(std::atof(gui_get_attribute(v, "VALUE")), 0.0);
  EXPECT_STREQ(gui_get_attribute(t, "VALUE"), "OFF");
  EXPECT_STREQ(gui_get_attribute(t, "ACTIVE"), "YES");
}

// Which names an element takes from its ancestors.
struct InheritCase {
  const char* name;
  // True if a button must read the value that was set only on its dialog.
  bool inherited;
};

// GoogleTest finds this by argument-dependent lookup and prints the attribute's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const InheritCase& c, std::ostream* out) { *out << c.name; }

class Inheritance : public ScriptedGui, public ::testing::WithParamInterface<InheritCase> {};

TEST_P(Inheritance, FromTheDialogThroughTwoBoxes) {
  // The value is set on the outermost element only, so a button that reads it has climbed three
  // parents: hbox, vbox, dialog.
  GuiElement* button = gui_create_button(nullptr, nullptr);
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(gui_create_hbox(button, nullptr), nullptr));
  static const char value[] = "from the dialog";
  gui_set_attribute(dialog, GetParam().name, value);
  const char* got = gui_get_attribute(button, GetParam().name);
  if (GetParam().inherited) {
    EXPECT_EQ(got, value);
  } else {
    // The test is "not the dialog's pointer" rather than "null", because a kind may have a default
    // of its own for such a name, as the valuator has for SIZE.
    EXPECT_NE(got, value);
  }
}

// Test names are the first three letters plus the index, such as APP0, ACT1 and X6. Cutting
// APP_DATA short keeps its underscore out of the test name, and the index would keep names apart
// if two attributes began alike.
INSTANTIATE_TEST_SUITE_P(Names, Inheritance,
                         ::testing::Values(InheritCase{"APP_DATA", true}, InheritCase{"ACTIVE", true},
                                           InheritCase{"FONT", true}, InheritCase{"BGCOLOR", true},
                                           InheritCase{"SIZE", false}, InheritCase{"RASTERSIZE", false},
                                           InheritCase{"X", false}, InheritCase{"Y", false},
                                           InheritCase{"VALUE", false}, InheritCase{"TITLE", false},
                                           InheritCase{"ALIGNMENT", false}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 3) + std::to_string(info.index); });

// "K" has no meaning to the layer, which shows that names chosen by the application climb the tree
// too.
TEST_F(Attributes, NearestAncestorWinsAndOwnValueFirst) {
  GuiElement* button = gui_create_button(nullptr, nullptr);
  GuiElement* box = gui_create_hbox(button, nullptr);
  GuiElement* dialog = gui_create_dialog(box);
  gui_set_attribute(dialog, "K", "dialog");
  gui_set_attribute(box, "K", "box");
  EXPECT_STREQ(gui_get_attribute(button, "K"), "box");
  gui_set_attribute(button, "K", "own");
  EXPECT_STREQ(gui_get_attribute(button, "K"), "own");
  // Null must erase the entry, not store a null: a stored null on the button or the box would stop
  // the climb before it reached the dialog.
  gui_set_attribute(box, "K", nullptr);
  gui_set_attribute(button, "K", nullptr);
  EXPECT_STREQ(gui_get_attribute(button, "K"), "dialog");
}

TEST_F(Attributes, MenuInheritsFromItsDialogOnceShown) {
  GuiElement* item = gui_create_menu_item("Exit", "exit_cb");
  GuiElement* menu = gui_create_menu(gui_create_submenu("File", gui_create_menu(item, nullptr)), nullptr);
  // The dialog refers to its menu by handle name only, so the handle is in place before the show
  // that is expected to link the two.
  gui_set_handle("the_menu", menu);
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(nullptr));
  gui_set_attribute(dialog, "MENU", "the_menu");
  static const char record[] = "record";
  gui_set_attribute(dialog, "APP_DATA", record);

  // Setting MENU alone makes no link: until the dialog is shown, the climb from the item ends at
  // the top of the menu.
  EXPECT_EQ(gui_get_attribute(item, "APP_DATA"), nullptr);
  ASSERT_EQ(gui_show_dialog_at(dialog, -1, -1), GUI_OK);
  EXPECT_EQ(gui_get_attribute(item, "APP_DATA"), record);
}

TEST_F(Attributes, FormatStoresACopy) {
  GuiElement* label = gui_create_label("status");
  char source[16] = "abc";
  gui_set_attribute_format(label, "TITLE", "%s %d %.2f", source, 7, 0.5);
  // The source is overwritten after the call, so the old "abc" can only come from text the layer
  // formatted into storage of its own.
  std::strcpy(source, "xyz");
  EXPECT_STREQ(gui_get_attribute(label, "TITLE"), "abc 7 0.50");
  // The status line's own format.
  gui_set_attribute_format(label, "TITLE", "fps: %3.2f  flags:%1d%1d%1d value1: %.2lf  value2: %.2lf",
                           25.0, 1, 0, 1, 0.5, 0.25);
  EXPECT_STREQ(gui_get_attribute(label, "TITLE"), "fps: 25.00  flags:101 value1: 0.50  value2: 0.25");
  static const char plain[] = "plain";
  // A plain set after a formatted one must go back to returning the caller's pointer, not a copy
  // left in the formatted storage.
  gui_set_attribute(label, "TITLE", plain);
  EXPECT_EQ(gui_get_attribute(label, "TITLE"), plain);
}

TEST_F(Attributes, SetAttributesParsesPairsAndReturnsTheElement) {
  GuiElement* box = gui_create_hbox(nullptr);
  EXPECT_EQ(gui_set_attributes(box, "GAP=5"), box);
  EXPECT_STREQ(gui_get_attribute(box, "GAP"), "5");
  // Blanks after a comma and around '=' belong to neither side: "ALIGNMENT = ACENTER" stores
  // ACENTER under ALIGNMENT.
  gui_set_attributes(box, "MARGIN=5x5, EXPAND=YES,ALIGNMENT = ACENTER");
  EXPECT_STREQ(gui_get_attribute(box, "MARGIN"), "5x5");
  EXPECT_STREQ(gui_get_attribute(box, "EXPAND"), "YES");
  EXPECT_STREQ(gui_get_attribute(box, "ALIGNMENT"), "ACENTER");
}

TEST_F(Attributes, GlobalsAreKeptApartAndInheritedByNone) {
  EXPECT_EQ(gui_get_global("APP_DATA"), nullptr);
  int record = 0;
  gui_set_global("APP_DATA", reinterpret_cast<const char*>(&record));
  EXPECT_EQ(gui_get_global("APP_DATA"), reinterpret_cast<const char*>(&record));
  // The global is already set when the dialog is made, so the null below shows that the climb
  // stops at the root element and does not fall back to globals.
  GuiElement* dialog = gui_create_dialog(gui_create_fill());
  EXPECT_EQ(gui_get_attribute(dialog, "APP_DATA"), nullptr);
  gui_set_global("APP_DATA", nullptr);
  EXPECT_EQ(gui_get_global("APP_DATA"), nullptr);
}

TEST_F(Attributes, HandlesReturnThePreviousElement) {
  GuiElement* a = gui_create_fill();
  GuiElement* b = gui_create_fill();
  EXPECT_EQ(gui_get_handle("name"), nullptr);
  // The returned values trace what the name held before each call: null, then a, then b. Null as
  // the new element frees the name.
  EXPECT_EQ(gui_set_handle("name", a), nullptr);
  EXPECT_EQ(gui_set_handle("name", b), a);
  EXPECT_EQ(gui_get_handle("name"), b);
  EXPECT_EQ(gui_set_handle("name", nullptr), b);
  EXPECT_EQ(gui_get_handle("name"), nullptr);
}

TEST_F(Attributes, ImagesCopyPixelsAndTellTheirSize) {
  unsigned char map[23 * 23];
  // The pattern holds only 0, 1 and 2, so the 9s written over the map later cannot match by
  // chance.
  for (int i = 0; i < 23 * 23; ++i) map[i] = static_cast<unsigned char>(i % 3);
  GuiElement* image = gui_create_image(23, 23, map);
  std::memset(map, 9, sizeof map);
  EXPECT_STREQ(gui_get_attribute(image, "WIDTH"), "23");
  EXPECT_STREQ(gui_get_attribute(image, "HEIGHT"), "23");
  const unsigned char* own = gui_image_pixels(image);
  ASSERT_NE(own, nullptr);
  // ASSERT stops at the first wrong pixel, where EXPECT could print up to 529 failures.
  for (int i = 0; i < 23 * 23; ++i) ASSERT_EQ(own[i], i % 3) << i;
}

TEST_F(Attributes, KindsNeedTheirRegistration) {
  // SetUp has already opened the controls, so they are closed first to reach the unregistered
  // state. They are open again at the end, as TearDown expects to close them.
  gui_controls_close();
  EXPECT_EQ(gui_create_valuator("HORIZONTAL"), nullptr);
  gui_controls_open();
  gui_controls_open();  // a second call does nothing
  EXPECT_NE(gui_create_valuator("HORIZONTAL"), nullptr);
}

TEST_F(Attributes, TreeAsBuilt) {
  GuiElement* a = gui_create_button("a", nullptr);
  GuiElement* b = gui_create_label("b");
  GuiElement* box = gui_create_hbox(a, gui_create_fill(), b, nullptr);
  GuiElement* dialog = gui_create_dialog(gui_create_frame(box));
  EXPECT_STREQ(gui_script_class(dialog), "dialog");
  // The closing null ends the argument list and is not counted as a child. ASSERT guards the
  // indexing that follows.
  ASSERT_EQ(gui_script_children(box).size(), 3u);
  EXPECT_EQ(gui_script_children(box)[0], a);
  // No pointer to the fill was kept, so it is recognised by its class.
  EXPECT_STREQ(gui_script_class(gui_script_children(box)[1]), "fill");
  EXPECT_EQ(gui_script_parent(b), box);
  // The search goes down from the dialog through the frame and the box to reach the label.
  EXPECT_EQ(gui_script_find(dialog, "TITLE", "b"), b);
}

}  // namespace
