// Polytope boxes and their cuts by collision BSP trees (polytope.h).
#include "collision/polytope.h"

#include "collision/polyhedron.h"

namespace {
Polytope::Edge makeEdge(S32 v0, S32 v1, S32 f0, S32 f1, S32 next) {
  Polytope::Edge e;
  e.vertex[0] = v0;
  e.vertex[1] = v1;
  e.face[0] = f0;
  e.face[1] = f1;
  e.next = next;
  return e;
}

Polytope::Face makeFace(const PlaneF& plane, S32 original) {
  Polytope::Face f;
  f.plane = plane;
  f.original = original;
  f.vertex = 0;
  return f;
}

PlaneF negated(const PlaneF& p) {
  PlaneF n = p;
  n.neg();
  return n;
}
}  // namespace

Polytope::Polytope() {
  mEdgeList.reserve(100);
  mFaceList.reserve(200);
  mVertexList.reserve(100);
  mVolumeList.reserve(20);
}

void Polytope::buildBox(const MatrixF& transform, const Box3F& box) {
  const TransformedBox shape = transformBox(transform, box);
  mVertexList.setSize(8);
  for (U32 i = 0; i < 8; i++) {
    mVertexList[i].point = shape.point[i];
    mVertexList[i].sideMark = 0;
  }
  mFaceList.clear();
  for (const PlaneF& plane : shape.plane)
    mFaceList.push_back(makeFace(plane, 1));

  mEdgeList.clear();
  for (S32 i = 0; i < 4; i++) {
    const S32 j = (i + 1) % 4;
    const S32 k = (i + 3) % 4;
    // The edges form one chain through their next indices: side 0 makes edges 0, 1 and 2, pointing
    // to 1, 2 and 3. Edge 11 would point to 12, which does not exist, so the chain is ended after
    // the loop.
    mEdgeList.push_back(makeEdge(i, j, i, 4, 3 * i + 1));
    mEdgeList.push_back(makeEdge(i + 4, j + 4, i, 5, 3 * i + 2));
    mEdgeList.push_back(makeEdge(i, i + 4, i, k, 3 * i + 3));
  }
  mEdgeList.last().next = -1;

  mVolumeList.clear();
  // Volume 0 is the whole box, its chain starting at edge 0. Cuts append their leaf volumes after
  // it, which is why findCollision begins at volume 1.
  mVolumeList.push_back(Volume{0, -1, nullptr});
  sideCount = 0;
}

// Walks the tree with an explicit stack, splitting an edge chain at each inner node and storing
// what reaches a leaf as a volume. The edges of volume 0 are copied, not changed, so further calls
// with other objects cut the same box and add to the volume list.
void Polytope::intersect(SimObject* object, const BSPNode* root) {
  if (mVolumeList.empty() || !root)
    return;
  Vector<StackElement> stack;
  stack.reserve(50);
  stack.push_back(StackElement{mVolumeList[0].edgeList, root});

  while (!stack.empty()) {
    const StackElement element = stack.last();
    stack.pop_back();
    const BSPNode* node = element.node;
    if (node->isLeaf()) {
      mVolumeList.push_back(Volume{element.edgeList, S32(node->material), object});
      continue;
    }

    const PlaneF& plane = node->plane;
    const S32 posCap = S32(mFaceList.size());
    // The caps close the two pieces with normals pointing out of them: the front piece lies on the
    // plane's positive side, so its cap takes the negated plane.
    mFaceList.push_back(makeFace(negated(plane), 0));
    const S32 negCap = S32(mFaceList.size());
    mFaceList.push_back(makeFace(plane, 0));
    sideCount++;
    // Each split owns two mark values, base for front and base + 1 for back. The third split after
    // buildBox uses 6 and 7, above the earlier maximum of 5, so old marks read as unset and need
    // no clearing.
    const S32 base = sideCount * 2;
    const S32 v0 = S32(mVertexList.size());
    S32 posChain = -1, negChain = -1;

    for (S32 e = element.edgeList; e != -1; e = mEdgeList[U32(e)].next) {
      // A copy is needed because the pushes below may move the edge array.
      const Edge edge = mEdgeList[U32(e)];
      for (U32 i = 0; i < 2; i++) {
        Vertex& v = mVertexList[U32(edge.vertex[i])];
        // A vertex shared by several edges is classified once per split, so those edges agree on
        // its side. A point exactly on the plane counts as front.
        if (v.sideMark < base)
          v.sideMark = plane.distToPlane(v.point) >= 0.0f ? base : base + 1;
      }
      const S32 m0 = mVertexList[U32(edge.vertex[0])].sideMark;
      const S32 m1 = mVertexList[U32(edge.vertex[1])].sideMark;
      if (m0 != m1) {
        const Point3F start = mVertexList[U32(edge.vertex[0])].point;
        const Point3F dir = mVertexList[U32(edge.vertex[1])].point - start;
        const F32 den = mDot(plane, dir);
        // An edge exactly parallel to the plane adds no vertex and uses the last one.
        if (den != 0.0f) {
          // Signed distances of 2 at the start and -2 at the end give t = -2 / -4 = 0.5. The new
          // vertex gets mark 0, so the next split that meets it classifies it afresh.
          const F32 t = -plane.distToPlane(start) / den;
          mVertexList.push_back(Vertex{start + dir * t, 0});
        }
        const S32 x = S32(mVertexList.size()) - 1;
        const S32 posV = m0 == base ? edge.vertex[0] : edge.vertex[1];
        const S32 negV = m0 == base ? edge.vertex[1] : edge.vertex[0];
        mEdgeList.push_back(makeEdge(posV, x, edge.face[0], edge.face[1], posChain));
        posChain = S32(mEdgeList.size()) - 1;
        mEdgeList.push_back(makeEdge(negV, x, edge.face[0], edge.face[1], negChain));
        negChain = S32(mEdgeList.size()) - 1;
        for (U32 i = 0; i < 2; i++) {
          const S32 f = edge.face[i];
          Face& face = mFaceList[U32(f)];
          // Vertices made by this split have indices from v0 up, so a smaller value is left from
          // an earlier split or from makeFace and means the face has not been crossed yet.
          if (face.vertex < v0) {
            face.vertex = x;
          } else {
            // Crossed twice: the cut line across this face closes both pieces.
            const S32 first = face.vertex;
            mEdgeList.push_back(makeEdge(first, x, f, posCap, posChain));
            posChain = S32(mEdgeList.size()) - 1;
            mEdgeList.push_back(makeEdge(first, x, f, negCap, negChain));
            negChain = S32(mEdgeList.size()) - 1;
          }
        }
      } else if (m0 == base) {
        // The edge is copied because its own next still links the chain being walked, which a
        // stored volume may also use.
        Edge copy = edge;
        copy.next = posChain;
        mEdgeList.push_back(copy);
        posChain = S32(mEdgeList.size()) - 1;
      } else {
        Edge copy = edge;
        copy.next = negChain;
        mEdgeList.push_back(copy);
        negChain = S32(mEdgeList.size()) - 1;
      }
    }

    // A piece is dropped when the node has no child on that side or no edge fell there.
    if (node->front && posChain != -1)
      stack.push_back(StackElement{posChain, node->front});
    if (node->back && negChain != -1)
      stack.push_back(StackElement{negChain, node->back});
  }
}

// Works on the whole line through a and b: t is not limited to 0..1, so the added vertex may lie
// beyond either point. False means the line is parallel to the plane and nothing was added.
bool Polytope::intersect(const PlaneF& plane, const Point3F& a, const Point3F& b) {
  const Point3F dir = b - a;
  const F32 den = mDot(plane, dir);
  if (den == 0.0f)
    return false;
  const F32 t = -plane.distToPlane(a) / den;
  mVertexList.push_back(Vertex{a + dir * t, 0});
  return true;
}

// Builds in out the prism swept by one face of volume 0 along w. A box face gives 8 vertices, 12
// edges and 6 faces. The lists of out are cleared before anything is read, so out must be another
// polytope, and a bad face index leaves it empty.
void Polytope::extrudeFace(S32 faceIndex, const Point3F& w, Polytope* out) {
  out->mEdgeList.clear();
  out->mFaceList.clear();
  out->mVertexList.clear();
  out->mVolumeList.clear();
  sideCount++;
  if (mVolumeList.empty() || faceIndex < 0 || U32(faceIndex) >= mFaceList.size())
    return;

  const PlaneF plane = mFaceList[U32(faceIndex)].plane;
  // Face 0 of out is the starting face, turned to point back against the sweep, and face 1 is the
  // far one; the side faces follow from index 2.
  out->mFaceList.push_back(makeFace(negated(plane), 1));
  out->mFaceList.push_back(makeFace(plane, 1));

  // Per vertex of this polytope: its first copy in out and its sweep edge (-1: not met yet).
  Vector<S32> copyOf, sweepOf;
  copyOf.setSize(mVertexList.size());
  sweepOf.setSize(mVertexList.size());
  for (U32 i = 0; i < mVertexList.size(); i++)
    sweepOf[i] = -1;

  for (S32 e = mVolumeList[0].edgeList; e != -1; e = mEdgeList[U32(e)].next) {
    const Edge edge = mEdgeList[U32(e)];
    if (edge.face[0] != faceIndex && edge.face[1] != faceIndex)
      continue;
    const S32 side = S32(out->mFaceList.size());
    out->mFaceList.push_back(makeFace(plane, 1));
    for (U32 i = 0; i < 2; i++) {
      const U32 v = U32(edge.vertex[i]);
      if (sweepOf[v] == -1) {
        const Point3F& p = mVertexList[v].point;
        // The copy and its swept twin are stored next to each other, so the far edge below can be
        // written as a + 1, b + 1. An entry of copyOf has meaning only once sweepOf is set.
        copyOf[v] = S32(out->mVertexList.size());
        out->mVertexList.push_back(Vertex{p, 0});
        out->mVertexList.push_back(Vertex{p + w, 0});
        sweepOf[v] = S32(out->mEdgeList.size());
        out->mEdgeList.push_back(makeEdge(copyOf[v], copyOf[v] + 1, -1, -1, 0));
      }
      // The reference is taken after the push above, which may move the array. The first two side
      // faces that meet at the vertex fill its two face slots.
      Edge& sweep = out->mEdgeList[U32(sweepOf[v])];
      if (sweep.face[0] == -1)
        sweep.face[0] = side;
      else if (sweep.face[1] == -1)
        sweep.face[1] = side;
    }
    const S32 a = copyOf[U32(edge.vertex[0])], b = copyOf[U32(edge.vertex[1])];
    out->mEdgeList.push_back(makeEdge(a, b, 0, side, 0));
    out->mEdgeList.push_back(makeEdge(a + 1, b + 1, 1, side, 0));
  }
  // Sweep and outline edges were added in mixed order, so the chain is linked here in one pass,
  // replacing the zeros given as next.
  for (U32 i = 0; i < out->mEdgeList.size(); i++)
    out->mEdgeList[i].next = i + 1 < out->mEdgeList.size() ? S32(i + 1) : -1;
  out->mVolumeList.push_back(Volume{out->mEdgeList.empty() ? -1 : 0, -1, nullptr});
}

bool Polytope::findCollision(const Point3F& dir, Collision* record) {
  if (mVolumeList.size() <= 1)
    return false;
  // An earlier hit in the record sets the distance to beat. If no vertex is nearer, the function
  // returns false and leaves the record as it was, so one record can gather the nearest hit over
  // several polytopes.
  F32 best = record->object ? record->distance : 1.0e30f;
  sideCount++;
  Vector<U8> met;
  met.setSize(mVertexList.size());
  for (U32 i = 0; i < met.size(); i++)
    met[i] = 0;
  auto isCutFace = [this](S32 f) {
    return f >= 0 && U32(f) < mFaceList.size() && mFaceList[U32(f)].original == 0;
  };

  S32 bestVertex = -1, bestVolume = -1;
  for (U32 vol = 1; vol < mVolumeList.size(); vol++)
    for (S32 e = mVolumeList[vol].edgeList; e != -1; e = mEdgeList[U32(e)].next) {
      const Edge& edge = mEdgeList[U32(e)];
      // Only edges on a face made by a cut are considered; those lying wholly on the original
      // faces are skipped.
      if (!isCutFace(edge.face[0]) && !isCutFace(edge.face[1]))
        continue;
      for (U32 i = 0; i < 2; i++) {
        const U32 v = U32(edge.vertex[i]);
        if (met[v])
          continue;
        // A vertex shared between edges or volumes is measured once, so the first volume in the
        // list that reaches it is the one reported.
        met[v] = 1;
        const F32 d = mDot(mVertexList[v].point, dir);
        if (d < best) {
          best = d;
          bestVertex = S32(v);
          bestVolume = S32(vol);
        }
      }
    }
  if (bestVertex < 0)
    return false;

  const Volume& volume = mVolumeList[U32(bestVolume)];
  record->distance = best;
  record->point = mVertexList[U32(bestVertex)].point;
  record->object = volume.object;
  record->material = volume.material;
  // Among the faces touching the chosen vertex, the plane whose normal points most against dir is
  // reported: with dot products 0.2 and -0.9 the second wins. If none is below 1, the record keeps
  // the plane it had.
  F32 smallest = 1.0f;
  for (S32 e = volume.edgeList; e != -1; e = mEdgeList[U32(e)].next) {
    const Edge& edge = mEdgeList[U32(e)];
    if (edge.vertex[0] != bestVertex && edge.vertex[1] != bestVertex)
      continue;
    for (U32 i = 0; i < 2; i++) {
      const S32 f = edge.face[i];
      if (f < 0 || U32(f) >= mFaceList.size())
        continue;
      const F32 d = mDot(mFaceList[U32(f)].plane, dir);
      if (d < smallest) {
        smallest = d;
        record->plane = mFaceList[U32(f)].plane;
      }
    }
  }
  return true;
}
