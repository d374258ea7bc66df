// Names a device reports in fixed-size arrays (card, input, control, menu entry).
#pragma once

#include <cstddef>
#include <string>

// The name in field[0..size): up to its first NUL, or the whole array when a driver filled
// it without one. A character cut off at the end (a driver that truncated the name) is
// dropped, and each other invalid UTF-8 sequence becomes U+FFFD, so the text is whole UTF-8.
std::string device_name(const unsigned char* field, size_t size);
