// Procedural lightning bolts (lightningBolt.h).
#include "fx/lightningBolt.h"

#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneObject.h"

namespace {

// gRandGen's randF between the bounds, the smaller first.
F32 randRange(F32 a, F32 b) { return gRandGen.randF(a, b); }

}  // namespace

Point3F LightningBolt::normalized(Point3F v) {
  if (!v.isZero())
    v /= v.len();
  return v;
}

// ---- paths ---------------------------------------------------------------------------------------

void LightningBolt::NodeManager::generateNodes() {
  // Fewer than 2 nodes would divide by zero, more would overflow the fixed room.
  if (count < 2)
    count = 2;
  if (count > MaxNodes)
    count = MaxNodes;
  // The count must be clamped first, because the division below uses it and the node array has
  // fixed room.
  const Point3F span = toPoint - fromPoint;
  const F32 total = span.isZero() ? 0.0f : span.len();
  const F32 segment = total / F32(count - 1);
  // A step tilted by the full `maxAngle` needs this length to still advance one segment along its
  // heading. For 100 units and 5 nodes the segment is 25; at 60 degrees the longest step is 25 /
  // 0.5 = 50. `maxAngle` has to stay below 90, where the cosine reaches zero.
  const F32 longest = segment / mCos(mDegToRad(maxAngle));
  nodes[0].point = fromPoint;
  nodes[0].dir = normalized(span);
  for (U32 i = 1; i + 1 < count; i++) {
    const F32 length = randRange(segment, longest);
    Point3F heading = nodes[i - 1].dir;
    const Point3F offset = MathUtils::randomDir(heading, 0.0f, maxAngle, 0.0f, 360.0f) * length;
    nodes[i].point = nodes[i - 1].point + offset;
    // Re-aiming from the point actually reached corrects the sideways drift of earlier steps.
    nodes[i].dir = normalized(toPoint - nodes[i].point);
  }
  // The end is set exactly, so the last step takes up whatever distance is left and neighbouring
  // fine paths meet without a gap.
  nodes[count - 1].point = toPoint;
  nodes[count - 1].dir = nodes[count - 2].dir;
}

// ---- the bolt ------------------------------------------------------------------------------------

LightningBolt::~LightningBolt() {
  for (LightningBolt* branch : mBranches)
    delete branch;
}

// The coarse nodes must exist before the fine paths, which run between them. Branches are not made
// here; `startSplits` also reads the coarse nodes, so it has to come after.
void LightningBolt::generate() {
  coarseNodes.fromPoint = startPoint;
  coarseNodes.toPoint = endPoint;
  coarseNodes.count = coarseCount;
  coarseNodes.maxAngle = coarseAngle;
  coarseNodes.generateNodes();
  generateMinorNodes();
}

void LightningBolt::generateMinorNodes() {
  // clear keeps the storage, so a frame's regeneration does not allocate.
  minorNodes.clear();
  for (U32 i = 0; i + 1 < coarseNodes.count; i++) {
    NodeManager path;
    path.fromPoint = coarseNodes.nodes[i].point;
    path.toPoint = coarseNodes.nodes[i + 1].point;
    path.count = minorCount;
    path.maxAngle = minorAngle;
    path.generateNodes();
    minorNodes.push_back(path);
  }
}

void LightningBolt::startSplits() {
  for (U32 i = 0; i + 1 < coarseNodes.count; i++) {
    // `createSplit` rolls again with 0.7, so a segment really gets a branch with a chance of 0.3 x
    // 0.7 = 0.21.
    if (randRange(0.0f, 1.0f) > 0.3f)
      continue;
    Point3F dir = coarseNodes.nodes[i + 1].point - coarseNodes.nodes[i].point;
    const F32 len = dir.len();
    dir = normalized(dir);
    const Point3F tilted = MathUtils::randomDir(dir, 20.0f, 40.0f, 0.0f, 360.0f);
    const Point3F d = tilted * randRange(0.5f, 1.5f) * len;
    createSplit(coarseNodes.nodes[i].point, coarseNodes.nodes[i].point + d, 4, 0.3f * width);
  }
}

void LightningBolt::createSplit(const Point3F& start, const Point3F& end, U32 depth, F32 w) {
  if (depth == 0)
    return;
  // A failed roll ends this whole subtree, since the forks are only made further down.
  if (randRange(0.0f, 1.0f) > 0.7f)
    return;
  if (w < 0.75f)
    w = 0.75f;
  Point3F dir = end - start;
  const F32 len = dir.len();
  dir = normalized(dir);

  LightningBolt* branch = new LightningBolt;
  branch->startPoint = start;
  branch->endPoint = end;
  branch->width = w;
  branch->coarseCount = 3;
  branch->coarseAngle = 30.0f;
  branch->minorCount = 3;
  branch->minorAngle = 10.0f;
  // `update` is not passed on to branches, so a branch must start visible or `render` would skip
  // it.
  branch->visible = true;
  branch->lifetime = 1.0f;
  branch->elapsed = 0.0f;
  branch->fading = false;
  branch->generate();
  mBranches.push_back(branch);

  const Point3F t1 = MathUtils::randomDir(dir, 10.0f, 45.0f, 0.0f, 360.0f);
  const Point3F d1 = t1 * randRange(0.5f, 1.5f) * len;
  const Point3F t2 = MathUtils::randomDir(dir, 10.0f, 45.0f, 0.0f, 360.0f);
  const Point3F d2 = t2 * randRange(0.5f, 1.5f) * len;
  // Both forks start where this branch ends. The calls run on this bolt, not on `branch`, so one
  // flat list owns them all and depth 4 gives at most 1 + 2 + 4 + 8 = 15. A width of 5 becomes 1.5
  // for the first branch, then 0.45, raised to 0.75.
  createSplit(end, end + d1, depth - 1, 0.3f * w);
  createSplit(end, end + d2, depth - 1, 0.3f * w);
}

void LightningBolt::update(F32 dt) {
  elapsed += dt;
  if (elapsed > fadeStart) {
    fading = true;
    fadeAmount = elapsed / lifetime + fadeStart / lifetime;
  }
  if (elapsed > showDelay && !visible) {
    visible = true;
    // With a `showDelay` longer than `fadeStart`, the test above has already set this during the
    // wait; clearing it lets the bolt appear at full strength.
    fading = false;
    elapsed = 0.0f;
  }
}

void LightningBolt::render(const Point3F& cameraPosition) {
  if (!visible)
    return;
  if (!fading)
    generateMinorNodes();
  wiiglBegin(GL_TRIANGLE_STRIP);
  for (U32 k = 0; k < minorNodes.size(); k++)
    renderSegment(minorNodes[k], cameraPosition, k + 1 == minorNodes.size());
  // The strip has to end before the branches draw, as each opens its own.
  wiiglEnd();
  for (LightningBolt* branch : mBranches) {
    // Branches have no running clock, so the parent hands its fading down, which freezes their
    // shape too.
    if (fading)
      branch->fading = true;
    branch->render(cameraPosition);
  }
}

void LightningBolt::renderSegment(const NodeManager& path, const Point3F& cameraPosition,
                                  bool last) {
  for (U32 i = 0; i < path.count; i++) {
    const bool isLast = i + 1 == path.count;
    // Three paths of 5 nodes give 4 + 4 + 5 = 13 points, so no joint is drawn twice.
    if (isLast && !last)
      continue;  // the next path starts at this point
    const Point3F& point = path.nodes[i].point;
    const Point3F dir = normalized(isLast ? point - path.nodes[i - 1].point
                                          : path.nodes[i + 1].point - point);
    // Perpendicular to both the view ray and the path, which turns the ribbon to the camera; half
    // the width goes to each side.
    const Point3F side = normalized(mCross(point - cameraPosition, dir)) * (0.5f * width);
    const Point3F a = point - side;
    const Point3F b = point + side;
    wiiglTexCoord2f(F32(i), 1.0f);
    wiiglVertex3fv(&a.x);
    wiiglTexCoord2f(F32(i), 0.0f);
    wiiglVertex3fv(&b.x);
  }
}

F32 LightningBolt::findHeight(const Point3F& point, SceneGraph* sceneGraph) {
  SceneObject* terrain = sceneGraph ? sceneGraph->getCurrentTerrain() : nullptr;
  if (!terrain)
    return 0.0f;
  Point3F local = point;
  // The height lookup takes x and y in the terrain's space, so the point is converted first.
  terrain->getWorldTransform().mulP(local);
  F32 height = 0.0f;
  if (!TerrainHooks::getHeight(terrain, Point2F(local.x, local.y), &height))
    return 0.0f;
  return height;
}
