// The cases of tools/texWriter.py (every format at odd sizes with mip chains and palettes, and
// the writer's own expansion of each texel), read by running the writer. KALVO_PYTHON3 names the
// interpreter; KALVO_SOURCE_DIR (environment) the source tree (default: the working folder).
#ifndef TESTS_SDK_GD_TEXWRITERCASES_H
#define TESTS_SDK_GD_TEXWRITERCASES_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sdk/os/sdk_types.h"

namespace {

struct TexCase {
  u32 fmt, pf, w, h, levels;
  std::vector<u8> data, palette;
  std::vector<u32> expect;  // every level, rows
};

std::vector<TexCase> writerCases() {
  const char* src = getenv("KALVO_SOURCE_DIR");
  std::string cmd = std::string(KALVO_PYTHON3 " ") + (src ? src : ".") + "/tools/texWriter.py";
  FILE* f = popen(cmd.c_str(), "r");
  std::vector<u8> b;
  if (f) {
    u8 buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    pclose(f);
  }
  std::vector<TexCase> out;
  size_t p = 8;
  auto u32at = [&](size_t at) { u32 v; memcpy(&v, &b[at], 4); return v; };
  if (b.size() < 8 || memcmp(b.data(), "KTEX", 4) != 0) return out;
  u32 count = u32at(4);
  for (u32 i = 0; i < count; ++i) {
    TexCase c;
    c.fmt = u32at(p); c.pf = u32at(p + 4); c.w = u32at(p + 8); c.h = u32at(p + 12);
    c.levels = u32at(p + 16);
    u32 dataBytes = u32at(p + 20), entries = u32at(p + 24);
    p += 28;
    c.data.assign(b.begin() + p, b.begin() + p + dataBytes);
    p += dataBytes;
    c.palette.assign(b.begin() + p, b.begin() + p + entries * 2);
    p += entries * 2;
    u32 texels = 0;
    for (u32 l = 0, w = c.w, h = c.h; l < c.levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
      texels += w * h;
    c.expect.resize(texels);
    memcpy(c.expect.data(), &b[p], texels * 4);
    p += texels * 4;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

#endif
