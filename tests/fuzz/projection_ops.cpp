// A paint projection on random pictures, driven by random operations (kalvo/projection.h).
//
// Input: a 16-bit little-endian length and that many bytes of a mask picture, the same for a
// pattern picture (both PNG, their chunk CRCs set right), then the operations, one selector byte
// each followed by its operands: fills, clears, pattern fills, lines (float corners, any value
// including infinities and NaNs), joined lines, snaps with any range, pattern tests at any texel,
// snapshots, loads of either picture and the texel mapping with any radius. The projection is
// headless (no texture manager), so it owns its images. Oracles: AddressSanitizer sees no read or
// write outside the masks and images; every mask keeps W x W / 32 words, a share stays within
// 0 .. 100 and a pattern count within W x W.
#include <string.h>

#include <vector>

#include "bitmapFuzz.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"
#include "kalvo/projection.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
  float f32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= uint32_t(byte()) << (8 * i);
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  Point3F texel() {
    const float x = f32();
    const float z = f32();
    return Point3F(x, 0, z);
  }
};

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "fuzz: projection_ops: %s\n", what);
    abort();
  }
}

void checkMasks(const Projection& p) {
  const U32 words = U32(p.getWidth()) * U32(p.getWidth() / 32);
  check(p.getBrushMask().size() == words, "brush mask size");
  check(p.getPaintedMask().size() == words, "painted mask size");
  for (U32 c = 0; c < 3; c++)
    check(p.getPatternMask(c).size() == words, "pattern mask size");
}

void picture(Reader& in, const char* rel) {
  const size_t n = in.u16();
  const size_t take = n < in.size - in.at ? n : in.size - in.at;
  std::vector<uint8_t> png = fuzz::pngWithRightCrcs(in.data + in.at, take);
  in.at += take;
  fuzz::writeDiscFile(rel, png.data(), png.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  static bool bitmaps = false;
  if (!bitmaps) {
    registerBitmapResourceConstructors();
    bitmaps = true;
  }
  Reader in{data, size};
  picture(in, "paint/mask.png");
  picture(in, "paint/pattern.png");
  const U32 mode = in.byte() % 4;  // 3: no mode of the three
  {
    Projection p("paint/mask.png", nullptr, "paint/pattern.png", mode);
    checkMasks(p);
    const U32 texels = U32(p.getWidth()) * U32(p.getWidth());
    for (U32 ops = 0; in.more() && ops < 64; ops++) {
      switch (in.byte() % 14) {
        case 0: p.Fill(in.byte()); break;
        case 1: p.Fill(U32(in.byte() % 4)); break;
        case 2: p.Clear(U32(in.byte() % 4)); break;
        case 3: p.FillPattern(in.byte() % 5); break;
        case 4: {
          const Point3F a = in.texel(), b = in.texel();
          p.DrawLine(a, b, in.f32(), in.byte(), U32(in.byte() % 4));
          break;
        }
        case 5: {
          const Point3F a = in.texel(), b = in.texel(), c = in.texel();
          p.DrawLine(a, b, c, in.f32(), in.byte(), U32(in.byte() % 4));
          break;
        }
        case 6: {
          Point3F out(0, 0, 0);
          const Point3F at = in.texel();
          p.SnapPointToPattern(in.byte() % 4, at, out, S32(int16_t(in.u16())), 1.0f);
          break;
        }
        case 7: {
          const S32 x = S32(int16_t(in.u16())), y = S32(int16_t(in.u16()));
          p.TestPattern(in.byte() % 4, Point2I(x, y));
          break;
        }
        case 8: {
          const U8 channel = in.byte() % 4, checkCoverage = in.byte();
          check(p.TestPattern(channel, checkCoverage, in.byte() & 1) <= texels, "pattern count");
          break;
        }
        case 9: check(p.GetFillPercentage(in.byte()) <= 100, "share"); break;
        case 10: p.TakeSnapshot(); break;
        case 11: p.RestoreSnapshot(); break;
        case 12: p.Load(in.byte() & 1 ? "paint/pattern.png" : "paint/mask.png", mode); break;
        case 13: {
          p.setRadius(in.f32());
          p.setLightMatrices(Point3F(0, 1, 0), Point3F(0, 0, 0));
          const Point3F t = p.GetProjectedPoint(in.texel(), Point3F(0, 0, 0), Point3F(1, 1, 1));
          p.GetUnprojectedPoint(t, Point3F(0, 0, 0), Point3F(1, 1, 1));
          break;
        }
      }
      checkMasks(p);
    }
  }
  fuzz::removeDiscFile("paint/mask.png");
  fuzz::removeDiscFile("paint/pattern.png");
  return 0;
}
