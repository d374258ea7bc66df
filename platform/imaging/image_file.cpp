// The format registry and the layout work every format shares: palette rules, byte
// data, row order and packing. The codecs in formats/ only see top-row-first bytes.
#include "image_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec_io.h"
#include "formats/format.h"
#include "image_file_target.h"

namespace {

// Holds pointers to the descriptors in registration order. That order is what img_format_list
// reports and what img_file_open falls back on when the extension gives no preference.
std::vector<const FormatDescriptor*> g_formats;
bool g_builtin_registered = false;
bool g_avi_registered = false;

// The built-in formats register themselves at the first request, after "AVI" when it was
// registered before that.
void ensure_builtin_formats() {
  // Every entry point that needs the list calls this first, so the flag keeps later calls from
  // adding the formats twice.
  if (g_builtin_registered) return;
  g_builtin_registered = true;
  const FormatDescriptor* builtin[] = {&g_format_tiff, &g_format_jpeg, &g_format_png,
                                       &g_format_gif,  &g_format_bmp,  &g_format_ras,
                                       &g_format_led,  &g_format_sgi,  &g_format_pcx,
                                       &g_format_tga,  &g_format_pnm,  &g_format_ico,
                                       &g_format_krn};
  for (const FormatDescriptor* f : builtin) g_formats.push_back(f);
}

// The multiplication copies the level into all three colour bytes: 0x80 becomes 0x808080. The
// level must lie within 0 to 255, or it would carry into the next byte.
std::uint32_t grey(int level) { return std::uint32_t(level) * 0x010101u; }

bool is_grey(std::uint32_t c) {
  const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r == g && g == b;
}

// The palette must have room for 256 entries.
void fill_ramp(std::uint32_t* palette, int* count) {
  for (int i = 0; i < 256; i++) palette[i] = grey(i);
  *count = 256;
}

void fill_black_white(std::uint32_t* palette, int* count) {
  palette[0] = 0x000000;
  palette[1] = 0xFFFFFF;
  *count = 2;
}

// Extension of the file name (after the last dot of the last path component), lower case.
std::string extension_of(const char* path) {
  // Cutting the folders off first keeps a dot in a folder name from counting: "a.b/file" has no
  // extension. A name without a dot, or ending in one, gives an empty string.
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* dot = std::strrchr(base, '.');
  std::string ext;
  if (dot)
    for (const char* p = dot + 1; *p; p++) ext += char(std::tolower((unsigned char)*p));
  return ext;
}

// Does an extension list like "*.tif;*.tiff;" hold ext?
bool lists_extension(const char* list, const std::string& ext) {
  // An empty extension matches no format, so img_file_open then tries all formats in plain
  // registration order.
  if (!list || ext.empty()) return false;
  std::string item;
  for (const char* p = list;; p++) {
    // The terminator ends an item just as a semicolon does, so the last pattern counts with or
    // without a trailing semicolon.
    if (*p == ';' || *p == '\0') {
      // Only items of the form "*.xyz" can match. Items are lowered while they are collected and
      // ext must come in lower case, so "*.TIF" matches "tif".
      if (item.size() > 2 && item.compare(0, 2, "*.") == 0 && item.substr(2) == ext) return true;
      item.clear();
      if (*p == '\0') return false;
    } else {
      item += char(std::tolower((unsigned char)*p));
    }
  }
}

// Within the layer's limits, as the codecs check them before they allocate.
bool valid_size(int width, int height, int bytes_per_pixel) {
  return codec::check_size(width, height, bytes_per_pixel) == IMG_ERR_NONE;
}

}  // namespace

// Serves both directions: img_file_open sets reader, create_file sets writer, and the other one
// stays null. The read and write functions test their own pointer and return IMG_ERR_ACCESS for a
// file opened the other way.
struct ImageFile {
  const FormatDescriptor* format = nullptr;
  std::unique_ptr<FormatReader> reader;
  std::unique_ptr<FormatWriter> writer;
  // Taken from the reader at opening; for a file being written it counts the headers written so
  // far.
  int image_count = 0;

  // Reading: the header read last and how it is reported.
  bool have_info = false;
  // Kept as the codec gave it, with its own colour space and palette, because img_file_read_data
  // still needs these to translate the pixels into reported_space.
  FormatImageInfo info;
  int reported_space = IMG_RGB;
  std::uint32_t palette[256] = {};  // the palette that img_file_get_palette gives
  int palette_count = 0;
  std::vector<unsigned char> decoded;  // the codec's top-row-first pixels

  // Writing: where the file goes, the first write that failed, the header written last.
  WriteTarget target;
  // Set through noted() and looked at again in img_file_close, where it decides whether a
  // temporary takes the final name.
  int write_error = IMG_ERR_NONE;
  bool header_open = false;  // a header was written and its pixels are still to come
  // The mode keeps its IMG_PACKED and IMG_TOPDOWN flags, which tell img_file_write_data how the
  // caller's pixels are laid out.
  int width = 0, height = 0, color_mode = 0;
  // Not cleared by writing an image: later Map images use the same palette until another one is
  // set.
  std::uint32_t next_palette[256] = {};
  int next_palette_count = 0;
  std::vector<unsigned char> staged;  // the caller's pixels in the codec's layout
};

void img_register_avi_format() {
  // A second call changes nothing. The position in the list depends on when the first call comes,
  // since the built-in formats are appended at the first request.
  if (g_avi_registered) return;
  g_avi_registered = true;
  g_formats.push_back(&g_format_avi);
}

void img_format_list(const char** names, int* count) {
  ensure_builtin_formats();
  // The caller's array needs room for every registered format. Passing null for names gets the
  // count alone.
  for (size_t i = 0; i < g_formats.size(); i++)
    if (names) names[i] = g_formats[i]->name;
  if (count) *count = int(g_formats.size());
}

ImageFile* img_file_open(const char* path, int* error) {
  int dummy;
  if (!error) error = &dummy;
  ensure_builtin_formats();
  if (!path) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  // Only a regular file that we may read is tried: a folder or a device would reach the
  // readers otherwise.
  struct stat st;
  // stat follows links, so a link to a regular file is accepted. Opening the file once tests the
  // read permission before a codec is involved.
  std::FILE* probe = stat(path, &st) == 0 && S_ISREG(st.st_mode) ? std::fopen(path, "rb") : nullptr;
  if (!probe) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  std::fclose(probe);

  const std::string ext = extension_of(path);
  std::vector<const FormatDescriptor*> order;
  // Two passes over the same list try each format once and keep registration order within both
  // groups. For "clip.gif" the formats listing gif come first, then the rest, so a file with a
  // misleading extension can still be opened.
  for (const FormatDescriptor* f : g_formats)
    if (lists_extension(f->extensions, ext)) order.push_back(f);
  for (const FormatDescriptor* f : g_formats)
    if (!lists_extension(f->extensions, ext)) order.push_back(f);

  // Report the most telling failure: a format that recognised the file but could not
  // read it says more than the others' "not mine".
  int result = IMG_ERR_FORMAT;
  for (const FormatDescriptor* f : order) {
    if (!f->can_read || !f->open) continue;
    int err = IMG_ERR_FORMAT;
    std::unique_ptr<FormatReader> reader = f->open(path, &err);
    if (reader) {
      auto file = std::make_unique<ImageFile>();
      file->format = f;
      file->image_count = reader->image_count();
      file->reader = std::move(reader);
      *error = IMG_ERR_NONE;
      // The caller owns the object from here until img_file_close deletes it.
      return file.release();
    }
    // Only the first error other than IMG_ERR_FORMAT is kept: after FORMAT, DATA, OPEN the result
    // is DATA. The loop still goes on, and a later format that succeeds overrides it.
    if (err != IMG_ERR_FORMAT && result == IMG_ERR_FORMAT) result = err;
  }
  *error = result;
  return nullptr;
}

void img_file_get_info(ImageFile* file, char* format, char* compression, int* count) {
  if (!file) return;
  // The sizes count the terminator: 10 characters for the name and 20 for the compression below.
  // Longer text is cut.
  if (format) std::snprintf(format, 11, "%s", file->format->name);
  if (compression) {
    const std::string c = file->reader ? file->reader->compression() : std::string("NONE");
    std::snprintf(compression, 21, "%s", c.c_str());
  }
  if (count) *count = file->image_count;
}

int img_file_read_info(ImageFile* file, int index, int* width, int* height, int* color_mode,
                       int* data_type) {
  if (!file || !file->reader) return IMG_ERR_ACCESS;
  // A bad index returns before have_info is touched, so the header read earlier stays current.
  if (index < 0 || index >= file->image_count) return IMG_ERR_ACCESS;
  FormatImageInfo info;
  const int err = file->reader->read_info(index, &info);
  if (err != IMG_ERR_NONE) {
    // Forgetting the header makes img_file_read_data refuse, rather than pair an older header with
    // the reader's present position.
    file->have_info = false;
    return err;
  }
  // These checks come before anything relies on the values: the size later determines how much
  // img_file_read_data allocates, and the palette count bounds the loops over 256 entries.
  if (!valid_size(info.width, info.height, codec::one_byte_per_pixel(info.color_space) ? 1 : 3) || info.palette_count < 0 ||
      info.palette_count > 256) {
    file->have_info = false;
    return IMG_ERR_DATA;
  }

  int space = info.color_space;
  if (space == IMG_MAP) {
    // Black and white are also greys, so both tests can hold and Binary is chosen first below.
    // Entries {0xFFFFFF, 0x000000} give Binary, {0x000000, 0x808080} give Gray, and one coloured
    // entry leaves the image a Map.
    bool all_grey = true, black_white = info.palette_count <= 2;
    for (int i = 0; i < info.palette_count; i++) {
      const std::uint32_t c = info.palette[i] & 0xFFFFFF;
      all_grey = all_grey && is_grey(c);
      black_white = black_white && (c == 0 || c == 0xFFFFFF);
    }
    // A palette with no entries at all is taken as the grey ramp.
    if (info.palette_count == 0) space = IMG_GRAY;
    else if (black_white) space = IMG_BINARY;
    else if (all_grey) space = IMG_GRAY;
  }

  file->info = info;
  file->have_info = true;
  file->reported_space = space;
  // Gray and Binary images get the standard palette, not the file's own, because
  // img_file_read_data turns their indices into levels. Returning the file's palette would apply
  // the translation twice.
  if (space == IMG_GRAY) {
    fill_ramp(file->palette, &file->palette_count);
  } else if (space == IMG_BINARY) {
    fill_black_white(file->palette, &file->palette_count);
  } else {
    std::memcpy(file->palette, info.palette, sizeof file->palette);
    file->palette_count = info.palette_count;
  }

  if (width) *width = info.width;
  if (height) *height = info.height;
  // Alpha is only reported here; img_file_read_data delivers one or three channels whatever this
  // flag says.
  if (color_mode) *color_mode = space | (info.alpha ? IMG_ALPHA : 0);
  if (data_type) *data_type = info.data_type;
  return IMG_ERR_NONE;
}

int img_file_read_data(ImageFile* file, void* buffer, int bitmap, int flags) {
  if (!file || !file->reader || !file->have_info || !buffer) return IMG_ERR_ACCESS;
  const FormatImageInfo& info = file->info;
  // The codecs give bytes only: other data types are read as bytes or not at all.
  if (!bitmap && info.data_type != IMG_BYTE) return IMG_ERR_DATA;
  const int src_space = info.color_space;
  const bool one_byte = codec::one_byte_per_pixel(src_space);
  // Without bitmap the caller expects the image's own colour space, so a space that is neither one
  // byte per pixel nor RGB is refused.
  if (!bitmap && !one_byte && src_space != IMG_RGB) return IMG_ERR_DATA;

  const size_t w = size_t(info.width), h = size_t(info.height);
  const size_t channels = one_byte ? 1 : 3;
  const size_t row = w * channels;
  // The products are formed in size_t from a size img_file_read_info has checked. An RGB image of
  // 10 x 4 pixels has rows of 30 bytes and needs 120. The vector stays with the file, so its
  // memory can serve the next image.
  file->decoded.resize(row * h);
  const int err = file->reader->read_pixels(file->decoded.data(), file->decoded.size());
  if (err != IMG_ERR_NONE) return err;

  unsigned char* src = file->decoded.data();
  // A Map image reported as Gray or Binary gets its levels from its palette.
  if (src_space == IMG_MAP && file->reported_space != IMG_MAP) {
    unsigned char lut[256];
    for (int i = 0; i < 256; i++) {
      // The low byte is enough, since all three components of these entries are equal. As Gray,
      // {0x404040, 0xC0C0C0} maps index 0 to 0x40 and 1 to 0xC0; as Binary, {0xFFFFFF, 0x000000}
      // maps 0 to 1 and 1 to 0. Indices past the palette stand for themselves, which also covers
      // an empty palette.
      const std::uint32_t c = i < info.palette_count ? info.palette[i] & 0xFF : std::uint32_t(i);
      lut[i] = file->reported_space == IMG_BINARY ? (c ? 1 : 0) : (unsigned char)c;
    }
    for (size_t i = 0, n = w * h; i < n; i++) src[i] = lut[src[i]];
  } else if (file->reported_space == IMG_BINARY) {
    for (size_t i = 0, n = w * h; i < n; i++) src[i] = src[i] ? 1 : 0;
  }

  unsigned char* out = static_cast<unsigned char*>(buffer);
  const bool top_down = (flags & IMG_TOPDOWN) != 0;
  // With one channel the packed and planar layouts are the same, so whole rows can be copied in
  // both cases.
  if (channels == 1 || (flags & IMG_PACKED)) {
    for (size_t y = 0; y < h; y++) {
      // Decoded rows run from the top, so the default order reads them backwards: with h = 3,
      // output row 0 comes from decoded row 2.
      const size_t from = top_down ? y : h - 1 - y;
      std::memcpy(out + y * row, src + from * row, row);
    }
  } else {
    // The planes lie back to back in the caller's buffer, w * h bytes each. A row of two pixels
    // stored as RGBRGB is spread as RR, GG and BB.
    unsigned char* planes[3] = {out, out + w * h, out + 2 * w * h};
    for (size_t y = 0; y < h; y++) {
      const unsigned char* s = src + (top_down ? y : h - 1 - y) * row;
      for (size_t x = 0; x < w; x++)
        for (size_t c = 0; c < 3; c++) planes[c][y * w + x] = s[3 * x + c];
    }
  }
  return IMG_ERR_NONE;
}

void img_file_get_palette(ImageFile* file, std::uint32_t* palette, int* count) {
  if (!file) return;
  // Copies only the entries in use, so the buffer needs palette_count entries, at most 256. Before
  // the first successful header the count is 0 and nothing is copied.
  if (palette) std::memcpy(palette, file->palette, sizeof(std::uint32_t) * file->palette_count);
  if (count) *count = file->palette_count;
}

namespace {

// img_file_create and img_file_replace: the file written in place or as a whole.
ImageFile* create_file(const char* path, const char* format, bool whole, int* error) {
  int dummy;
  if (!error) error = &dummy;
  ensure_builtin_formats();
  const FormatDescriptor* found = nullptr;
  for (const FormatDescriptor* f : g_formats)
    if (format && std::strcmp(f->name, format) == 0) found = f;
  // The format is settled before target_open, so an unknown name or a format that cannot write
  // neither creates nor empties a file. The comparison is case-sensitive: "tiff" does not find
  // "TIFF".
  if (!found || !found->create) {
    *error = IMG_ERR_FORMAT;
    return nullptr;
  }
  auto file = std::make_unique<ImageFile>();
  const int fd = target_open(path, whole, &file->target);
  if (fd < 0) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  int err = IMG_ERR_OPEN;
  // The codec gets only a descriptor, so it works the same whether that is the final file or a
  // temporary.
  file->writer = found->create(fd, &err);
  if (!file->writer) {
    // Ends the registration that target_open made, without which the file would count as in use
    // for good, and removes a temporary.
    target_finish(&file->target, false);
    *error = err == IMG_ERR_NONE ? IMG_ERR_OPEN : err;
    return nullptr;
  }
  file->format = found;
  *error = IMG_ERR_NONE;
  return file.release();
}

// The first failed write sticks: a file written whole is then not put in place.
int noted(ImageFile* file, int err) {
  // Returns err unchanged so that callers can wrap their return value in it. With failures 4 and
  // then 5, write_error stays 4.
  if (err != IMG_ERR_NONE && file->write_error == IMG_ERR_NONE) file->write_error = err;
  return err;
}

}  // namespace

ImageFile* img_file_create(const char* path, const char* format, int* error) {
  return create_file(path, format, false, error);
}

ImageFile* img_file_replace(const char* path, const char* format, int* error) {
  return create_file(path, format, true, error);
}

int img_file_in_use(const char* path) { return target_in_use(path) ? 1 : 0; }

void img_file_set_palette(ImageFile* file, const std::uint32_t* palette, int count) {
  if (!file || !palette || count < 0) return;
  if (count > 256) count = 256;
  // The entries are copied, so the caller's array may go away afterwards. A count of 0 makes the
  // next Map image use the grey ramp.
  std::memcpy(file->next_palette, palette, sizeof(std::uint32_t) * count);
  file->next_palette_count = count;
}

int img_file_write_info(ImageFile* file, int width, int height, int color_mode, int data_type) {
  if (!file || !file->writer) return IMG_ERR_ACCESS;
  const int space = color_mode & 0xFF;
  const bool alpha = (color_mode & IMG_ALPHA) != 0;
  // The conversions below handle bytes of RGB, Map, Gray and Binary, without alpha.
  if (data_type != IMG_BYTE || alpha ||
      (space != IMG_RGB && space != IMG_MAP && space != IMG_GRAY && space != IMG_BINARY))
    return noted(file, IMG_ERR_DATA);
  if (!valid_size(width, height, space == IMG_RGB ? 3 : 1)) return noted(file, IMG_ERR_DATA);
  // The codec is asked before its write_info is called, so an image it cannot store fails without
  // a header. The refusal is still noted, so a file opened with img_file_replace will not take its
  // name.
  const int check = file->writer->check(width, height, space, alpha, data_type);
  if (check != IMG_ERR_NONE) return noted(file, check);

  FormatImageInfo info;
  info.width = width;
  info.height = height;
  info.color_space = space;
  info.data_type = data_type;
  // A palette set by the caller applies to Map images only: Gray and Binary get their fixed one,
  // and RGB leaves the palette of info untouched.
  if (space == IMG_GRAY) {
    fill_ramp(info.palette, &info.palette_count);
  } else if (space == IMG_BINARY) {
    fill_black_white(info.palette, &info.palette_count);
  } else if (space == IMG_MAP) {
    if (file->next_palette_count > 0) {
      std::memcpy(info.palette, file->next_palette, sizeof info.palette);
      info.palette_count = file->next_palette_count;
    } else {
      fill_ramp(info.palette, &info.palette_count);
    }
  }
  const int err = file->writer->write_info(info);
  if (err != IMG_ERR_NONE) return noted(file, err);
  // Reached only after the header was written, so a failed header neither raises the image count
  // nor sets header_open.
  file->header_open = true;
  file->width = width;
  file->height = height;
  file->color_mode = color_mode;
  file->image_count++;
  return IMG_ERR_NONE;
}

int img_file_write_data(ImageFile* file, const void* pixels) {
  // A call out of order is not noted as a write error, so it does not by itself keep a replacement
  // from being put in place.
  if (!file || !file->writer || !file->header_open || !pixels) return IMG_ERR_ACCESS;
  const int space = file->color_mode & 0xFF;
  const bool top_down = (file->color_mode & IMG_TOPDOWN) != 0;
  const size_t w = size_t(file->width), h = size_t(file->height);
  const size_t channels = space == IMG_RGB ? 3 : 1;
  const size_t row = w * channels;
  const unsigned char* in = static_cast<const unsigned char*>(pixels);
  file->staged.resize(row * h);
  unsigned char* out = file->staged.data();

  // Undoes the caller's layout: the codec takes rows from the top with the three components of a
  // pixel side by side.
  if (channels == 1 || (file->color_mode & IMG_PACKED)) {
    for (size_t y = 0; y < h; y++)
      std::memcpy(out + y * row, in + (top_down ? y : h - 1 - y) * row, row);
  } else {
    const unsigned char* planes[3] = {in, in + w * h, in + 2 * w * h};
    for (size_t y = 0; y < h; y++) {
      // Counted in pixels, not in bytes of a packed row, because each plane holds one byte per
      // pixel.
      const size_t from = (top_down ? y : h - 1 - y) * w;
      unsigned char* d = out + y * row;
      for (size_t x = 0; x < w; x++)
        for (size_t c = 0; c < 3; c++) d[3 * x + c] = planes[c][from + x];
    }
  }
  // Any non-zero value counts as 1. The change is made in the staged copy, so the caller's pixels
  // stay as they were.
  if (space == IMG_BINARY)
    for (size_t i = 0, n = w * h; i < n; i++) out[i] = out[i] ? 1 : 0;

  // Cleared before the write, so it also holds after a failure: each header allows one attempt at
  // its pixels, and a second call returns IMG_ERR_ACCESS.
  file->header_open = false;
  return noted(file, file->writer->write_pixels(out));
}

int img_file_save_image(ImageFile* file, const Image* image) {
  if (!file || !image) return IMG_ERR_ACCESS;
  if (image->color_space == IMG_MAP) img_file_set_palette(file, image->palette, image->palette_count);
  // Image objects keep their planes one after the other, so the first plane's address
  // carries every plane.
  const int err = img_file_write_info(file, image->width, image->height, image->color_space,
                                      image->data_type);
  if (err != IMG_ERR_NONE) return err;
  return img_file_write_data(file, image->planes[0]);
}

int img_file_close(ImageFile* file) {
  if (!file) return IMG_ERR_NONE;
  int err = IMG_ERR_NONE;
  if (file->writer) {
    // The codec finishes before target_finish may rename the temporary, so the name is never given
    // to a file whose finishing failed.
    err = file->writer->finish();
    const bool complete = err == IMG_ERR_NONE && file->write_error == IMG_ERR_NONE;
    // For a file written in place target_finish returns true, so an earlier write error is not
    // reported again here. For a replacement, an error of finishing comes first, then the first
    // failed write, then IMG_ERR_ACCESS when only the rename failed.
    if (!target_finish(&file->target, complete) && err == IMG_ERR_NONE)
      err = file->write_error != IMG_ERR_NONE ? file->write_error : IMG_ERR_ACCESS;
  }
  delete file;
  return err;
}
