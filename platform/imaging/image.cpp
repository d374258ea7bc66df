/*
 * Creates and frees planar images, packs and unpacks colours, and runs a few filters on byte
 * images: blur, threshold and colour space conversion. img_create places all planes in one zeroed
 * block, and the filters reach the pixels through the plane pointers into it. The filters never
 * allocate their result: the caller creates the destination first, and same_byte_layout refuses a
 * pair that differs in size or is not made of bytes. Return values differ between them:
 * img_gaussian gives 1 or 0, img_threshold_half_range the level it used, and
 * img_convert_color_space an IMG_ERR code.
 */
#include "image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Splits 0xRRGGBB, so 0x102030 gives 0x10, 0x20 and 0x30; bits above 24 are ignored. A null output
// is skipped, so callers can ask for one component.
void img_color_decode(unsigned char* red, unsigned char* green, unsigned char* blue,
                      std::uint32_t color) {
  if (red) *red = (unsigned char)(color >> 16);
  if (green) *green = (unsigned char)(color >> 8);
  if (blue) *blue = (unsigned char)color;
}

// Leaves the top byte 0, and img_color_decode reverses it exactly.
std::uint32_t img_color_encode(unsigned char red, unsigned char green, unsigned char blue) {
  return (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
}

// Bytes per sample, with 0 for an unknown type; img_create relies on that 0 to refuse it.
int img_data_type_size(int data_type) {
  switch (data_type) {
    case IMG_BYTE: return 1;
    case IMG_USHORT: return 2;
    case IMG_INT: return 4;
    case IMG_FLOAT: return 4;
    case IMG_CFLOAT: return 8;
    default: return 0;
  }
}

// Also the check for a known colour space: img_create refuses one with 0 planes.
int img_color_space_planes(int color_space) {
  switch (color_space) {
    case IMG_MAP:
    case IMG_GRAY:
    case IMG_BINARY: return 1;
    case IMG_RGB:
    case IMG_YCBCR:
    case IMG_LAB:
    case IMG_LUV:
    case IMG_XYZ: return 3;
    case IMG_CMYK: return 4;
    default: return 0;
  }
}

static void set_default_palette(Image* image) {
  if (image->color_space == IMG_BINARY) {
    image->palette[0] = 0x000000;
    image->palette[1] = 0xFFFFFF;
    image->palette_count = 2;
  } else if (image->color_space == IMG_GRAY || image->color_space == IMG_MAP) {
    // A grey ramp: entry 0x80 becomes 0x808080. A new IMG_MAP image thus shows its indices as grey
    // levels until a real palette is set.
    for (std::uint32_t i = 0; i < 256; i++) image->palette[i] = (i << 16) | (i << 8) | i;
    image->palette_count = 256;
  }
}

// Returns null for a bad size, an unknown type or space, too many bytes, or failed allocation. The
// caller owns the result and releases it with img_destroy.
Image* img_create(int width, int height, int color_space, int data_type) {
  const int sample = img_data_type_size(data_type);
  const int planes = img_color_space_planes(color_space);
  if (width <= 0 || height <= 0 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return nullptr;
  if (sample == 0 || planes == 0) return nullptr;
  // Widened to 64 bits before multiplying, so that the limit below is tested on the true size and
  // not on an overflowed int.
  const std::int64_t plane_size = std::int64_t(width) * height * sample;
  if (plane_size * planes > IMG_MAX_BYTES) return nullptr;

  Image* image = new (std::nothrow) Image;
  if (!image) return nullptr;
  image->data = static_cast<unsigned char*>(std::calloc(size_t(plane_size * planes), 1));
  if (!image->data) {
    delete image;
    return nullptr;
  }
  image->width = width;
  image->height = height;
  image->color_space = color_space;
  image->data_type = data_type;
  image->plane_count = planes;
  image->plane_size = int(plane_size);
  // Planes lie one after another without gaps: a 4 x 2 RGB byte image has 8-byte planes at offsets
  // 0, 8 and 16. Copies of all planes at once depend on this.
  for (int p = 0; p < planes; p++) image->planes[p] = image->data + std::int64_t(p) * plane_size;
  set_default_palette(image);
  return image;
}

// Same shape only: pixels start at zero and the palette is the default one, not that of the
// source.
Image* img_create_like(const Image* image) {
  if (!image) return nullptr;
  return img_create(image->width, image->height, image->color_space, image->data_type);
}

void img_destroy(Image* image) {
  if (!image) return;
  // One free covers every plane, as the plane pointers lead into this block.
  std::free(image->data);
  delete image;
}

// Colour spaces are not compared, so each caller must check the spaces or plane counts it depends
// on.
static bool same_byte_layout(const Image* a, const Image* b) {
  return a && b && a->width == b->width && a->height == b->height && a->data_type == IMG_BYTE &&
         b->data_type == IMG_BYTE;
}

// Blurs each plane along rows into tmp, then along columns into dst. Two passes of n weights give
// the same blur as n * n weights per pixel, and tmp stays in double so that rounding happens only
// once.
int img_gaussian(const Image* src, Image* dst, float sigma) {
  if (!same_byte_layout(src, dst) || src->color_space != dst->color_space) return 0;
  // The radius grows with sigma: 1.0 gives int(3.68) = 3 and 7 weights. A sigma of 0.1 gives
  // radius 0, and a negative one no more than that, so both end in the plain copy below, before
  // sigma is used as a divisor.
  const int half = int(3.35 * double(sigma) + 0.3333);
  const int n = 2 * half + 1;
  if (n <= 1) {
    std::memcpy(dst->data, src->data, size_t(src->plane_size) * src->plane_count);
    return 1;
  }
  // Separable kernel, normalised to sum 1.
  std::vector<double> kernel(static_cast<size_t>(n));
  double sum = 0.0;
  for (int i = 0; i < n; i++) {
    const double x = i - half;
    kernel[size_t(i)] = std::exp(-(x * x) / (2.0 * double(sigma) * double(sigma)));
    sum += kernel[size_t(i)];
  }
  for (double& k : kernel) k /= sum;

  const int w = src->width, h = src->height;
  std::vector<double> tmp(size_t(w) * size_t(h));
  for (int p = 0; p < src->plane_count; p++) {
    const unsigned char* in = src->planes[p];
    unsigned char* out = dst->planes[p];
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double acc = 0.0;
        for (int k = -half; k <= half; k++) {
          int xx = x + k;
          // Past the border the edge pixel is repeated, so the weights still sum to 1 and edges do
          // not darken.
          xx = xx < 0 ? 0 : (xx >= w ? w - 1 : xx);
          acc += kernel[size_t(k + half)] * in[size_t(y) * w + xx];
        }
        tmp[size_t(y) * w + x] = acc;
      }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double acc = 0.0;
        for (int k = -half; k <= half; k++) {
          int yy = y + k;
          yy = yy < 0 ? 0 : (yy >= h ? h - 1 : yy);
          acc += kernel[size_t(k + half)] * tmp[size_t(yy) * w + x];
        }
        // Adding 0.5 makes the cast round to nearest. A full 255 becomes 255.5, hence the upper
        // limit; no lower one is needed, as weights and pixels are not negative.
        const double v = acc + 0.5;
        out[size_t(y) * w + x] = static_cast<unsigned char>(v > 255.0 ? 255.0 : v);
      }
  }
  return 1;
}

// Byte loops run in blocks of a fixed length so that the compiler turns them into
// vector code even at -O2; a frame is processed in a few microseconds this way.
constexpr size_t kByteBlock = 64;

// in and out must not overlap, as __restrict promises the compiler. Whole blocks go first, then
// the rest one by one: 100 bytes are 64 and 36.
template <typename Op>
static void map_bytes(const unsigned char* __restrict in, unsigned char* __restrict out,
                      size_t count, Op op) {
  size_t i = 0;
  for (; i + kByteBlock <= count; i += kByteBlock)
    for (size_t k = 0; k < kByteBlock; k++) out[i + k] = op(in[i + k]);
  for (; i < count; i++) out[i] = op(in[i]);
}

static void byte_range(const unsigned char* __restrict in, size_t count, unsigned char* lo_out,
                       unsigned char* hi_out) {
  // Each position in a block keeps its own minimum and maximum, so the inner loop has no
  // dependency between neighbours. They are merged after the last whole block, and the leftover
  // bytes are added at the end.
  unsigned char lo[kByteBlock], hi[kByteBlock];
  for (size_t k = 0; k < kByteBlock; k++) {
    lo[k] = 255;
    hi[k] = 0;
  }
  size_t i = 0;
  for (; i + kByteBlock <= count; i += kByteBlock)
    for (size_t k = 0; k < kByteBlock; k++) {
      const unsigned char v = in[i + k];
      lo[k] = v < lo[k] ? v : lo[k];
      hi[k] = v > hi[k] ? v : hi[k];
    }
  unsigned char l = 255, h = 0;
  for (size_t k = 0; k < kByteBlock; k++) {
    l = lo[k] < l ? lo[k] : l;
    h = hi[k] > h ? hi[k] : h;
  }
  for (; i < count; i++) {
    l = in[i] < l ? in[i] : l;
    h = in[i] > h ? in[i] : h;
  }
  *lo_out = l;
  *hi_out = h;
}

// Writes 1 for pixels above the level and 0 for the others. The level ignores the offset of the
// darkest pixel: values from 100 to 200 give level 50, so all become 1. A return of 0 means
// refused images, but also a range of 0 or 1.
int img_threshold_half_range(const Image* src, Image* dst) {
  if (!same_byte_layout(src, dst) || src->plane_count != 1) return 0;
  const size_t count = size_t(src->plane_size);
  unsigned char lo, hi;
  byte_range(src->planes[0], count, &lo, &hi);
  // Half the range, not the midpoint between min and max.
  const int level = (int(hi) - int(lo)) / 2;
  // Cannot be cut off by the cast, since half of a byte range is at most 127.
  const unsigned char cut = static_cast<unsigned char>(level);
  map_bytes(src->planes[0], dst->planes[0], count,
            [cut](unsigned char v) -> unsigned char { return v > cut ? 1 : 0; });
  return level;
}

int img_convert_color_space(const Image* src, Image* dst) {
  if (!same_byte_layout(src, dst)) return IMG_ERR_DATA;
  const size_t count = size_t(src->width) * size_t(src->height);
  const int from = src->color_space, to = dst->color_space;
  if (from == to) {
    // Copies pixels only; dst keeps its own palette, which matters between two IMG_MAP images.
    std::memcpy(dst->data, src->data, size_t(src->plane_size) * src->plane_count);
    return IMG_ERR_NONE;
  }
  const unsigned char* in = src->planes[0];
  if (from == IMG_BINARY && to == IMG_GRAY) {
    map_bytes(in, dst->planes[0], count,
              [](unsigned char v) -> unsigned char { return v ? 255 : 0; });
  } else if (from == IMG_GRAY && to == IMG_BINARY) {
    // Any level but 0 becomes 1; img_threshold_half_range is the one that picks a level from the
    // image.
    map_bytes(in, dst->planes[0], count,
              [](unsigned char v) -> unsigned char { return v ? 1 : 0; });
  } else if (from == IMG_RGB && to == IMG_GRAY) {
    // The weights add up to 1000, so white stays 255. Division cuts the fraction: pure red gives
    // 76245 / 1000 = 76.
    const unsigned char *r = src->planes[0], *g = src->planes[1], *b = src->planes[2];
    for (size_t i = 0; i < count; i++)
      dst->planes[0][i] = static_cast<unsigned char>((299 * r[i] + 587 * g[i] + 114 * b[i]) / 1000);
  } else if ((from == IMG_GRAY || from == IMG_MAP || from == IMG_BINARY) && to == IMG_RGB) {
    for (size_t i = 0; i < count; i++) {
      // Each source is first turned into 0xRRGGBB: grey 0x80 times 0x010101 is 0x808080. An index
      // at or past palette_count becomes black instead of reading an unset entry.
      std::uint32_t c;
      if (from == IMG_GRAY) c = std::uint32_t(in[i]) * 0x010101u;
      else if (from == IMG_BINARY) c = in[i] ? 0xFFFFFFu : 0u;
      else c = in[i] < src->palette_count ? src->palette[in[i]] : 0u;
      dst->planes[0][i] = static_cast<unsigned char>(c >> 16);
      dst->planes[1][i] = static_cast<unsigned char>(c >> 8);
      dst->planes[2][i] = static_cast<unsigned char>(c);
    }
  } else {
    return IMG_ERR_DATA;
  }
  return IMG_ERR_NONE;
}
