// "GIF" through giflib: every image of the file is one image (frame) of its own size
// and palette. Writing takes palette, grey and black-and-white images, one per header.
#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../image.h"
#include "codec_io.h"
#include "file_room.h"
#include "library_codec.h"

namespace {

// Files up to this size are read into memory, so that replacing one while it is open
// changes nothing; larger ones (long recordings) are read where they lie.
constexpr off_t kMaxMemoryBytes = off_t(256) << 20;
// A file lists at most this many images (more would only cost memory: nine hours at 30
// frames per second), and the writer stops a file there.
constexpr size_t kMaxImages = size_t(1) << 20;

// The file's bytes in memory, or the open file and where its stream stands (only a jump
// seeks).
struct OpenFile {
  std::vector<unsigned char> bytes;
  std::FILE* file = nullptr;
  off_t at = 0;
};

struct FileStream {
  OpenFile* open;
  off_t pos;
};

int read_file(GifFileType* gif, GifByteType* buf, int len) {
  auto* s = static_cast<FileStream*>(gif->UserData);
  OpenFile* f = s->open;
  if (len <= 0) return 0;
  if (!f->file) {
    const size_t left = s->pos < off_t(f->bytes.size()) ? f->bytes.size() - size_t(s->pos) : 0;
    const size_t n = size_t(len) < left ? size_t(len) : left;
    std::memcpy(buf, f->bytes.data() + s->pos, n);
    s->pos += off_t(n);
    return int(n);
  }
  if (f->at != s->pos) {
    if (fseeko(f->file, s->pos, SEEK_SET) != 0) return 0;
    f->at = s->pos;
  }
  const size_t n = std::fread(buf, 1, size_t(len), f->file);
  s->pos += off_t(n);
  f->at = s->pos;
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
  off_t offset;  // of the image separator
  int width, height;
};

class GifReader : public FormatReader {
 public:
  ~GifReader() override {
    if (file_.file) std::fclose(file_.file);
  }

  int open(const char* path) {
    file_.file = std::fopen(path, "rb");
    if (!file_.file) return IMG_ERR_OPEN;
    unsigned char sig[6] = {};
    file_.at = off_t(std::fread(sig, 1, 6, file_.file));
    const bool gif = file_.at == 6 &&
                     (std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0);
    if (!gif) return IMG_ERR_FORMAT;
    off_t size = -1;
    if (fseeko(file_.file, 0, SEEK_END) == 0) size = ftello(file_.file);
    if (size < 0 || fseeko(file_.file, 0, SEEK_SET) != 0) return IMG_ERR_ACCESS;
    file_.at = 0;
    if (size <= kMaxMemoryBytes) {
      file_.bytes.resize(size_t(size));
      const bool read = std::fread(file_.bytes.data(), 1, file_.bytes.size(), file_.file) == file_.bytes.size();
      std::fclose(file_.file);
      file_.file = nullptr;
      if (!read) return IMG_ERR_ACCESS;
    }
    return scan();
  }

  int image_count() override { return int(images_.size()); }
  std::string compression() override { return "LZW"; }

  int read_info(int index, FormatImageInfo* info) override {
    current_ = -1;
    if (index < 0 || size_t(index) >= images_.size()) return IMG_ERR_ACCESS;
    FileStream stream{&file_, 0};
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
    FileStream stream{&file_, 0};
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
  GifFileType* start(FileStream* stream, off_t offset) {
    int err = 0;
    GifFileType* gif = DGifOpen(stream, read_file, &err);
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
    FileStream stream{&file_, 0};
    int err = 0;
    GifCloser g{DGifOpen(&stream, read_file, &err)};
    if (!g.gif) return IMG_ERR_FORMAT;
    for (;;) {
      GifRecordType type;
      const off_t at = stream.pos;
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

  OpenFile file_;
  std::vector<ImageEntry> images_;
  int current_ = -1;
  FormatImageInfo header_;  // what read_info gave for image current_
};

// giflib writes straight to the descriptor, so that the writer knows how far the file
// holds whole images.
struct GifOutput {
  int fd;
  std::int64_t end = 0;    // bytes written
  bool failed = false;     // a write failed: nothing more goes out
  bool discard = false;    // output that is not wanted any more (giflib's own trailer)
};

int write_fd(GifFileType* gif, const GifByteType* buf, int len) {
  auto* out = static_cast<GifOutput*>(gif->UserData);
  if (out->discard) return len;
  if (out->failed || !codec::write_at(out->fd, buf, size_t(len), out->end)) {
    out->failed = true;
    return 0;
  }
  out->end += len;
  return len;
}

class GifWriter : public FormatWriter {
 public:
  GifWriter(std::unique_ptr<GifOutput> out, GifFileType* gif) : out_(std::move(out)), gif_(gif) {}
  ~GifWriter() override { finish(); }

  int check(int width, int height, int color_space, bool alpha, int data_type) override {
    const int kind = codec::check_byte_image(color_space, alpha, data_type, {IMG_MAP, IMG_GRAY, IMG_BINARY});
    if (kind != IMG_ERR_NONE) return kind;
    // Later images must fit the screen the first one set.
    if (screen_set_ && (width > screen_w_ || height > screen_h_)) return IMG_ERR_DATA;
    return images_ < kMaxImages ? IMG_ERR_NONE : IMG_ERR_DATA;
  }

  int write_info(const FormatImageInfo& info) override {
    if (!gif_ || out_->failed) return IMG_ERR_ACCESS;
    if (!screen_set_) {
      EGifSetGifVersion(gif_, true);
      if (EGifPutScreenDesc(gif_, info.width, info.height, 8, 0, nullptr) != GIF_OK || !keep_whole())
        return IMG_ERR_ACCESS;
      screen_set_ = true;
      screen_w_ = info.width;
      screen_h_ = info.height;
    }
    info_ = info;
    return IMG_ERR_NONE;
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!gif_ || out_->failed) return IMG_ERR_ACCESS;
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
    if (result == IMG_ERR_NONE && !keep_whole()) result = IMG_ERR_ACCESS;
    out_->failed = out_->failed || result != IMG_ERR_NONE;
    if (result == IMG_ERR_NONE) images_++;
    return result;
  }

  int finish() override {
    if (!gif_) return IMG_ERR_NONE;
    int result = IMG_ERR_NONE;
    if (out_->failed) {
      // Back to the last whole image, then the trailer for which room was kept.
      out_->discard = true;
      if (codec::cut_file(out_->fd, whole_end_) != IMG_ERR_NONE) result = IMG_ERR_ACCESS;
      if (whole_end_ > 0 && !codec::write_at(out_->fd, ";", 1, whole_end_)) result = IMG_ERR_ACCESS;
    }
    int err = 0;
    if (EGifCloseFile(gif_, &err) != GIF_OK && !out_->discard) result = IMG_ERR_ACCESS;
    gif_ = nullptr;
    if (codec::cut_file(out_->fd, codec::file_size(out_->fd)) != IMG_ERR_NONE) result = IMG_ERR_ACCESS;
    if (close(out_->fd) != 0) result = IMG_ERR_ACCESS;
    return result;
  }

 private:
  // The file ends with a whole unit (screen or image): remembered, with room for the trailer.
  bool keep_whole() {
    if (out_->failed || codec::reserve_room(out_->fd, out_->end, 1) != IMG_ERR_NONE) {
      out_->failed = true;
      return false;
    }
    whole_end_ = out_->end;
    return true;
  }

  std::unique_ptr<GifOutput> out_;
  GifFileType* gif_;
  FormatImageInfo info_;
  std::int64_t whole_end_ = 0;
  size_t images_ = 0;
  bool screen_set_ = false;
  int screen_w_ = 0, screen_h_ = 0;
};

std::unique_ptr<FormatWriter> create_gif(int fd, int* error) {
  auto out = std::make_unique<GifOutput>();
  out->fd = fd;
  int err = 0;
  GifFileType* gif = EGifOpen(out.get(), write_fd, &err);
  if (!gif) {
    close(fd);
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  return std::make_unique<GifWriter>(std::move(out), gif);
}

}  // namespace

const FormatDescriptor g_format_gif = {"GIF", "*.gif;", true, codec::open_with<GifReader>, create_gif};
