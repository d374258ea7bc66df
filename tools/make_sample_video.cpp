// Writes the sample video of the scene in tools/sample_scene.h as an AVI and as a
// multi-page TIFF: make_sample_video <avi path> <tiff path>.
#include <cstdio>

#include "platform/imaging/image_file.h"
#include "tools/sample_scene.h"

namespace {

struct Output {
  const char* path;
  const char* format;
  ImageFile* file;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <avi path> <tiff path>\n", argv[0]);
    return 2;
  }
  img_register_avi_format();
  Output out[2] = {{argv[1], "AVI", nullptr}, {argv[2], "TIFF", nullptr}};
  int failed = 0;
  for (Output& o : out) {
    int error = 0;
    o.file = img_file_create(o.path, o.format, &error);
    if (!o.file) {
      std::fprintf(stderr, "%s: cannot create (error %d)\n", o.path, error);
      failed = 1;
    }
  }
  for (int i = 0; i < SAMPLE_FRAME_COUNT && !failed; ++i) {
    MarkerFrame frame;
    if (!sample_scene_frame(i, &frame, nullptr)) {
      std::fprintf(stderr, "frame %d: a marker could not be drawn\n", i);
      failed = 1;
      break;
    }
    // The renderer's row 0 is the frame's first row as the tracker sees it, which the
    // files keep as the bottom row.
    for (Output& o : out) {
      int error = img_file_write_info(o.file, MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY,
                                      IMG_BYTE);
      if (error == IMG_ERR_NONE) error = img_file_write_data(o.file, frame.pixels.data());
      if (error != IMG_ERR_NONE) {
        std::fprintf(stderr, "%s: frame %d not written (error %d)\n", o.path, i, error);
        failed = 1;
        break;
      }
    }
  }
  for (Output& o : out) {
    if (o.file) img_file_close(o.file);
    // A half-written sample would pass for a finished one in the next build.
    if (failed) std::remove(o.path);
  }
  return failed;
}
