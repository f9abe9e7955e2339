// Sorted meshes: the record after the standard one, the back-to-front cluster walk and the
// polygon count of the front chain.
#include "shapes/tsSortedMesh.h"

#include <initializer_list>

#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "shapes/tsShapeInstance.h"

// Loads, saves, counts and draws meshes whose primitives are chained in clusters. assemble lets
// the base class read its record, then reads five counted lists and a flag and range-checks them,
// and render indexes vertices and primitives relying on those checks; disassemble writes the same
// fields in the same order. render and getNumPolys both go through walk, whose visited marks live
// in this one shared vector, so a walk's callback must not start another walk.
BitVector TSSortedMesh::smVisited;

void TSSortedMesh::assemble(bool skip) {
  TSShapeAlloc& alloc = TSShape::alloc;
  const bool triangles = smUseTriangles, oneStrip = smUseOneStrip;
  // Both switches are off only while the base record is read, and are put back before the failure
  // test so that a failed load does not change them for the next mesh.
  smUseTriangles = smUseOneStrip = false;
  TSMesh::assemble(skip);
  smUseTriangles = triangles;
  smUseOneStrip = oneStrip;
  if (alloc.failed())
    return;

  // A count and its words copied into the block; the file's words are returned for the checks
  // (the block copy does not exist in the counting pass).
  auto counted = [&](S32 wordsEach, S32* count, void** copy) -> const S32* {
    const S32 c = alloc.get32();
    // The product is taken in 64 bits: 0x20000000 clusters of 8 words would wrap to 0 in 32 bits
    // and pass.
    if (alloc.failed() || c < 0 || U64(c) * U64(wordsEach) > alloc.left32()) {
      alloc.fail();
      return nullptr;
    }
    *count = c;
    const S32* source = alloc.getPointer32(0);
    *copy = alloc.copyToShape32(c * wordsEach);
    return source;
  };
  S32 nClusters = 0, nStarts = 0, nFirst = 0, nTotals = 0, nCoords = 0;
  void *clusterCopy = nullptr, *startCopy = nullptr, *firstCopy = nullptr, *totalCopy = nullptr,
       *coordCopy = nullptr;
  // A null from one list skips all those after it, so the single test of coords covers all five.
  const S32* clusters = counted(8, &nClusters, &clusterCopy);
  const S32* starts = clusters ? counted(1, &nStarts, &startCopy) : nullptr;
  const S32* firsts = starts ? counted(1, &nFirst, &firstCopy) : nullptr;
  const S32* totals = firsts ? counted(1, &nTotals, &totalCopy) : nullptr;
  const S32* coords = totals ? counted(1, &nCoords, &coordCopy) : nullptr;
  if (!coords)
    return;
  depthWriteAlways = alloc.get32() != 0;
  alloc.checkGuard();
  if (alloc.failed())
    return;
  // A skipped mesh has still consumed its words, which keeps the stream in step for what follows;
  // its lists stay empty.
  clusterArray.set(skip ? nullptr : clusterCopy, skip ? 0 : U32(nClusters));
  frameStartCluster.set(skip ? nullptr : startCopy, skip ? 0 : U32(nStarts));
  frameFirstVertex.set(skip ? nullptr : firstCopy, skip ? 0 : U32(nFirst));
  frameVertexTotal.set(skip ? nullptr : totalCopy, skip ? 0 : U32(nTotals));
  frameFirstTexCoord.set(skip ? nullptr : coordCopy, skip ? 0 : U32(nCoords));
  if (skip)
    return;

  // Cluster ranges inside the regrouped primitives, links inside the clusters, frame spans
  // inside the vertices and coordinates; every frame the mesh draws has its entries.
  const S64 numPrims = drawPrims.size();
  const Cluster* cl = reinterpret_cast<const Cluster*>(clusters);
  // Only the upper bound is tested, since a negative link ends a chain. Loops pass too; walk stops
  // at a visited cluster.
  auto link = [&](S32 c) { return c < nClusters; };
  for (S32 i = 0; i < nClusters; i++)
    if (cl[i].firstPrim < 0 || cl[i].firstPrim > cl[i].endPrim || cl[i].endPrim > numPrims ||
        !link(cl[i].frontNext) || !link(cl[i].backNext)) {
      alloc.fail();
      return;
    }
  ToolVector<Point2F> tverts;
  getUVs(1, tverts);
  const S64 numVerts = vertexArray.size(), numTVerts = tverts.size();
  // Coordinate entries must also cover the vertex frames, because render uses the vertex frame's
  // number when matFrame is 0.
  if (nStarts < vertexFrames || nFirst != nStarts || nTotals != nStarts ||
      nCoords < texCoordFrames || nCoords < nStarts) {
    alloc.fail();
    return;
  }
  for (S32 f = 0; f < nStarts; f++) {
    // Sums are 64-bit so they cannot wrap. With 100 vertices, first 60 and total 40 pass, while
    // total 41 fails.
    const S64 first = firsts[f], total = totals[f], coord = coords[f];
    if (!link(starts[f]) || first < 0 || total < 0 || first + total > numVerts ||
        total < vertsInFrame || coord < 0 || (numTVerts && coord + total > numTVerts)) {
      alloc.fail();
      return;
    }
  }
  // Texture frames past the vertex frames have no total of their own, so vertsInFrame is their
  // span.
  for (S32 f = nStarts; f < nCoords; f++)
    if (coords[f] < 0 || (numTVerts && S64(coords[f]) + vertsInFrame > numTVerts)) {
      alloc.fail();
      return;
    }
}

void TSSortedMesh::disassemble() {
  TSMesh::disassemble();
  TSShapeAlloc& alloc = TSShape::alloc;
  alloc.set32(S32(clusterArray.size()));
  alloc.copyToBuffer32(reinterpret_cast<const S32*>(clusterArray.address()),
                       S32(clusterArray.size() * 8));
  // The lists carry no tags, only counts, so this order has to match the reads in assemble.
  for (const ToolVector<S32>* list :
       {&frameStartCluster, &frameFirstVertex, &frameVertexTotal, &frameFirstTexCoord}) {
    alloc.set32(S32(list->size()));
    alloc.copyToBuffer32(list->address(), S32(list->size()));
  }
  alloc.set32(depthWriteAlways ? 1 : 0);
  alloc.setGuard();
}

S32 TSSortedMesh::getNumPolys() const {
  S32 count = 0;
  walk(0, Point3F(0, 0, 0), true, [&](const Cluster& c) {
    // A strip of n indices holds n - 2 triangles: strips of 5 and 4 indices add 3 + 2 = 5.
    // Clusters reached only through backNext are not counted.
    for (S32 p = c.firstPrim; p < c.endPrim; p++)
      count += drawPrims[U32(p)].indexCount - 2;
  });
  return count;
}

void TSSortedMesh::render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload) {
  if (preload || !instance)
    return;
  // One bound serves the first-vertex and total lists too, as assemble requires equal lengths.
  if (frame < 0 || U32(frame) >= frameStartCluster.size() || matFrame < 0)
    return;
  if (getFlags(FaceCamera)) {
    if (getFlags(FaceCameraZ))
      forceFaceCameraZAxis();
    else
      forceFaceCamera();
  }
  TSShapeInstance::RenderData& r = TSShapeInstance::smRenderData;
  TSMaterialList* materials = instance->builtWith;

  // The eye in mesh space: the translation of the inverse modelview.
  MatrixF modelview;
  dglGetModelview(&modelview);
  modelview.inverse();
  // These elements are the last column of a row-major matrix. A modelview that only moves by (0,
  // 10, 0) puts the eye at (0, -10, 0).
  const Point3F eye(modelview[3], modelview[7], modelview[11]);

  const U32 firstVert = U32(frameFirstVertex[U32(frame)]);
  const S32 count = frameVertexTotal[U32(frame)];
  const U32 coordFrame = matFrame ? U32(matFrame) : U32(frame);
  ToolVector<Point2F> tverts;
  getUVs(1, tverts);
  // The arrays start at the frame's first vertex, so the same indices serve each frame.
  wiiglVertexPointer(3, GL_FLOAT, sizeof(TSVert), &vertexArray[firstVert].vertPoint);
  wiiglNormalPointer(GL_FLOAT, sizeof(TSVert), &vertexArray[firstVert].vertNormal);
  if (coordFrame < frameFirstTexCoord.size() && tverts.size()) {
    const Point2F* coords = tverts.address() + frameFirstTexCoord[coordFrame];
    wiiglTexCoordPointer(2, GL_FLOAT, 0, coords);
    if (r.detailMapMethod == 5 || r.detailMapMethod == 6) {
      wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(r.detailMapTE));
      wiiglTexCoordPointer(2, GL_FLOAT, 0, coords);
      wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(r.baseTE));
    }
  }
  if (r.staticLit) {
    const TSMeshLightInstance* light = instance->lightInstance;
    // Baked colours cover the whole vertex array, hence the offset; if they are missing or too
    // few, the colour array is turned off rather than read past its end.
    if (light && firstVert + U32(count) <= light->colors.size())
      wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, &light->colors[firstVert]);
    else
      wiiglDisableClientState(GL_COLOR_ARRAY);
  }
  const bool lock = dglDoesSupportCompiledVertexArray() && !gOpenGLDisableCVA;
  if (lock)
    wiiglLockArraysEXT(0, count);
  if (depthWriteAlways)
    wiiglDepthMask(1);

  U32 lastWord = TSDrawPrimitive::NoMaterial;
  constexpr U32 kCompared = TSDrawPrimitive::MaterialMask | TSDrawPrimitive::NoMaterial;
  walk(frameStartCluster[U32(frame)], eye, false, [&](const Cluster& c) {
    for (S32 p = c.firstPrim; p < c.endPrim; p++) {
      const TSDrawPrimitive& prim = drawPrims[U32(p)];
      // Only the compared bits trigger a state change, so neighbouring primitives that differ in
      // other bits share one setup.
      if ((prim.materialWord & kCompared) != (lastWord & kCompared)) {
        lastWord = prim.materialWord;
        setMaterialTexture(lastWord, materials);
        setMaterialFlags(lastWord, materials);
        if (depthWriteAlways)
          wiiglDepthMask(1);
      }
      // The top two bits select the mode: 0 gives triangles, 1 a strip, 2 a fan. The U16 cast
      // makes a firstIndex of -1 mean 65535.
      wiiglDrawElements(GLenum(prim.materialWord >> 30) + GL_TRIANGLES, prim.indexCount,
                        GL_UNSIGNED_SHORT, &indexArray[U32(U16(prim.firstIndex))]);
    }
  });

  if (lock)
    wiiglUnlockArraysEXT();
  wiiglDepthMask(0);
}
