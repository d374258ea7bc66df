// Every reader is told the length of the pixel buffer it is given: a buffer too short for
// the header it read (or none at all) is refused with nothing written, and the same reader
// then reads into a buffer of the right length.
#include <gtest/gtest.h>

#include <string>

#include "platform/imaging/formats/codec_io.h"
#include "reader_inputs.h"

namespace {

using namespace codec_test;

constexpr unsigned char kUntouched = 0xA5;

const FormatDescriptor* const kReaders[] = {
    &g_format_avi, &g_format_tiff, &g_format_jpeg, &g_format_png, &g_format_gif, &g_format_bmp, &g_format_ras,
    &g_format_led, &g_format_sgi,  &g_format_pcx,  &g_format_tga, &g_format_pnm, &g_format_ico, &g_format_krn};

// A file of every reader: what its writer makes of a colour and a grey picture (whichever
// it takes), the hand-made variants, and a kernel, which no writer makes.
std::vector<Input> inputs(const ScratchDir& dir) {
  std::vector<Input> in;
  for (const FormatDescriptor* f : kReaders)
    for (bool rgb : {true, false}) add_written(&in, *f, rgb, dir);  // a writer may refuse a kind
  add_hand_made(&in);
  return in;
}

TEST(ReaderBuffer, TooShortBufferIsRefusedUnwrittenByEveryReader) {
  ScratchDir dir;
  const std::vector<Input> files = inputs(dir);
  for (const FormatDescriptor* f : kReaders) {
    bool tested = false;
    for (const Input& input : files) {
      if (input.format != f) continue;
      SCOPED_TRACE(input.name);
      const std::string path = dir.file("input");
      write_bytes(path, input.file);
      int error = -1;
      std::unique_ptr<FormatReader> reader = f->open(path.c_str(), &error);
      ASSERT_NE(reader, nullptr) << "open error " << error;
      FormatImageInfo info;
      ASSERT_EQ(reader->read_info(0, &info), IMG_ERR_NONE);
      const std::size_t size = codec::pixel_bytes(info);
      ASSERT_GT(size, 0u);

      // The buffer is longer than the reader is told, so that any byte written shows.
      struct Case {
        const char* what;
        bool null;
        std::size_t told;
      };
      const Case cases[] = {{"one byte short", false, size - 1}, {"empty", false, 0}, {"none", true, size}};
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pixels(size, kUntouched);
        EXPECT_EQ(reader->read_pixels(c.null ? nullptr : pixels.data(), c.told), IMG_ERR_DATA);
        EXPECT_EQ(pixels, Bytes(size, kUntouched));
      }
      // Refusing left the reader as it was.
      Bytes pixels(size, kUntouched);
      EXPECT_EQ(reader->read_pixels(pixels.data(), pixels.size()), IMG_ERR_NONE);
      tested = true;
    }
    EXPECT_TRUE(tested) << f->name << " had no file to read";
  }
}

}  // namespace
