// Debug drawing of the brush, the sharing poly list and the polytope through the GL-like
// device. None of it runs in a frame of the game; tools and tests call it to look at geometry.
#include "collision/convexBrush.h"
#include "collision/optimizedPolyList.h"
#include "collision/polytope.h"
#include "console/console.h"
#include "core/stream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"

namespace {
// A plane of four floats evaluated at p (s = a x + b y + c z + d).
F32 evalPlane(const F32 plane[4], const Point3F& p) {
  return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}
}  // namespace

// Draws each polygon as a fan around its first corner, which fills it properly only when it is
// convex: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). The colours come from the shared
// generator, so drawing advances gRandGen.
void OptimizedPolyList::render() {
  if (mPolyList.empty() || mPoints.empty())
    return;
  for (const Poly& poly : mPolyList) {
    if (poly.vertexCount < 3)
      continue;
    const F32 r = gRandGen.randF();
    const F32 g = gRandGen.randF();
    const F32 b = gRandGen.randF();
    const GLfloat colour[4] = {r, g, b, 1.0f};
    wiiglColor4fv(colour);
    // The material is set as well because, with lighting on, GL takes the surface colour from it
    // and not from the current colour unless colour material is enabled.
    wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    const PlaneF& plane = mPlaneList[poly.plane];
    wiiglBegin(GL_TRIANGLES);
    for (U32 j = 1; j + 1 < poly.vertexCount; j++) {
      const U32 corners[3] = {0, j, j + 1};
      for (U32 c : corners) {
        wiiglNormal3f(plane.x, plane.y, plane.z);
        wiiglVertex3fv(&mPoints[mIndexList[poly.vertexStart + c]].x);
      }
    }
    wiiglEnd();
  }
}

// Draws one face as a fan in the brush's own space, so the caller loads the transform first, as
// render does. An index out of range or a face with fewer than three corners returns false with
// nothing drawn; only the first is logged.
bool ConvexBrush::renderFace(U32 face, bool lightmap) {
  if (face >= U32(mFaces.mPolyList.size())) {
    Con::errorf("ConvexBrush::debugRenderFace(): face is outside range");
    return false;
  }
  const OptimizedPolyList::Poly& poly = mFaces.mPolyList[face];
  if (poly.vertexCount < 3)
    return false;
  const PlaneF& plane = facePlane(face);
  const TexInfo* tex = face < U32(mTexInfos.size()) ? &mTexInfos[face] : nullptr;
  for (U32 i = 1; i + 1 < poly.vertexCount; i++) {
    // Triangle i's lighting record, when the owner stored one.
    const OptimizedPolyList::TriangleLighting* lighting =
        lightmap ? mFaces.getTriangleLighting(poly.triangleLightingStartIndex + i - 1) : nullptr;
    // GL allows no texture binding between begin and end, so each triangle, which may have its own
    // light map, gets its own pair. Unit 0 is made active again for later calls.
    if (lighting) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
      wiiglBindTexture(GL_TEXTURE_2D, lighting->texture);
      wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    }
    wiiglBegin(GL_TRIANGLES);
    const U32 corners[3] = {0, i, i + 1};
    for (U32 c : corners) {
      const Point3F& p = mFaces.mPoints[mFaces.mIndexList[poly.vertexStart + c]];
      wiiglNormal3f(plane.x, plane.y, plane.z);
      if (tex)
        wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB, tex->texGens[0].distToPlane(p),
                                tex->texGens[1].distToPlane(p));
      if (lighting) {
        Point3F lp;
        mLMapTransform.mulP(p, &lp);
        wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB + 1, evalPlane(lighting->sPlane, lp),
                                evalPlane(lighting->tPlane, lp));
      }
      // The vertex call comes last because it takes the normal and texture coordinates current at
      // that moment.
      wiiglVertex3fv(&p.x);
    }
    wiiglEnd();
  }
  return true;
}

// With faceColours the fixed seed repeats the same colour sequence on each call, at the cost of
// reseeding the shared generator. Without it one random colour, picked at face 0, serves the whole
// brush.
void ConvexBrush::render(bool faceColours) {
  wiiglPushMatrix();
  dglMultMatrix(&mTransform);
  wiiglEnable(GL_CULL_FACE);
  wiiglCullFace(GL_BACK);
  if (faceColours)
    gRandGen.setSeed(1978);
  for (U32 face = 0; face < U32(mFaces.mPolyList.size()); face++) {
    if (faceColours || face == 0)
      wiiglColor3f(gRandGen.randF(), gRandGen.randF(), gRandGen.randF());
    renderFace(face, false);
  }
  wiiglDisable(GL_CULL_FACE);
  wiiglPopMatrix();
}

void ConvexBrush::renderEdges(const ColorF& colour) {
  wiiglPushMatrix();
  dglMultMatrix(&mTransform);
  wiiglColor4f(colour.red, colour.green, colour.blue, colour.alpha);
  wiiglBegin(GL_LINES);
  for (const OptimizedPolyList::Edge& e : mFaces.mEdgeList) {
    // A bad edge is skipped whole: GL_LINES pairs up vertices, and a lone one would shift the
    // lines after it.
    if (e.vertexes[0] < 0 || e.vertexes[1] < 0 || e.vertexes[0] >= S32(mFaces.mPoints.size()) ||
        e.vertexes[1] >= S32(mFaces.mPoints.size()))
      continue;
    wiiglVertex3fv(&mFaces.mPoints[e.vertexes[0]].x);
    wiiglVertex3fv(&mFaces.mPoints[e.vertexes[1]].x);
  }
  wiiglEnd();
  wiiglPopMatrix();
}

// Walks each volume's edge chain through the next indices until one is negative or out of range.
// Volume 0 is grey; volume 1 and those after it are white, since the colour stays current.
void Polytope::render() {
  if (mVertexList.empty() || mVolumeList.empty())
    return;
  const S32 vertexCount = mVertexList.size();
  wiiglBegin(GL_LINES);
  for (U32 v = 0; v < U32(mVolumeList.size()); v++) {
    if (v == 0)
      wiiglColor3f(0.5f, 0.5f, 0.5f);
    else if (v == 1)
      wiiglColor3f(1.0f, 1.0f, 1.0f);
    // Chains are bounded by the edge count (a chain never holds an edge twice).
    U32 steps = 0;
    for (S32 e = mVolumeList[v].edgeList; e >= 0 && e < S32(mEdgeList.size()) &&
                                           steps < U32(mEdgeList.size());
         e = mEdgeList[e].next, steps++) {
      const Edge& edge = mEdgeList[e];
      if (edge.vertex[0] < 0 || edge.vertex[1] < 0 || edge.vertex[0] >= vertexCount ||
          edge.vertex[1] >= vertexCount)
        continue;
      wiiglVertex3fv(&mVertexList[edge.vertex[0]].point.x);
      wiiglVertex3fv(&mVertexList[edge.vertex[1]].point.x);
    }
  }
  wiiglEnd();
}
