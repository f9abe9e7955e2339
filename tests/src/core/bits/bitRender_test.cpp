// BitRender against an independent per-pixel reference that evaluates every edge in closed form
// (x0 + trunc(k * dx / dy), one division per pixel row) on an unclipped canvas. The renderer
// steps edges with an error term and clips to the mask, so agreement on random geometry inside,
// across and far outside the mask checks both the stepping and the clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/bitRender.h"

namespace {

// A pixel canvas covering [ox, ox + w) x [oy, oy + h); writes outside it are ignored.
struct RefCanvas {
  // The fields are 64-bit so that offsets and products built from them keep their value for
  // vertices a million pixels away, where 32-bit products would overflow. Pixels are stored one
  // byte each, row by row.
  S64 ox, oy, w, h;
  std::vector<U8> px;
  RefCanvas(S64 ax, S64 ay, S64 aw, S64 ah) : ox(ax), oy(ay), w(aw), h(ah), px(aw * ah, 0) {}
  // Both ends are included, so l equal to r sets one pixel and l greater than r sets none.
  // Starting at the larger of l and ox keeps a span that begins at -1000000 from looping over
  // pixels off the canvas.
  void span(S64 y, S64 l, S64 r) {
    if (y < oy || y >= oy + h)
      return;
    for (S64 x = getMax(l, ox); x <= r && x < ox + w; x++)
      px[(y - oy) * w + (x - ox)] = 1;
  }
  // There is no bounds check here, unlike in span: the caller must pass a pixel inside the canvas.
  bool at(S64 x, S64 y) const { return px[(y - oy) * w + (x - ox)] != 0; }
};

// Gives the x where the edge from a to b crosses row y. A horizontal edge has no single crossing
// and yields a.x, which refTriangle relies on for the last row of a flat bottom.
S64 edgeX(const Point2I& a, const Point2I& b, S64 y) {
  const S64 dy = S64(b.y) - a.y;
  if (dy == 0)
    return a.x;
  // Multiplying before the division keeps the fraction until the end, and C++ division truncates
  // toward zero. From (0,0) to (-5,2), row 1 gives -5 / 2 = -2, so x is -2 and not -3.
  return a.x + ((y - a.y) * (S64(b.x) - a.x)) / dy;
}

void refTriangle(Point2I p0, Point2I p1, Point2I p2, RefCanvas& c) {
  // This cross product picks the winding. For (0,0) (10,10) (0,10) it compares 0 > 100 and goes
  // on; with the last two vertices swapped it compares 0 > -100 and returns. Equality passes, so
  // zero-area triangles are still drawn as lines.
  if ((S64(p0.x) - p1.x) * (S64(p2.y) - p1.y) > (S64(p0.y) - p1.y) * (S64(p2.x) - p1.x))
    return;
  // Cyclic rotation putting a lowest-y vertex first; on a tie, the one whose successor is also
  // lowest, so a flat top always has T and A on the top row.
  const Point2I v[3] = {p0, p1, p2};
  const S32 minY = getMin(p0.y, getMin(p1.y, p2.y));
  S32 start = -1;
  // Looks for two successive lowest vertices. With p2 and p0 on the top row and p1 below, only i =
  // 2 matches, giving T = p2, A = p0 and B = p1. The rotation is cyclic, so the winding tested
  // above is kept.
  for (S32 i = 0; i < 3 && start < 0; i++)
    if (v[i].y == minY && v[(i + 1) % 3].y == minY)
      start = i;
  for (S32 i = 0; i < 3 && start < 0; i++)
    if (v[i].y == minY)
      start = i;
  const Point2I t = v[start], a = v[(start + 1) % 3], b = v[(start + 2) % 3];

  // With all three vertices on one row there are no sloping edges to follow, so the span runs from
  // the smallest x to the largest. For x values 7, 2 and 20 that is 2 to 20.
  if (t.y == a.y && t.y == b.y) {
    c.span(t.y, getMin(t.x, getMin(a.x, b.x)), getMax(t.x, getMax(a.x, b.x)));
    return;
  }
  // Only the canvas rows are evaluated; every row is computed from the vertices alone.
  const S64 top = getMax<S64>(t.y, c.oy), bottom = c.oy + c.h - 1;
  // Flat top: the winding test has left T at or to the left of A, so T-B is the left edge and A-B
  // the right one down to B.
  if (t.y == a.y) {
    for (S64 y = top; y <= getMin<S64>(b.y, bottom); y++)
      c.span(y, edgeX(t, b, y), edgeX(a, b, y));
    return;
  }
  const S64 last = getMin<S64>(getMax(a.y, b.y), bottom);
  for (S64 y = top; y <= last; y++) {
    S64 l, r;
    // Above both lower vertices the row lies between the two edges leaving T. Once y reaches the
    // higher of A and B, that side continues along the edge joining them.
    if (y < a.y && y < b.y) {
      l = edgeX(t, b, y);
      r = edgeX(t, a, y);
    } else if (a.y < b.y) {
      l = edgeX(t, b, y);
      r = edgeX(a, b, y);
    } else {
      // B is level with A or above it, so the left side now follows B-A. For (0,0) (10,10) (0,10)
      // at row 10, that edge is horizontal and yields b.x = 0, while T-A yields 10.
      l = edgeX(b, a, y);
      r = edgeX(t, a, y);
    }
    c.span(y, l, r);
  }
}

// The mask plus guard words on both sides that must stay untouched.
struct Mask {
  // The guard is counted in 32-bit words and is placed on each side, so a 64 x 64 mask has 128
  // words of pixels and 128 words of guard.
  enum { Guard = 64 };
  S32 dim;
  std::vector<U32> store;
  explicit Mask(S32 d) : dim(d), store(size_t(d) * d / 32 + 2 * Guard, 0) {}
  U32* bits() { return store.data() + Guard; }
  // The lowest bit of a word is its leftmost pixel. In a 64 mask, pixel (33, 1) is word 64 / 32 +
  // 33 / 32 = 3, bit 1. The formula needs dim to be a multiple of 32, so that rows begin on a
  // word.
  bool pixel(S32 x, S32 y) { return (bits()[y * dim / 32 + x / 32] >> (x & 31)) & 1; }
  // Clears the guards along with the pixels, so a stray write from one round does not fail the
  // next.
  void clear() { std::fill(store.begin(), store.end(), 0u); }
  bool guardsClean() const {
    for (S32 i = 0; i < Guard; i++)
      if (store[i] || store[store.size() - 1 - i])
        return false;
    return true;
  }
};

// Compares the mask with the reference over the dim x dim square; names the first mismatch.
::testing::AssertionResult sameAsReference(Mask& m, const RefCanvas& ref) {
  // The guards come first because a stray write would otherwise go unreported when the pixels
  // inside happen to match. The reference canvas must start at (0, 0) and cover the whole square,
  // as at() does not check its arguments.
  if (!m.guardsClean())
    return ::testing::AssertionFailure() << "a write landed outside the mask";
  for (S32 y = 0; y < m.dim; y++)
    for (S32 x = 0; x < m.dim; x++)
      if (m.pixel(x, y) != ref.at(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << "): expected " << ref.at(x, y) << ", got "
               << m.pixel(x, y);
  return ::testing::AssertionSuccess();
}

std::string describe(const Point2I& a, const Point2I& b, const Point2I& c) {
  char text[160];
  snprintf(text, sizeof(text), "(%d,%d) (%d,%d) (%d,%d)", a.x, a.y, b.x, b.y, c.x, c.y);
  return text;
}

} // namespace

TEST(BitRender, TablesFollowTheirRules) {
  EXPECT_EQ(BitRender::openTable[0], 0xFFFFFFFFu);
  EXPECT_EQ(BitRender::openTable[31], 0x80000000u);
  EXPECT_EQ(BitRender::closeTable[0], 0x1u);
  EXPECT_EQ(BitRender::closeTable[31], 0xFFFFFFFFu);
  for (U32 n = 0; n < 16; n++) {
    U8 bytes[4];
    // Copying the entry out compares its bytes in memory order, which is the order of the output
    // pixels. Entry 5 is binary 0101 and must read 255, 0, 255, 0.
    memcpy(bytes, &BitRender::bitTable[n], 4);
    for (S32 j = 0; j < 4; j++)
      EXPECT_EQ(bytes[j], (n >> j) & 1 ? 255 : 0) << "entry " << n << " byte " << j;
  }
}

TEST(BitRender, NamedTriangles) {
  // Listed rows are checked by hand-written numbers in addition to the reference, so an error
  // shared by renderer and reference would still show. An empty list means that the whole mask
  // must stay blank.
  struct Case {
    const char* what;
    Point2I p0, p1, p2;
    std::vector<std::pair<S32, std::pair<S32, S32>>> rows;  // y -> [l, r] set, nothing else
  };
  const Case cases[] = {
      {"drawn winding", {0, 0}, {10, 10}, {0, 10}, {{0, {0, 0}}, {5, {0, 5}}, {10, {0, 10}}}},
      {"reversed winding is skipped", {0, 0}, {0, 10}, {10, 10}, {}},
      {"three vertices on one row", {7, 3}, {2, 3}, {20, 3}, {{3, {2, 20}}}},
      {"zero area diagonal", {0, 0}, {5, 5}, {10, 10}, {{0, {0, 0}}, {4, {4, 4}}, {10, {10, 10}}}},
      {"span across two words", {5, 2}, {40, 2}, {5, 2}, {{2, {5, 40}}}},
  };
  for (const Case& c : cases) {
    Mask m(64);
    BitRender::render(c.p0, c.p1, c.p2, 64, m.bits());
    RefCanvas ref(0, 0, 64, 64);
    refTriangle(c.p0, c.p1, c.p2, ref);
    EXPECT_TRUE(sameAsReference(m, ref)) << c.what;
    S32 count = 0;
    for (S32 i = 0; i < 64 * 64; i++)
      count += m.pixel(i % 64, i / 64);
    if (c.rows.empty()) {
      EXPECT_EQ(count, 0) << c.what;
    }
    for (const auto& row : c.rows)
      for (S32 x = 0; x < 64; x++)
        EXPECT_EQ(m.pixel(x, row.first), x >= row.second.first && x <= row.second.second)
            << c.what << " at (" << x << ", " << row.first << ")";
  }
  // The two-word span sets bits 5..31 of the first word and 0..8 of the second.
  Mask m(64);
  BitRender::render({5, 0}, {40, 0}, {5, 0}, 64, m.bits());
  EXPECT_EQ(m.bits()[0], 0xFFFFFFE0u);
  EXPECT_EQ(m.bits()[1], 0x000001FFu);
}

TEST(BitRender, RandomTrianglesMatchReference) {
  std::mt19937 rng(1234);
  struct Range {
    const char* what;
    S32 dim, lo, hi;
  };
  // The ranges separate the causes of a failure: the first two need no clipping, the third mixes
  // clipped and unclipped edges, and the last mostly has vertices off the mask.
  const Range ranges[] = {
      {"inside a 64 mask", 64, 0, 63},
      {"inside a 128 mask", 128, 0, 127},
      {"crossing the borders", 64, -80, 150},
      {"far outside", 32, -1000000, 1000000},
  };
  for (const Range& r : ranges) {
    std::uniform_int_distribution<S32> coord(r.lo, r.hi);
    Mask m(r.dim);
    for (S32 n = 0; n < 1500; n++) {
      // The order in which constructor arguments are evaluated is unspecified, so another compiler
      // may swap x and y for the same seed. The failure text therefore prints the coordinates
      // themselves.
      const Point2I a(coord(rng), coord(rng)), b(coord(rng), coord(rng)), c(coord(rng), coord(rng));
      m.clear();
      BitRender::render(a, b, c, r.dim, m.bits());
      RefCanvas ref(0, 0, r.dim, r.dim);
      refTriangle(a, b, c, ref);
      ASSERT_TRUE(sameAsReference(m, ref)) << r.what << ": " << describe(a, b, c);
    }
  }
}

// The reference is left out here: a difference of two such coordinates is about 2^32, and the
// product of two of them in refTriangle would overflow even 64 bits. The guard words are checked
// for these shapes instead.
TEST(BitRender, HugeCoordinatesStayInsideTheMask) {
  const S32 big = 0x7FFFFFF0;
  const Point2I tris[][3] = {
      {{-big, -big}, {big, big}, {-big, big}},
      {{-big, -big}, {big, -big}, {big, big}},
      {{0, -big}, {big, big}, {-big, big}},
      {{10, 10}, {big, 20}, {15, big}},
  };
  for (const auto& t : tris) {
    Mask m(64);
    BitRender::render(t[0], t[1], t[2], 64, m.bits());
    EXPECT_TRUE(m.guardsClean()) << describe(t[0], t[1], t[2]);
  }
  // A covering triangle fills the whole mask.
  Mask m(64);
  // Rows 0 to 63 lie about halfway down this triangle, where its sides are near -big / 2 and big /
  // 2, so the mask is far inside it.
  BitRender::render({-big, -big}, {big, -big}, {0, big}, 64, m.bits());
  for (S32 i = 0; i < 64 * 64 / 32; i++)
    EXPECT_EQ(m.bits()[i], 0xFFFFFFFFu) << "word " << i;
}

TEST(BitRender, BadDimDrawsNothing) {
  // The sizes are zero, negative, and two that are not multiples of 32. The mask handed over is a
  // full 64 x 64 one, and the loop below reads its guards as well.
  for (S32 dim : {0, -32, 48, 33}) {
    Mask m(64);
    BitRender::render({0, 0}, {10, 10}, {0, 10}, dim, m.bits());
    for (U32 w : m.store)
      ASSERT_EQ(w, 0u) << "dim " << dim;
  }
}

namespace {

struct Record {
  S16 first, count;
  U32 pad;  // a stride larger than the two fields
};

} // namespace

TEST(BitRender, StripsAndListsFollowTheirIndexRules) {
  const Point2I pts[] = {{0, 0}, {0, 20}, {20, 0}, {20, 20}, {40, 10}};
  struct Case {
    const char* what;
    bool strip;
    std::vector<U16> indices;
    std::vector<std::array<U16, 3>> expected;  // triangles drawn, in order
  };
  // Triple k of a strip takes indices k, k + 1 and k + 2, with the first two swapped when k is
  // odd; 0 1 2 3 gives (0,1,2) and (2,1,3). A list takes groups of three and ignores a remainder.
  // The expected triples still pass through the winding test of refTriangle.
  const Case cases[] = {
      {"strip 0 1 2 3", true, {0, 1, 2, 3}, {{0, 1, 2}, {2, 1, 3}}},
      {"strip repeating an index", true, {0, 1, 1, 2}, {}},
      {"strip of five", true, {0, 1, 2, 3, 4}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
      {"list of four indices", false, {0, 1, 2, 3}, {{0, 1, 2}}},
      {"list of six", false, {0, 1, 2, 2, 1, 3}, {{0, 1, 2}, {2, 1, 3}}},
  };
  for (const Case& c : cases) {
    const Record rec{0, S16(c.indices.size()), 0};
    Mask m(64);
    if (c.strip)
      BitRender::render_strips(&rec, 1, sizeof(Record), c.indices.data(), pts, 64, m.bits());
    else
      BitRender::render_tris(&rec, 1, sizeof(Record), c.indices.data(), pts, 64, m.bits());
    RefCanvas ref(0, 0, 64, 64);
    for (const auto& t : c.expected)
      refTriangle(pts[t[0]], pts[t[1]], pts[t[2]], ref);
    EXPECT_TRUE(sameAsReference(m, ref)) << c.what;
  }
}

TEST(BitRender, RandomStripsMatchReference) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<S32> coord(-20, 84);
  std::uniform_int_distribution<S32> pick(0, 15);
  for (S32 round = 0; round < 200; round++) {
    Point2I pts[16];
    for (Point2I& p : pts)
      p.set(coord(rng), coord(rng));
    std::vector<U16> idx(40);
    for (U16& i : idx)
      i = U16(pick(rng));
    // Three records over the one index array, the middle one empty.
    const Record recs[3] = {{0, 17, 0}, {17, 0, 0}, {17, 23, 0}};
    Mask strips(64), lists(64);
    BitRender::render_strips(recs, 3, sizeof(Record), idx.data(), pts, 64, strips.bits());
    BitRender::render_tris(recs, 3, sizeof(Record), idx.data(), pts, 64, lists.bits());
    RefCanvas refStrips(0, 0, 64, 64), refLists(0, 0, 64, 64);
    for (const Record& r : recs) {
      // A record of 17 indices has 15 triples and one of 23 has 21. The bound is written as an
      // addition so that a count below three gives no pass.
      for (S32 k = 0; k + 3 <= r.count; k++) {
        U16 i0 = idx[r.first + k], i1 = idx[r.first + k + 1];
        const U16 i2 = idx[r.first + k + 2];
        // A repeated index drops the triple, but k still advances, so the parity of the triples
        // after it is unaffected.
        if (i0 == i1 || i1 == i2 || i0 == i2)
          continue;
        // The parity counts from the start of the record. The last record starts at index 17, so
        // using the position in the index array would swap the wrong triples.
        if (k & 1)
          std::swap(i0, i1);
        refTriangle(pts[i0], pts[i1], pts[i2], refStrips);
      }
      // Lists do not skip repeated indices: such a triple has zero area and refTriangle draws it
      // as a line.
      for (S32 k = 0; k + 3 <= r.count; k += 3)
        refTriangle(pts[idx[r.first + k]], pts[idx[r.first + k + 1]], pts[idx[r.first + k + 2]],
                    refLists);
    }
    ASSERT_TRUE(sameAsReference(strips, refStrips)) << "strips, round " << round;
    ASSERT_TRUE(sameAsReference(lists, refLists)) << "lists, round " << round;
  }
}

TEST(BitRender, BadRecordsDrawNothing) {
  const Point2I pts[] = {{0, 0}, {0, 20}, {20, 0}};
  const U16 idx[] = {0, 1, 2};
  // The records have a negative start, a negative count, and two indices where a triangle needs
  // three.
  const Record recs[] = {{-1, 3, 0}, {0, -3, 0}, {0, 2, 0}};
  Mask m(64);
  BitRender::render_tris(recs, 3, sizeof(Record), idx, pts, 64, m.bits());
  BitRender::render_strips(recs, 3, sizeof(Record), idx, pts, 64, m.bits());
  const Record good{0, 3, 0};
  BitRender::render_tris(&good, 1, 2, idx, pts, 64, m.bits());  // stride below the record
  for (U32 w : m.store)
    ASSERT_EQ(w, 0u);
}

TEST(BitRender, HardExpansion) {
  std::mt19937 rng(5);
  for (S32 dim : {32, 96}) {
    std::vector<U32> bits(dim * dim / 32);
    for (U32& w : bits)
      w = rng();
    // 77 is neither of the two legal outputs, so a byte that was not written fails the comparison.
    std::vector<U8> out(dim * dim, 77);
    ASSERT_TRUE(BitRender::bitTo8Bit(bits.data(), out.data(), dim));
    for (S32 y = 0; y < dim; y++)
      for (S32 x = 0; x < dim; x++)
        ASSERT_EQ(out[y * dim + x], ((bits[y * dim / 32 + x / 32] >> (x & 31)) & 1) ? 255 : 0)
            << "dim " << dim << " pixel (" << x << ", " << y << ")";
  }
}

// The filter weighs the centre and its four edge neighbours by 4 and the four diagonals by 3, a
// total of 32. A full neighbourhood gives 255, a lone edge neighbour 4 * 255 / 32 = 31, and a lone
// diagonal 3 * 255 / 32 = 23.
TEST(BitRender, SoftExpansion) {
  const S32 dim = 64;
  // Fully set: 255 inside, a one-pixel border of 0.
  std::vector<U32> full(dim * dim / 32, 0xFFFFFFFFu);
  std::vector<U8> out(dim * dim, 77);
  ASSERT_TRUE(BitRender::bitTo8Bit_3(full.data(), out.data(), dim));
  for (S32 y = 0; y < dim; y++)
    for (S32 x = 0; x < dim; x++) {
      const bool border = x == 0 || y == 0 || x == dim - 1 || y == dim - 1;
      ASSERT_EQ(out[y * dim + x], border ? 0 : 255) << "full mask at (" << x << ", " << y << ")";
    }

  // One pixel: 31 at it and its edge neighbours, 23 on the diagonals, 0 elsewhere.
  std::vector<U32> one(dim * dim / 32, 0);
  one[10 * dim / 32 + 0] = 1u << 20;  // (20, 10)
  ASSERT_TRUE(BitRender::bitTo8Bit_3(one.data(), out.data(), dim));
  for (S32 y = 0; y < dim; y++)
    for (S32 x = 0; x < dim; x++) {
      const S32 ax = std::abs(x - 20), ay = std::abs(y - 10);
      const S32 expected = (ax > 1 || ay > 1) ? 0 : (ax + ay == 2 ? 23 : 31);
      ASSERT_EQ(out[y * dim + x], expected) << "single pixel at (" << x << ", " << y << ")";
    }

  // Random masks against the filter evaluated directly on the bits.
  std::mt19937 rng(8);
  for (S32 d : {32, 256}) {
    std::vector<U32> bits(d * d / 32);
    for (U32& w : bits)
      w = rng() & rng();
    std::vector<U8> o(d * d);
    ASSERT_TRUE(BitRender::bitTo8Bit_3(bits.data(), o.data(), d));
    auto px = [&](S32 x, S32 y) -> U32 { return ((bits[y * d / 32 + x / 32] >> (x & 31)) & 1) * 255; };
    for (S32 y = 0; y < d; y++)
      for (S32 x = 0; x < d; x++) {
        U32 e = 0;
        // The border test also protects the lookups, since px would index outside the mask for x -
        // 1 at column 0. The sum is divided once, so truncation happens once per pixel.
        if (x > 0 && y > 0 && x < d - 1 && y < d - 1)
          e = (4 * px(x, y) + 4 * (px(x - 1, y) + px(x + 1, y) + px(x, y - 1) + px(x, y + 1)) +
               3 * (px(x - 1, y - 1) + px(x + 1, y - 1) + px(x - 1, y + 1) + px(x + 1, y + 1))) /
              32;
        ASSERT_EQ(o[y * d + x], e) << "dim " << d << " at (" << x << ", " << y << ")";
      }
  }
}

TEST(BitRender, SoftExpansionRefusesSizesItCannotHold) {
  for (S32 dim : {288, 512, 48, 0, -32}) {
    // The buffers really have the size asked for, so output written despite a refusal would land
    // in allocated memory and be found by the loop below. Sizes of zero or less get buffers for
    // 32.
    const S32 n = dim > 0 ? dim : 32;
    std::vector<U32> bits(size_t(n) * n / 32 + 1, 0xFFFFFFFFu);
    std::vector<U8> out(size_t(n) * n + 1, 77);
    EXPECT_FALSE(BitRender::bitTo8Bit_3(bits.data(), out.data(), dim)) << "dim " << dim;
    for (U8 b : out)
      ASSERT_EQ(b, 77) << "dim " << dim << " wrote output";
  }
  std::vector<U32> bits(48 * 48 / 32 + 1);
  std::vector<U8> out(48 * 48 + 1, 77);
  EXPECT_FALSE(BitRender::bitTo8Bit(bits.data(), out.data(), 48));
}
