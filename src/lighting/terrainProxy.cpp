// The relight's terrain proxy: the sun march, the shadow-volume square marking, the static light
// pass and the 16-bit light map (relightProxies.h).
#include <math.h>
#include <string.h>

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "interior/interiorInstance.h"
#include "lighting/lightManager.h"
#include "lighting/relightProxies.h"
#include "math/mMathFn.h"
#include "math/mPlaneTransformer.h"
#include "platform/platformAssert.h"
#include "scene/sceneContainer.h"
#include "terrain/terrainBlock.h"

namespace {

// With a unit light direction this is the sine of about 0.57 degrees: a face closer to edge-on
// than that counts as not facing the light.
const F32 kTerrainParallelThresh = 0.01f;
const F32 kTerrainPlaneNormThresh = 0.999f;
const F32 kTerrainPlaneDistThresh = 0.001f;
// Heights are stored in 1/32 world units.
const F32 kTerrainHeightScale = 0.03125f;
const U32 kTerrainMapTexels = SceneLighting::TerrainProxy::MapSize * SceneLighting::TerrainProxy::MapSize;

// Unit-cube tables; corner index i = 4x + 2y + z.
const Point3F kBoxNormals[6] = {Point3F(1, 0, 0),  Point3F(-1, 0, 0), Point3F(0, 1, 0),
                               Point3F(0, -1, 0), Point3F(0, 0, 1),  Point3F(0, 0, -1)};
// Each row goes round its face, so neighbouring entries form the edges that kBoxSharedEdgeMask
// numbers. In row 0 (+x), edge 0 runs from corner 7 to corner 6, both at max y, which is why the
// mask for faces 0 and 2 is 1. Reordering a row means recomputing the masks.
const U32 kBoxVerts[6][4] = {{7, 6, 4, 5}, {0, 2, 3, 1}, {7, 3, 2, 6},
                            {0, 1, 5, 4}, {7, 5, 1, 3}, {0, 4, 6, 2}};
// For face f (row) and face g (column): the edge of f shared with g, bit i = the edge from
// f's kBoxVerts corner i to corner i + 1.
const U32 kBoxSharedEdgeMask[6][6] = {{0, 0, 1, 4, 8, 2}, {0, 0, 2, 8, 4, 1}, {8, 2, 0, 0, 1, 4},
                                     {4, 1, 0, 0, 2, 8}, {1, 4, 8, 2, 0, 0}, {2, 8, 4, 1, 0, 0}};

// Corner 5 is binary 101, so it yields max.x, min.y, max.z.
Point3F boxPoint(const Box3F& box, U32 corner) {
  return Point3F((corner & 4) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                 (corner & 1) ? box.max.z : box.min.z);
}

void addColour(ColorF& dst, const ColorF& add, F32 k) {
  dst.red += add.red * k;
  dst.green += add.green * k;
  dst.blue += add.blue * k;
  dst.alpha += add.alpha * k;
}

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The block's light map as the proxy writes it: 512 x 512 at 16 bits, else nothing is done.
GBitmap* usableLightMap(TerrainBlock* terrain) {
  GBitmap* map = terrain ? terrain->lightMap : nullptr;
  // The size and 2-byte checks stand in for bounds tests in postLight and the cache copies, which
  // go through kTerrainMapTexels 16-bit values in one run.
  if (!map || map->getWidth() != TerrainBlock::LightMapSize ||
      map->getHeight() != TerrainBlock::LightMapSize || map->getBytesPerPixel() != 2)
    return nullptr;
  return map;
}

// The light map changed: the blended-lighting source and texture are made again from it when next
// needed, and the square textures are rebuilt.
void reloadLightMap(TerrainBlock* terrain) {
  terrain->dropLightMapSource();
  terrain->buildMaterialMap();
}

// The height field of a block in world units over the fine grid of the sun march: `p` fine
// samples per square; the square diagonal alternates in a checkerboard ((x + y) even: (0, 0) to
// (1, 1); odd: (1, 0) to (0, 1)).
struct FineHeights {
  const TerrainFile* file;
  S32 p;
  F32 invP;

  // The mask wraps indices round the 256-square block, so square 256 reads column 0 and the
  // right-hand neighbour of the last square is the first one.
  F32 at(S32 sx, S32 sy) const { return F32(file->getHeight(U32(sx) & 255, U32(sy) & 255)) * kTerrainHeightScale; }
  // The division gives the square and the remainder gives u and v in [0, 1), so fx and fy must not
  // be negative. They may equal the fine grid's size, because at() wraps. With p = 2, (3, 0) is
  // square (1, 0) at u = 0.5, v = 0: an odd square, halfway between h00 and h10.
  F32 operator()(S32 fx, S32 fy) const {
    const S32 sx = fx / p, sy = fy / p;
    const F32 u = F32(fx - sx * p) * invP, v = F32(fy - sy * p) * invP;
    const F32 h00 = at(sx, sy), h10 = at(sx + 1, sy), h01 = at(sx, sy + 1),
              h11 = at(sx + 1, sy + 1);
    if (((sx + sy) & 1) == 0) {
      if (u >= v)
        return h00 + u * (h10 - h00) + v * (h11 - h10);
      return h00 + v * (h01 - h00) + u * (h11 - h01);
    }
    if (u + v <= 1.0f)
      return h00 + u * (h10 - h00) + v * (h01 - h00);
    // This is the triangle at (1, 1), so the weights are measured back from h11: u = v = 1 returns
    // h11 and u = 0, v = 1 returns h01.
    return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
  }
};

}  // namespace

// ---- Box shadows ---------------------------------------------------------------------------------

bool relightBoxShadowPlanes(const Box3F& box, const MatrixF& transform, const Point3F& scale,
                            const LightInfo* light, Vector<PlaneF>& planes) {
  // Up to three faces toward the light (a box shows the light at most three).
  U32 faces[3];
  PlaneF facePlanes[3];
  U32 chosen = 0;
  for (U32 i = 0; i < 6 && chosen < 3; i++) {
    const U32 axis = i / 2;
    // The plane equation is n.x + d = 0 with n pointing out of the box. For min.x = -2 the -x face
    // is (-1, 0, 0) with d = -2, which is zero at x = -2.
    const PlaneF objectPlane(kBoxNormals[i].x, kBoxNormals[i].y, kBoxNormals[i].z,
                             (i & 1) ? box.min[axis] : -box.max[axis]);
    PlaneF world;
    mTransformPlane(transform, scale, objectPlane, &world);
    // Strictly toward the light: a face along the light sweeps a flat volume whose planes would
    // cut the box's shadow off the walk.
    if (mDot(world, light->mDirection) < -kTerrainParallelThresh) {
      faces[chosen] = i;
      facePlanes[chosen] = world;
      chosen++;
    }
  }
  // With no face toward the light there is no shadow to bound; the caller's planes are still
  // untouched here.
  if (!chosen)
    return false;
  Point3F corners[8];
  for (U32 c = 0; c < 8; c++) {
    Point3F p = boxPoint(box, c);
    // Scale belongs to object space, so it is applied before the transform rotates and moves the
    // corner.
    p.set(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    transform.mulP(p);
    corners[c] = p;
  }
  ShadowVolumeBSP tree;
  ShadowVolumeBSP::SVPoly* copies[3];
  for (U32 k = 0; k < chosen; k++) {
    ShadowVolumeBSP::SVPoly* poly = tree.createPoly();
    poly->mWindingCount = 4;
    for (U32 v = 0; v < 4; v++)
      poly->mWinding[v] = corners[kBoxVerts[faces[k]][v]];
    poly->mPlane = facePlanes[k];
    // The chosen face looks at the light, while an occluder's front must be the side away from it,
    // so the outward plane is turned round.
    poly->mPlane.neg();
    tree.buildPolyVolume(poly, light);
    // insertPoly consumes its polygon, so the copy is taken first. It must also come after
    // buildPolyVolume, since it carries the volume index that the plane loop looks up.
    copies[k] = tree.copyPoly(poly);
    tree.insertPoly(&tree.root, poly);
  }
  const U32 first = planes.size();
  for (U32 k = 0; k < chosen; k++) {
    U32 mask = 0;
    // An edge shared by two chosen faces lies inside the box's outline as the light sees it, so
    // its plane would cut the combined shadow in two. For faces 0 and 2, face 0 gets mask 1 and
    // loses only the plane of its edge 0. The loop below shifts out one bit per node and so
    // depends on the chain listing edge planes in winding order.
    for (U32 j = 0; j < chosen; j++)
      mask |= kBoxSharedEdgeMask[faces[k]][faces[j]];
    // kNoVolume is not an index into shadowVolumes, so such a polygon must not reach
    // getShadowVolume.
    if (copies[k]->mShadowVolume == ShadowVolumeBSP::kNoVolume)
      continue;
    for (ShadowVolumeBSP::SVNode* node = tree.getShadowVolume(copies[k]->mShadowVolume); node;
         node = node->mFront, mask >>= 1)
      if (!(mask & 1))
        planes.push_back(tree.getPlane(node->mPlaneIndex));
  }
  // Two faces: their shared silhouette may come out twice.
  if (chosen == 2 && planes.size() >= first + 2) {
    const PlaneF& a = planes[first];
    const PlaneF& b = planes[first + 1];
    if (mDot(a, b) > kTerrainPlaneNormThresh && mFabs(a.d - b.d) < kTerrainPlaneDistThresh)
      planes.erase(first);
  }
  for (U32 k = 0; k < chosen; k++) {
    // The turned-round face planes close the volume on the light's side, so that ground between
    // the box and the light is not marked.
    planes.push_back(copies[k]->mPlane);
    tree.recyclePoly(copies[k]);
  }
  return true;
}

// ---- The proxy -----------------------------------------------------------------------------------

SceneLighting::TerrainProxy::TerrainProxy(SceneObject* obj) : ObjectProxy(obj, TerrainKind) {}

// The proxy owns both colour maps and the tree. The lights in staticLights are only borrowed and
// are not deleted here.
SceneLighting::TerrainProxy::~TerrainProxy() {
  delete[] sunLightMap;
  delete[] pointLightMap;
  sunLightMap = pointLightMap = nullptr;
  delete shadowVolumeTree;
  shadowVolumeTree = nullptr;
  squareShadowMask.release();
}

// Yields null when the object is gone or is not a terrain; callers test the result or pass it to
// usableLightMap, which accepts null.
TerrainBlock* SceneLighting::TerrainProxy::getTerrain() const {
  return dynamic_cast<TerrainBlock*>(getObject());
}

// The maps are allocated once but zeroed on each call, because the light passes add to them.
// preLight and light do nothing until this has run.
void SceneLighting::TerrainProxy::init() {
  if (!sunLightMap)
    sunLightMap = new ColorF[kTerrainMapTexels];
  if (!pointLightMap)
    pointLightMap = new ColorF[kTerrainMapTexels];
  memset(sunLightMap, 0, kTerrainMapTexels * sizeof(ColorF));
  memset(pointLightMap, 0, kTerrainMapTexels * sizeof(ColorF));
  squareShadowMask.setSize(SquareCount);
  squareShadowMask.clear();
}

bool SceneLighting::TerrainProxy::preLight(LightInfo* light) {
  if (!usableLightMap(getTerrain()) || !sunLightMap)
    return false;
  if (light->mType == LightInfo::SGStaticPoint || light->mType == LightInfo::SGStaticSpot) {
    // Queued here and lit as one batch later, so the static lights must have gone through preLight
    // before light() is called for the first of them.
    staticLights.push_back(light);
    squareShadowMask.clear();
    return true;
  }
  if (light->mType == LightInfo::Vector) {
    squareShadowMask.clear();
    return true;
  }
  return false;
}

void SceneLighting::TerrainProxy::light(LightInfo* light) {
  TerrainBlock* terrain = getTerrain();
  if (!usableLightMap(terrain) || !sunLightMap)
    return;
  if (light->mType == LightInfo::SGStaticPoint || light->mType == LightInfo::SGStaticSpot) {
    qvLightUniversalPoint(light, terrain);
    return;
  }
  // The tree lives for one call only. If shadows are off it stays without a root, and lightVector
  // then skips the clipping.
  delete shadowVolumeTree;
  shadowVolumeTree = new ShadowVolumeBSP;
  if (light->mType == LightInfo::Vector && LightManager::qvAllowShadows()) {
    if (SceneLighting* lighting = SceneLighting::current())
      for (ObjectProxy* proxy : lighting->getLitObjects()) {
        InteriorProxy* interior = dynamic_cast<InteriorProxy*>(proxy);
        if (!interior || !interior->getObject() ||
            !(interior->getObject()->getTypeMask() & InteriorTypeBit))
          continue;
        // The shadow volumes first: building them gives the proxy its test planes.
        SceneLighting::addInterior(shadowVolumeTree, *interior, light, -1);
        markInteriorShadow(interior);
      }
    // The occluders are collected before any is processed, so the container's list is not being
    // walked while volumes are built. The walk starts after the start link and stops at the end
    // link, and the cast relies on the links between them being scene objects.
    Vector<SceneObject*> statics;
    const Container::Link* end = gClientContainer.getEnd();
    for (const Container::Link* link = gClientContainer.getStart()->next; link != end;
         link = link->next) {
      SceneObject* obj = static_cast<SceneObject*>(const_cast<Container::Link*>(link));
      if ((obj->getTypeMask() & TerrainBlock::StaticOccluderBit) && obj->isCollisionEnabled())
        statics.push_back(obj);
    }
    // Marking comes first and acts as a filter: an object whose box shadow reaches no square adds
    // no volumes to the tree.
    for (SceneObject* obj : statics)
      if (SceneLighting::qvIsCorrectStaticObjectType(obj) && qvMarkStaticShadow(obj, light))
        SceneLighting::addStatic(this, shadowVolumeTree, obj, light, -1);
  }
  lightVector(light);
  delete shadowVolumeTree;
  shadowVolumeTree = nullptr;
}

// Bits are only ever set here, so the shadows of several occluders add up until preLight or init
// clears the mask.
void SceneLighting::TerrainProxy::markSquares(const Vector<U16>& squares) {
  for (U16 s : squares)
    squareShadowMask.set(s);
}

// Both plane lists are tested as one convex volume, so a square is marked only if it reaches the
// front of each plane tested.
bool SceneLighting::TerrainProxy::markInteriorShadow(InteriorProxy* proxy) {
  Vector<PlaneF> planes;
  for (const PlaneF& p : proxy->terrainTestPlanes)
    planes.push_back(p);
  for (const ShadowVolumeBSP::SVPoly* poly : proxy->shadowPolys)
    planes.push_back(poly->mPlane);
  Vector<U16> squares;
  if (!getShadowedSquares(planes, squares))
    return false;
  markSquares(squares);
  return true;
}

// Tests the shadow of the object's bounding box, not its real shape, so it can mark squares the
// object itself does not darken. The later clipping settles how much light they get.
bool SceneLighting::TerrainProxy::qvMarkStaticShadow(SceneObject* object, LightInfo* light) {
  if (!object || !light || light->mType != LightInfo::Vector)
    return false;
  Vector<PlaneF> planes;
  if (!relightBoxShadowPlanes(object->getObjBox(), object->getTransform(), object->getScale(),
                              light, planes))
    return false;
  Vector<U16> squares;
  if (!getShadowedSquares(planes, squares))
    return false;
  markSquares(squares);
  return true;
}

// Returns 0xFFFF if the box lies wholly behind or on some plane, otherwise the mask of planes that
// still cut it. For the plane z = 10 facing up (d = -10), a box from z 4 to 9 is rejected, 4 to 12
// keeps the bit, and 11 to 12 drops it because nothing inside that box needs the test again.
S32 SceneLighting::TerrainProxy::testSquare(const Point3F& min, const Point3F& max, S32 mask,
                                            const Vector<PlaneF>& planes) {
  S32 result = 0;
  for (U32 j = 0; j < planes.size() && j < 16; j++) {
    if (!(mask & (1 << j)))
      continue;
    const PlaneF& plane = planes[j];
    Point3F far, nearest;
    for (U32 a = 0; a < 3; a++) {
      // The corner furthest along the plane normal decides rejection and the opposite one decides
      // full containment, so two corners are enough for the whole box.
      far[a] = plane[a] > 0.0f ? max[a] : min[a];
      nearest[a] = plane[a] > 0.0f ? min[a] : max[a];
    }
    if (mDot(plane, far) <= -plane.d)
      return 0xFFFF;
    if (mDot(plane, nearest) <= -plane.d)
      result |= 1 << j;
  }
  return result;
}

// Walks the terrain's square tree from the whole block (level 8, 256 squares a side) down to
// single squares, dropping each cell that lies outside the planes. An empty plane list rejects
// nothing and yields the whole block.
bool SceneLighting::TerrainProxy::getShadowedSquares(const Vector<PlaneF>& planes,
                                                     Vector<U16>& squares) {
  TerrainBlock* terrain = getTerrain();
  if (!terrain || !terrain->getFilePtr())
    return false;
  struct Entry {
    U8 level;
    U16 mask;
    S32 x, y;
  };
  // Every level pops one entry and pushes four: 1 + 3 x 8 entries at most.
  Entry stack[MaxWalkDepth];
  U32 top = 0;
  // The starting mask covers planes 0 to 7. A later plane is not tested, which can mark extra
  // squares but cannot lose a shadowed one. It also means a real mask from testSquare cannot equal
  // its 0xFFFF reject value.
  stack[top++] = {8, 0xFF, 0, 0};
  const Point3F origin = terrain->getPosition();
  const F32 square = F32(terrain->getSquareSize());
  bool found = false;
  while (top) {
    const Entry e = stack[--top];
    const S32 side = 1 << e.level;
    const GridSquare* cell = terrain->findSquare(e.level, e.x, e.y);
    const Point3F min(origin.x + F32(e.x) * square, origin.y + F32(e.y) * square,
                      F32(cell->minHeight) * kTerrainHeightScale);
    const Point3F max(min.x + square * F32(side), min.y + square * F32(side),
                      F32(cell->maxHeight) * kTerrainHeightScale);
    S32 mask = e.mask;
    // A zero mask means the cell is in front of each tested plane, so its descendants are accepted
    // without further tests.
    if (mask) {
      mask = testSquare(min, max, mask, planes);
      if (mask == 0xFFFF)
        continue;
    }
    if (e.level == 0) {
      // The index is y * 256 + x, the same layout lightVector uses to read the mask: square (3, 2)
      // becomes 515.
      squares.push_back(U16((U32(e.y & 255) << 8) + U32(e.x & 255)));
      found = true;
      continue;
    }
    AssertFatal(top + 4 <= MaxWalkDepth, "getShadowedSquares: walk deeper than its stack");
    const S32 h = side >> 1;
    const U8 level = U8(e.level - 1);
    stack[top++] = {level, U16(mask), e.x + h, e.y + h};
    stack[top++] = {level, U16(mask), e.x, e.y + h};
    stack[top++] = {level, U16(mask), e.x + h, e.y};
    stack[top++] = {level, U16(mask), e.x, e.y};
  }
  return found;
}

// ---- The sun march -------------------------------------------------------------------------------

void SceneLighting::TerrainProxy::lightVector(LightInfo* light) {
  // Marches line by line the way the light travels, carrying the height of the shadow over each
  // sample. A sample at or above that height gets sun, reduced where occluder volumes cover its
  // lexel; the ambient colour goes to lit and shaded samples alike.
  TerrainBlock* terrain = getTerrain();
  if (!terrain || !terrain->getFilePtr() || !sunLightMap)
    return;
  Point3F dir = light->mDirection;
  if (dir.isZero())
    return;
  dir.normalize();
  // Without a horizontal part there is no direction to march in, and the divisions by major below
  // would be by zero.
  if (dir.x == 0.0f && dir.y == 0.0f)
    return;
  const S32 level = mClamp(Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0), 0, 4);
  const bool splits = Con::getBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
  // Each level doubles the samples both ways. At level 1 a square has p = 4 samples a side and a
  // map lexel covers 2 x 2 of them.
  const S32 D = S32(MapSize) << level;  // fine samples a side
  const S32 p = 2 << level;             // fine samples a square
  const S32 blockMask = (1 << level) - 1;
  const F32 square = F32(terrain->getSquareSize());
  const F32 fineSize = square / F32(p);

  // Marching along the larger component keeps r between 0 and 1, so a shadow shifts sideways by at
  // most one sample per line and two neighbours are enough to interpolate it.
  const bool alongX = mFabs(dir.x) >= mFabs(dir.y);
  const F32 major = alongX ? dir.x : dir.y;
  const F32 minor = alongX ? dir.y : dir.x;
  const S32 step = major > 0.0f ? 1 : -1;
  const F32 r = mFabs(minor / major);
  // The shadow reaching sample j of the next line left the current one at j - minor/|major|:
  // the neighbour below j when the light moves up the minor axis.
  const S32 side = minor >= 0.0f ? -1 : 1;
  // The height change of a light ray over one line, negative for a light going down. With dir.z =
  // -0.5, major = 0.5 and samples 4 units apart, the shadow sinks 4 units per line.
  const F32 drop = dir.z / mFabs(major) * fineSize;

  const FineHeights height{terrain->getFilePtr(), p, 1.0f / F32(p)};
  // (line, j) -> fine (x, y).
  auto fineX = [&](S32 line, S32 j) { return alongX ? (step > 0 ? line : D - 1 - line) : j; };
  auto fineY = [&](S32 line, S32 j) { return alongX ? j : (step > 0 ? line : D - 1 - line); };

  // Corner normals of every grid point and the corner weights of each fine offset.
  Vector<Point3F> normals;
  normals.setSize(256 * 256);
  for (S32 y = 0; y < 256; y++)
    for (S32 x = 0; x < 256; x++) {
      Point3F n(0, 0, 1);
      if (!terrain->getNormal(Point2F(F32(x) * square, F32(y) * square), &n, true))
        n.set(0, 0, 1);
      normals[U32(y * 256 + x)] = n;
    }
  Vector<F32> weights;
  weights.setSize(U32(p * p * 4));
  // The corner order (0,0), (1,0), (1,1), (0,1) must match the order in which fineNormal adds its
  // normals.
  const F32 cornerU[4] = {0, 1, 1, 0}, cornerV[4] = {0, 0, 1, 1};
  for (S32 v = 0; v < p; v++)
    for (S32 u = 0; u < p; u++)
      for (U32 k = 0; k < 4; k++) {
        const F32 du = F32(u) / F32(p) - cornerU[k], dv = F32(v) / F32(p) - cornerV[k];
        // A corner's weight falls from 1 at the corner to 0 at one square away. With p = 2, the
        // centre sample is 0.707 from each corner and gives each 0.293. The weights need not add
        // up to 1, so fineNormal normalizes its sum.
        weights[U32((v * p + u) * 4) + k] = 1.0f - getMin(1.0f, mSqrt(du * du + dv * dv));
      }
  auto fineNormal = [&](S32 fx, S32 fy) {
    const S32 sx = fx / p, sy = fy / p;
    const F32* w = &weights[U32(((fy - sy * p) * p + (fx - sx * p)) * 4)];
    const Point3F& n00 = normals[U32(((sy & 255) << 8) + (sx & 255))];
    const Point3F& n10 = normals[U32(((sy & 255) << 8) + ((sx + 1) & 255))];
    const Point3F& n11 = normals[U32((((sy + 1) & 255) << 8) + ((sx + 1) & 255))];
    const Point3F& n01 = normals[U32((((sy + 1) & 255) << 8) + (sx & 255))];
    Point3F n = n00 * w[0] + n10 * w[1] + n11 * w[2] + n01 * w[3];
    if (n.isZero())
      return Point3F(0, 0, 1);
    n.normalize();
    return n;
  };

  // Shadow heights: the pre-pass carries the far side's shadow (the terrain tiles) round to line 0.
  Vector<F32> shadow, next;
  shadow.setSize(U32(D));
  next.setSize(U32(D));
  for (S32 j = 0; j < D; j++)
    shadow[U32(j)] = height(fineX(0, j), fineY(0, j));
  // Captures shadow by reference, so after a swap it reads the line just finished. The index
  // wraps: for j = 0 and side = -1 it takes sample D - 1.
  auto projected = [&](S32 j) {
    return (1.0f - r) * shadow[U32(j)] + r * shadow[U32((j + side + D) % D)] + drop;
  };
  for (S32 line = 1; line < D; line++) {
    for (S32 j = 0; j < D; j++)
      next[U32(j)] = getMax(height(fineX(line, j), fineY(line, j)), projected(j));
    shadow.swap(next);
  }

  const Point3F origin = terrain->getPosition();
  const F32 lexelSize = square * 0.5f;
  // The offset of a lexel's middle sample; at level 0 it is 0 and the lexel's only sample is used.
  const S32 half = (1 << level) / 2;
  F32 fraction[MapSize];
  for (S32 line = 0; line < D; line++) {
    // One fraction per lexel across the march. It is worked out at the lexel's first sample and
    // reused for the rest of its lines, so it is reset only when a new row of lexels begins.
    if ((line & blockMask) == 0)
      for (F32& f : fraction)
        f = 1.0f;
    for (S32 j = 0; j < D; j++) {
      const S32 fx = fineX(line, j), fy = fineY(line, j);
      const S32 mx = fx >> level, my = fy >> level;
      const S32 along = alongX ? my : mx;
      const F32 h = height(fx, fy);
      // Two lexels cover a square each way, so lexel (7, 4) looks up square (3, 2). In unmarked
      // squares the fraction stays 1 and the clipping is saved.
      if ((line & blockMask) == 0 && (j & blockMask) == 0 &&
          squareShadowMask.test(U32(((my >> 1) & 255) << 8) + U32((mx >> 1) & 255))) {
        const Point3F n = fineNormal((mx << level) + half, (my << level) + half);
        const F32 facing = -mDot(n, dir);
        if (facing <= 0.0f) {
          fraction[along] = 0.0f;
        } else if (!splits && shadowVolumeTree && shadowVolumeTree->root) {
          const F32 X = origin.x + F32(mx) * lexelSize, Y = origin.y + F32(my) * lexelSize;
          const S32 x0 = mx << level, y0 = my << level, x1 = (mx + 1) << level,
                    y1 = (my + 1) << level;
          ShadowVolumeBSP::SVPoly* poly = shadowVolumeTree->createPoly();
          poly->mWindingCount = 4;
          poly->mWinding[0].set(X, Y, height(x0, y0));
          poly->mWinding[1].set(X + lexelSize, Y, height(x1, y0));
          poly->mWinding[2].set(X + lexelSize, Y + lexelSize, height(x1, y1));
          poly->mWinding[3].set(X, Y + lexelSize, height(x0, y1));
          Point3F pn;
          // The plane is built from the first three corners. The fourth may lie off it, because a
          // square's diagonal can fold the lexel.
          mCross(poly->mWinding[0] - poly->mWinding[1], poly->mWinding[2] - poly->mWinding[1], &pn);
          if (pn.isZero())
            pn.set(0, 0, 1);
          else
            pn.normalize();
          poly->mPlane = PlaneF(pn.x, pn.y, pn.z, -mDot(poly->mWinding[1], pn));
          // The full area has to be measured first, since getClippedSurfaceArea consumes the
          // polygon. An area of 16 with 4 left unshadowed gives a fraction of 0.25.
          const F32 area = shadowVolumeTree->getPolySurfaceArea(poly);
          const F32 lit = shadowVolumeTree->getClippedSurfaceArea(shadowVolumeTree->root, poly);
          fraction[along] = area > 0.0f ? clamp01(lit / area) : 1.0f;
        }
      }
      const F32 H = projected(j);
      ColorF& lexel = sunLightMap[U32(my) * MapSize + U32(mx)];
      // A sample at or above the incoming shadow height starts a new shadow from its own height.
      // With h = 10 under H = 12 it is shaded, and 12 is carried on to the next line.
      if (h >= H) {
        next[U32(j)] = h;
        const F32 facing = -mDot(fineNormal(fx, fy), dir);
        if (facing > 0.0f)
          addColour(lexel, light->mColor, facing * fraction[along]);
      } else {
        next[U32(j)] = H;
      }
      addColour(lexel, light->mAmbient, 1.0f);
    }
    shadow.swap(next);
  }

  // Each map lexel is the average of its fine samples; the scale covers the whole map.
  const F32 scale = 1.0f / F32(1 << (2 * level));
  // At level 2 a lexel has gathered 16 samples, so the scale is 1/16.
  for (U32 i = 0; i < kTerrainMapTexels; i++) {
    ColorF& c = sunLightMap[i];
    c.red = clamp01(c.red * scale);
    c.green = clamp01(c.green * scale);
    c.blue = clamp01(c.blue * scale);
    c.alpha = clamp01(c.alpha * scale);
  }
}

// ---- Static lights -------------------------------------------------------------------------------

void SceneLighting::TerrainProxy::qvLightUniversalPoint(LightInfo* light, TerrainBlock* terrain) {
  // The first queued light runs the whole batch and calls for the others return here; without this
  // each light would be added once per static light.
  if (staticLights.empty() || staticLights[0] != light || !pointLightMap)
    return;
  // The map is centred on zero. With squares of 8 units the block is 2048 wide and runs from -1024
  // to 1024.
  const F32 extent = F32(terrain->getSquareSize()) * 256.0f;
  const F32 half = 0.5f * extent, lexel = extent / F32(MapSize);
  qvTerrainLightMap map(MapSize, MapSize, terrain);
  map.qvOrigin = Point3D(-half, -half, 0);
  map.qvStepS = Point3D(lexel, 0, 0);
  map.qvStepT = Point3D(0, lexel, 0);
  for (LightInfo* l : staticLights)
    map.qvCalculateLighting(l);
  map.qvMergeLighting(pointLightMap);
}

// ---- Conversion and the cache chunk --------------------------------------------------------------

U16 SceneLighting::TerrainProxy::convertColor(ColorF colour) {
  // Adding 0.5 rounds to the nearest of 32 steps, and clamping first keeps the result within 5
  // bits. Red sits in bits 15 to 11, green in 10 to 6, blue in 5 to 1, and bit 0 is set. Colour
  // (1, 0.5, 0) gives 31, 16, 0, which packs to 0xFC01.
  const U32 r = U32(31.0f * clamp01(colour.red) + 0.5f);
  const U32 g = U32(31.0f * clamp01(colour.green) + 0.5f);
  const U32 b = U32(31.0f * clamp01(colour.blue) + 0.5f);
  return U16((r << 11) | (g << 6) | (b << 1) | 1);
}

void SceneLighting::TerrainProxy::postLight(bool lit) {
  TerrainBlock* terrain = getTerrain();
  GBitmap* map = usableLightMap(terrain);
  if (!lit || !map || !sunLightMap || !pointLightMap)
    return;
  U16* texels = reinterpret_cast<U16*>(map->getWritableBits(0));
  for (U32 i = 0; i < kTerrainMapTexels; i++) {
    const ColorF& s = sunLightMap[i];
    const ColorF& q = pointLightMap[i];
    // Sun and static light are summed unclamped and convertColor limits the total, so 0.8 + 0.6
    // ends at full brightness.
    texels[i] = convertColor(ColorF{s.red + q.red, s.green + q.green, s.blue + q.blue, 1.0f});
  }
  reloadLightMap(terrain);
}

U32 SceneLighting::TerrainProxy::getResourceCRC() {
  TerrainBlock* terrain = getTerrain();
  return terrain ? terrain->getCRC() : 0;
}

bool SceneLighting::TerrainProxy::setPersistInfo(PersistInfo::PersistChunk* chunk) {
  if (!ObjectProxy::setPersistInfo(chunk))
    return false;
  TerrainBlock* terrain = getTerrain();
  GBitmap* map = usableLightMap(terrain);
  // The type check must come before the static_cast, which verifies nothing itself. Each refusal
  // happens before the light map is touched.
  if (chunk->chunkType != PersistInfo::TerrainChunkType || !map)
    return false;
  const PersistInfo::TerrainChunk* info = static_cast<PersistInfo::TerrainChunk*>(chunk);
  if (!info->lightMap)
    return false;
  // The texels are copied as stored, so the chunk must hold kTerrainMapTexels values, the amount
  // getPersistInfo allocates.
  memcpy(map->getWritableBits(0), info->lightMap, kTerrainMapTexels * sizeof(U16));
  reloadLightMap(terrain);
  return true;
}

bool SceneLighting::TerrainProxy::getPersistInfo(PersistInfo::PersistChunk* chunk) {
  if (!ObjectProxy::getPersistInfo(chunk))
    return false;
  GBitmap* map = usableLightMap(getTerrain());
  if (chunk->chunkType != PersistInfo::TerrainChunkType || !map)
    return false;
  PersistInfo::TerrainChunk* info = static_cast<PersistInfo::TerrainChunk*>(chunk);
  // The chunk's previous array is released before it gets a new one. What is saved is the light
  // map as it stands, so postLight has to have written it first.
  delete[] info->lightMap;
  info->lightMap = new U16[kTerrainMapTexels];
  memcpy(info->lightMap, map->getBits(0), kTerrainMapTexels * sizeof(U16));
  return true;
}

// ---- Which proxy ---------------------------------------------------------------------------------

SceneLighting::ObjectProxy* SceneLighting::createProxy(SceneObject* obj) {
  // The new proxy is handed to the caller; an object of neither kind yields null.
  if (dynamic_cast<InteriorInstance*>(obj))
    return new InteriorProxy(obj);
  if (dynamic_cast<TerrainBlock*>(obj))
    return new TerrainProxy(obj);
  return nullptr;
}
