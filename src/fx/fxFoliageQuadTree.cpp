// The foliage quad tree and its frustum culling (fxFoliageQuadTree.h).
#include "fx/fxFoliageQuadTree.h"

#include <math.h>

#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneState.h"

namespace {

// The candidate test: boxes overlap unless one lies wholly beyond the other on an axis.
inline bool overlaps(const Point3F& min, const Point3F& max, const Box3F& box) {
  // The comparisons are strict, so boxes that merely touch count as overlapping. A billboard lying
  // exactly on the line between two quarters therefore goes into both and is never lost between
  // them. IsQuadrantVisible uses the same test against the frustum's bounds.
  return !(min.x > box.max.x || min.y > box.max.y || min.z > box.max.z || max.x < box.min.x ||
           max.y < box.min.y || max.z < box.min.z);
}

}  // namespace

// Reads the position and size, so those must be set first. A billboard at (10, 10, 0), 2 wide and
// 3 high with a side sway of 0.5, gets x 8.5..11.5, y 9.5..10.5 and z 3..3.
void fxFoliageItem::setBox(F32 swaySide, F32 swayFront) {
  const Point3F p = transform.getPosition();
  minCorner = p + Point3F(-width / 2.0f - swaySide, -0.5f - swayFront, height);
  maxCorner = p + Point3F(width / 2.0f + swaySide, 0.5f + swayFront, height);
}

// Appends without clearing, and keeps the order of the source list.
void fxFoliageCulledList::FindCandidates(const Box3F& box, const Vector<fxFoliageItem*>& source) {
  for (fxFoliageItem* item : source)
    if (overlaps(item->minCorner, item->maxCorner, box))
      mList.push_back(item);
}

// ---- building ---------------------------------------------------------------------------------

namespace fxFoliageTree {

// Halving the diameter this many times brings it to the resolution or below: radius 128 and
// resolution 32 give log2(8) = 3, and 256 halved three times is 32. The resolution must not be 0.
U32 depthFor(U32 radius, U32 cullResolution) {
  // In double precision so that exact powers of two (R = 4 x resolution) give whole depths.
  return U32(ceil(log(2.0 * F64(radius) / F64(cullResolution)) / log(2.0)));
}

// A depth of 3 gives 1 + 4 + 16 + 64 = 85. The sum fits a U32 up to depth 15.
U32 potentialNodes(U32 depth) {
  U32 total = 0;
  for (U32 i = 0, power = 1; i <= depth; i++, power *= 4)
    total += power;
  return total;
}

// For a box of 0..8 in x and y, quarter 0 is x 0..4, y 4..8 and quarter 3 is x 4..8, y 0..4.
// Neighbours share their boundary plane, so together they leave no gap.
Box3F FetchQuadrant(const Box3F& box, U32 quadrant) {
  const F32 hx = (box.max.x - box.min.x) / 2.0f;
  const F32 hy = (box.max.y - box.min.y) / 2.0f;
  Box3F q = box;
  switch (quadrant) {
    case 0:
      q.max.x = box.min.x + hx;
      q.min.y = box.min.y + hy;
      break;
    case 1:
      q.min.x = box.min.x + hx;
      q.min.y = box.min.y + hy;
      break;
    case 2:
      q.max.x = box.min.x + hx;
      q.max.y = box.min.y + hy;
      break;
    case 3:
      q.min.x = box.min.x + hx;
      q.max.y = box.min.y + hy;
      break;
    default:
      break;
  }
  return q;
}

// Recurses through ProcessNodeChildren, narrowing the candidates at each level, so a node tests
// just the billboards its parent overlaps. The parent's level must be at least 1, since the
// unsigned level would wrap below 0.
void ProcessQuadrant(Build& build, fxFoliageQuadrantNode* parent,
                     const Vector<fxFoliageItem*>& candidates, U32 quadrant) {
  const Box3F box = FetchQuadrant(parent->box, quadrant);
  fxFoliageCulledList collected(box, candidates);
  if (collected.GetListCount() == 0)
    return;
  fxFoliageQuadrantNode* node = new fxFoliageQuadrantNode;
  node->level = parent->level - 1;
  node->box = box;
  // The node joins the flat vector before its children do, which keeps the root at index 0 and
  // gives the owner one list to delete from.
  build.nodes->push_back(node);
  build.usedNodes++;
  parent->children[quadrant] = node;
  if (node->level != 0) {
    ProcessNodeChildren(build, node, collected.list());
  } else {
    // The leaf needs its own list of pointers, because `collected` ends with this call.
    node->renderList = collected.list();
    build.leafEntries += node->renderList.size();
  }
}

void ProcessNodeChildren(Build& build, fxFoliageQuadrantNode* node,
                         const Vector<fxFoliageItem*>& candidates) {
  for (U32 q = 0; q < 4; q++)
    ProcessQuadrant(build, node, candidates, q);
}

// Expects an empty node vector: the drawing code takes element 0 as the root. The root is made
// even when there are no items.
void buildTree(Build& build, const Box3F& box, U32 depth, const Vector<fxFoliageItem*>& items) {
  fxFoliageQuadrantNode* root = new fxFoliageQuadrantNode;
  root->level = depth;
  root->box = box;
  build.nodes->push_back(root);
  build.usedNodes++;
  // A depth of 0 (never from a valid resolution) would make the root a leaf.
  if (depth == 0) {
    root->renderList = items;
    build.leafEntries += items.size();
    return;
  }
  ProcessNodeChildren(build, root, items);
}

}  // namespace fxFoliageTree

// ---- culling ----------------------------------------------------------------------------------

void fxFoliageRenderList::SetupClipPlanes(SceneState* state, F32 farDistance) {
  // The model-view takes world to camera, so its inverse takes the corners worked out in camera
  // space back to the world.
  MatrixF cameraToWorld = state->getModelview();
  cameraToWorld.inverse();
  const F64* f = state->getBaseZoneState().frustum;
  setupClipPlanes(state->getCameraPosition(), cameraToWorld, F32(f[0]), F32(f[1]), F32(f[2]),
                  F32(f[3]), F32(state->getNearPlane()), farDistance);
}

// Scales the near extents out to the far distance, moves the four corners into the world and lays
// the planes through them and the camera. The near distance must not be 0. With near 0.1 and far
// 100 the ratio is 1000, so a left extent of -0.1 becomes -100.
void fxFoliageRenderList::setupClipPlanes(const Point3F& camera, const MatrixF& cameraToWorld,
                                          F32 left, F32 right, F32 bottom, F32 top,
                                          F32 nearDistance, F32 farDistance) {
  cameraPosition = camera;
  const F32 ratio = farDistance / nearDistance;
  farCorners[0].set(left * ratio, farDistance, top * ratio);
  farCorners[1].set(left * ratio, farDistance, bottom * ratio);
  farCorners[2].set(right * ratio, farDistance, top * ratio);
  farCorners[3].set(right * ratio, farDistance, bottom * ratio);
  // The bounds start at the camera and grow by the corners, so they enclose the whole pyramid from
  // its tip.
  frustumBox.min = frustumBox.max = camera;
  for (Point3F& corner : farCorners) {
    // The corners are changed in place; the planes below need them in world space, so they come
    // after this loop.
    cameraToWorld.mulP(corner);
    frustumBox.min.setMin(corner);
    frustumBox.max.setMax(corner);
  }
  const Point3F& lt = farCorners[0];
  const Point3F& lb = farCorners[1];
  const Point3F& rt = farCorners[2];
  const Point3F& rb = farCorners[3];
  // normal = (P - A) x (B - A), d = -(A . normal): PlaneF::set(P, A, B).
  planes[0].set(camera, lt, lb);  // left
  planes[1].set(camera, rt, lt);  // top
  planes[2].set(camera, rb, rt);  // right
  planes[3].set(camera, lb, rb);  // bottom
  planes[4].set(lt, rt, rb);      // far
}

bool fxFoliageRenderList::IsQuadrantVisible(const Box3F& box, const MatrixF&) const {
  if (!overlaps(box.min, box.max, frustumBox))
    return false;
  const Point3F centre = (box.min + box.max) * 0.5f;
  const Point3F half = (box.max - box.min) * 0.5f;
  for (const PlaneF& plane : planes) {
    const F32 distance = mDot(plane, centre) + plane.d;
    // The reach is the box's half extent along the plane's normal. With half (4, 4, 1) and normal
    // (0.6, 0.8, 0) it is 5.6: a centre at -6 is wholly behind and culled, one at -5 still
    // straddles the plane.
    const F32 reach = mFabs(plane.x * half.x) + mFabs(plane.y * half.y) + mFabs(plane.z * half.z);
    if (distance <= -reach)
      return false;
  }
  return true;
}

// Adds to whatever the visible set holds, so the caller empties it first. The debug outlines are
// drawn during the walk, so the caller also sets up blending before it.
void fxFoliageRenderList::CompileVisibleSet(const fxFoliageQuadrantNode* node,
                                            const MatrixF& renderTransform, bool debug) {
  if (IsQuadrantVisible(node->box, renderTransform)) {
    if (debug) {
      debugVisible++;
      DrawQuadBox(node->box, ColorF{0.0f, 0.8f, 0.1f, 0.2f});
    }
    if (node->level == 0) {
      for (fxFoliageItem* item : node->renderList)
        visibleSet.push_back(item);
      return;
    }
    for (const fxFoliageQuadrantNode* child : node->children)
      if (child)
        CompileVisibleSet(child, renderTransform, debug);
  } else if (debug) {
    debugCulled++;
    // The blue component above 1 saturates.
    DrawQuadBox(node->box, ColorF{0.0f, 0.1f, 8.0f, 0.2f});
  }
}

void fxFoliageRenderList::DrawQuadBox(const Box3F& box, const ColorF& colour) const {
  // Corner 4x + 2y + z, each 0 for the minimum and 1 for the maximum.
  Point3F corners[8];
  // A debug height of 0.5 on a box from z 10 to 20 puts the top at 15.
  const F32 topZ = box.min.z + debugBoxHeight * (box.max.z - box.min.z);
  for (U32 i = 0; i < 8; i++)
    corners[i].set((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                   (i & 1) ? topZ : box.min.z);
  // Neighbouring corners in a row differ in one bit, so each line runs along an edge of the box.
  // The rows go in pairs: the x, y and z sides, minimum before maximum.
  static const U8 kFaces[6][4] = {{0, 2, 3, 1}, {7, 6, 4, 5}, {0, 1, 5, 4},
                                  {3, 2, 6, 7}, {0, 4, 6, 2}, {3, 7, 5, 1}};
  wiiglColor4f(colour.red, colour.green, colour.blue, colour.alpha);
  for (const U8* face : kFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U32 k = 0; k < 4; k++)
      wiiglVertex3f(corners[face[k]].x, corners[face[k]].y, corners[face[k]].z);
    wiiglEnd();
  }
}
