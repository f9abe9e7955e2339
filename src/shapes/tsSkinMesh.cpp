// Skinned meshes: the record after the standard one, the run structure init builds, the skinning
// of one update through the locked cache, the kernels, and the writer's mirror of the record.
#include "shapes/tsSkinMesh.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "core/frameAllocator.h"
#include "platform/memory.h"
#include "sdk/os/os.h"
#include "shapes/tsShapeInstance.h"

Vector<MatrixF> TSSkinMesh::gBoneTransforms;

namespace {

constexpr U32 kLockedBuffer = 4096;  // bytes: two at the start of the locked cache
constexpr F32 kMinWeight = 0.01f;

// A DMA block count: one vertex is one block; 128 blocks are passed as 0.
U32 blocks(U32 vertices) { return vertices == 128 ? 0 : vertices; }

// Scratch of init: one vertex's kept pairs.
struct VertexBoneEntry {
  U32 vertex;
  S32 bone[TSSkinMesh::MaxBonesPerVertex];
  F32 weight[TSSkinMesh::MaxBonesPerVertex];
  U32 count;
  F32 dropped;
};

bool sameBones(const VertexBoneEntry& a, const VertexBoneEntry& b) {
  if (a.count != b.count)
    return false;
  for (U32 i = 0; i < a.count; i++)
    if (a.bone[i] != b.bone[i])
      return false;
  return true;
}

// Fewer pairs first; equal counts by the bones pair by pair.
bool boneOrder(const VertexBoneEntry* a, const VertexBoneEntry* b) {
  if (a->count != b->count)
    return a->count < b->count;
  for (U32 i = 0; i < a->count; i++)
    if (a->bone[i] != b->bone[i])
      return a->bone[i] < b->bone[i];
  return false;
}

void toRows(const MatrixF& m, Mtx out) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++)
      out[r][c] = m(r, c);
}

// Position by M, normal by its rotation-and-scale part (row-major; inline, the short runs of
// two-bone sets are many).
inline void transformOne(const MatrixF& mat, const TSSkinVert& in, Point3F* p, Point3F* n) {
  const F32* m = mat.m;
  const F32 px = in.point.x, py = in.point.y, pz = in.point.z;
  const F32 nx = in.normal.x, ny = in.normal.y, nz = in.normal.z;
  p->set(m[0] * px + m[1] * py + m[2] * pz + m[3], m[4] * px + m[5] * py + m[6] * pz + m[7],
         m[8] * px + m[9] * py + m[10] * pz + m[11]);
  n->set(m[0] * nx + m[1] * ny + m[2] * nz, m[4] * nx + m[5] * ny + m[6] * nz,
         m[8] * nx + m[9] * ny + m[10] * nz);
}

// Four floats in one vector (GCC and Clang vector extensions: SSE registers here); lane r of a
// transformed point is row r of the matrix times the point.
typedef F32 V4 __attribute__((vector_size(16)));

inline V4 splat(F32 x) { return V4{x, x, x, x}; }

inline void store3(Point3F* p, V4 v) { memcpy(static_cast<void*>(p), &v, 3 * sizeof(F32)); }

// A bone matrix by columns (lane r: row r; lane 3 zero): the transform of one vertex is three
// products and sums of whole vectors.
struct BoneColumns {
  V4 col[4];

  static BoneColumns of(const MatrixF& mat) {
    const F32* m = mat.m;
    BoneColumns b;
    for (int c = 0; c < 4; c++)
      b.col[c] = V4{m[c], m[4 + c], m[8 + c], 0.0f};
    return b;
  }
  // M p: ((m0 px + m1 py) + m2 pz) + m3 in every row.
  V4 point(const TSSkinVert& v) const {
    return col[0] * splat(v.point.x) + col[1] * splat(v.point.y) + col[2] * splat(v.point.z) +
           col[3];
  }
  // The rotation-and-scale part times n.
  V4 normal(const TSSkinVert& v) const {
    return col[0] * splat(v.normal.x) + col[1] * splat(v.normal.y) + col[2] * splat(v.normal.z);
  }
};

// The bone matrices of the current update by columns (kept, so an update allocates nothing once
// it has grown).
Vector<BoneColumns> sBoneColumns;

// More than two bones: the weighted sum over the run's bones of M p and of M's rotation-and-scale
// part times n, the weights of this vertex taken in bone order.
inline void blendMany(const MatrixF* bonesM, const S32* bones, U32 boneCount, const F32* weights,
                      const TSSkinVert& in, Point3F* p, Point3F* n) {
  const F32 px = in.point.x, py = in.point.y, pz = in.point.z;
  const F32 nx = in.normal.x, ny = in.normal.y, nz = in.normal.z;
  F32 acc[6] = {0, 0, 0, 0, 0, 0};
  for (U32 b = 0; b < boneCount; b++) {
    const F32* m = bonesM[U32(bones[b])].m;
    const F32 w = weights[b];
    for (int r = 0; r < 3; r++) {
      acc[r] += w * (m[4 * r] * px + m[4 * r + 1] * py + m[4 * r + 2] * pz + m[4 * r + 3]);
      acc[3 + r] += w * (m[4 * r] * nx + m[4 * r + 1] * ny + m[4 * r + 2] * nz);
    }
  }
  p->set(acc[0], acc[1], acc[2]);
  n->set(acc[3], acc[4], acc[5]);
}

}  // namespace

// ---- kernels ----------------------------------------------------------------------------------

void SKN1VecsNorms(CROMtxPtr m, const TSSkinVert* src, TSSkinVert* dst, U32 count) {
#if KALVO_REFERENCE_PATHS
  for (U32 i = 0; i < count; i++) {
    const TSSkinVert v = src[i];
    for (int r = 0; r < 3; r++) {
      (&dst[i].point.x)[r] = m[0][r] * v.point.x + m[1][r] * v.point.y + m[2][r] * v.point.z +
                             m[3][r];
      (&dst[i].normal.x)[r] = m[0][r] * v.normal.x + m[1][r] * v.normal.y + m[2][r] * v.normal.z;
    }
  }
#else
  // The columns in locals so the loop keeps them in registers (src may be dst).
  const F32 a0 = m[0][0], a1 = m[0][1], a2 = m[0][2], b0 = m[1][0], b1 = m[1][1], b2 = m[1][2];
  const F32 c0 = m[2][0], c1 = m[2][1], c2 = m[2][2], t0 = m[3][0], t1 = m[3][1], t2 = m[3][2];
  for (U32 i = 0; i < count; i++) {
    const F32 px = src[i].point.x, py = src[i].point.y, pz = src[i].point.z;
    const F32 nx = src[i].normal.x, ny = src[i].normal.y, nz = src[i].normal.z;
    dst[i].point.x = a0 * px + b0 * py + c0 * pz + t0;
    dst[i].point.y = a1 * px + b1 * py + c1 * pz + t1;
    dst[i].point.z = a2 * px + b2 * py + c2 * pz + t2;
    dst[i].normal.x = a0 * nx + b0 * ny + c0 * nz;
    dst[i].normal.y = a1 * nx + b1 * ny + c1 * nz;
    dst[i].normal.z = a2 * nx + b2 * ny + c2 * nz;
  }
#endif
}

void SKN2VecsNorms(CROMtxPtr m0, CROMtxPtr m1, const TSSkinVert* src, TSSkinVert* dst,
                   U32 count) {
#if KALVO_REFERENCE_PATHS
  for (U32 i = 0; i < count; i++) {
    const TSSkinVert v = src[i];
    for (int r = 0; r < 3; r++) {
      const F32 p0 = m0[0][r] * v.point.x + m0[1][r] * v.point.y + m0[2][r] * v.point.z + m0[3][r];
      const F32 p1 = m1[0][r] * v.point.x + m1[1][r] * v.point.y + m1[2][r] * v.point.z + m1[3][r];
      const F32 n0 = m0[0][r] * v.normal.x + m0[1][r] * v.normal.y + m0[2][r] * v.normal.z;
      const F32 n1 = m1[0][r] * v.normal.x + m1[1][r] * v.normal.y + m1[2][r] * v.normal.z;
      (&dst[i].point.x)[r] = v.weight0 * p0 + v.weight1 * p1;
      (&dst[i].normal.x)[r] = v.weight0 * n0 + v.weight1 * n1;
    }
  }
#else
  const F32 a0 = m0[0][0], a1 = m0[0][1], a2 = m0[0][2], b0 = m0[1][0], b1 = m0[1][1],
            b2 = m0[1][2], c0 = m0[2][0], c1 = m0[2][1], c2 = m0[2][2], t0 = m0[3][0],
            t1 = m0[3][1], t2 = m0[3][2];
  const F32 d0 = m1[0][0], d1 = m1[0][1], d2 = m1[0][2], e0 = m1[1][0], e1 = m1[1][1],
            e2 = m1[1][2], f0 = m1[2][0], f1 = m1[2][1], f2 = m1[2][2], u0 = m1[3][0],
            u1 = m1[3][1], u2 = m1[3][2];
  for (U32 i = 0; i < count; i++) {
    const F32 w0 = src[i].weight0, w1 = src[i].weight1;
    const F32 px = src[i].point.x, py = src[i].point.y, pz = src[i].point.z;
    const F32 nx = src[i].normal.x, ny = src[i].normal.y, nz = src[i].normal.z;
    dst[i].point.x = w0 * (a0 * px + b0 * py + c0 * pz + t0) + w1 * (d0 * px + e0 * py + f0 * pz + u0);
    dst[i].point.y = w0 * (a1 * px + b1 * py + c1 * pz + t1) + w1 * (d1 * px + e1 * py + f1 * pz + u1);
    dst[i].point.z = w0 * (a2 * px + b2 * py + c2 * pz + t2) + w1 * (d2 * px + e2 * py + f2 * pz + u2);
    dst[i].normal.x = w0 * (a0 * nx + b0 * ny + c0 * nz) + w1 * (d0 * nx + e0 * ny + f0 * nz);
    dst[i].normal.y = w0 * (a1 * nx + b1 * ny + c1 * nz) + w1 * (d1 * nx + e1 * ny + f1 * nz);
    dst[i].normal.z = w0 * (a2 * nx + b2 * ny + c2 * nz) + w1 * (d2 * nx + e2 * ny + f2 * nz);
  }
#endif
}

// ---- record -----------------------------------------------------------------------------------

void TSSkinMesh::assemble(bool skip) {
  TSShapeAlloc& alloc = TSShape::alloc;
  const S32 version = TSShape::smReadVersion;
  TSMesh::assemble(skip);
  if (alloc.failed())
    return;
  // A skin's runs rewrite its arrays in place: a mesh sharing another's data is refused.
  if (shareParent >= 0) {
    alloc.fail();
    return;
  }
  const S32 numVerts = alloc.get32();
  if (alloc.failed() || numVerts < 0 || U32(numVerts) != vertexArray.size() ||
      U64(numVerts) * 6 > alloc.left32() || (version > 21 && U32(numVerts) > alloc.left8())) {
    alloc.fail();
    return;
  }
  const F32* positions = reinterpret_cast<const F32*>(alloc.getPointer32(3 * numVerts));
  const F32* normals = reinterpret_cast<const F32*>(alloc.getPointer32(3 * numVerts));
  if (version > 21)
    alloc.getPointer8(numVerts);
  alloc.align32B();
  TSSkinVert* verts = reinterpret_cast<TSSkinVert*>(alloc.allocShape32(8 * numVerts));
  if (verts && !skip)
    for (S32 i = 0; i < numVerts; i++) {
      verts[i].point = Point3F(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
      verts[i].normal = Point3F(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
      verts[i].weight0 = verts[i].weight1 = 0;
    }
  initialVerts = skip ? nullptr : verts;
  initialVertCount = skip ? 0 : U32(numVerts);

  const S32 numTransforms = alloc.get32();
  if (alloc.failed() || numTransforms < 0 || U64(numTransforms) * 16 > alloc.left32()) {
    alloc.fail();
    return;
  }
  initialTransforms.set(alloc.copyToShape32(16 * numTransforms), U32(numTransforms));
  const S32 numEntries = alloc.get32();
  if (alloc.failed() || numEntries < 0 || U64(numEntries) * 3 > alloc.left32()) {
    alloc.fail();
    return;
  }
  const S32* vertsIn = alloc.getPointer32(0);
  vertexIndex.set(alloc.copyToShape32(numEntries), U32(numEntries));
  const S32* bonesIn = alloc.getPointer32(0);
  boneIndex.set(alloc.copyToShape32(numEntries), U32(numEntries));
  weight.set(alloc.copyToShape32(numEntries), U32(numEntries));
  const S32 numNodes = alloc.get32();
  if (alloc.failed() || numNodes < 0 || U32(numNodes) > alloc.left32()) {
    alloc.fail();
    return;
  }
  const S32* nodesIn = alloc.getPointer32(0);
  nodeIndex.set(alloc.copyToShape32(numNodes), U32(numNodes));
  alloc.checkGuard();
  if (alloc.failed())
    return;
  // Bones index both the transforms and the nodes; entries name a vertex and a bone; bones name
  // a node of the shape.
  const S32 numBones = numTransforms < numNodes ? numTransforms : numNodes;
  for (S32 i = 0; i < numEntries; i++)
    if (vertsIn[i] < 0 || vertsIn[i] >= numVerts || bonesIn[i] < 0 || bonesIn[i] >= numBones) {
      alloc.fail();
      return;
    }
  for (S32 i = 0; i < numNodes; i++)
    if (nodesIn[i] < 0 || U32(nodesIn[i]) >= smReadContext.nodeCount) {
      alloc.fail();
      return;
    }
  if (skip) {
    initialTransforms.set(nullptr, 0);
    vertexIndex.set(nullptr, 0);
    boneIndex.set(nullptr, 0);
    weight.set(nullptr, 0);
    nodeIndex.set(nullptr, 0);
  }
}

void TSSkinMesh::disassemble() {
  // The standard record holds the bind pose, not the last skinned half the array points at.
  const S32 n = S32(initialVertCount);
  Vector<TSVert> bind;
  bind.setSize(U32(n));
  for (S32 i = 0; i < n; i++) {
    bind[i].vertPoint = initialVerts[i].point;
    bind[i].vertNormal = initialVerts[i].normal;
  }
  const ToolVector<TSVert> drawn = vertexArray;
  vertexArray.set(bind.address(), U32(n));
  TSMesh::disassemble();
  vertexArray = drawn;
  TSShapeAlloc& alloc = TSShape::alloc;
  alloc.set32(n);
  for (S32 i = 0; i < n; i++) {
    const Point3F& p = initialVerts[i].point;
    alloc.copyToBuffer32(reinterpret_cast<const S32*>(&p.x), 3);
  }
  for (S32 i = 0; i < n; i++) {
    const Point3F& q = initialVerts[i].normal;
    alloc.copyToBuffer32(reinterpret_cast<const S32*>(&q.x), 3);
  }
  for (S32 i = 0; i < n; i++)
    alloc.set8(0);
  alloc.set32(S32(initialTransforms.size()));
  alloc.copyToBuffer32(reinterpret_cast<const S32*>(initialTransforms.address()),
                       S32(initialTransforms.size() * 16));
  alloc.set32(S32(vertexIndex.size()));
  alloc.copyToBuffer32(vertexIndex.address(), S32(vertexIndex.size()));
  alloc.copyToBuffer32(boneIndex.address(), S32(boneIndex.size()));
  alloc.copyToBuffer32(reinterpret_cast<const S32*>(weight.address()), S32(weight.size()));
  alloc.set32(S32(nodeIndex.size()));
  alloc.copyToBuffer32(nodeIndex.address(), S32(nodeIndex.size()));
  alloc.setGuard();
}

// ---- init -------------------------------------------------------------------------------------

bool TSSkinMesh::init() {
  TSMesh::init();
  if (!batches.empty() || !initialVerts)
    return true;
  const U32 n = initialVertCount;
  const U32 mark = FrameAllocator::getWaterMark();
  VertexBoneEntry* entries =
      static_cast<VertexBoneEntry*>(FrameAllocator::alloc(U32(sizeof(VertexBoneEntry)) * n));
  // The frame allocator hands out 4-byte steps: the pointer array is aligned by hand.
  const uintptr_t raw = reinterpret_cast<uintptr_t>(
      FrameAllocator::alloc(U32(sizeof(void*)) * n + U32(alignof(void*))));
  VertexBoneEntry** order = reinterpret_cast<VertexBoneEntry**>(
      (raw + alignof(void*) - 1) & ~uintptr_t(alignof(void*) - 1));
  U16* remap = static_cast<U16*>(FrameAllocator::alloc(U32(sizeof(U16)) * n));
  TSSkinVert* sorted = static_cast<TSSkinVert*>(FrameAllocator::alloc(32 * n));
  ToolVector<Point2F> tverts;
  getUVs(1, tverts);
  const bool moveCoords = tverts.size() >= n && n;
  Point2F* coords = moveCoords ? static_cast<Point2F*>(
                                     FrameAllocator::alloc(U32(sizeof(Point2F)) * n))
                               : nullptr;
  for (U32 v = 0; v < n; v++) {
    entries[v].vertex = v;
    entries[v].count = 0;
    entries[v].dropped = 0;
    order[v] = &entries[v];
  }
  // Pairs in file order: at most six above the threshold; the rest is spread over the kept.
  for (U32 k = 0; k < vertexIndex.size(); k++) {
    VertexBoneEntry& e = entries[vertexIndex[k]];
    if (weight[k] > kMinWeight && e.count < MaxBonesPerVertex) {
      e.bone[e.count] = boneIndex[k];
      e.weight[e.count] = weight[k];
      e.count++;
    } else {
      e.dropped += weight[k];
    }
  }
  for (U32 v = 0; v < n; v++) {
    VertexBoneEntry& e = entries[v];
    // A vertex bound to nothing keeps its bind pose (a run of no bones).
    for (U32 i = 0; i < e.count; i++)
      e.weight[i] += e.dropped / F32(e.count);
    for (U32 i = 1; i < e.count; i++)
      for (U32 j = i; j > 0 && e.bone[j - 1] > e.bone[j]; j--) {
        std::swap(e.bone[j - 1], e.bone[j]);
        std::swap(e.weight[j - 1], e.weight[j]);
      }
  }
  // Stable, so equal bone sets keep their file order (the tool mirrors it).
  std::stable_sort(order, order + n, boneOrder);

  for (U32 i = 0; i < n; i++) {
    const VertexBoneEntry& e = *order[i];
    sorted[i] = initialVerts[e.vertex];
    sorted[i].weight0 = e.count > 0 ? e.weight[0] : 0;
    sorted[i].weight1 = e.count > 1 ? e.weight[1] : 0;
    if (coords)
      coords[i] = tverts[e.vertex];
    remap[e.vertex] = U16(i);
  }
  memcpy(static_cast<void*>(initialVerts), sorted, 32 * size_t(n));
  if (coords)
    memcpy(tverts.address(), coords, sizeof(Point2F) * n);
  for (U32 i = 0; i < indexArray.size(); i++)
    if (indexArray[i] < n)
      indexArray[i] = remap[indexArray[i]];
  // The entries follow their vertices, so the record written back stays whole.
  for (U32 k = 0; k < vertexIndex.size(); k++)
    vertexIndex[k] = remap[vertexIndex[k]];
  for (U32 i = 0; i < n && i < vertexArray.size(); i++) {
    vertexArray[i].vertPoint = initialVerts[i].point;
    vertexArray[i].vertNormal = initialVerts[i].normal;
  }

  // Runs: equal bone sets, at most 127 vertices each; the weights of vertices with more than two
  // bones in run order.
  extraWeights.clear();
  batches.clear();
  batchBones.clear();
  U32 runLength = 0;
  for (U32 i = 0; i < n; i++) {
    const VertexBoneEntry& e = *order[i];
    if (e.count > 2)
      for (U32 j = 0; j < e.count; j++)
        extraWeights.push_back(e.weight[j]);
    if (i > 0 && sameBones(e, *order[i - 1]) && runLength < MaxRun) {
      runLength++;
      continue;
    }
    if (i > 0) {
      const VertexBoneEntry& prev = *order[i - 1];
      batches.push_back({runLength, batchBones.size(), prev.count});
      for (U32 j = 0; j < prev.count; j++)
        batchBones.push_back(prev.bone[j]);
    }
    runLength = 1;
  }
  if (n) {
    const VertexBoneEntry& last = *order[n - 1];
    batches.push_back({runLength, batchBones.size(), last.count});
    for (U32 j = 0; j < last.count; j++)
      batchBones.push_back(last.bone[j]);
  }
  FrameAllocator::setWaterMark(mark);
  DCFlushRange(initialVerts, 32 * n);
  return true;
}

// ---- skinning ---------------------------------------------------------------------------------

TSSkinVert* TSSkinMesh::beginUpdate(TSMeshInstance& mi) {
  const U32 n = initialVertCount;
  if (!n || batches.empty())
    return nullptr;
  gBoneTransforms.setSize(nodeIndex.size());
  if (mi.skinVertexCount != n || !mi.skinBuffer) {
    // The GPU reads the skinned half as a vertex array, so the buffer is MEM2 arena memory in
    // every build (a host-heap build's engine blocks are host memory the GPU cannot see). Its
    // contents are rewritten by every update, so a new size need not keep the old ones.
    if (mi.skinBuffer)
      wiiFreeDeviceMem2(mi.skinBuffer);
    mi.skinBuffer = wiiAllocDeviceMem2(64 * n);
    mi.skinVertexCount = n;
    mi.skinHalf = 0;
  }
  TSSkinVert* out = static_cast<TSSkinVert*>(mi.skinBuffer) + (mi.skinHalf ? n : 0);
  mi.skinHalf ^= 1;

  const MatrixF* nodes = TSShapeInstance::ObjectInstance::smTransforms;
  for (U32 b = 0; b < nodeIndex.size(); b++) {
    const MatrixF& node = nodes ? nodes[nodeIndex[b]] : MatrixF(true);
    gBoneTransforms[b].mul(node, initialTransforms[b]);
  }
  return out;
}

void TSSkinMesh::updateSkin(TSMeshInstance& mi) {
#if KALVO_REFERENCE_PATHS
  updateSkinStreamed(mi);
#else
  TSSkinVert* half = beginUpdate(mi);
  if (!half)
    return;
  // Each vertex straight from the bind pose into its place in the half, at the stride the mesh
  // code reads: no copies around the transform. The three rows are computed side by side in the
  // lanes of one vector, each lane's sum formed in the order of the streamed form's kernels (x,
  // y, z terms, then the translation; a blend as w0 * first + w1 * second, more bones summed
  // from 0 in bone order), so both give the same bits.
  TSVert* out = reinterpret_cast<TSVert*>(half);
  const TSSkinVert* in = initialVerts;
  sBoneColumns.setSize(gBoneTransforms.size());
  for (U32 b = 0; b < gBoneTransforms.size(); b++)
    sBoneColumns[b] = BoneColumns::of(gBoneTransforms[b]);
  const BoneColumns* cols = sBoneColumns.address();
  U32 o = 0, extra = 0;
  for (const BoneEntry& run : batches) {
    const S32* bones = batchBones.address() + run.firstBone;
    const U32 count = run.vertexCount;
    const TSSkinVert* src = in + o;
    TSVert* dst = out + o;
    if (run.boneCount == 0) {
      for (U32 i = 0; i < count; i++) {
        dst[i].vertPoint = src[i].point;
        dst[i].vertNormal = src[i].normal;
      }
    } else if (run.boneCount == 1) {
      const BoneColumns m = cols[U32(bones[0])];
      for (U32 i = 0; i < count; i++) {
        const TSSkinVert& v = src[i];
        store3(&dst[i].vertPoint, m.point(v));
        store3(&dst[i].vertNormal, m.normal(v));
      }
    } else if (run.boneCount == 2) {
      const BoneColumns m0 = cols[U32(bones[0])];
      const BoneColumns m1 = cols[U32(bones[1])];
      for (U32 i = 0; i < count; i++) {
        const TSSkinVert& v = src[i];
        const V4 w0 = splat(v.weight0), w1 = splat(v.weight1);
        store3(&dst[i].vertPoint, w0 * m0.point(v) + w1 * m1.point(v));
        store3(&dst[i].vertNormal, w0 * m0.normal(v) + w1 * m1.normal(v));
      }
    } else {
      const F32* weights = &extraWeights[extra];
      for (U32 i = 0; i < count; i++) {
        const TSSkinVert& v = src[i];
        V4 p = splat(0.0f), q = splat(0.0f);
        for (U32 b = 0; b < run.boneCount; b++) {
          const BoneColumns& m = cols[U32(bones[b])];
          const V4 w = splat(*weights++);
          p = p + w * m.point(v);
          q = q + w * m.normal(v);
        }
        store3(&dst[i].vertPoint, p);
        store3(&dst[i].vertNormal, q);
      }
      extra += count * run.boneCount;
    }
    o += count;
  }
  DCFlushRange(out, U32(sizeof(TSVert)) * initialVertCount);
  vertexArray.set(out, initialVertCount);
#endif
}

void TSSkinMesh::updateSkinStreamed(TSMeshInstance& mi) {
  TSSkinVert* out = beginUpdate(mi);
  if (!out)
    return;
  const U32 n = initialVertCount;
  DCInvalidateRange(out, 32 * n);
  TSSkinVert* buffer[2] = {static_cast<TSSkinVert*>(LCGetBase()),
                           reinterpret_cast<TSSkinVert*>(static_cast<U8*>(LCGetBase()) +
                                                         kLockedBuffer)};
  LCLoadBlocks(buffer[0], initialVerts, blocks(batches[0].vertexCount));
  U32 o = 0, extra = 0;
  for (U32 k = 0; k < batches.size(); k++) {
    const BoneEntry& run = batches[k];
    TSSkinVert* cur = buffer[k & 1];
    if (k + 1 < batches.size()) {
      LCLoadBlocks(buffer[(k + 1) & 1], initialVerts + o + run.vertexCount,
                   blocks(batches[k + 1].vertexCount));
      LCQueueWait(1);
    } else {
      LCQueueWait(0);
    }
    const S32* bones = batchBones.address() + run.firstBone;
    const U32 count = run.vertexCount;
    if (run.boneCount == 1) {
      const MatrixF& m = gBoneTransforms[U32(bones[0])];
      if (count <= 2) {
        for (U32 i = 0; i < count; i++)
          transformOne(m, cur[i], &cur[i].point, &cur[i].normal);
      } else {
        Mtx rows;
        ROMtx ro;
        toRows(m, rows);
        PSMTXReorder(rows, ro);
        SKN1VecsNorms(ro, cur, cur, count);
      }
    } else if (run.boneCount == 2) {
      const MatrixF& m0 = gBoneTransforms[U32(bones[0])];
      const MatrixF& m1 = gBoneTransforms[U32(bones[1])];
      if (count <= 2) {
        for (U32 i = 0; i < count; i++) {
          Point3F p0, n0, p1, n1;
          transformOne(m0, cur[i], &p0, &n0);
          transformOne(m1, cur[i], &p1, &n1);
          const F32 w0 = cur[i].weight0, w1 = cur[i].weight1;
          cur[i].point = p0 * w0 + p1 * w1;
          cur[i].normal = n0 * w0 + n1 * w1;
        }
      } else {
        Mtx rows0, rows1;
        ROMtx ro0, ro1;
        toRows(m0, rows0);
        toRows(m1, rows1);
        PSMTXReorder(rows0, ro0);
        PSMTXReorder(rows1, ro1);
        SKN2VecsNorms(ro0, ro1, cur, cur, count);
      }
    } else if (run.boneCount > 2) {
      for (U32 i = 0; i < count; i++)
        blendMany(gBoneTransforms.address(), bones, run.boneCount,
                  &extraWeights[extra + i * run.boneCount], cur[i], &out[o + i].point,
                  &out[o + i].normal);
      extra += count * run.boneCount;
    }
    DCFlushRange(out + o, 32 * count);
    // Runs of one or two bones (and unbound vertices, kept as loaded) go back by DMA.
    if (run.boneCount <= 2)
      LCStoreBlocks(out + o, cur, blocks(count));
    o += count;
  }
  PPCSync();

  // The standard mesh code reads TSVert (position and normal, 24 bytes): the half is packed to
  // that stride in place (each vertex moves down, never over a vertex not yet moved).
  TSVert* packed = reinterpret_cast<TSVert*>(out);
  for (U32 i = 0; i < n; i++) {
    TSVert v;
    memcpy(&v, &out[i], sizeof(TSVert));
    memcpy(static_cast<void*>(&packed[i]), &v, sizeof(TSVert));
  }
  vertexArray.set(packed, n);
}

// ---- the standard operations after skinning ---------------------------------------------------

void TSSkinMesh::render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload) {
  if (instance)
    updateSkin(*instance);
  TSMesh::render(instance, frame, matFrame, preload);
}

void TSSkinMesh::renderShadow(TSMeshInstance* instance, S32 frame, const MatrixF& mat, S32 dim,
                              U32* bits, TSMaterialList* materials) {
  if (instance)
    updateSkin(*instance);
  TSMesh::renderShadow(instance, frame, mat, dim, bits, materials);
}

bool TSSkinMesh::buildPolyList(TSMeshInstance* instance, S32 frame, AbstractPolyList* polyList,
                               U32& surfaceKey) {
  if (instance)
    updateSkin(*instance);
  return TSMesh::buildPolyList(instance, frame, polyList, surfaceKey);
}

void TSSkinMesh::computeBounds(const MatrixF& transform, Box3F& box, S32, Point3F* center,
                               F32* radius) const {
  // The bind pose as TSVert-shaped points: the shared computation reads positions only.
  Vector<TSVert> points;
  points.setSize(initialVertCount);
  for (U32 i = 0; i < initialVertCount; i++) {
    points[i].vertPoint = initialVerts[i].point;
    points[i].vertNormal = initialVerts[i].normal;
  }
  TSMesh::computeBounds(points.address(), S32(points.size()), transform, box, center, radius);
}
