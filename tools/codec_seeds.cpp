// Writes the hand-made codec variants (RLE, top-down, 1-bit, 16-bit, ...) that the
// writers never make into <out>/<format name in lower case>/, beside the seeds that
// talmora_fuzz_seeds writes, so that the fuzz targets start from every decoding path.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "tools/codec_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  int written = 0;
  for (const codec_samples::Sample& s : codec_samples::samples()) {
    std::string dir = s.format->name;
    for (char& c : dir) c = char(std::tolower(static_cast<unsigned char>(c)));
    dir = out + "/" + dir;
    mkdir(dir.c_str(), 0755);
    std::string name = s.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) continue;
    if (std::fwrite(s.file.data(), 1, s.file.size(), f) == s.file.size()) written++;
    std::fclose(f);
  }
  std::printf("%d codec seed files in %s\n", written, out.c_str());
  return written > 0 ? 0 : 1;
}
