// The projection's paint state on headless projections (no texture manager: the projection keeps
// its images itself), with PNG fixtures written by tools/pngWriter.py (paintTestDisc.h), and the
// brush and line masks against an independent model built from the rules alone: the texel
// mapping, the shadow rasteriser's vertex rule (truncate, clamp into 1 .. W - 1) and the bit
// rasteriser's spans (edges x0 + trunc(k dx / dy), rows filled inclusive), and the line corners
// (floor(c + 0.5), clamped).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "../../game/connectionTestWorld.h"
#include "../../game/gameTestEnv.h"
#include "console/console.h"
#include "game/objects/staticShape.h"
#include "kalvo/projection.h"
#include "paintTestDisc.h"

namespace {

// Side of the square image in texels. The model assumes it, and the first test checks that a fresh
// projection has it.
constexpr S32 W = 128;

// Masks are stored row by row, 32 texels to a word, lowest bit first. Texel (33, 1) has index 161,
// which is bit 1 of word 5.
bool bitOf(const Vector<U32>& mask, S32 x, S32 y) {
  const U32 i = U32(y * W + x);
  return (mask[i >> 5] >> (i & 31)) & 1u;
}

U32 countBits(const Vector<U32>& mask) {
  U32 n = 0;
  for (U32 w : mask)
    n += U32(__builtin_popcount(w));
  return n;
}

// Reads the last byte of the texel: the alpha of an RGBA image, or the only byte of an Alpha
// image.
U8 valueAt(const Projection& p, S32 x, S32 y) {
  const GBitmap* b = p.getShadowBitmap();
  return b->getBits()[(U32(y) * b->getWidth() + U32(x)) * b->getBytesPerPixel() +
                      b->getBytesPerPixel() - 1];
}

// ---- the independent model -------------------------------------------------------------------------

using Texels = std::set<std::pair<S32, S32>>;  // (x, row)

struct P {
  S32 x, y;
};

// The x of an edge at row y. The offset is truncated, not floored: from (10, 0) to (3, 4), row 1
// gives 10 + trunc(-7 / 4) = 9, where floor would give 8. A level edge returns its start, which
// avoids a division by zero, and the product is formed in 64 bits.
S32 edgeX(P from, P to, S32 y) {
  if (to.y == from.y)
    return from.x;
  return from.x + S32((S64(y - from.y) * (to.x - from.x)) / (to.y - from.y));  // toward zero
}

// Both ends are filled, and nothing is added when left is greater than right. Since the set drops
// duplicates, triangles that share an edge do not count its texels twice.
void span(Texels& out, S32 y, S32 left, S32 right) {
  for (S32 x = left; x <= right; x++)
    out.insert({x, y});
}

void modelTriangle(P p0, P p1, P p2, Texels& out) {
  // Drops triangles that face away. Equality passes, so a triangle of zero area is still drawn, as
  // a line.
  if (S64(p0.x - p1.x) * (p2.y - p1.y) > S64(p0.y - p1.y) * (p2.x - p1.x))
    return;
  // Rotates the corners so that t is the topmost (smallest y) while the cyclic order stays. The
  // edge from t to b then bounds the left and the edge from t to a the right. Ties are settled so
  // that a level top always comes out as t and a, never as t and b.
  P t = p0, a = p1, b = p2;
  if (p1.y > p2.y) {
    if (!(p2.y > p0.y))
      t = p2, a = p0, b = p1;
  } else if (!(p1.y >= p0.y)) {
    t = p1, a = p2, b = p0;
  }
  // All corners on one row: no edge can be followed downwards, so the row is filled from the
  // smallest to the largest x.
  if (t.y == a.y && a.y == b.y) {
    span(out, t.y, std::min({t.x, a.x, b.x}), std::max({t.x, a.x, b.x}));
  } else if (t.y == a.y) {
    for (S32 y = t.y; y <= b.y; y++)
      span(out, y, edgeX(t, b, y), edgeX(a, b, y));
  } else if (a.y < b.y) {
    // The right edge bends at a. The upper part stops before that row because the lower part
    // starts with it.
    for (S32 y = t.y; y < a.y; y++)
      span(out, y, edgeX(t, b, y), edgeX(t, a, y));
    for (S32 y = a.y; y <= b.y; y++)
      span(out, y, edgeX(t, b, y), edgeX(a, b, y));
  } else {
    // The left edge bends at b. A level bottom also comes here: the second loop then runs for a
    // single row, where edgeX returns b.x for the level edge, and the row is filled from b to a.
    for (S32 y = t.y; y < b.y; y++)
      span(out, y, edgeX(t, b, y), edgeX(t, a, y));
    for (S32 y = b.y; y <= a.y; y++)
      span(out, y, edgeX(b, a, y), edgeX(t, a, y));
  }
}

// The brush: the 4 x 4 x 4 box of brush.dts (its six faces as the shape tool winds them) seen
// from a light looking along +y, radius 8 (8 texels a unit), the box's centre `dx`, `dz` units
// from the light's axis.
Texels modelBrush(F32 dx, F32 dz) {
  // Texels per unit: the image spans twice the radius, so 128 / 16 = 8.
  const F32 s = F32(W) / 16.0f;
  auto vertex = [&](F32 x, F32 z) {
    // Truncation comes before the clamp, and the lower limit is 1, so a vertex never lands on row
    // or column 0.
    auto rule = [](F32 v) {
      const S32 t = S32(v);
      return t < 1 ? 1 : (t > W - 1 ? W - 1 : t);
    };
    // 64 is the image centre. With no offset, the corners at -2 and +2 fall on 48 and 80, so the
    // box covers 33 columns and 33 rows.
    return P{rule(s * (x + dx) + 64), rule(s * (z + dz) + 64)};
  };
  // Each face's corners in the tool's order (x, y, z), then the triangles (0, 2, 1) and (0, 3, 2).
  const F32 h = 2;
  const F32 faces[6][4][3] = {
      {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
      {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}},
      {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
      {{h, h, -h}, {-h, h, -h}, {-h, h, h}, {h, h, h}},
      {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
      {{-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}},
  };
  Texels out;
  // All six faces go through the facing test. The face nearest the light is dropped and the far
  // one drawn, but both project to the same square. The four faces seen edge on have no area and
  // only retrace its border.
  for (const auto& f : faces) {
    P c[4];
    for (U32 i = 0; i < 4; i++)
      c[i] = vertex(f[i][0], f[i][2]);
    modelTriangle(c[0], c[2], c[1], out);
    modelTriangle(c[0], c[3], c[2], out);
  }
  return out;
}

// A line from a to b (texels x, row) of half-width hw: the four corners, whole and clamped, and
// the two triangles wound so that they face the rasteriser.
Texels modelLine(F32 ax, F32 az, F32 bx, F32 bz, F32 hw) {
  F32 dx = bx - ax, dz = bz - az;
  const F32 len = std::sqrt(dx * dx + dz * dz);
  // A line without length gets the direction +z. Its corners at a and b then coincide in pairs, so
  // both triangles are dropped below.
  if (len == 0) {
    dx = 0;
    dz = 1;
  } else {
    dx /= len;
    dz /= len;
  }
  // d x (0, 1, 0) = (-dz, 0, dx).
  const F32 nx = -dz * hw, nz = dx * hw;
  // Rounds to the nearest texel with halves upwards, so 7.5 gives 8. Unlike the brush's vertices,
  // the corners may be clamped to 0.
  auto whole = [](F32 v) {
    const S32 f = S32(std::floor(v + 0.5f));
    return f < 0 ? 0 : (f > W - 1 ? W - 1 : f);
  };
  const P c[4] = {{whole(ax + nx), whole(az + nz)}, {whole(ax - nx), whole(az - nz)},
                  {whole(bx + nx), whole(bz + nz)}, {whole(bx - nx), whole(bz - nz)}};
  Texels out;
  // A triangle with two equal corners is left out, because modelTriangle would draw it as a line.
  // One that faces away has two corners swapped, so that both halves are drawn whichever way the
  // line runs.
  auto tri = [&](P p0, P p1, P p2) {
    auto same = [](P u, P v) { return u.x == v.x && u.y == v.y; };
    if (same(p0, p1) || same(p1, p2) || same(p0, p2))
      return;
    if (S64(p0.x - p1.x) * (p2.y - p1.y) - S64(p0.y - p1.y) * (p2.x - p1.x) > 0)
      std::swap(p0, p1);
    modelTriangle(p0, p1, p2, out);
  };
  // The two halves share the edge between corners 1 and 2.
  tri(c[0], c[1], c[2]);
  tri(c[1], c[2], c[3]);
  return out;
}

Texels texelsOf(const Vector<U32>& mask) {
  Texels out;
  for (S32 y = 0; y < W; y++)
    for (S32 x = 0; x < W; x++)
      if (bitOf(mask, x, y))
        out.insert({x, y});
  return out;
}

U32 countWhere(const Texels& t, bool (*in)(S32 x, S32 y)) {
  U32 n = 0;
  for (const auto& [x, y] : t)
    n += in(x, y);
  return n;
}
// These two repeat the red and green areas of rgba.png, so the model's counts can be compared with
// TestPattern.
bool redOf(S32 x, S32) { return x < 64; }
bool greenOf(S32, S32 y) { return y < 64; }

class ProjectionTest : public GameTest {
protected:
  void SetUp() override {
    // The first call builds the disc and points the process at it, so it comes before the world
    // starts. If the fixtures could not be written, this fatal check makes gtest skip the test
    // body.
    ASSERT_TRUE(paintTestDisc().ok);
    GameTest::SetUp();
    startConnectionTestWorld();
    registerBitmapResourceConstructors();
  }
  void TearDown() override {
    GameTest::TearDown();
    ResManager::destroy();
  }
};

}  // namespace

// ---- fresh state, fills and measurements -----------------------------------------------------------

TEST_F(ProjectionTest, FreshCoverageFillsAndMeasurements) {
  Projection add(nullptr, nullptr, nullptr, Additive);
  EXPECT_TRUE(add.isFresh());
  ASSERT_EQ(add.getWidth(), 128);
  EXPECT_EQ(add.getShadowBitmap()->getFormat(), U32(GBitmap::Alpha));
  EXPECT_EQ(add.GetFillPercentage(0), 0u);
  for (U32 c = 0; c < 3; c++)
    EXPECT_EQ(countBits(add.getPatternMask(c)), 0u) << "pattern " << c;

  Projection sub("", "", "", Substractive);
  EXPECT_EQ(sub.GetFillPercentage(0), 100u) << "a fresh substractive projection is 255";

  // The cast picks the overload that takes a value and not a mode. The two checks that follow show
  // that the percentage counts texels strictly above the threshold.
  add.Fill(U8(200));
  EXPECT_EQ(add.GetFillPercentage(199), 100u);
  EXPECT_EQ(add.GetFillPercentage(200), 0u);
  EXPECT_EQ(countBits(add.getPaintedMask()), U32(W * W)) << "a fill sets the painted mask";
  // Filling by mode is the opposite of clearing by mode: a substractive fill gives 0 and a
  // substractive clear gives 255.
  add.Fill(Substractive);
  EXPECT_EQ(add.GetFillPercentage(0), 0u);
  add.Fill(Fixed);
  EXPECT_EQ(add.GetFillPercentage(254), 100u);
  add.Clear(Substractive);
  EXPECT_EQ(add.GetFillPercentage(254), 100u);
  EXPECT_EQ(countBits(add.getPaintedMask()), 0u);
}

TEST_F(ProjectionTest, PatternsByFormatAndFillPatternSaturates) {
  struct Case {
    const char* file;
    U32 red, green, blue;
  } cases[] = {
      {"fixtures/rgba.png", 64 * 128, 64 * 128, 32 * 128},  // one mask a channel
      {"fixtures/grey.png", 32 * 128, 32 * 128, 32 * 128},  // three equal masks
      {"fixtures/rgb.png", 0, 0, 0},                        // RGB: no masks
      {"fixtures/small.png", 0, 0, 0},                      // another size
      {"fixtures/notpng.png", 0, 0, 0},
      {"fixtures/missing.png", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Projection p(nullptr, nullptr, c.file, Additive);
    EXPECT_EQ(countBits(p.getPatternMask(0)), c.red) << c.file;
    EXPECT_EQ(countBits(p.getPatternMask(1)), c.green) << c.file;
    EXPECT_EQ(countBits(p.getPatternMask(2)), c.blue) << c.file;
  }
  Projection p(nullptr, nullptr, "fixtures/rgba.png", Additive);
  EXPECT_TRUE(p.TestPattern(0, Point2I(0, 127)));
  EXPECT_FALSE(p.TestPattern(0, Point2I(64, 0)));
  // (-50, 500) is clamped to (0, 127), which is red; (900, 3) below becomes (127, 3), which is
  // blue.
  EXPECT_TRUE(p.TestPattern(0, Point2I(-50, 500))) << "outside: the nearest border texel";
  EXPECT_TRUE(p.TestPattern(2, Point2I(900, 3)));
  EXPECT_FALSE(p.TestPattern(3, Point2I(0, 0))) << "no fourth channel";
  // A pattern fill adds 128 in this mode, so the second one would reach 256 and is held at 255.
  p.FillPattern(0);
  EXPECT_EQ(valueAt(p, 10, 10), 128);
  EXPECT_EQ(valueAt(p, 70, 10), 0);
  p.FillPattern(0);
  EXPECT_EQ(valueAt(p, 10, 10), 255) << "saturates";
  EXPECT_EQ(countBits(p.getPaintedMask()), 0u) << "pattern fills leave the masks";
  // With false as the last argument the count is limited to the painted mask. That mask is still
  // empty here, although the red texels have the value 255.
  EXPECT_EQ(p.TestPattern(0, 0, false), 0u);
  // Sets the painted mask everywhere and the values to 0, which separates the two kinds of count:
  // by the mask alone, and by the mask together with the value.
  p.Fill(U8(0));
  EXPECT_EQ(p.TestPattern(0, 0, false), 64u * 128);
  EXPECT_EQ(p.TestPattern(0, 1, false), 0u) << "coverage check: values above 127 only";
  p.FillPattern(1);
  EXPECT_EQ(p.TestPattern(0, 1, false), 64u * 64) << "red and painted above 127";
  EXPECT_EQ(p.TestPattern(5, 0, false), 0u);
}

TEST_F(ProjectionTest, MaskImagesAsTheInitialCoverage) {
  Projection grey("kalvo.game/paint/mask.png", nullptr, nullptr, Additive);
  EXPECT_FALSE(grey.isFresh());
  EXPECT_EQ(grey.GetFillPercentage(254), 25u) << "the columns x >= 96";
  // One image has a side that is no multiple of 32, one is not square and one is not a picture.
  // Each is refused, and the projection starts as if no mask had been named.
  for (const char* name : {"fixtures/mask48.png", "fixtures/wide.png", "fixtures/notpng.png"}) {
    Projection p(name, nullptr, nullptr, Substractive);
    EXPECT_TRUE(p.isFresh()) << name;
    EXPECT_EQ(p.getWidth(), 128) << name;
    EXPECT_EQ(p.GetFillPercentage(0), 100u) << name << ": fresh and cleared for the mode";
  }
  // An RGB mask is the coverage, but no value operation works on it.
  Projection rgb("fixtures/rgb.png", nullptr, nullptr, Additive);
  EXPECT_FALSE(rgb.isFresh());
  rgb.Fill(U8(255));
  EXPECT_EQ(rgb.GetFillPercentage(0), 0u);
  EXPECT_EQ(countBits(rgb.getPaintedMask()), 0u);
}

TEST_F(ProjectionTest, SnapScansInOrderWithAStrictlyNearerTexel) {
  Projection none(nullptr, nullptr, nullptr, Additive);
  // A value that no search returns, so that a copied input can be told from an output that was not
  // written.
  Point3F out(7, 7, 7);
  EXPECT_FALSE(none.SnapPointToPattern(1, Point3F(1, 2, 3), out, 8, 1.0f));
  EXPECT_EQ(out, Point3F(1, 2, 3)) << "clear masks: nothing found, the input copied";
  EXPECT_FALSE(none.SnapPointToPattern(3, Point3F(1, 2, 3), out = Point3F(7, 7, 7), 8, 1.0f));
  EXPECT_EQ(out, Point3F(7, 7, 7)) << "no such channel: out untouched";

  // Green is the rows y < 64.
  Projection p(nullptr, nullptr, "fixtures/rgba.png", Additive);
  // Where a texel is found away from the centre, the point stops one texel short of it: from row
  // 66 the nearest green row is 63, and z becomes 64. From row 80 that row is 17 away, beyond the
  // range of 8. The y passes through unchanged.
  struct Case {
    Point3F in;
    S32 range;
    bool found;
    Point3F out;
    const char* what;
  } cases[] = {
      {{10.2f, 5, 10.4f}, 0, true, {10.2f, 5, 10.4f}, "range 0: the centre texel, inside"},
      {{10, 5, 70}, 0, false, {10, 5, 70}, "range 0 outside: the input copied"},
      {{10, 5, 66.2f}, 3, true, {10, 5, 64}, "row 63 is the nearest: z to within a texel"},
      {{10, 5, 80}, 8, false, {10, 5, 80}, "too far"},
      {{-40, 5, 66}, 3, true, {-1, 5, 64}, "clamped columns: within a texel of column 0"},
  };
  for (const Case& c : cases) {
    Point3F o(0, 0, 0);
    EXPECT_EQ(p.SnapPointToPattern(1, c.in, o, c.range, 1.0f), c.found) << c.what;
    EXPECT_NEAR(o.x, c.out.x, 1e-5f) << c.what;
    EXPECT_EQ(o.y, c.out.y) << c.what;
    EXPECT_NEAR(o.z, c.out.z, 1e-5f) << c.what;
  }
  // Equally distant texels: the first in scan order (lowest i, then lowest j) wins, a later one
  // at the same distance does not. Green of corner.png: x >= 70 or row >= 70; from (60, 60) the
  // texels (60, 70) (i = 0) and (70, 60) (i = 10) are both 10 away.
  Projection corner(nullptr, nullptr, "fixtures/corner.png", Additive);
  Point3F o;
  EXPECT_TRUE(corner.SnapPointToPattern(1, Point3F(60, 0, 60), o, 12, 1.0f));
  // The winner is the texel at row 70, and the point stops one short of it, at 69; x needs no
  // move.
  EXPECT_EQ(o, Point3F(60, 0, 69));
}

TEST_F(ProjectionTest, SnapshotsRestoreOnce) {
  Projection p(nullptr, nullptr, nullptr, Additive);
  EXPECT_FALSE(p.RestoreSnapshot()) << "no snapshot yet";
  p.DrawLine(Point3F(10, 0, 10), Point3F(40, 0, 10), 2, 200, Additive);
  const U32 painted = countBits(p.getPaintedMask());
  ASSERT_GT(painted, 0u);
  EXPECT_TRUE(p.TakeSnapshot());
  // Overwrites the values and sets both the painted and the brush mask, so each check below shows
  // whether that part came back.
  p.Fill(U8(9));
  EXPECT_TRUE(p.RestoreSnapshot());
  EXPECT_EQ(valueAt(p, 20, 10), 200);
  EXPECT_EQ(valueAt(p, 100, 100), 0);
  EXPECT_EQ(countBits(p.getPaintedMask()), painted);
  EXPECT_EQ(countBits(p.getBrushMask()), U32(W * W)) << "the brush is not restored";
  EXPECT_FALSE(p.RestoreSnapshot()) << "a snapshot restores once";
}

TEST_F(ProjectionTest, SaveFailsAndLoadTakesOnlyAMatchingPng) {
  Projection p("kalvo.game/paint/mask.png", nullptr, nullptr, Additive);
  EXPECT_FALSE(p.Save("kalvo.game/paint/mask.png")) << "the disc is read-only";
  p.Fill(U8(255));
  EXPECT_TRUE(p.Load("kalvo.game/paint/mask.png", Additive));
  EXPECT_EQ(p.GetFillPercentage(254), 25u) << "back to the mask image";
  EXPECT_EQ(countBits(p.getPaintedMask()), 0u);
  struct Case {
    const char* file;
    const char* what;
  } refused[] = {
      {"fixtures/small.png", "another size"},
      {"fixtures/rgba.png", "another format"},
      {"fixtures/notpng.png", "not a PNG"},
      {"fixtures/missing.png", "missing"},
      {"", "no name"},
  };
  for (const Case& c : refused) {
    // Starts each case from full coverage, so the 0 found afterwards must come from the clear that
    // the refused load has done.
    p.Fill(U8(255));
    EXPECT_FALSE(p.Load(c.file, Additive)) << c.what;
    EXPECT_EQ(p.GetFillPercentage(0), 0u) << c.what << ": the coverage stays cleared";
    EXPECT_EQ(p.getWidth(), 128) << c.what;
  }
}

// ---- per-texel operations ---------------------------------------------------------------------------

TEST_F(ProjectionTest, MaskOperationsPerModeAndFormat) {
  struct Case {
    U32 mode;
    U8 before, value, after;
  } cases[] = {
      {Additive, 200, 100, 255}, {Additive, 10, 5, 15},      {Substractive, 10, 50, 0},
      {Substractive, 60, 50, 10}, {Fixed, 60, 7, 7},         {3, 250, 10, 255},
  };
  for (const Case& c : cases) {
    // 32 x 32 RGBA: the value byte is the fourth; every other byte stays.
    GBitmap image(32, 32, false, GBitmap::RGBA);
    memset(image.getWritableBits(), c.before, 32 * 32 * 4);
    U32 mask[32] = {};
    mask[0] = 0x00010080u;  // texels 7 and 16
    mask[31] = 0x80000000u;  // texel 1023
    Projection::applyBitMask(Projection::opFor(c.mode), mask, image.getWritableBits(), c.value,
                             32, GBitmap::RGBA);
    const U8* b = image.getBits();
    // The chosen texels lie inside a word, at the start of its upper half and at the very last
    // bit, and the unmasked ones below are mostly their neighbours, so a shift by one would show.
    for (U32 t : {7u, 16u, 1023u})
      EXPECT_EQ(b[t * 4 + 3], c.after) << "mode " << c.mode << " texel " << t;
    for (U32 t : {0u, 8u, 15u, 17u, 1022u})
      EXPECT_EQ(b[t * 4 + 3], c.before) << "mode " << c.mode << " texel " << t << " unmasked";
    EXPECT_EQ(b[7 * 4], c.before) << "colour bytes stay";
  }
  GBitmap rgb(32, 32, false, GBitmap::RGB);
  memset(rgb.getWritableBits(), 1, 32 * 32 * 3);
  U32 all[32];
  // Every texel is masked, so a byte that stays 1 can only be due to the format.
  memset(all, 0xFF, sizeof(all));
  Projection::applyBitMask(Projection::SetByteFromMask, all, rgb.getWritableBits(), 9, 32,
                           GBitmap::RGB);
  EXPECT_EQ(rgb.getBits()[2], 1) << "RGB is no value format";
}

// ---- texel space --------------------------------------------------------------------------------------

TEST_F(ProjectionTest, TexelMappingAndItsInverse) {
  Projection p(nullptr, nullptr, nullptr, Additive);
  // No radius has been set yet, so it is still 0.
  EXPECT_EQ(p.GetProjectedPoint(Point3F(1, 2, 3), Point3F(0, 0, 0), Point3F(1, 1, 1)),
            Point3F(0, 0, 0))
      << "radius 0 maps to the zero point";
  EXPECT_EQ(p.GetUnprojectedPoint(Point3F(5, 5, 5), Point3F(0, 0, 0), Point3F(1, 1, 1)),
            Point3F(0, 0, 0));
  p.setRadius(8);
  p.setLightMatrices(Point3F(0, 1, 0), Point3F(0, -10, 8));
  const Point3F light(0, -10, 8), unit(1, 1, 1);
  // x and z are measured from the light's axis and centred on 64, while y is the distance along
  // the light, without the 64. This point lies 10 units ahead, so y = 10 * 8 = 80; the next lies 1
  // unit off in x and z and 8 ahead, giving 56, 64, 56.
  EXPECT_EQ(p.GetProjectedPoint(Point3F(0, 0, 8), light, unit), Point3F(64, 80, 64));
  EXPECT_EQ(p.GetProjectedPoint(Point3F(-1, -2, 7), light, unit), Point3F(56, 64, 56));
  const Point3F back = p.GetUnprojectedPoint(Point3F(56, 64, 56), light, unit);
  EXPECT_NEAR(back.x, -1, 1e-5f);
  EXPECT_NEAR(back.y, -2, 1e-5f);
  EXPECT_NEAR(back.z, 7, 1e-5f);
  // A slanted light: the mapping and its inverse still agree.
  p.setLightMatrices(Point3F(0.6f, 0.8f, 0), Point3F(1, 2, 3));
  const Point3F t = p.GetProjectedPoint(Point3F(4, 5, 6), Point3F(1, 2, 3), unit);
  const Point3F w = p.GetUnprojectedPoint(t, Point3F(1, 2, 3), unit);
  EXPECT_NEAR(w.x, 4, 1e-4f);
  EXPECT_NEAR(w.y, 5, 1e-4f);
  EXPECT_NEAR(w.z, 6, 1e-4f);
}

// ---- lines and brushes against the model -------------------------------------------------------------

TEST_F(ProjectionTest, LinesEqualTheModel) {
  // The set holds lines drawn in both directions, an upright one, fractional ends, ends outside
  // the image and a line shorter than a texel.
  struct Case {
    F32 ax, az, bx, bz, hw;
  } cases[] = {
      {10, 10, 100, 10, 2},  {100, 10, 10, 10, 2},  {20, 20, 90, 70, 3},   {90, 70, 20, 20, 3},
      {64, 5, 64, 120, 1.5f}, {5.4f, 7.6f, 33.3f, 99.9f, 0.7f}, {-30, -30, 200, 150, 4},
      {50, 50, 50.2f, 50.1f, 0.2f},
  };
  for (const Case& c : cases) {
    Projection p(nullptr, nullptr, "fixtures/rgba.png", Additive);
    p.DrawLine(Point3F(c.ax, 0, c.az), Point3F(c.bx, 0, c.bz), c.hw, 255, Additive);
    const Texels model = modelLine(c.ax, c.az, c.bx, c.bz, c.hw);
    EXPECT_EQ(texelsOf(p.getBrushMask()), model)
        << "line " << c.ax << "," << c.az << " - " << c.bx << "," << c.bz << " hw " << c.hw;
    // With true as the last argument the count is taken over the brush mask, that is, over the
    // latest stroke only.
    EXPECT_EQ(p.TestPattern(0, 0, true), countWhere(model, redOf));
  }
  // The demo's line: 270 red texels, both counts, and 2 % of the image.
  Projection p(nullptr, nullptr, "fixtures/rgba.png", Additive);
  // The corners fall on rows 8 and 12 and columns 10 and 100. Five rows of the 54 red columns from
  // 10 to 63 make 270 texels, and all 455 texels are 2.8 % of the image, which is cut to 2.
  p.DrawLine(Point3F(10, 0, 10), Point3F(100, 0, 10), 2, 255, Additive);
  EXPECT_EQ(p.TestPattern(0, 0, true), 270u);
  EXPECT_EQ(p.TestPattern(0, 0, false), 270u);
  EXPECT_EQ(p.GetFillPercentage(0), 2u);
}

TEST_F(ProjectionTest, DegenerateLinesClearOnlyTheBrush) {
  Projection p(nullptr, nullptr, nullptr, Additive);
  // Sets every bit of the brush mask, so the empty mask below shows that the line cleared it. The
  // values must stay at 3, hence nothing above 3.
  p.Fill(U8(3));
  p.DrawLine(Point3F(30, 0, 30), Point3F(30, 0, 30), 5, 200, Additive);
  EXPECT_EQ(countBits(p.getBrushMask()), 0u) << "a point: both triangles collapse";
  EXPECT_EQ(p.GetFillPercentage(3), 0u);
  // Half-width 0.1: the corners at each end fall on one texel, so both triangles collapse.
  p.DrawLine(Point3F(10, 0, 10), Point3F(40, 0, 10), 0.1f, 200, Additive);
  EXPECT_EQ(countBits(p.getBrushMask()), 0u);
  // One triangle collapses (the corners at a meet), the other is drawn.
  p.DrawLine(Point3F(10, 0, 10), Point3F(10, 0, 40), 0.3f, 200, Additive);
  EXPECT_EQ(texelsOf(p.getBrushMask()), modelLine(10, 10, 10, 40, 0.3f));
  // The joined form: nothing when c is b; b - a of zero length takes the direction of c - b.
  p.Clear(Additive);
  p.DrawLine(Point3F(0, 0, 0), Point3F(20, 0, 20), Point3F(20, 0, 20), 2, 99, Additive);
  EXPECT_EQ(p.GetFillPercentage(0), 0u);
  p.DrawLine(Point3F(20, 0, 20), Point3F(20, 0, 20), Point3F(60, 0, 20), 2, 99, Additive);
  EXPECT_EQ(texelsOf(p.getBrushMask()), modelLine(20, 20, 60, 20, 2));
}

TEST_F(ProjectionTest, BrushEqualsTheModel) {
  Con::evaluate("datablock StaticShapeData(ModelBrush) "
                "{ shapeFile = \"kalvo.game/shapes/brush.dts\"; };");
  StaticShapeData* data = nullptr;
  ASSERT_TRUE(Sim::findObject("ModelBrush", data));
  struct Case {
    // Counts worked out by hand, or 0 where only the model is compared. In the first case the box
    // covers 48 to 80 both ways, so 16 red columns by 33 rows give 528, and the green rows give
    // the same.
    Point3F at;
    U32 red, green;
  } cases[] = {{{0, -2, 8}, 528, 528}, {{-1, -2, 7}, 0, 0}, {{3.3f, 1, 9.7f}, 0, 0}};
  for (const Case& c : cases) {
    StaticShape* brush = new StaticShape;
    brush->setDataBlock(data);
    MatrixF m(true);
    m.setPosition(c.at);
    brush->setTransform(m);
    ASSERT_TRUE(brush->registerObject());
    Projection p(nullptr, nullptr, "fixtures/rgba.png", Additive);
    p.setRadius(8);
    p.setLightMatrices(Point3F(0, 1, 0), Point3F(0, -10, 8));
    p.renderToBitmap(brush, brush->getRenderTransform(), Point3F(0, -10, 8), Point3F(1, 1, 1));
    // The light stands at x = 0 and z = 8, so the offset from its axis is x and z - 8; the brush's
    // y does not change the outline.
    const Texels model = modelBrush(c.at.x, c.at.z - 8);
    EXPECT_EQ(texelsOf(p.getBrushMask()), model) << "brush at " << c.at.x << "," << c.at.z;
    EXPECT_EQ(p.TestPattern(0, 0, true), countWhere(model, redOf));
    EXPECT_EQ(p.TestPattern(1, 0, true), countWhere(model, greenOf));
    if (c.red) {
      EXPECT_EQ(p.TestPattern(0, 0, true), c.red);
      EXPECT_EQ(p.TestPattern(1, 0, true), c.green);
    }
    // The sim knows the registered object, so it is removed through the sim and not with delete.
    brush->deleteObject();
  }
}
