// One procedural bolt of the lightning storm (lightning.h), client only: a coarse jagged path
// from `startPoint` to `endPoint` (at most 10 nodes), one fine path between every two coarse
// nodes, and branch bolts that fork from the coarse nodes to a depth of 4 (at most 15 per coarse
// segment), every branch of a bolt, however deep, kept in that bolt's own list in creation order.
// Every step of a path deviates at most its `maxAngle` (degrees) from a heading that points at
// the path's end, so a path wanders but arrives. While a bolt is not fading its fine paths (and
// its branches') are made anew at every draw, so it flickers; once it fades its shape freezes.
//
// Timing (`update`): the bolt waits `showDelay` seconds, then `elapsed` restarts and it is drawn
// at full strength for `fadeStart` seconds, then fades; the storm draws a fading bolt with alpha
// 1 - `fadeAmount`. Branches are never timed: they show whenever their parent does.
//
// Drawing: one triangle strip per bolt that faces the camera, `width` world units across, the
// texture's s coordinate the node index within each fine path; the caller binds the texture,
// sets additive blending and the colour. Random choices draw from gRandGen, directions from
// MathUtils::randomDir. Main thread only.
#ifndef KALVO_FX_LIGHTNINGBOLT_H
#define KALVO_FX_LIGHTNINGBOLT_H

#include "core/tVector.h"
#include "math/mPoint.h"

class SceneGraph;

class LightningBolt {
public:
  struct Node {
    Point3F point;
    Point3F dir;  // unit direction toward the path's end; (0, 0, 0) when that is zero
  };

  // A path of `count` nodes from `fromPoint` to `toPoint`; fixed room, so regenerating a path
  // never allocates.
  struct NodeManager {
    enum : U32 { MaxNodes = 10 };
    Node nodes[MaxNodes];
    Point3F fromPoint = Point3F(0, 0, 0);
    Point3F toPoint = Point3F(0, 0, 0);
    U32 count = 0;  // taken as 2 to 10 by generateNodes, which stores the clamped value
    F32 maxAngle = 0.0f;

    void generateNodes();
  };

  LightningBolt() = default;
  ~LightningBolt();
  LightningBolt(const LightningBolt&) = delete;
  LightningBolt& operator=(const LightningBolt&) = delete;

  // The coarse path from the bolt's fields, then the fine paths.
  void generate();
  void generateMinorNodes();
  // Branches along the coarse path: a segment forks with a chance of 0.3.
  void startSplits();
  // One branch from start to end (a chance of 0.7) and, recursively, its two forks; the width
  // is raised to at least 0.75. Nothing at depth 0.
  void createSplit(const Point3F& start, const Point3F& end, U32 depth, F32 width);
  void update(F32 dt);
  void render(const Point3F& cameraPosition);
  void renderSegment(const NodeManager& path, const Point3F& cameraPosition, bool last);

  // The height of the graph's current terrain under `point` (through the terrain's own space),
  // or 0 without a terrain or a height there.
  static F32 findHeight(const Point3F& point, SceneGraph* sceneGraph);

  // Divided by its length unless every squared component is at most 0.0001 (then unchanged).
  static Point3F normalized(Point3F v);

  U32 getBranchCount() const { return mBranches.size(); }
  LightningBolt* getBranch(U32 i) const { return mBranches[i]; }

  NodeManager coarseNodes;
  Vector<NodeManager> minorNodes;
  F32 lifetime = 1.0f;
  F32 elapsed = 0.0f;
  F32 fadeStart = 0.0f;
  bool fading = false;
  F32 fadeAmount = 0.0f;
  bool visible = false;
  F32 showDelay = 0.0f;
  F32 width = 0.1f;
  Point3F startPoint = Point3F(0, 0, 0);
  Point3F endPoint = Point3F(0, 0, 0);
  U32 coarseCount = 0;
  F32 coarseAngle = 0.0f;
  U32 minorCount = 0;
  F32 minorAngle = 0.0f;

private:
  Vector<LightningBolt*> mBranches;  // owned, appended only
};

#endif
