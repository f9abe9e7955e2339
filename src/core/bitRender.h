// BitRender: a small software rasteriser for one-bit masks.
//
// Mask layout: a square of `dim` x `dim` pixels, `dim` a positive multiple of 32. Each row is
// dim / 32 unsigned 32-bit words; pixel (x, y) is bit (x mod 32) of word y * dim / 32 + x / 32,
// bit 0 being the least significant. Vertices are integer pixels, y growing downwards.
//
// Rasterising only ever ORs pixels in: nothing is cleared, so the caller clears the mask first.
// A triangle is skipped when it faces away (see render); zero-area triangles are drawn. Every
// pixel is clipped to the dim x dim square, so geometry that reaches outside the mask (the paint
// projector feeds pointer-driven lines) never writes outside the caller's buffer; a dim that is
// not a positive multiple of 32 draws nothing.
//
// Edge rule: an edge from (x0, y0) to (x1, y1) covers, at row y0 + k, x = x0 + trunc(k*dx/dy)
// (rounded toward zero). Edges are stepped row by row with an integer error term, never with a
// division per row; a row whose left x ends up right of its right x is empty.
//
// Primitive records (lists and strips) have a caller-given stride in bytes and start with two
// signed 16-bit values: the first index into the index array and the number of indices. Indices
// are unsigned 16-bit and select points of the caller's point array; the caller keeps them inside
// it (the records come from the engine's own meshes). Records with a stride below 4 bytes, a
// negative first index or a negative count draw nothing.
//
// The functions keep no state and allocate nothing.
#ifndef KALVO_CORE_BITRENDER_H
#define KALVO_CORE_BITRENDER_H

#include "math/mPoint.h"
#include "platform/types.h"

namespace BitRender {

// Fills one triangle. Skipped when (p0.x - p1.x)(p2.y - p1.y) > (p0.y - p1.y)(p2.x - p1.x).
void render(const Point2I& p0, const Point2I& p1, const Point2I& p2, S32 dim, U32* bits);

// Every whole group of three indices of each record is one triangle (a trailing partial group is
// ignored).
void render_tris(const void* primitives, S32 primitiveCount, S32 stride, const U16* indices,
                 const Point2I* points, S32 dim, U32* bits);

// Each record with n >= 3 indices gives the triangles k = 0 .. n - 3: (i_k, i_k+1, i_k+2) for
// even k and (i_k+1, i_k, i_k+2) for odd k, so all keep the same winding. A triangle that repeats
// an index is skipped.
void render_strips(const void* primitives, S32 primitiveCount, S32 stride, const U16* indices,
                   const Point2I* points, S32 dim, U32* bits);

// Expands the dim x dim mask into dim x dim bytes, 255 where a pixel is set and 0 elsewhere.
// Returns false (and writes nothing) when dim is not a positive multiple of 32.
bool bitTo8Bit(const U32* bits, U8* out, S32 dim);

// The same through a 3x3 filter: output rows and columns on the border are 0; inside,
// (4*C + 4*(N + S + E + W) + 3*(NE + NW + SE + SW)) / 32 over the 0/255 pixels, so a fully set
// neighbourhood gives 255. The three working rows live on the stack, so dim is at most 256; a
// larger dim (or one that is not a positive multiple of 32) is refused with false and nothing
// is written.
bool bitTo8Bit_3(const U32* bits, U8* out, S32 dim);

// The span masks of a row's first and last word and the 4-bit to 4-byte expansion.
extern const U32 openTable[32];   // entry i: bits i .. 31 set
extern const U32 closeTable[32];  // entry i: bits 0 .. i set
extern const U32 bitTable[16];    // entry n: the four bytes (in memory order) 255 where bit j of n

} // namespace BitRender

#endif
