// TSSortedMesh (kind 3): a mesh whose primitives are grouped into clusters arranged as a binary
// space partition. Each cluster names the cluster to draw next when the eye is in front of its
// plane and the one when it is behind (or on) it, so the walk from a frame's start cluster draws
// translucent surfaces back to front for any view without sorting at run time. Drawn straight
// from the vertex arrays (no display lists); no ray casts and no hull.
//
// Stored form, after the standard record (whose primitives are always regrouped as multiple
// strips, so cluster ranges index the regrouped primitives): the cluster count and 8 words a
// cluster, then four counted lists (frame start clusters, frame first vertices, frame vertex
// totals, texture-frame first coordinates), one word for depthWriteAlways, a second guard.
#ifndef KALVO_SHAPES_TSSORTEDMESH_H
#define KALVO_SHAPES_TSSORTEDMESH_H

#include "shapes/tsMesh.h"

class TSSortedMesh : public TSMesh {
public:
  struct Cluster {
    S32 firstPrim;
    S32 endPrim;
    Point3F planeNormal;
    F32 planeOffset;
    S32 frontNext;  // negative: none
    S32 backNext;   // negative: none
  };
  static_assert(sizeof(Cluster) == 32, "8 words a cluster, as stored");

  ToolVector<Cluster> clusterArray;
  ToolVector<S32> frameStartCluster;
  ToolVector<S32> frameFirstVertex;
  ToolVector<S32> frameVertexTotal;
  ToolVector<S32> frameFirstTexCoord;
  bool depthWriteAlways = false;

  TSSortedMesh() { typeAndFlags = SortedMeshType; }

  // The cluster walk of one vertex frame from the eye's side of each plane; nothing with preload.
  void render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload) override;
  bool castRay(S32, const Point3F&, const Point3F&, RayInfo*) override { return false; }
  bool buildConvexHull() override { return false; }
  // The front chain from cluster 0, every primitive counted as a strip.
  S32 getNumPolys() const override;
  void assemble(bool skip) override;
  void disassemble() override;

  // The clusters a walk from `start` visits, in order: it ends at a negative index or at a
  // cluster already visited (a chain that comes back would never end), so at most the cluster
  // count. `eye` picks the side; frontOnly follows frontNext alone (the polygon count's chain).
  template <class Fn> void walk(S32 start, const Point3F& eye, bool frontOnly, Fn&& fn) const {
    const U32 n = clusterArray.size();
    if (n == 0)
      return;
    smVisited.setSize(n);
    smVisited.clear();
    S32 c = start;
    while (c >= 0 && U32(c) < n && !smVisited.test(U32(c))) {
      smVisited.set(U32(c));
      const Cluster& cl = clusterArray[U32(c)];
      fn(cl);
      if (frontOnly || cl.frontNext == cl.backNext)
        c = cl.frontNext;
      else
        c = mDot(cl.planeNormal, eye) > cl.planeOffset ? cl.frontNext : cl.backNext;
    }
  }

private:
  // Marks of the clusters the current walk visited (one walk at a time: main thread only).
  static BitVector smVisited;
};

#endif
