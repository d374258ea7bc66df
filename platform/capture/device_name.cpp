#include "platform/capture/device_name.h"

#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

struct Sequence {
  size_t length = 0;           // bytes the character has; 0 for a byte no character starts with
  unsigned char low = 0x80;    // range of its second byte, which rules out overlong forms,
  unsigned char high = 0xBF;   // surrogates and values past U+10FFFF
};

Sequence sequence_of(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

std::string device_name(const unsigned char* field, size_t size) {
  const size_t length = strnlen(reinterpret_cast<const char*>(field), size);
  std::string name;
  for (size_t i = 0; i < length;) {
    const Sequence s = sequence_of(field[i]);
    size_t valid = s.length ? 1 : 0;
    while (valid > 0 && valid < s.length && i + valid < length) {
      const unsigned char low = valid == 1 ? s.low : 0x80, high = valid == 1 ? s.high : 0xBF;
      if (field[i + valid] < low || field[i + valid] > high) break;
      valid++;
    }
    if (valid > 0 && valid == s.length) {
      name.append(reinterpret_cast<const char*>(field + i), valid);
    } else if (valid > 0 && i + valid == length) {
      break;  // cut off at the end of the name
    } else {
      name += kReplacement;
      valid = valid ? valid : 1;
    }
    i += valid;
  }
  return name;
}
