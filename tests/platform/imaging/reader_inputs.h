// Files for the tests that run readers over many inputs: what the writers make and the
// hand-made variants that no writer makes.
#pragma once

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "tools/codec_samples.h"

namespace codec_test {

// A file to read: its format, a name for messages and its bytes.
struct Input {
  const FormatDescriptor* format;
  std::string name;
  Bytes file;
};

// Adds what the writer of format makes of a colour (5 x 3) or a grey (4 x 3) picture.
// Returns the write's error code; nothing is added unless it is IMG_ERR_NONE.
inline int add_written(std::vector<Input>* in, const FormatDescriptor& format, bool rgb, const ScratchDir& dir) {
  const std::string path = dir.file("written");
  const int error = write_picture(format, path, pattern(rgb ? 5 : 4, 3, rgb));
  if (error == IMG_ERR_NONE) in->push_back({&format, std::string(format.name) + (rgb ? " rgb" : " grey"), read_bytes(path)});
  return error;
}

// Adds the hand-made variants of tools/codec_samples.h and an integer kernel.
inline void add_hand_made(std::vector<Input>* in) {
  for (const codec_samples::Sample& s : codec_samples::samples()) in->push_back({s.format, s.name, s.file});
  const std::string kernel = "IMKERNEL\n3 2 int\n1 -2 3\n4 500 6\n";
  in->push_back({&g_format_krn, "int kernel", Bytes(kernel.begin(), kernel.end())});
}

}  // namespace codec_test
