// TSSkinMesh (kind 1): a mesh whose vertices follow several nodes of the shape. Each vertex is
// bound to up to six bones with weights; every draw, shadow and poly list recomputes the
// vertices from the current node transforms of the instance being walked.
//
// init reorders the vertices into runs of at most 127 that share one bone set, so one or two
// matrices serve a whole run. updateSkin transforms each run from the bind pose into the
// instance's double buffer (updateSkinStreamed does it as the console does, through two 4 KB
// buffers at the start of the locked cache: DMA in, transform, DMA out), then the mesh's vertex
// array is pointed at that half and the standard mesh code draws.
//
// Stored form, after the standard record (whose vertices are the bind pose too, so its indices
// and coordinates are checked as for any mesh): vertex count; positions (3 words each), normals
// (3 words each), from version 22 one skipped byte each; transform count and 16 words each
// (row-major, mesh space to the bone's node space in the bind pose); entry count, then the
// entries' vertex indices, bone indices and weights; node count and the bones' nodes; a guard.
#ifndef KALVO_SHAPES_TSSKINMESH_H
#define KALVO_SHAPES_TSSKINMESH_H

#include "sdk/mtx/mtx.h"
#include "shapes/tsMesh.h"

// One skin vertex, the 32-byte stride of every skin array (one cache block, one DMA block).
struct TSSkinVert {
  Point3F point;
  Point3F normal;
  F32 weight0;  // the first bone's weight (init fills it)
  F32 weight1;  // the second bone's weight; 0 for one bone
};
static_assert(sizeof(TSSkinVert) == 32, "one cache block a vertex");

// Kernels over runs in place or from one array to another: position and normal through one
// reordered matrix, or blended over two by each vertex's two weights; bytes 24 to 31 of the
// output are left as they are. Any count from 0; no vertex beyond count is read.
void SKN1VecsNorms(CROMtxPtr m, const TSSkinVert* src, TSSkinVert* dst, U32 count);
void SKN2VecsNorms(CROMtxPtr m0, CROMtxPtr m1, const TSSkinVert* src, TSSkinVert* dst,
                   U32 count);

class TSSkinMesh : public TSMesh {
public:
  struct BoneEntry {
    U32 vertexCount;  // 1 to 127
    U32 firstBone;    // into batchBones
    U32 boneCount;
  };
  enum : U32 { MaxBonesPerVertex = 6, MaxRun = 127 };

  ToolVector<F32> weight;
  ToolVector<S32> boneIndex;
  ToolVector<S32> vertexIndex;
  ToolVector<S32> nodeIndex;
  ToolVector<MatrixF> initialTransforms;
  TSSkinVert* initialVerts = nullptr;
  U32 initialVertCount = 0;
  Vector<F32> extraWeights;
  Vector<BoneEntry> batches;
  Vector<S32> batchBones;

  // The bone matrices of the current update.
  static Vector<MatrixF> gBoneTransforms;

  TSSkinMesh() { typeAndFlags = SkinMeshType; }

  void render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload) override;
  void renderShadow(TSMeshInstance* instance, S32 frame, const MatrixF& mat, S32 dim, U32* bits,
                    TSMaterialList* materials) override;
  bool buildPolyList(TSMeshInstance* instance, S32 frame, AbstractPolyList* polyList,
                     U32& surfaceKey) override;
  bool castRay(S32, const Point3F&, const Point3F&, RayInfo*) override { return false; }
  bool buildConvexHull() override { return false; }
  using TSMesh::computeBounds;
  // Over the bind pose.
  void computeBounds(const MatrixF& transform, Box3F& box, S32 frame = 0,
                     Point3F* center = nullptr, F32* radius = nullptr) const override;
  void assemble(bool skip) override;
  void disassemble() override;
  // The runs (once per mesh): weights kept and spread, vertices sorted by bone set and the
  // mesh's indices and coordinates remapped.
  bool init() override;

  // Skins the mesh for the node transforms of the walk (ObjectInstance::smTransforms; the rest
  // pose without them) into the instance's next half; the vertex array then points at it. Each
  // vertex goes straight from the bind pose to its place in the half (this platform has no
  // locked cache to gain from); the reference build uses updateSkinStreamed.
  void updateSkin(TSMeshInstance& instance);
  // The same result through the console's flow: the runs streamed through two 4 KB buffers of
  // the locked cache (DMA in, the kernels in place, DMA out), then the half packed to the mesh
  // code's stride. The plain form the tests compare updateSkin with, bit for bit.
  void updateSkinStreamed(TSMeshInstance& instance);

private:
  // The common start of an update: the instance's buffer sized, its half flipped and the bone
  // matrices made; the half to write, or null when the mesh has nothing to skin.
  TSSkinVert* beginUpdate(TSMeshInstance& instance);
};

#endif
