// Names read from a device's fixed-size arrays: never past the array, always whole UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/capture/device_name.h"

namespace {

struct NameCase {
  const char* what;
  std::string field;  // the array's bytes (padded with NULs to kField)
  std::string name;
};

constexpr size_t kField = 8;
const std::string kFffd = "\xEF\xBF\xBD";

class DeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceName, IsReadWithinItsArrayAsWholeUtf8) {
  const NameCase& c = GetParam();
  ASSERT_LE(c.field.size(), kField);
  // The bytes after the array stand for the next field, which must never show.
  unsigned char memory[kField + 4];
  std::memset(memory, 0, sizeof memory);
  std::memcpy(memory, c.field.data(), c.field.size());
  std::memcpy(memory + kField, "NEXT", 4);
  EXPECT_EQ(device_name(memory, kField), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceName,
    ::testing::Values(
        NameCase{"empty", "", ""}, NameCase{"ascii", "Cam 1", "Cam 1"},
        NameCase{"full_array_no_nul", "Camera 1", "Camera 1"},
        NameCase{"stops_at_first_nul", std::string("Cam\0era", 7), "Cam"},
        NameCase{"whole_characters", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        NameCase{"four_byte_character", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
        // A driver that cut the name inside a character, before its NUL or at the array's end.
        NameCase{"cut_two_byte", "Cam\xC3", "Cam"}, NameCase{"cut_three_byte", "Cam\xE2\x82", "Cam"},
        NameCase{"cut_four_byte_at_end", "Camer\xF0\x9F\x98", "Camer"},
        NameCase{"cut_lead_at_end", "Camera \xC3", "Camera "},
        // Bytes that are no UTF-8 inside the name: one replacement per broken sequence.
        NameCase{"latin1_byte", "Cam\xE9ra", "Cam" + kFffd + "ra"},
        NameCase{"stray_continuation", "a\x80" "b", "a" + kFffd + "b"},
        NameCase{"cut_character_inside", "a\xE2\x82" "b", "a" + kFffd + "b"},
        NameCase{"overlong_slash", "a\xC0\xAF", "a" + kFffd + kFffd},
        NameCase{"overlong_three_byte", "a\xE0\x80\xAF" "b", "a" + kFffd + kFffd + kFffd + "b"},
        NameCase{"surrogate", "a\xED\xA0\x80" "b", "a" + kFffd + kFffd + kFffd + "b"},
        NameCase{"past_u10ffff", "a\xF4\x90\x80\x80", "a" + kFffd + kFffd + kFffd + kFffd},
        NameCase{"no_lead_byte_f5", "a\xF5" "b", "a" + kFffd + "b"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

}  // namespace
