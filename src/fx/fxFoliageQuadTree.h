// The foliage replicator's billboards and the quad tree it sorts them into once per placement,
// and the per-replicator render list that each frame builds the view frustum's five planes (left,
// top, right, bottom, far: there is no near plane), walks the tree from the root and collects the
// billboards of the visible leaves.
//
// Tree: the root covers the replicator's world box at level L (the depth) and leaves are level 0.
// A node's four quarters split its x and y ranges in half and keep its z range; a quarter that no
// billboard's box overlaps gets no node, so the used nodes are usually far fewer than the
// potential 4^0 + ... + 4^L. A billboard whose box straddles a boundary is listed in every leaf
// it overlaps, so the visible set may hold it more than once; the replicator draws it once per
// frame by its frame serial. The replicator owns the billboards and the nodes (its two vectors);
// node lists, candidate lists and the visible set only point at billboards. Main thread only.
#ifndef KALVO_FX_FXFOLIAGEQUADTREE_H
#define KALVO_FX_FXFOLIAGEQUADTREE_H

#include "core/stream.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class SceneState;

// One billboard. Its box for the tree lies at the billboard's top (z of the base point + height):
// minimum p + (-w/2 - s, -0.5 - f, h), maximum p + (w/2 + s, 0.5 + f, h), with s and f the sway
// magnitudes when swaying (else 0).
struct fxFoliageItem {
  MatrixF transform = MatrixF(true);  // identity rotation, translation = base point (world)
  F32 width = 0.0f;
  F32 height = 0.0f;
  Point3F minCorner = Point3F(0, 0, 0);
  Point3F maxCorner = Point3F(0, 0, 0);
  bool flipped = false;
  F32 swayPhase = 0.0f, swayStep = 0.0f;    // table steps (0 .. < 720) and steps per second
  F32 lightPhase = 0.0f, lightStep = 0.0f;  // the same for the luminance cycle
  U32 lastFrameSerial = 0;                  // the render pass that last drew it; 0 when created

  // The tree box from the base point in `transform`, the size, and the sway magnitudes.
  void setBox(F32 swaySide, F32 swayFront);
};

struct fxFoliageQuadrantNode {
  U32 level = 0;  // 0 for leaves
  Box3F box;      // world
  fxFoliageQuadrantNode* children[4] = {nullptr, nullptr, nullptr, nullptr};
  Vector<fxFoliageItem*> renderList;  // leaves only
};

// The candidates of a box: every billboard of a source list whose box overlaps it.
class fxFoliageCulledList {
public:
  fxFoliageCulledList() = default;
  fxFoliageCulledList(const Box3F& box, const Vector<fxFoliageItem*>& source) {
    FindCandidates(box, source);
  }
  void FindCandidates(const Box3F& box, const Vector<fxFoliageItem*>& source);
  fxFoliageItem* GetElement(U32 index) const { return mList[index]; }
  U32 GetListCount() const { return mList.size(); }
  const Vector<fxFoliageItem*>& list() const { return mList; }

private:
  Vector<fxFoliageItem*> mList;
};

// Building the tree; the replicator's own tree operations forward here.
namespace fxFoliageTree {

// Depth L = ceil(log2(2R / cullResolution)) for a valid resolution (8 <= it <= R).
U32 depthFor(U32 radius, U32 cullResolution);
// 4^0 + ... + 4^depth.
U32 potentialNodes(U32 depth);
// Quarter 0 .. 3 of `box` (0 and 1 the upper y half, 0 and 2 the lower x half); any other
// number returns the box.
Box3F FetchQuadrant(const Box3F& box, U32 quadrant);

// The tree's products while it is built.
struct Build {
  Vector<fxFoliageQuadrantNode*>* nodes;  // the replicator's node vector, root first
  U32 usedNodes = 0;
  U32 leafEntries = 0;
};
// The child subtree of quarter `quadrant` of `parent` from `candidates` (no node when none
// overlaps it), and the four of a node.
void ProcessQuadrant(Build& build, fxFoliageQuadrantNode* parent,
                     const Vector<fxFoliageItem*>& candidates, U32 quadrant);
void ProcessNodeChildren(Build& build, fxFoliageQuadrantNode* node,
                         const Vector<fxFoliageItem*>& candidates);
// The whole tree over `box` at `depth`: a root appended to `build.nodes`, then its children.
void buildTree(Build& build, const Box3F& box, U32 depth, const Vector<fxFoliageItem*>& items);

}  // namespace fxFoliageTree

class fxFoliageRenderList {
public:
  // The frustum of `state` cut at `farDistance`.
  void SetupClipPlanes(SceneState* state, F32 farDistance);
  // The same from its parts: the camera's world position and camera-to-world matrix (camera space
  // x right, y forward, z up), and the frustum extents at the near distance.
  void setupClipPlanes(const Point3F& camera, const MatrixF& cameraToWorld, F32 left, F32 right,
                       F32 bottom, F32 top, F32 nearDistance, F32 farDistance);
  // Appends the billboards of the visible leaves under `node` to the visible set; children of a
  // node found invisible are not visited. With `debug`, every visited node's box is outlined.
  void CompileVisibleSet(const fxFoliageQuadrantNode* node, const MatrixF& renderTransform,
                         bool debug);
  // Whether a node's world box may be seen: it overlaps the frustum's bounds and lies behind none
  // of the five planes. Node boxes are world boxes, so the box is tested where it is whatever the
  // replicator's rotation (`renderTransform` is not applied to it).
  bool IsQuadrantVisible(const Box3F& box, const MatrixF& renderTransform) const;
  // The outline of `box`'s six faces, its top at `debugBoxHeight` of its height.
  void DrawQuadBox(const Box3F& box, const ColorF& colour) const;

  Point3F farCorners[4];  // left-top, left-bottom, right-top, right-bottom
  Point3F cameraPosition = Point3F(0, 0, 0);
  Box3F frustumBox;
  PlaneF planes[5];  // left, top, right, bottom, far; inside on the positive side
  Vector<fxFoliageItem*> visibleSet;
  F32 debugBoxHeight = 1.0f;
  // Debug outlines drawn by the last CompileVisibleSet: visible and culled nodes.
  U32 debugVisible = 0, debugCulled = 0;
};

#endif
