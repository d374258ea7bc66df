// "GIF" through giflib: every image of the file is one image (frame) of its own size
// and palette. Writing takes palette, grey and black-and-white images, one per header.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../image.h"
#include "codec_io.h"
#include "library_codec.h"

namespace {

// Files are read into memory; one past this size is refused. So are files with more
// images than any animation has, which would only cost memory.
constexpr long kMaxFileBytes = 256L << 20;
constexpr size_t kMaxImages = 65536;

struct MemoryStream {
  const std::vector<unsigned char>* data;
  size_t pos;
};

int read_memory(GifFileType* gif, GifByteType* buf, int len) {
  auto* s = static_cast<MemoryStream*>(gif->UserData);
  const size_t left = s->data->size() - s->pos;
  const size_t n = len < 0 ? 0 : (size_t(len) < left ? size_t(len) : left);
  std::memcpy(buf, s->data->data() + s->pos, n);
  s->pos += n;
  return int(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err;
    if (gif) DGifCloseFile(gif, &err);
  }
};

struct ImageEntry {
  size_t offset;  // of the image separator
  int width, height;
};

class GifReader : public FormatReader {
 public:
  int open(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return IMG_ERR_OPEN;
    unsigned char sig[6] = {};
    const bool gif = std::fread(sig, 1, 6, f) == 6 &&
                     (std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0);
    long size = -1;
    if (gif && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (!gif || size < 0 || size > kMaxFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      return gif ? IMG_ERR_DATA : IMG_ERR_FORMAT;
    }
    data_.resize(size_t(size));
    const bool read = std::fread(data_.data(), 1, data_.size(), f) == data_.size();
    std::fclose(f);
    if (!read) return IMG_ERR_ACCESS;
    return scan();
  }

  int image_count() override { return int(images_.size()); }
  std::string compression() override { return "LZW"; }

  int read_info(int index, FormatImageInfo* info) override {
    current_ = -1;
    if (index < 0 || size_t(index) >= images_.size()) return IMG_ERR_ACCESS;
    MemoryStream stream{&data_, 0};
    GifCloser g{start(&stream, images_[size_t(index)].offset)};
    if (!g.gif || DGifGetImageDesc(g.gif) != GIF_OK) return IMG_ERR_ACCESS;
    const GifImageDesc& d = g.gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g.gif->SColorMap;
    info->width = d.Width;
    info->height = d.Height;
    info->color_space = IMG_MAP;
    info->alpha = false;
    info->data_type = IMG_BYTE;
    info->palette_count = 0;
    if (map && map->Colors) {
      const int n = map->ColorCount < 256 ? map->ColorCount : 256;
      for (int i = 0; i < n; i++)
        info->palette[i] = img_color_encode(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
      info->palette_count = n < 0 ? 0 : n;
    }
    current_ = index;
    header_ = *info;
    return IMG_ERR_NONE;
  }

  int read_pixels(unsigned char* pixels, std::size_t size) override {
    if (current_ < 0) return IMG_ERR_ACCESS;
    if (!codec::claim_pixels(pixels, size, header_)) return IMG_ERR_DATA;
    MemoryStream stream{&data_, 0};
    GifCloser g{start(&stream, images_[size_t(current_)].offset)};
    if (!g.gif || DGifGetImageDesc(g.gif) != GIF_OK) return IMG_ERR_ACCESS;
    const int w = g.gif->Image.Width, h = g.gif->Image.Height;
    if (w != images_[size_t(current_)].width || h != images_[size_t(current_)].height)
      return IMG_ERR_ACCESS;
    // Interlaced images come in four passes of rows.
    static const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    const int passes = g.gif->Image.Interlace ? 4 : 1;
    for (int p = 0; p < passes; p++)
      for (int y = passes == 1 ? 0 : first[p]; y < h; y += passes == 1 ? 1 : step[p])
        if (DGifGetLine(g.gif, pixels + size_t(y) * size_t(w), w) != GIF_OK) return IMG_ERR_ACCESS;
    return IMG_ERR_NONE;
  }

 private:
  // A decoder over the file's header, then moved to the image at 'offset'.
  GifFileType* start(MemoryStream* stream, size_t offset) {
    int err = 0;
    GifFileType* gif = DGifOpen(stream, read_memory, &err);
    if (!gif) return nullptr;
    stream->pos = offset;
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK || type != IMAGE_DESC_RECORD_TYPE) {
      DGifCloseFile(gif, &err);
      return nullptr;
    }
    return gif;
  }

  // Finds every image without decoding its pixels.
  int scan() {
    MemoryStream stream{&data_, 0};
    int err = 0;
    GifCloser g{DGifOpen(&stream, read_memory, &err)};
    if (!g.gif) return IMG_ERR_FORMAT;
    for (;;) {
      GifRecordType type;
      const size_t at = stream.pos;
      if (DGifGetRecordType(g.gif, &type) != GIF_OK) break;  // a cut-off file keeps what was found
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(g.gif) != GIF_OK) break;
        const GifImageDesc& d = g.gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Width > IMG_MAX_SIDE || d.Height > IMG_MAX_SIDE) break;
        const ImageEntry entry{at, d.Width, d.Height};
        int code_size;
        GifByteType* block = nullptr;
        bool ok = DGifGetCode(g.gif, &code_size, &block) == GIF_OK;
        while (block && ok) ok = DGifGetCodeNext(g.gif, &block) == GIF_OK;
        // Only an image whose data is all there is listed: every index below the count
        // must be readable.
        if (!ok) break;
        images_.push_back(entry);
        if (images_.size() >= kMaxImages) break;
      } else if (type == EXTENSION_RECORD_TYPE) {
        int code;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(g.gif, &code, &ext) != GIF_OK) break;
        bool ok = true;
        while (ext && ok) ok = DGifGetExtensionNext(g.gif, &ext) == GIF_OK;
        if (!ok) break;
      }
    }
    return images_.empty() ? IMG_ERR_ACCESS : IMG_ERR_NONE;
  }

  std::vector<unsigned char> data_;
  std::vector<ImageEntry> images_;
  int current_ = -1;
  FormatImageInfo header_;  // what read_info gave for image current_
};

// giflib writes through our own stream, which we flush after each image.
int write_file(GifFileType* gif, const GifByteType* buf, int len) {
  return int(std::fwrite(buf, 1, size_t(len), static_cast<std::FILE*>(gif->UserData)));
}

class GifWriter : public FormatWriter {
 public:
  GifWriter(std::FILE* file, GifFileType* gif) : file_(file), gif_(gif) {}
  ~GifWriter() override { finish(); }

  int check(int width, int height, int color_space, bool alpha, int data_type) override {
    const int kind = codec::check_byte_image(color_space, alpha, data_type, {IMG_MAP, IMG_GRAY, IMG_BINARY});
    if (kind != IMG_ERR_NONE) return kind;
    // Later images must fit the screen the first one set.
    if (screen_set_ && (width > screen_w_ || height > screen_h_)) return IMG_ERR_DATA;
    return IMG_ERR_NONE;
  }

  int write_info(const FormatImageInfo& info) override {
    if (!gif_) return IMG_ERR_ACCESS;
    if (!screen_set_) {
      EGifSetGifVersion(gif_, true);
      if (EGifPutScreenDesc(gif_, info.width, info.height, 8, 0, nullptr) != GIF_OK)
        return IMG_ERR_ACCESS;
      screen_set_ = true;
      screen_w_ = info.width;
      screen_h_ = info.height;
    }
    info_ = info;
    return IMG_ERR_NONE;
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!gif_) return IMG_ERR_ACCESS;
    const size_t w = size_t(info_.width), h = size_t(info_.height);
    int used = info_.palette_count;
    for (size_t i = 0, n = w * h; i < n; i++)
      if (pixels[i] >= used) used = pixels[i] + 1;
    int size = 2;  // colour tables hold a power of two entries
    while (size < used) size *= 2;
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (int i = 0; i < info_.palette_count && i < size; i++)
      colours[size_t(i)] = GifColorType{GifByteType(info_.palette[i] >> 16),
                                        GifByteType(info_.palette[i] >> 8), GifByteType(info_.palette[i])};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    if (!map) return IMG_ERR_MEM;
    int result = EGifPutImageDesc(gif_, 0, 0, int(w), int(h), false, map) == GIF_OK ? IMG_ERR_NONE
                                                                                      : IMG_ERR_ACCESS;
    GifFreeMapObject(map);
    std::vector<GifPixelType> row(w);
    for (size_t y = 0; y < h && result == IMG_ERR_NONE; y++) {
      std::memcpy(row.data(), pixels + y * w, w);
      if (EGifPutLine(gif_, row.data(), int(w)) != GIF_OK) result = IMG_ERR_ACCESS;
    }
    if (codec::flush_image(file_) != IMG_ERR_NONE) result = IMG_ERR_ACCESS;
    return result;
  }

  int finish() override {
    int err = 0;
    int result = gif_ && EGifCloseFile(gif_, &err) != GIF_OK ? IMG_ERR_ACCESS : IMG_ERR_NONE;
    gif_ = nullptr;
    if (file_ && std::fclose(file_) != 0) result = IMG_ERR_ACCESS;
    file_ = nullptr;
    return result;
  }

 private:
  std::FILE* file_;
  GifFileType* gif_;
  FormatImageInfo info_;
  bool screen_set_ = false;
  int screen_w_ = 0, screen_h_ = 0;
};

std::unique_ptr<FormatWriter> create_gif(const char* path, int* error) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  int err = 0;
  GifFileType* gif = EGifOpen(file, write_file, &err);
  if (!gif) {
    std::fclose(file);
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  return std::make_unique<GifWriter>(file, gif);
}

}  // namespace

const FormatDescriptor g_format_gif = {"GIF", "*.gif;", true, codec::open_with<GifReader>, create_gif};
