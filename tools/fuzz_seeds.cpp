// Writes the fuzz targets' seed corpora into <out>/<format name in lower case>/: a small
// valid file per image kind each writer accepts, then the hand-made variants (RLE,
// top-down, 1-bit, 16-bit, ...) that the writers never make, so that the fuzz targets
// start from every decoding path; <out>/<name>_replaced/ holds pairs of them for the
// targets whose file is replaced while open.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/imaging/image_file.h"
#include "tools/codec_samples.h"

namespace {

struct Kind {
  const char* name;
  int mode;
  int width, height;
  int images;
};

const Kind kKinds[] = {
    {"rgb", IMG_RGB | IMG_PACKED, 13, 7, 1}, {"gray", IMG_GRAY, 9, 5, 1},     {"map", IMG_MAP, 6, 11, 1},
    {"binary", IMG_BINARY, 17, 3, 1},        {"pages", IMG_GRAY, 8, 8, 3},    {"wide", IMG_RGB | IMG_PACKED, 70, 2, 1},
};

std::vector<unsigned char> pixels(const Kind& k, int seed) {
  const int channels = (k.mode & 0xFF) == IMG_RGB ? 3 : 1;
  std::vector<unsigned char> p(size_t(k.width) * size_t(k.height) * size_t(channels));
  for (size_t i = 0; i < p.size(); i++) {
    const unsigned v = unsigned(i * 37 + size_t(seed) * 11) & 0xFF;
    p[i] = (unsigned char)((k.mode & 0xFF) == IMG_BINARY ? (v >> 7) : (k.mode & 0xFF) == IMG_MAP ? v % 6 : v);
  }
  return p;
}

// True when the file was written whole.
bool write_seed(const std::string& path, const char* format, const Kind& k) {
  int error = 0;
  ImageFile* file = img_file_create(path.c_str(), format, &error);
  if (!file) return false;
  const std::uint32_t palette[6] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808040};
  bool ok = true;
  for (int i = 0; i < k.images && ok; i++) {
    if ((k.mode & 0xFF) == IMG_MAP) img_file_set_palette(file, palette, 6);
    const std::vector<unsigned char> data = pixels(k, i);
    ok = img_file_write_info(file, k.width, k.height, k.mode, IMG_BYTE) == IMG_ERR_NONE &&
         img_file_write_data(file, data.data()) == IMG_ERR_NONE;
  }
  img_file_close(file);
  if (!ok) std::remove(path.c_str());
  return ok;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// <out>/<format name in lower case>, created when missing.
std::string format_folder(const std::string& out, const char* format) {
  const std::string dir = out + "/" + lower_case(format);
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Does the format's reader open its file again for the pixels (the build's list)?
bool rereads_file(const char* format) {
  return (std::string(",") + REREADING_READERS + ",").find("," + lower_case(format) + ",") != std::string::npos;
}

bool write_bytes(const std::string& path, const codec_samples::Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

codec_samples::Bytes read_bytes(const std::string& path) {
  codec_samples::Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

// The inputs of fuzz_<format>_replaced: every ordered pair of two different seeds of the
// format, as the 4-byte little-endian length of the first, the first, then the second.
int write_replaced_pairs(const std::string& out, const char* format, const std::vector<std::string>& seeds) {
  const std::string dir = format_folder(out, (std::string(format) + "_replaced").c_str());
  int written = 0;
  for (const std::string& a : seeds)
    for (const std::string& b : seeds) {
      if (a == b) continue;
      const codec_samples::Bytes first = read_bytes(a), second = read_bytes(b);
      codec_samples::Build pair;
      pair.le32(std::uint32_t(first.size())).bytes(first).bytes(second);
      const std::string name = a.substr(a.rfind('/') + 1) + "-then-" + b.substr(b.rfind('/') + 1);
      if (write_bytes(dir + "/" + name, pair.b)) written++;
    }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  const char* names[50];
  int count = 0;
  img_format_list(names, &count);
  int written = 0;
  for (int f = 0; f < count; f++) {
    const std::string dir = format_folder(out, names[f]);
    std::vector<std::string> seeds;
    for (const Kind& k : kKinds)
      if (write_seed(dir + "/" + k.name, names[f], k)) seeds.push_back(dir + "/" + k.name);
    written += int(seeds.size());
    if (rereads_file(names[f])) written += write_replaced_pairs(out, names[f], seeds);
  }
  for (const codec_samples::Sample& s : codec_samples::samples()) {
    std::string name = s.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    if (write_bytes(format_folder(out, s.format->name) + "/" + name, s.file)) written++;
  }
  std::printf("%d seed files in %s\n", written, out.c_str());
  return written > 0 ? 0 : 1;
}
