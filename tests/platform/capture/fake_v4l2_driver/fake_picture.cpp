/*
 * Paints the camera's test picture and encodes it in the pixel format asked for.
 * fake_picture_frame has rgb_picture fill an unpadded RGB array, pixel by pixel from
 * fake_picture_pixel, and passes it to the encoder that fourcc selects. Rotation and damage are
 * settled in that RGB stage, so the encoders need not know of them. bytes_per_line matters only to
 * the uncompressed formats and must cover a full line there: 2 bytes a pixel for YUYV, 3 for
 * RGB24.
 */
#include "tests/platform/capture/fake_v4l2_driver/fake_picture.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <linux/videodev2.h>

namespace {

// A damaged frame is green all over, a colour fake_picture_pixel never gives, so it cannot pass
// for a good one.
std::vector<FakeRgb> rgb_picture(int width, int height, bool upside_down, bool damaged) {
  std::vector<FakeRgb> rgb(size_t(width) * size_t(height), FakeRgb{0, 255, 0});
  if (damaged) return rgb;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const FakeRgb p = fake_picture_pixel(x, y, width, height);
      // Mirroring both axes makes the half turn: at 640x480, pixel (0, 0) goes to index 479 * 640
      // + 639 = 307199, the last one.
      if (upside_down)
        rgb[size_t(height - 1 - y) * size_t(width) + size_t(width - 1 - x)] = p;
      else
        rgb[size_t(y) * size_t(width) + size_t(x)] = p;
    }
  return rgb;
}

unsigned char clamp_byte(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<unsigned char>(v + 0.5); }

// Studio-range BT.601, as UVC cameras send YUYV.
void to_yuv(const FakeRgb& p, double* y, double* u, double* v) {
  *y = 16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255;
  *u = 128 + (-37.797 * p.r - 74.203 * p.g + 112.0 * p.b) / 255;
  *v = 128 + (112.0 * p.r - 93.786 * p.g - 18.214 * p.b) / 255;
}

// Two neighbouring pixels share four bytes, Y0 U Y1 V, with U and V averaged over the pair. Two
// red pixels give 81, 90, 81, 240. With an odd width the last column has no partner and its bytes
// stay 0.
std::vector<unsigned char> yuyv(const std::vector<FakeRgb>& rgb, int width, int height, int bytes_per_line) {
  std::vector<unsigned char> out(size_t(bytes_per_line) * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x + 1 < width; x += 2) {
      double y0, u0, v0, y1, u1, v1;
      to_yuv(rgb[size_t(y) * size_t(width) + size_t(x)], &y0, &u0, &v0);
      to_yuv(rgb[size_t(y) * size_t(width) + size_t(x) + 1], &y1, &u1, &v1);
      unsigned char* q = &out[size_t(y) * size_t(bytes_per_line) + size_t(x) * 2];
      q[0] = clamp_byte(y0);
      q[1] = clamp_byte((u0 + u1) / 2);
      q[2] = clamp_byte(y1);
      q[3] = clamp_byte((v0 + v1) / 2);
    }
  return out;
}

std::vector<unsigned char> padded_rgb24(const std::vector<FakeRgb>& rgb, int width, int height, int bytes_per_line) {
  // The padding holds a colour of its own, so a copy that ignores the stride shows it.
  std::vector<unsigned char> out(size_t(bytes_per_line) * size_t(height), 0x5A);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const FakeRgb& p = rgb[size_t(y) * size_t(width) + size_t(x)];
      unsigned char* q = &out[size_t(y) * size_t(bytes_per_line) + size_t(x) * 3];
      q[0] = p.r;
      q[1] = p.g;
      q[2] = p.b;
    }
  return out;
}

std::vector<unsigned char> jpeg(const std::vector<FakeRgb>& rgb, int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler ends the process on a fatal error, so the calls below have no results to
  // check. It must be set before jpeg_create_compress.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = unsigned(width);
  info.image_height = unsigned(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and fills in the tables that jpeg_set_quality then replaces,
  // so this order matters.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The row goes over as raw bytes, which relies on FakeRgb being just r, g, b without padding.
    // Each write advances next_scanline and so ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const unsigned char*>(&rgb[size_t(info.next_scanline) * size_t(width)]));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // data and size are final only after jpeg_finish_compress. The library allocated the buffer but
  // does not release it on destroy, hence the copy and the free.
  std::vector<unsigned char> out(data, data + size);
  free(data);
  return out;
}

// Enough of an H.264 stream to look like one: start codes and filler, nothing decodable.
std::vector<unsigned char> h264(int width, int height) {
  std::vector<unsigned char> out(size_t(width) * size_t(height) / 8, 0x42);
  const unsigned char start[] = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E};
  for (size_t i = 0; i < sizeof start; i++) out[i] = start[i];
  return out;
}

}  // namespace

// Blue below, red above with a white left eighth (x 0 to 79 at width 640). No flip or half turn
// maps this onto itself, so a wrong orientation shows.
FakeRgb fake_picture_pixel(int x, int y, int width, int height) {
  if (y >= height / 2) return {0, 0, 255};
  if (x < width / 8) return {255, 255, 255};
  return {255, 0, 0};
}

std::vector<unsigned char> fake_picture_frame(uint32_t fourcc, int width, int height, int bytes_per_line,
                                              bool upside_down, bool damaged) {
  const std::vector<FakeRgb> rgb = rgb_picture(width, height, upside_down, damaged);
  switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return yuyv(rgb, width, height, bytes_per_line);
    case V4L2_PIX_FMT_RGB24: return padded_rgb24(rgb, width, height, bytes_per_line);
    case V4L2_PIX_FMT_MJPEG: return jpeg(rgb, width, height);
    // Every other fourcc ends here, and the result depends on the size alone.
    default: return h264(width, height);
  }
}
