// BitRender: triangle filling and mask expansion (see bitRender.h for the rules).
//
// Clipping is done per segment of rows, not per pixel: an edge is placed at the first visible
// row with the closed form of its stepping (one division per segment), then stepped row by row;
// each row's span is cut to [0, dim - 1] before it is filled a word at a time. Coordinates are
// full 32-bit values, so edge deltas are held in 64 bits and the closed form in 128 bits.
#include "core/bitRender.h"

#include <bit>
#include <cstring>

namespace BitRender {

namespace {

constexpr U32 makeOpen(S32 i) { return 0xFFFFFFFFu << i; }
constexpr U32 makeClose(S32 i) { return i == 31 ? 0xFFFFFFFFu : (2u << i) - 1u; }

// Four bytes, byte j (in memory order) 255 when bit j of n is set.
constexpr U32 makeExpand(U32 n) {
  U32 v = 0;
  for (S32 j = 0; j < 4; j++) {
    if (n & (1u << j)) {
      const S32 shift = std::endian::native == std::endian::little ? 8 * j : 8 * (3 - j);
      v |= 0xFFu << shift;
    }
  }
  return v;
}

// One edge being stepped down the rows. At row y0 + k its x is x0 + trunc(k * dx / dy) and its
// error term is (k * r) mod dy, where r = |dx| mod dy; a height-0 edge stays at x0.
struct Edge {
  S64 x0, y0;
  S64 dx, dy;
  S64 step;  // trunc(dx / dy)
  S64 rem;   // |dx - step * dy|
  S64 inc;   // +1 or -1, the carry direction
  S64 x, e;

  void init(const Point2I& a, const Point2I& b) {
    x0 = a.x;
    y0 = a.y;
    dx = S64(b.x) - S64(a.x);
    dy = S64(b.y) - S64(a.y);
    if (dy > 0) {
      step = dx / dy;
      rem = dx - step * dy;
      if (rem < 0)
        rem = -rem;
    } else {
      step = rem = 0;
    }
    inc = dx > 0 ? 1 : -1;
    x = x0;
    e = 0;
  }

  // Places the edge at row `row` (row >= y0).
  void seek(S64 row) {
    const S64 k = row - y0;
    if (dy <= 0 || k <= 0) {
      x = x0;
      e = 0;
      return;
    }
    const __int128 num = (__int128)k * dx;
    x = x0 + (S64)(num / dy);  // C++ division truncates toward zero
    e = (S64)(((__int128)k * rem) % dy);
  }

  void next() {
    x += step;
    e += rem;
    if (e >= dy) {
      x += inc;
      e -= dy;
    }
  }
};

inline void fillSpan(U32* row, S64 left, S64 right, S64 dim) {
  if (left < 0)
    left = 0;
  if (right > dim - 1)
    right = dim - 1;
  if (left > right)
    return;
  const S32 lw = S32(left >> 5);
  const S32 rw = S32(right >> 5);
  const U32 open = openTable[left & 31];
  const U32 close = closeTable[right & 31];
  if (lw == rw) {
    row[lw] |= open & close;
    return;
  }
  row[lw] |= open;
  for (S32 w = lw + 1; w < rw; w++)
    row[w] = 0xFFFFFFFFu;
  row[rw] |= close;
}

// Rows yFirst .. yLast between two edges, clipped to the mask's rows.
void fillRows(Edge& left, Edge& right, S64 yFirst, S64 yLast, S64 dim, U32* bits) {
  if (yFirst < 0)
    yFirst = 0;
  if (yLast > dim - 1)
    yLast = dim - 1;
  if (yFirst > yLast)
    return;
  left.seek(yFirst);
  right.seek(yFirst);
  const S64 words = dim >> 5;
  U32* row = bits + yFirst * words;
  for (S64 y = yFirst;; y++) {
    fillSpan(row, left.x, right.x, dim);
    if (y == yLast)
      break;
    left.next();
    right.next();
    row += words;
  }
}

inline bool validDim(S32 dim) { return dim > 0 && (dim & 31) == 0; }

void renderTriangle(const Point2I& p0, const Point2I& p1, const Point2I& p2, S64 dim, U32* bits) {
  // Facing, in 128 bits: products of two 33-bit differences can pass 64 bits.
  const __int128 lhs = (__int128)(S64(p0.x) - p1.x) * (S64(p2.y) - p1.y);
  const __int128 rhs = (__int128)(S64(p0.y) - p1.y) * (S64(p2.x) - p1.x);
  if (lhs > rhs)
    return;

  // Rotate (keeping the winding) so that T has the smallest y.
  const Point2I* t;
  const Point2I* a;
  const Point2I* b;
  if (p1.y > p2.y) {
    if (p2.y > p0.y) {
      t = &p0, a = &p1, b = &p2;
    } else {
      t = &p2, a = &p0, b = &p1;
    }
  } else {
    if (p1.y >= p0.y) {
      t = &p0, a = &p1, b = &p2;
    } else {
      t = &p1, a = &p2, b = &p0;
    }
  }

  if (t->y >= dim || (a->y < 0 && b->y < 0))
    return;

  Edge l, r;
  if (t->y == a->y && t->y == b->y) {
    if (t->y < 0)
      return;
    S64 lo = t->x, hi = t->x;
    if (a->x < lo) lo = a->x;
    if (b->x < lo) lo = b->x;
    if (a->x > hi) hi = a->x;
    if (b->x > hi) hi = b->x;
    fillSpan(bits + S64(t->y) * (dim >> 5), lo, hi, dim);
    return;
  }
  if (t->y == a->y) {
    l.init(*t, *b);
    r.init(*a, *b);
    fillRows(l, r, t->y, b->y, dim, bits);
    return;
  }
  l.init(*t, *b);
  r.init(*t, *a);
  if (a->y < b->y) {
    fillRows(l, r, t->y, S64(a->y) - 1, dim, bits);
    r.init(*a, *b);
    fillRows(l, r, a->y, b->y, dim, bits);
  } else {
    fillRows(l, r, t->y, S64(b->y) - 1, dim, bits);
    l.init(*b, *a);
    fillRows(l, r, b->y, a->y, dim, bits);
  }
}

// The first index and count of a record, read without assuming alignment.
inline void readRecord(const U8* rec, S32* first, S32* count) {
  S16 v[2];
  std::memcpy(v, rec, sizeof(v));
  *first = v[0];
  *count = v[1];
}

} // namespace

#define KALVO_TABLE32(F)                                                                         \
  {F(0),  F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),  F(9),  F(10),                 \
   F(11), F(12), F(13), F(14), F(15), F(16), F(17), F(18), F(19), F(20), F(21),                 \
   F(22), F(23), F(24), F(25), F(26), F(27), F(28), F(29), F(30), F(31)}

const U32 openTable[32] = KALVO_TABLE32(makeOpen);
const U32 closeTable[32] = KALVO_TABLE32(makeClose);
const U32 bitTable[16] = {makeExpand(0),  makeExpand(1),  makeExpand(2),  makeExpand(3),
                          makeExpand(4),  makeExpand(5),  makeExpand(6),  makeExpand(7),
                          makeExpand(8),  makeExpand(9),  makeExpand(10), makeExpand(11),
                          makeExpand(12), makeExpand(13), makeExpand(14), makeExpand(15)};

#undef KALVO_TABLE32

void render(const Point2I& p0, const Point2I& p1, const Point2I& p2, S32 dim, U32* bits) {
  if (!validDim(dim) || !bits)
    return;
  renderTriangle(p0, p1, p2, dim, bits);
}

namespace {

// The primitive records' walk shared by both calls: each record (first index, index count) with a
// valid first index and at least three indices is drawn by `draw(indices, count)`.
template <class Draw>
void renderRecords(const void* primitives, S32 primitiveCount, S32 stride, const U16* indices,
                   const Point2I* points, S32 dim, U32* bits, Draw draw) {
  if (!validDim(dim) || !bits || !primitives || !indices || !points || stride < 4)
    return;
  const U8* rec = static_cast<const U8*>(primitives);
  for (S32 p = 0; p < primitiveCount; p++, rec += stride) {
    S32 first, count;
    readRecord(rec, &first, &count);
    if (first < 0 || count < 3)
      continue;
    draw(indices + first, count);
  }
}

}  // namespace

void render_tris(const void* primitives, S32 primitiveCount, S32 stride, const U16* indices,
                 const Point2I* points, S32 dim, U32* bits) {
  renderRecords(primitives, primitiveCount, stride, indices, points, dim, bits,
                [&](const U16* idx, S32 count) {
                  for (S32 i = 0; i + 3 <= count; i += 3)
                    renderTriangle(points[idx[i]], points[idx[i + 1]], points[idx[i + 2]], dim,
                                   bits);
                });
}

void render_strips(const void* primitives, S32 primitiveCount, S32 stride, const U16* indices,
                   const Point2I* points, S32 dim, U32* bits) {
  renderRecords(primitives, primitiveCount, stride, indices, points, dim, bits,
                [&](const U16* idx, S32 count) {
                  for (S32 k = 0; k + 3 <= count; k++) {
                    U16 i0 = idx[k], i1 = idx[k + 1];
                    const U16 i2 = idx[k + 2];
                    if (i0 == i1 || i1 == i2 || i0 == i2)
                      continue;
                    if (k & 1) {
                      const U16 tmp = i0;
                      i0 = i1;
                      i1 = tmp;
                    }
                    renderTriangle(points[i0], points[i1], points[i2], dim, bits);
                  }
                });
}

namespace {

// One mask row as dim bytes of 0 or 255, four pixels per table lookup.
inline void expandRow(const U32* row, U8* out, S32 dim) {
  const S32 words = dim >> 5;
  for (S32 w = 0; w < words; w++) {
    U32 v = row[w];
    for (S32 n = 0; n < 8; n++, v >>= 4, out += 4)
      std::memcpy(out, &bitTable[v & 15], 4);
  }
}

} // namespace

bool bitTo8Bit(const U32* bits, U8* out, S32 dim) {
  if (!validDim(dim) || !bits || !out)
    return false;
  const S32 words = dim >> 5;
  for (S32 y = 0; y < dim; y++)
    expandRow(bits + y * words, out + dsize_t(y) * dim, dim);
  return true;
}

bool bitTo8Bit_3(const U32* bits, U8* out, S32 dim) {
  enum { MaxDim = 256 };
  if (!validDim(dim) || dim > MaxDim || !bits || !out)
    return false;
  const S32 words = dim >> 5;
  U8 rowBuf[3][MaxDim];
  U8* above = rowBuf[0];
  U8* cur = rowBuf[1];
  U8* below = rowBuf[2];
  expandRow(bits, above, dim);
  expandRow(bits + words, cur, dim);

  std::memset(out, 0, dim);
  for (S32 y = 1; y < dim - 1; y++) {
    expandRow(bits + (y + 1) * words, below, dim);
    U8* o = out + y * dim;
    o[0] = 0;
    for (S32 x = 1; x < dim - 1; x++) {
      const U32 sum = 4u * cur[x] + 4u * (U32(above[x]) + below[x] + cur[x - 1] + cur[x + 1]) +
                      3u * (U32(above[x - 1]) + above[x + 1] + below[x - 1] + below[x + 1]);
      o[x] = U8(sum >> 5);
    }
    o[dim - 1] = 0;
    U8* t = above;
    above = cur;
    cur = below;
    below = t;
  }
  std::memset(out + (dim - 1) * dim, 0, dim);
  return true;
}

} // namespace BitRender
