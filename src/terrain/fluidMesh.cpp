// fluid (fluid.h): building one frame's mesh. The quad tree walks the 3 x 3 terrain tiles around
// the eye and hands every visible block with liquid to one of four builders, chosen by the levels
// of detail of the block's corners (1 within 75 of the eye, 0 from 150 on):
//   Low    5 vertices, 4 triangles: the corners and the centre;
//   High   25 vertices, 32 triangles: a 5 x 5 grid, vertex 5r + c at (x0 + step c, y0 + step r);
//   Morph  High's mesh blended toward Low's shape as the levels fall;
//   Trans  Low's fan with the edges whose two corners are both above level 0 cut in four.
// An edge's split and blend depend only on its two corners, and every blend below is written so
// that walking the edge from either end gives bit-identical values: neighbouring blocks of any two
// builders meet without a gap. Triangles are counter-clockwise seen from above.
#include "terrain/fluid.h"

#include <math.h>

#include "console/console.h"
#include "math/mConstants.h"
#include "platform/platform.h"

namespace {

constexpr F32 kLodFar = 150.0f;
constexpr F32 kLodNear = 75.0f;
constexpr F32 kEyeClearance = 0.25f;

struct HighLODTable {
  U16 index[32 * 3];
};

// The 32 triangles of the 5 x 5 grid, cell by cell: the cells' diagonals alternate, each joining
// two vertices whose row + column is even.
constexpr HighLODTable makeHighLODIndices() {
  HighLODTable t{};
  U32 n = 0;
  for (U16 r = 0; r < 4; r++)
    for (U16 c = 0; c < 4; c++) {
      const U16 a = U16(5 * r + c), b = U16(a + 1), d = U16(a + 5), e = U16(a + 6);
      const U16 even[6] = {a, b, e, e, d, a};
      const U16 odd[6] = {b, e, d, d, a, b};
      const U16* tri = (r + c) % 2 == 0 ? even : odd;
      for (U32 i = 0; i < 6; i++)
        t.index[n++] = tri[i];
    }
  return t;
}

constexpr HighLODTable HighLODIndices = makeHighLODIndices();

}  // namespace

// ---- Pools -------------------------------------------------------------------------------------

void fluid::BeginMesh() {
  m_VUsed = 0;
  m_IUsed = 0;
  m_IOffset = 0;
  m_Dropped = 0;
}

fluid::vertex* fluid::AcquireVertices(U32 count) {
  if (m_VUsed + count > MaxVertices) {
    m_Dropped++;
    Con::warnf("fluid: the frame's mesh is full (%u vertices); a water block is left out",
               m_VUsed);
    return nullptr;
  }
  if (m_VUsed + count > m_VAllocated) {
    while (m_VUsed + count > m_VAllocated)
      m_VAllocated += PoolGrowth;
    m_pVertex = static_cast<vertex*>(dRealloc(m_pVertex, m_VAllocated * sizeof(vertex)));
  }
  m_IOffset = m_VUsed;
  m_VUsed += count;
  return m_pVertex + m_IOffset;
}

void fluid::AddTriangleIndices(U16 a, U16 b, U16 c) {
  if (m_IUsed + 3 > m_IAllocated) {
    while (m_IUsed + 3 > m_IAllocated)
      m_IAllocated += PoolGrowth;
    m_pIndex = static_cast<U16*>(dRealloc(m_pIndex, m_IAllocated * sizeof(U16)));
  }
  m_pIndex[m_IUsed++] = U16(m_IOffset + a);
  m_pIndex[m_IUsed++] = U16(m_IOffset + b);
  m_pIndex[m_IUsed++] = U16(m_IOffset + c);
}

// ---- Per-vertex values -------------------------------------------------------------------------

F32 fluid::ComputeLOD(F32 distance) {
  if (distance >= kLodFar)
    return 0.0f;
  if (distance < kLodNear)
    return 1.0f;
  return (kLodFar - distance) / kLodNear;
}

F32 fluid::DISTANCE(F32 x, F32 y, F32 z) const {
  const F32 dx = x - m_Eye.x, dy = y - m_Eye.y, dz = z - m_Eye.z;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

F32 fluid::WaveHeight(F32 x, F32 y) const {
  return m_SurfaceZ + m_WaveFactor * (sinf(0.05f * x + m_Seconds) + sinf(0.05f * y + m_Seconds));
}

U32 fluid::ComputeClipBits(F32 x, F32 y, F32 z) const {
  U32 bits = 0;
  for (U32 i = 0; i < 6; i++)
    if (m_Plane[i][0] * x + m_Plane[i][1] * y + m_Plane[i][2] * z < -m_Plane[i][3])
      bits |= 1u << i;
  return bits;
}

void fluid::SetupVert(F32 x, F32 y, F32 distance, vertex* v) {
  v->x = x;
  v->y = y;
  F32 z = WaveHeight(x, y);

  // Keep the surface a little away from an eye that skims it, so the near plane never cuts it.
  const F32 oneStep = m_Step[1];
  if (distance < 2.0f * oneStep) {
    const bool above = m_Eye.z >= m_SurfaceZ;
    const F32 limit = above ? m_Eye.z - kEyeClearance : m_Eye.z + kEyeClearance;
    if (above ? z > limit : z < limit) {
      if (distance <= oneStep || oneStep <= 0.0f) {
        z = limit;
      } else {
        const F32 f = (distance - oneStep) / oneStep;  // 0 at one step, 1 at two
        z = limit + (z - limit) * f;
      }
    }
  }
  v->z = z;

  v->red = v->green = v->blue = 1.0f;
  v->alpha = m_EnvMapIntensity;
  v->fogR = m_FogColor.red;
  v->fogG = m_FogColor.green;
  v->fogB = m_FogColor.blue;
  v->fogA = m_FogFn ? m_FogFn(distance, m_FogHeight) : 0.0f;

  // Reflection: the eye ray's horizontal travel past the surface, as environment coordinates.
  F32 rs = 0.0f, rt = 0.0f;
  if (distance >= 0.001f) {
    F32 dz = fabsf(z - m_Eye.z);
    if (dz < 0.001f)
      dz = 0.001f;
    const F32 scale = (distance - dz) / (distance * distance);
    rs = (x - m_Eye.x) * scale;
    rt = (m_Eye.y - y) * scale;
  }
  // The distortion fades out over 150 units from the eye; a distortion time under 0.01 s is
  // taken as 0.01 s.
  const F32 fade = distance < 150.0f ? 1.0f - distance / 150.0f : 0.0f;
  const F32 period = m_DistortTime > 0.01f ? m_DistortTime : 0.01f;
  const F32 phase = m_Seconds / period;
  const F32 wobble = m_DistortMagnitude * fade;
  v->reflectS = 0.5f + 0.5f * rs + wobble * cosf(x * m_DistortGridScale + phase);
  v->reflectT = 0.5f + 0.5f * rt + wobble * sinf(y * m_DistortGridScale + phase);

  const F32 s = F32(m_SquareSize);
  const F32 u = (x - m_TileX - F32(m_SquareX0) * s) * m_InvWidth;
  const F32 w = (y - m_TileY - F32(m_SquareY0) * s) * m_InvHeight;
  v->surfaceS = u * m_TessSurface;
  v->surfaceT = w * m_TessSurface;
  v->shoreS = u * m_TessShore;
  v->shoreT = w * m_TessShore;
  v->depthS = u;
  v->depthT = w;
  v->specR = v->specG = v->specB = v->specA = 0.0f;
}

// ---- Blending ----------------------------------------------------------------------------------

namespace {

// The three morphing values of a vertex: height and the two reflection offsets.
inline void blendTo(fluid::vertex* v, F32 f, F32 z, F32 s, F32 t) {
  const F32 g = 1.0f - f;
  v->z = v->z * f + z * g;
  v->reflectS = v->reflectS * f + s * g;
  v->reflectT = v->reflectT * f + t * g;
}

}  // namespace

void fluid::InterpolateVerts(vertex* v0, vertex* v1, vertex* v2, vertex* v3, vertex* v4,
                             F32 lod0, F32 lod4) {
  vertex* inner[3] = {v1, v2, v3};
  for (U32 k = 1; k <= 3; k++) {
    // Weights (4 - k) and k on the two ends: the same sums whichever end the edge starts at.
    const F32 a = F32(4 - k), b = F32(k);
    const F32 f = (lod0 * a + lod4 * b) * 0.25f;
    blendTo(inner[k - 1], f, (v0->z * a + v4->z * b) * 0.25f,
            (v0->reflectS * a + v4->reflectS * b) * 0.25f,
            (v0->reflectT * a + v4->reflectT * b) * 0.25f);
  }
}

void fluid::InterpolateVert(const vertex* first, vertex* moved, const vertex* second, F32 f) {
  blendTo(moved, f, (first->z + second->z) * 0.5f, (first->reflectS + second->reflectS) * 0.5f,
          (first->reflectT + second->reflectT) * 0.5f);
}

// ---- Block builders ----------------------------------------------------------------------------

void fluid::ProcessBlock(block& b) {
  const F32* l = b.lod;
  if (l[0] > 0 && l[1] > 0 && l[2] > 0 && l[3] > 0) {
    if (l[0] == 1 && l[1] == 1 && l[2] == 1 && l[3] == 1)
      ProcessBlockLODHigh(b);
    else
      ProcessBlockLODMorph(b);
  } else if (l[0] > 0 || l[1] > 0 || l[2] > 0 || l[3] > 0) {
    ProcessBlockLODTrans(b);
  } else {
    ProcessBlockLODLow(b);
  }
}

// Vertices 0 to 3 at the corners, 4 at the centre: the fan of the coarse and transition blocks.
void fluid::SetupFan(block& b, vertex* v) {
  SetupVert(b.x0, b.y0, b.distance[0], &v[0]);
  SetupVert(b.x1, b.y0, b.distance[1], &v[1]);
  SetupVert(b.x0, b.y1, b.distance[2], &v[2]);
  SetupVert(b.x1, b.y1, b.distance[3], &v[3]);
  const F32 cx = b.x0 + m_Step[2], cy = b.y0 + m_Step[2];
  SetupVert(cx, cy, DISTANCE(cx, cy, m_SurfaceZ), &v[4]);
}

void fluid::ProcessBlockLODLow(block& b) {
  vertex* v = AcquireVertices(5);
  if (!v)
    return;
  SetupFan(b, v);
  AddTriangleIndices(0, 1, 4);
  AddTriangleIndices(1, 3, 4);
  AddTriangleIndices(3, 2, 4);
  AddTriangleIndices(2, 0, 4);
}

namespace {

// Grid vertex 5r + c of a full-detail block is a corner for (r, c) in {0, 4}^2.
inline S32 gridCorner(U32 r, U32 c) {
  if ((r != 0 && r != 4) || (c != 0 && c != 4))
    return -1;
  return S32((r ? 2 : 0) + (c ? 1 : 0));
}

}  // namespace

// The 5 x 5 grid of a full-detail block, corners at the block's corner distances; null when the
// frame is full.
fluid::vertex* fluid::SetupGridBlock(block& b) {
  vertex* v = AcquireVertices(25);
  if (!v)
    return nullptr;
  for (U32 r = 0; r < 5; r++)
    for (U32 c = 0; c < 5; c++) {
      const F32 x = b.x0 + m_Step[c], y = b.y0 + m_Step[r];
      const S32 corner = gridCorner(r, c);
      SetupVert(x, y, corner >= 0 ? b.distance[corner] : DISTANCE(x, y, m_SurfaceZ),
                &v[5 * r + c]);
    }
  return v;
}

void fluid::AddGridTriangles() {
  for (U32 i = 0; i < 32 * 3; i += 3)
    AddTriangleIndices(HighLODIndices.index[i], HighLODIndices.index[i + 1],
                       HighLODIndices.index[i + 2]);
}

void fluid::ProcessBlockLODHigh(block& b) {
  if (SetupGridBlock(b))
    AddGridTriangles();
}

void fluid::ProcessBlockLODMorph(block& b) {
  vertex* v = SetupGridBlock(b);
  if (!v)
    return;
  const F32* l = b.lod;
  InterpolateVerts(&v[0], &v[1], &v[2], &v[3], &v[4], l[0], l[1]);
  InterpolateVerts(&v[4], &v[9], &v[14], &v[19], &v[24], l[1], l[3]);
  InterpolateVerts(&v[24], &v[23], &v[22], &v[21], &v[20], l[3], l[2]);
  InterpolateVerts(&v[20], &v[15], &v[10], &v[5], &v[0], l[2], l[0]);

  F32 m = l[0];
  for (U32 i = 1; i < 4; i++)
    m = l[i] < m ? l[i] : m;
  static const U8 kRing[8][2] = {{6, 0},   {7, 2},   {8, 4},   {13, 14},
                                 {18, 24}, {17, 22}, {16, 20}, {11, 10}};
  for (const auto& pair : kRing)
    InterpolateVert(&v[12], &v[pair[0]], &v[pair[1]], m);
  AddGridTriangles();
}

void fluid::ProcessBlockLODTrans(block& b) {
  const F32* l = b.lod;
  // Edges in order: corner pairs (0, 1), (1, 3), (3, 2), (2, 0).
  static const U8 kEdge[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
  bool split[4];
  U32 count = 5;
  for (U32 e = 0; e < 4; e++) {
    split[e] = l[kEdge[e][0]] > 0 && l[kEdge[e][1]] > 0;
    count += split[e] ? 3 : 0;
  }
  vertex* v = AcquireVertices(count);
  if (!v)
    return;
  SetupFan(b, v);

  U16 next = 5;
  for (U32 e = 0; e < 4; e++) {
    const U16 first = kEdge[e][0], second = kEdge[e][1];
    if (!split[e]) {
      AddTriangleIndices(4, first, second);
      continue;
    }
    for (U32 k = 1; k <= 3; k++) {
      F32 x = 0, y = 0;
      switch (e) {
        case 0: x = b.x0 + m_Step[k]; y = b.y0; break;
        case 1: x = b.x1; y = b.y0 + m_Step[k]; break;
        case 2: x = b.x1 - m_Step[k]; y = b.y1; break;
        default: x = b.x0; y = b.y1 - m_Step[k]; break;
      }
      SetupVert(x, y, DISTANCE(x, y, m_SurfaceZ), &v[next + k - 1]);
    }
    InterpolateVerts(&v[first], &v[next], &v[next + 1], &v[next + 2], &v[second], l[first],
                     l[second]);
    AddTriangleIndices(4, first, next);
    AddTriangleIndices(4, next, U16(next + 1));
    AddTriangleIndices(4, U16(next + 1), U16(next + 2));
    AddTriangleIndices(4, U16(next + 2), second);
    next = U16(next + 3);
  }
}

// ---- The quad tree -----------------------------------------------------------------------------

void fluid::ProcessNode(const node& n) {
  const S32 count = 32 >> n.level;
  const F32 s = F32(m_SquareSize);
  const F32 width = m_Step[4];
  for (S32 by = n.y * count; by < (n.y + 1) * count && by < m_BlocksInY; by++)
    for (S32 bx = n.x * count; bx < (n.x + 1) * count && bx < m_BlocksInX; bx++) {
      if (getBit(m_RejectMask, MaxLevel, bx, by))
        continue;
      block b;
      b.x0 = F32(m_SquareX0) * s + F32(bx) * width + n.tileX;
      b.y0 = F32(m_SquareY0) * s + F32(by) * width + n.tileY;
      b.x1 = b.x0 + width;
      b.y1 = b.y0 + width;
      const F32 cx[4] = {b.x0, b.x1, b.x0, b.x1};
      const F32 cy[4] = {b.y0, b.y0, b.y1, b.y1};
      for (U32 i = 0; i < 4; i++) {
        b.distance[i] = DISTANCE(cx[i], cy[i], m_SurfaceZ);
        b.lod[i] = ComputeLOD(b.distance[i]);
      }
      ProcessBlock(b);
    }
}

void fluid::WalkNode(const node& n) {
  if (getBit(m_RejectMask, U32(n.level), n.x, n.y))
    return;
  const F32 s = F32(m_SquareSize);
  const F32 extent = F32(32 >> n.level) * m_Step[4];
  const F32 x0 = F32(m_SquareX0) * s + F32(n.x) * extent + n.tileX;
  const F32 y0 = F32(m_SquareY0) * s + F32(n.y) * extent + n.tileY;
  const F32 x1 = x0 + extent, y1 = y0 + extent;
  const U32 clip = ComputeClipBits(x0, y0, m_SurfaceZ) & ComputeClipBits(x1, y0, m_SurfaceZ) &
                   ComputeClipBits(x0, y1, m_SurfaceZ) & ComputeClipBits(x1, y1, m_SurfaceZ);
  if (clip)
    return;
  if (n.level == S32(MaxLevel) || getBit(m_AcceptMask, U32(n.level), n.x, n.y)) {
    m_TileX = n.tileX;
    m_TileY = n.tileY;
    ProcessNode(n);
    return;
  }
  for (S32 j = 0; j < 2; j++)
    for (S32 i = 0; i < 2; i++)
      WalkNode(node{n.level + 1, 2 * n.x + i, 2 * n.y + j, n.tileX, n.tileY});
}

void fluid::RunQuadTree(bool& eyeSubmerged) {
  m_FogHeight = m_SurfaceZ - m_Eye.z;
  const F32 w = F32(m_TerrainWidth);
  const F32 tileX = floorf(m_Eye.x / w), tileY = floorf(m_Eye.y / w);
  const F32 surfaceAtEye = WaveHeight(m_Eye.x, m_Eye.y);
  eyeSubmerged = m_Eye.z < surfaceAtEye &&
                 IsFluidAtXY(m_Eye.x - tileX * w, m_Eye.y - tileY * w);
  m_EyeSubmerged = eyeSubmerged;

  BeginMesh();
  if (!(tileX > -1.0e6f && tileX < 1.0e6f && tileY > -1.0e6f && tileY < 1.0e6f))
    return;
  for (S32 ty = -1; ty <= 1; ty++)
    for (S32 tx = -1; tx <= 1; tx++)
      WalkNode(node{0, 0, 0, (tileX + F32(tx)) * w, (tileY + F32(ty)) * w});
}

void fluid::CalcVertSpecular() {
  // The scene's sun is not reachable from here until lighting installs it: the fixed direction.
  Point3F light(0.5f, 0.5f, -0.5f);
  for (U32 i = 0; i < m_IUsed; i++) {
    vertex& v = m_pVertex[m_pIndex[i]];
    Point3F view(m_Eye.x - v.x, m_Eye.y - v.y, m_Eye.z - v.z);
    const F32 len = view.len();
    if (len > 0.0f)
      view *= 1.0f / len;
    Point3F half = view - light;
    const F32 hlen = half.len();
    const F32 hz = hlen > 0.0f ? half.z / hlen : 0.0f;
    const F32 k = powf(hz > 0.0f ? hz : 0.0f, m_SpecPower);
    v.specR = m_SpecColor.red * k;
    v.specG = m_SpecColor.green * k;
    v.specB = m_SpecColor.blue * k;
    v.specA = m_SpecColor.alpha * k;
  }
}

void fluid::BuildFrame(F32 time, bool& eyeSubmerged) {
  m_Seconds = time;
  if (m_UseDepthMap) {
    const F32 angle = m_FlowAngle * M_PI_F / 180.0f;
    m_FlowOffset.set(m_FlowRate * time * cosf(angle), m_FlowRate * time * sinf(angle));
  } else {
    m_FlowOffset.set(0.02f * time, 0.03f * cosf(fmodf(M_PI_F * 0.25f * time, 2.0f * M_PI_F)));
  }
  RunQuadTree(eyeSubmerged);
  CalcVertSpecular();
}
