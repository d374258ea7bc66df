// "AVI": video files through FFmpeg. Reading takes any container FFmpeg demuxes and
// decodes (so .mp4 and .mkv play as well); writing makes an uncompressed AVI.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "codec_io.h"
#include "file_room.h"
#include "library_codec.h"

namespace {

void quiet_ffmpeg() {
  // Errors reach the caller as error codes; FFmpeg's own log would only repeat them.
  static bool done = false;
  if (!done) av_log_set_level(AV_LOG_QUIET);
  done = true;
}

// Image files that FFmpeg also demuxes belong to their own formats.
bool is_still_image_demuxer(const char* name) {
  static const char* const names[] = {"image2", "image2pipe", "gif", "apng", "ico", "tty",
                                      "alias_pix", "brender_pix"};
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  const size_t len = std::strlen(name);
  return len > 5 && std::strcmp(name + len - 5, "_pipe") == 0;
}

bool is_grey_format(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  if (!d) return false;
  if (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_RGB)) return false;
  return d->nb_components <= 2;
}

// The fewest bytes an uncompressed frame of these parameters takes (rows without padding);
// 0 for compressed video, whose frames have no fixed size.
int64_t raw_frame_bytes(const AVCodecParameters* par) {
  if (par->codec_id != AV_CODEC_ID_RAWVIDEO) return 0;
  const AVPixelFormat f = AVPixelFormat(par->format);
  const int decoded = av_image_get_buffer_size(f, par->width, par->height, 1);
  if (decoded <= 0) return 0;
  // The palette travels beside the pixels, not in the frame.
  int64_t size = f == AV_PIX_FMT_PAL8 ? std::max(0, decoded - AVPALETTE_SIZE) : decoded;
  // Files may store fewer bits than the decoded frame has (4-bit palette indices).
  if (par->bits_per_coded_sample > 0)
    size = std::min(size, int64_t(par->width) * par->height * par->bits_per_coded_sample / 8);
  return size;
}

class AviReader : public FormatReader {
 public:
  ~AviReader() override { close_stream(); }

  int open(const char* path) {
    quiet_ffmpeg();
    path_ = path;
    int err = open_stream();
    if (err != IMG_ERR_NONE) return err;
    err = scan_timestamps();
    if (err != IMG_ERR_NONE) return err;
    // Decoding starts on a fresh demuxer: some state (an AVI's palette) rides only on
    // the first packet, which the scan has consumed.
    close_stream();
    return open_stream();
  }

  int image_count() override { return int(timestamps_.size()); }
  std::string compression() override {
    const AVCodecDescriptor* d = decoder_ ? avcodec_descriptor_get(decoder_->codec_id) : nullptr;
    return d ? d->name : "NONE";
  }

  int read_info(int index, FormatImageInfo* info) override {
    if (index != current_) {
      const int err = decode(index);
      if (err != IMG_ERR_NONE) return err;
    }
    const AVPixelFormat f = AVPixelFormat(frame_->format);
    info->width = frame_->width;
    info->height = frame_->height;
    info->data_type = IMG_BYTE;
    info->alpha = false;
    info->palette_count = 0;
    if (f == AV_PIX_FMT_PAL8) {
      info->color_space = IMG_MAP;
      const std::uint32_t* pal = reinterpret_cast<const std::uint32_t*>(frame_->data[1]);
      for (int i = 0; i < 256; i++) info->palette[i] = pal[i] & 0xFFFFFF;
      info->palette_count = 256;
    } else if (is_grey_format(f)) {
      info->color_space = IMG_GRAY;
    } else {
      info->color_space = IMG_RGB;
    }
    header_ = *info;
    return IMG_ERR_NONE;
  }

  int read_pixels(unsigned char* pixels, std::size_t size) override {
    if (current_ < 0) return IMG_ERR_ACCESS;
    if (!codec::claim_pixels(pixels, size, header_)) return IMG_ERR_DATA;
    const int w = frame_->width, h = frame_->height;
    const AVPixelFormat f = AVPixelFormat(frame_->format);
    if (f == AV_PIX_FMT_PAL8 || f == AV_PIX_FMT_GRAY8) {
      for (int y = 0; y < h; y++)
        std::memcpy(pixels + size_t(y) * w, frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0],
                    size_t(w));
      return IMG_ERR_NONE;
    }
    const AVPixelFormat target = header_.color_space == IMG_GRAY ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_RGB24;
    sws_ = sws_getCachedContext(sws_, w, h, f, w, h, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return IMG_ERR_DATA;
    uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
    int dst_stride[4] = {w * (target == AV_PIX_FMT_RGB24 ? 3 : 1), 0, 0, 0};
    if (sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, dst_stride) != h)
      return IMG_ERR_ACCESS;
    return IMG_ERR_NONE;
  }

 private:
  int open_stream() {
    if (avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0) return IMG_ERR_FORMAT;
    if (is_still_image_demuxer(format_->iformat->name)) return IMG_ERR_FORMAT;
    if (avformat_find_stream_info(format_, nullptr) < 0) return IMG_ERR_FORMAT;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return IMG_ERR_FORMAT;
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_) return IMG_ERR_MEM;
    if (avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar) < 0)
      return IMG_ERR_FORMAT;
    decoder_->thread_count = 1;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return IMG_ERR_FORMAT;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return IMG_ERR_MEM;
    return IMG_ERR_NONE;
  }

  void close_stream() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  // One pass over the packets gives the exact frame count and every frame's presentation
  // time, by which a frame is found after a seek. Containers without presentation times
  // on every packet (an AVI with B-frames stores decode times only) are read by counting
  // frames from the start instead.
  int scan_timestamps() {
    bool complete = true;
    start_ = AV_NOPTS_VALUE;
    const int64_t raw_size = raw_frame_bytes(format_->streams[stream_]->codecpar);
    while (av_read_frame(format_, packet_) >= 0) {
      // Packets an edit list cuts away are never shown: they are no frames.
      // Nor is a packet that the demuxer marks as damaged, or an uncompressed frame that
      // the end of the file cut short: only whole frames count, so that every index below
      // the count can be read.
      const bool whole = !(packet_->flags & AV_PKT_FLAG_CORRUPT) && packet_->size >= raw_size;
      if (packet_->stream_index == stream_ && !(packet_->flags & AV_PKT_FLAG_DISCARD) && whole) {
        if (packet_->pts == AV_NOPTS_VALUE) complete = false;
        const int64_t t = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (t != AV_NOPTS_VALUE && (start_ == AV_NOPTS_VALUE || t < start_)) start_ = t;
        timestamps_.push_back(t);
      }
      av_packet_unref(packet_);
    }
    if (timestamps_.empty()) return IMG_ERR_FORMAT;
    have_timestamps_ = complete;
    if (have_timestamps_) std::sort(timestamps_.begin(), timestamps_.end());
    return IMG_ERR_NONE;
  }

  // Back to the first frame: a seek where the container allows it, else open anew.
  int rewind() {
    if (start_ != AV_NOPTS_VALUE && av_seek_frame(format_, stream_, start_, AVSEEK_FLAG_BACKWARD) >= 0) {
      avcodec_flush_buffers(decoder_);
    } else {
      close_stream();
      if (open_stream() != IMG_ERR_NONE) {
        close_stream();  // the file changed under us: nothing more is read from it
        return IMG_ERR_ACCESS;
      }
    }
    next_ = 0;
    flushing_ = false;
    return IMG_ERR_NONE;
  }

  int seek(int index) {
    if (index == 0 || !have_timestamps_) return rewind();
    if (av_seek_frame(format_, stream_, timestamps_[size_t(index)], AVSEEK_FLAG_BACKWARD) < 0)
      return rewind();
    avcodec_flush_buffers(decoder_);
    next_ = -1;  // known again from the first frame decoded
    flushing_ = false;
    return IMG_ERR_NONE;
  }

  // The next frame in presentation order into frame_; false at the end of the stream.
  bool next_frame() {
    for (;;) {
      const int r = avcodec_receive_frame(decoder_, frame_);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN) || flushing_) return false;
      int got = -1;
      while ((got = av_read_frame(format_, packet_)) >= 0 && packet_->stream_index != stream_)
        av_packet_unref(packet_);
      if (got < 0) {
        flushing_ = true;
        avcodec_send_packet(decoder_, nullptr);
      } else {
        avcodec_send_packet(decoder_, packet_);  // a damaged packet only costs its frame
        av_packet_unref(packet_);
      }
    }
  }

  int position_of_frame() {
    const int64_t t = frame_->best_effort_timestamp;
    if (!have_timestamps_ || t == AV_NOPTS_VALUE) return next_ < 0 ? -1 : next_;
    return int(std::lower_bound(timestamps_.begin(), timestamps_.end(), t) - timestamps_.begin());
  }

  int decode(int index) {
    current_ = -1;
    if (!format_) return IMG_ERR_ACCESS;
    // Frames a little ahead are decoded on; anything else is a seek.
    if (next_ < 0 || index < next_ || index > next_ + 16) {
      const int err = seek(index);
      if (err != IMG_ERR_NONE) return err;
    }
    for (;;) {
      if (!next_frame()) return IMG_ERR_ACCESS;
      int pos = position_of_frame();
      if (pos < 0) pos = index;  // untimed frame just after a seek: take it as the target
      next_ = pos + 1;
      if (pos >= index) break;  // a missing target frame is replaced by the one after it
    }
    current_ = index;
    return IMG_ERR_NONE;
  }

  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  std::vector<int64_t> timestamps_;
  bool have_timestamps_ = false;
  int64_t start_ = AV_NOPTS_VALUE;  // earliest time of the stream, where a rewind seeks to
  bool flushing_ = false;
  int next_ = 0;      // index of the frame the decoder gives next; -1 unknown
  int current_ = -1;  // index of the frame in frame_
  FormatImageInfo header_;  // what read_info gave for it
};

// Frames per second of every file written, as rate over scale.
constexpr int kRate = 15000;
constexpr int kScale = 1000;

// Room kept beyond the frames for what closing writes: the header, the index entries
// (16 bytes a frame in the first index, 8 in the extended ones) and the chunk heads.
constexpr int64_t kHeaderRoom = 64 << 10;
constexpr int64_t kIndexBytesPerFrame = 24;

// The muxer writes through our own descriptor, so that everything it patches, and our
// own patch of the rate, goes to the file it wrote, whatever the name now holds.
struct AviOutput {
  int fd = -1;
  int64_t pos = 0;
  int64_t end = 0;
  bool failed = false;
};

int write_output(void* opaque, uint8_t* buf, int size) {
  auto* out = static_cast<AviOutput*>(opaque);
  if (out->failed || !codec::write_at(out->fd, buf, size_t(size), out->pos)) {
    out->failed = true;
    return AVERROR(EIO);
  }
  out->pos += size;
  out->end = std::max(out->end, out->pos);
  return size;
}

int64_t seek_output(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<AviOutput*>(opaque);
  if (whence == AVSEEK_SIZE) return out->end;
  if (whence == SEEK_CUR) offset += out->pos;
  else if (whence == SEEK_END) offset += out->end;
  else if (whence != SEEK_SET) return AVERROR(EINVAL);
  if (offset < 0) return AVERROR(EINVAL);
  out->pos = offset;
  return offset;
}

class AviWriter : public FormatWriter {
 public:
  ~AviWriter() override {
    finish();
    av_packet_free(&packet_);
    avformat_free_context(format_);
  }

  int create(int fd) {
    out_.fd = fd;
    if (avformat_alloc_output_context2(&format_, nullptr, "avi", nullptr) < 0 || !format_)
      return IMG_ERR_OPEN;
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return IMG_ERR_MEM;
    format_->pb = avio_alloc_context(buffer, kBufferSize, 1, &out_, nullptr, write_output, seek_output);
    if (!format_->pb) {
      av_free(buffer);
      return IMG_ERR_MEM;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    packet_ = av_packet_alloc();
    return packet_ ? IMG_ERR_NONE : IMG_ERR_MEM;
  }

  int check(int width, int height, int color_space, bool alpha, int data_type) override {
    if (data_type != IMG_BYTE || alpha) return IMG_ERR_DATA;
    if (color_space != IMG_RGB && color_space != IMG_GRAY && color_space != IMG_MAP &&
        color_space != IMG_BINARY)
      return IMG_ERR_DATA;
    // The one stream has the size and kind of the first frame.
    if (stream_ && (width != width_ || height != height_ || color_space != space_))
      return IMG_ERR_DATA;
    return IMG_ERR_NONE;
  }

  int write_info(const FormatImageInfo& info) override {
    if (!stream_) {
      const int err = start(info);
      if (err != IMG_ERR_NONE) return err;
    }
    std::memcpy(palette_, info.palette, sizeof palette_);
    palette_count_ = info.palette_count;
    return IMG_ERR_NONE;
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!stream_ || out_.failed) return IMG_ERR_ACCESS;
    const bool colour = space_ == IMG_RGB;
    const int in_row = width_ * (colour ? 3 : 1);
    const int out_row = (in_row + 3) & ~3;  // DIB rows are padded to four bytes
    // A frame goes to the file only when there is room for it and for closing after it:
    // a full disk or the size limit refuses the frame, and the file can still be finished.
    const int64_t frame_room = 8 + int64_t(out_row) * height_ + 1 + kIndexBytesPerFrame * (frames_ + 1);
    if (codec::reserve_room(out_.fd, out_.end, frame_room + kHeaderRoom) != IMG_ERR_NONE)
      return IMG_ERR_ACCESS;
    if (av_new_packet(packet_, out_row * height_) < 0) return IMG_ERR_MEM;
    std::memset(packet_->data, 0, size_t(packet_->size));
    for (int y = 0; y < height_; y++) {
      const unsigned char* s = pixels + size_t(y) * in_row;
      // The muxer marks raw frames as top-down DIBs (negative height): rows go top first.
      unsigned char* d = packet_->data + size_t(y) * out_row;
      if (colour) {
        for (int x = 0; x < width_; x++) {
          d[3 * x] = s[3 * x + 2];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x];
        }
      } else {
        std::memcpy(d, s, size_t(in_row));
      }
    }
    if (!colour) {
      uint8_t* side = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
      if (!side) return IMG_ERR_MEM;
      std::uint32_t pal[256] = {};
      for (int i = 0; i < palette_count_ && i < 256; i++) pal[i] = 0xFF000000u | palette_[i];
      std::memcpy(side, pal, AVPALETTE_SIZE);
    }
    packet_->stream_index = 0;
    packet_->flags |= AV_PKT_FLAG_KEY;
    packet_->pts = packet_->dts = av_rescale_q(frames_, AVRational{kScale, kRate}, stream_->time_base);
    packet_->duration = av_rescale_q(1, AVRational{kScale, kRate}, stream_->time_base);
    int r = av_write_frame(format_, packet_);
    av_packet_unref(packet_);
    // Each frame reaches the file at once: a failed write shows at this frame.
    avio_flush(format_->pb);
    if (r >= 0 && (format_->pb->error < 0 || out_.failed)) r = AVERROR(EIO);
    if (r < 0) {
      out_.failed = true;
      return IMG_ERR_ACCESS;
    }
    frames_++;
    return IMG_ERR_NONE;
  }

  int finish() override {
    if (finished_) return IMG_ERR_NONE;
    finished_ = true;
    int err = IMG_ERR_NONE;
    if (stream_) {
      if (av_write_trailer(format_) < 0) err = IMG_ERR_ACCESS;
      if (format_->pb) avio_flush(format_->pb);
      if (out_.failed) err = IMG_ERR_ACCESS;
      if (err == IMG_ERR_NONE) err = fix_rate();
    }
    if (format_ && format_->pb) {
      av_freep(&format_->pb->buffer);
      avio_context_free(&format_->pb);
    }
    if (out_.fd >= 0) {
      // Gives back the room kept beyond the end.
      if (codec::cut_file(out_.fd, out_.end) != IMG_ERR_NONE) err = IMG_ERR_ACCESS;
      if (close(out_.fd) != 0) err = IMG_ERR_ACCESS;
      out_.fd = -1;
    }
    return err;
  }

 private:
  int start(const FormatImageInfo& info) {
    if (codec::reserve_room(out_.fd, 0, kHeaderRoom) != IMG_ERR_NONE) return IMG_ERR_ACCESS;
    width_ = info.width;
    height_ = info.height;
    space_ = info.color_space;
    AVStream* st = avformat_new_stream(format_, nullptr);
    if (!st) return IMG_ERR_MEM;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;
    par->width = width_;
    par->height = height_;
    par->format = space_ == IMG_RGB ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_PAL8;
    par->bits_per_coded_sample = space_ == IMG_RGB ? 24 : 8;
    st->time_base = AVRational{kScale, kRate};
    st->avg_frame_rate = AVRational{kRate, kScale};
    if (avformat_write_header(format_, nullptr) < 0) return IMG_ERR_ACCESS;
    avio_flush(format_->pb);
    if (out_.failed) return IMG_ERR_ACCESS;
    stream_ = st;
    return IMG_ERR_NONE;
  }

  // The muxer reduces the stream's rate to 15/1; other tools expect 15000/1000 in the
  // stream header, the same frame rate written the way recordings have always had it.
  int fix_rate() {
    unsigned char head[4096];
    const ssize_t got = pread(out_.fd, head, sizeof head, 0);
    const size_t n = got > 0 ? size_t(got) : 0;
    for (size_t i = 0; i + 32 <= n; i++) {
      // "strh" chunk: fcc, size, fccType "vids", handler, flags, priority+language,
      // initial frames, scale, rate.
      if (std::memcmp(head + i, "strh", 4) == 0 && std::memcmp(head + i + 8, "vids", 4) == 0) {
        unsigned char values[8] = {kScale & 0xFF, (kScale >> 8) & 0xFF, 0, 0,
                                   kRate & 0xFF,  (kRate >> 8) & 0xFF,  0, 0};
        return codec::write_at(out_.fd, values, 8, int64_t(i + 8 + 20)) ? IMG_ERR_NONE : IMG_ERR_ACCESS;
      }
    }
    return IMG_ERR_ACCESS;
  }

  AviOutput out_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  int width_ = 0, height_ = 0, space_ = IMG_RGB;
  std::uint32_t palette_[256] = {};
  int palette_count_ = 0;
  int64_t frames_ = 0;
  bool finished_ = false;
};

std::unique_ptr<FormatWriter> create_avi(int fd, int* error) {
  quiet_ffmpeg();
  auto writer = std::make_unique<AviWriter>();
  const int err = writer->create(fd);
  if (err != IMG_ERR_NONE) {
    *error = err;
    return nullptr;
  }
  return writer;
}

}  // namespace

const FormatDescriptor g_format_avi = {"AVI", "*.avi;*.mp4;*.mkv;*.mov;*.webm;*.wmv;*.mpg;*.mpeg;",
                                       true, codec::open_with<AviReader>, create_avi};
