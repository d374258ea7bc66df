// The images that icon_lib_create_all registers and the attributes they carry.
#include <string>

#include "tests/icons/icon_table.h"
#include "tests/icons/scripted_icons.h"

namespace {

using IconAttributes = ScriptedIcons;

// The sizes are compared as text, since attributes are read back as strings.
TEST_F(IconAttributes, EveryNameStandsForA23By23Image) {
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    GuiElement* image = gui_get_handle(icon.name);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(gui_script_class(image), "image");
    EXPECT_STREQ(gui_get_attribute(image, "WIDTH"), "23");
    EXPECT_STREQ(gui_get_attribute(image, "HEIGHT"), "23");
  }
}

TEST_F(IconAttributes, TwentyTwoDistinctImages) {
  const auto& icons = expected_icons();
  // Fixes the table's own length, so a row dropped from it cannot quietly shrink what the other
  // tests cover. The loops below then compare each pair once, 22 * 21 / 2 = 231 in all.
  ASSERT_EQ(icons.size(), 22u);
  for (size_t i = 0; i < icons.size(); ++i)
    for (size_t j = i + 1; j < icons.size(); ++j)
      EXPECT_NE(gui_get_handle(icons[i].name), gui_get_handle(icons[j].name))
          << icons[i].name << " and " << icons[j].name;
}

TEST_F(IconAttributes, PalettesReadBackExactlyAsSet) {
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    GuiElement* image = gui_get_handle(icon.name);
    ASSERT_NE(image, nullptr);
    // An entry's attribute name is its index written in decimal, "0" for the first.
    for (size_t i = 0; i < icon.palette.size(); ++i) {
      const std::string entry = std::to_string(i);
      const char* value = gui_get_attribute(image, entry.c_str());
      ASSERT_NE(value, nullptr) << "entry " << entry;
      EXPECT_STREQ(value, icon.palette[i]) << "entry " << entry;
    }
    // No entry past the palette's end.
    EXPECT_EQ(gui_get_attribute(image, std::to_string(icon.palette.size()).c_str()), nullptr);
  }
}

TEST_F(IconAttributes, ExactlyOneBackgroundEntry) {
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    GuiElement* image = gui_get_handle(icon.name);
    int backgrounds = 0;
    for (size_t i = 0; i < icon.palette.size(); ++i) {
      const char* value = gui_get_attribute(image, std::to_string(i).c_str());
      if (value && std::string(value) == "BGCOLOR") {
        ++backgrounds;
        // Checks the position as well as the number, so the marker on a wrong entry fails even
        // when there is just one.
        EXPECT_EQ(static_cast<int>(i), icon.background);
      }
    }
    EXPECT_EQ(backgrounds, 1);
  }
}

TEST_F(IconAttributes, OriginTagOnTheSeventeenTaggedImagesOnly) {
  int tagged = 0;
  for (const ExpectedIcon& icon : expected_icons()) {
    SCOPED_TRACE(icon.name);
    const char* origin = gui_get_attribute(gui_get_handle(icon.name), "ORIGIN");
    if (icon.tagged) {
      ++tagged;
      EXPECT_STREQ(origin, "Mosvik");
    } else {
      EXPECT_EQ(origin, nullptr);
    }
  }
  // Counts the flags in the table, while the loop above ties each flag to its image.
  EXPECT_EQ(tagged, 17);
}

TEST_F(IconAttributes, ConnectReadsBothEntriesThatWereSetOutOfOrder) {
  GuiElement* connect = gui_get_handle("icon_lib_connect");
  EXPECT_STREQ(gui_get_attribute(connect, "6"), "BGCOLOR");
  EXPECT_STREQ(gui_get_attribute(connect, "7"), "255 255 255");
}

// icon_lib_set_attributes on a fresh image of its own.
class SetAttributes : public ScriptedIcons {
 protected:
  // A 2 by 2 map that uses indices 0 and 1, the two entries the tests below set.
  const unsigned char pixels[4] = {0, 1, 1, 0};
  GuiElement* image = nullptr;
  void SetUp() override {
    // The base class opens the GUI layer, which has to happen before an image is created.
    ScriptedIcons::SetUp();
    image = gui_create_image(2, 2, pixels);
    ASSERT_NE(image, nullptr);
  }
};

TEST_F(SetAttributes, SetsThePairsInOrderAndRegistersTheName) {
  // A named array has a known address. EXPECT_EQ on two char pointers compares addresses, so a
  // copy with the same text would fail the check below.
  static const char kRed[] = "255 0 0";
  EXPECT_EQ(icon_lib_set_attributes("probe", image, "0", "BGCOLOR", "1", "1 2 3", "1", kRed,
                                    nullptr),
            image);
  EXPECT_STREQ(gui_get_attribute(image, "0"), "BGCOLOR");
  // A later pair for the same name wins: the pairs are set in the order given.
  EXPECT_STREQ(gui_get_attribute(image, "1"), "255 0 0");
  // The value pointer itself is handed on, not a copy.
  EXPECT_EQ(gui_get_attribute(image, "1"), kRed);
  EXPECT_EQ(gui_get_handle("probe"), image);
}

TEST_F(SetAttributes, NullHandleNameSetsButRegistersNothing) {
  // Taken before the call, to show that a name registered earlier still leads to the same image.
  GuiElement* before = gui_get_handle("icon_lib_new");
  EXPECT_EQ(icon_lib_set_attributes(nullptr, image, "0", "BGCOLOR", nullptr), image);
  EXPECT_STREQ(gui_get_attribute(image, "0"), "BGCOLOR");
  EXPECT_EQ(gui_get_handle("icon_lib_new"), before);
}

// The null stands where the first attribute name would be, so the list ends before any pair is
// read.
TEST_F(SetAttributes, EmptyListOnlyRegisters) {
  EXPECT_EQ(icon_lib_set_attributes("probe", image, nullptr), image);
  EXPECT_EQ(gui_get_handle("probe"), image);
  EXPECT_EQ(gui_get_attribute(image, "0"), nullptr);
}

TEST_F(SetAttributes, ReadsNothingAfterTheTerminatingNull) {
  // The first null ends the list. The pair "1", "1 2 3" behind it must have no effect, which the
  // missing entry "1" shows.
  icon_lib_set_attributes("probe", image, "0", "BGCOLOR", nullptr, "1", "1 2 3", nullptr);
  EXPECT_STREQ(gui_get_attribute(image, "0"), "BGCOLOR");
  EXPECT_EQ(gui_get_attribute(image, "1"), nullptr);
}

TEST_F(SetAttributes, NullImageLeavesTheNameUnregistered) {
  // The name is registered first, so that the null lookup at the end proves the call removed it.
  // Without this line the test would pass even if the call did nothing.
  gui_set_handle("probe", image);
  EXPECT_EQ(icon_lib_set_attributes("probe", nullptr, "0", "BGCOLOR", nullptr), nullptr);
  EXPECT_EQ(gui_get_handle("probe"), nullptr);
}

}  // namespace
