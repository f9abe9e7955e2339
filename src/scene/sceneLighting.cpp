// Scene objects' lighting state: light groups by name, and the ambient colour sampled from the
// baked lighting under the object (sceneObject.h, sceneHooks.h).
//
// The sampler casts 100 units straight down in the client container (terrain and interiors
// only, the object's own collision off). On an interior it interpolates the surface's baked
// vertex colours across the triangle under the hit, projected along the plane's dominant axis;
// on the terrain it filters the light map bilinearly. The returned colour eases toward the
// sample at 0.2 per 100 virtual milliseconds per channel; a failed sample drops the easing.
#include <math.h>

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "graphics/gBitmap.h"
#include "math/mMathFn.h"
#include "math/mPlane.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "scene/lightInfo.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"

LightInfo SceneObject::LightingInfo::smAmbientLight;

namespace {

constexpr U32 kTerrainMask = 0x4;
constexpr U32 kInteriorMask = 0x8;
constexpr F32 kSampleDepth = 100.0f;
// The strip-to-list work arrays hold this many positions (a strip of up to 172 windings).
constexpr U32 kMaxPositions = 512;

// The interior sampler's work arrays (one set for the program; main thread only).
U32 sRenderIndices[kMaxPositions];
U32 sSourceIndices[kMaxPositions];
Point3F sPoints[kMaxPositions];

// Per dominant axis x, y, z: that axis first, then the other two.
const U32 BoxIndices[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};

// Clamped to 0..1; NaN (a degenerate triangle projected edge-on) gives 0.
inline F32 unitClamp(F32 v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The strip of `count` windings as a list of positions: (i-2, i-1, i), then (i, i-1, i+1), for
// i = 2, 4, ...; false when it needs more positions than the work arrays hold.
bool stripToList(U32 count, U32* positions, U32* emitted) {
  U32 n = 0;
  for (U32 i = 2; i < count; i += 2) {
    if (n + 3 > kMaxPositions)
      return false;
    positions[n++] = i - 2;
    positions[n++] = i - 1;
    positions[n++] = i;
    if (i + 1 == count)
      break;
    if (n + 3 > kMaxPositions)
      return false;
    positions[n++] = i;
    positions[n++] = i - 1;
    positions[n++] = i + 1;
  }
  *emitted = n;
  return true;
}

// Step 4 of the sampler: the hit on an interior instance. Returns whether the sample is valid;
// `ambient` is written only when a triangle under the point was found.
bool sampleInterior(const RayInfo& hit, ColorF* ambient, bool* haveSample) {
  *haveSample = false;
  if (hit.face < 0)
    return false;
  SceneInteriorSurface s;
  if (!InteriorHooks::getSurface(hit.object, U32(hit.face), &s))
    return false;
  U32 emitted = 0;
  if (!stripToList(s.stripCount, sRenderIndices, &emitted))
    return false;  // more windings than the work arrays hold: as a hit without a surface
  for (U32 k = 0; k < emitted; k++) {
    const U32 source = s.windingStart + sRenderIndices[k];
    if (source >= s.windingCount || s.windings[source] >= s.pointCount)
      return false;  // indices outside the interior's lists
    sSourceIndices[k] = source;
    sPoints[k] = *reinterpret_cast<const Point3F*>(reinterpret_cast<const U8*>(s.points) +
                                                   s.windings[source] * s.pointStride);
  }
  const U32 planeNumber = s.planeIndex & 0x7FFFu;
  if (planeNumber >= s.planeCount)
    return false;

  const SceneObject* obj = hit.object;
  Point3F p;
  obj->getWorldTransform().mulP(hit.point, &p);
  p.convolveInverse(obj->getScale());
  PlaneF plane = s.planes[planeNumber];
  if (s.planeIndex & 0x8000u)
    plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);

  S32 found = -1;
  for (U32 t = 0; t + 2 < emitted && found < 0; t += 3) {
    bool inside = true;
    for (U32 j = 0; j < 3 && inside; j++) {
      const Point3F& a = sPoints[t + j];
      const Point3F& b = sPoints[t + (j + 1) % 3];
      inside = mDot(plane, mCross(p - a, b - a)) >= 0.0f;
    }
    if (inside)
      found = S32(t);
  }
  if (found < 0)
    return true;  // valid, the ambient colour unchanged

  U32 axis = 0;
  F32 largest = mFabs(plane.x);
  if (mFabs(plane.y) >= largest) {
    axis = 1;
    largest = mFabs(plane.y);
  }
  if (mFabs(plane.z) >= largest)
    axis = 2;
  const U32 i0 = BoxIndices[axis][0], i1 = BoxIndices[axis][1], i2 = BoxIndices[axis][2];
  (&p.x)[i0] = 0.0f;

  ColorF colors[3];
  for (U32 j = 0; j < 3; j++) {
    const U32 source = sSourceIndices[found + j];
    if (s.vertexColors && source < s.vertexColorCount) {
      const ColorI& c = s.vertexColors[source];
      colors[j] = ColorF{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
    } else {
      colors[j] = ColorF{1, 1, 1, 1};
    }
  }

  ColorF result{0, 0, 0, 1};
  F32* channels[3] = {&result.red, &result.green, &result.blue};
  for (U32 c = 0; c < 3; c++) {
    Point3F v[3];
    for (U32 j = 0; j < 3; j++) {
      v[j] = sPoints[found + j];
      (&v[j].x)[i0] = (&colors[j].red)[c];
    }
    const PlaneF cp(v[0], v[1], v[2]);
    const F32 value = -(cp.d + (&cp.x)[i1] * (&p.x)[i1] + (&cp.x)[i2] * (&p.x)[i2]) / (&cp.x)[i0];
    *channels[c] = unitClamp(value);
  }
  *ambient = result;
  *haveSample = true;
  return true;
}

ColorF lightMapTexel(const GBitmap* map, F32 qx, F32 qy, F32 h) {
  const U32 tx = U32(S32(floorf(qx / h))) & 511u;
  const U32 ty = U32(S32(floorf(qy / h))) & 511u;
  ColorI texel{0, 0, 0, 255};
  if (!map->getColorBGRA(tx, ty, texel))
    texel = ColorI{0, 0, 0, 255};
  return ColorF{unitClamp(texel.red / 31.0f), unitClamp(texel.green / 31.0f),
                unitClamp(texel.blue / 31.0f), 1.0f};
}

ColorF mix(const ColorF& a, const ColorF& b, F32 f) {
  return ColorF{unitClamp(a.red + (b.red - a.red) * f), unitClamp(a.green + (b.green - a.green) * f),
                unitClamp(a.blue + (b.blue - a.blue) * f), 1.0f};
}

// Step 5: the hit on the terrain, the light map filtered bilinearly (two texels a square).
bool sampleTerrain(const SceneTerrainLightMap& t, const Point3F& hit, ColorF* ambient) {
  const F32 h = F32(t.squareSize) * 0.5f;
  const F32 rx = hit.x - t.position.x, ry = hit.y - t.position.y;
  if (!t.lightMap || !(h > 0.0f) || !isfinite(rx / h) || !isfinite(ry / h) ||
      mFabs(rx / h) > 1e9f || mFabs(ry / h) > 1e9f)
    return false;  // no map, no square size, or a texel number beyond any integer
  ColorF samples[4];
  for (U32 i = 0; i < 4; i++)
    samples[i] = lightMapTexel(t.lightMap, rx + ((i & 1) ? h : 0.0f), ry + ((i & 2) ? h : 0.0f), h);
  const F32 fx = rx / h - floorf(rx / h), fy = ry / h - floorf(ry / h);
  *ambient = mix(mix(samples[0], samples[1], fx), mix(samples[2], samples[3], fx), fy);
  return true;
}

}  // namespace

bool SceneObject::getLightingAmbientColor(ColorF* col) {
  LightingInfo& li = mLightingInfo;
  if (li.mDirty) {
    li.mDirty = false;
    Point3F p;
    mRenderWorldBox.getCenter(&p);
    disableCollision();
    li.mValid = false;
    InteriorHooks::setLightingCastRays(true);
    RayInfo hit;
    const bool any = gClientContainer.castRay(p, p - Point3F(0, 0, kSampleDepth),
                                              kTerrainMask | kInteriorMask, &hit);
    InteriorHooks::setLightingCastRays(false);
    if (any && hit.object) {
      if (InteriorHooks::isInteriorInstance(hit.object)) {
        bool haveSample = false;
        ColorF sample;
        li.mValid = sampleInterior(hit, &sample, &haveSample);
        if (haveSample)
          li.mAmbient = sample;
      } else {
        SceneTerrainLightMap terrain;
        if (TerrainHooks::getLightMap(hit.object, &terrain))
          li.mValid = sampleTerrain(terrain, hit.point, &li.mAmbient);
      }
    }
    enableCollision();
  }

  if (!li.mValid) {
    li.mHasLastColor = false;
    *col = li.mLastColor;
    return true;
  }
  const ColorF target = receiveLMLighting ? li.mAmbient : ColorF{0, 0, 0, 1};
  const U32 now = Platform::getVirtualMilliseconds();
  ColorF out = target;
  if (li.mHasLastColor) {
    const F32 step = 0.2f * F32(now - li.mLastTime) / 100.0f;
    const F32* last = &li.mLastColor.red;
    const F32* goal = &target.red;
    F32* o = &out.red;
    for (U32 c = 0; c < 3; c++) {
      if (goal[c] > last[c])
        o[c] = getMax(getMin(last[c] + step, goal[c]), 0.0f);
      else if (goal[c] < last[c])
        o[c] = getMax(getMin(last[c] - step, 1.0f), goal[c]);
      else
        o[c] = goal[c];
    }
    out.alpha = target.alpha;
  }
  li.mLastTime = now;
  li.mHasLastColor = true;
  li.mLastColor = out;
  *col = out;
  return true;
}

void SceneObject::addLightingFields() {
  addGroup("Lighting");
  addField("receiveSunLight", TypeBool, Offset(receiveSunLight, SceneObject));
  addField("receiveShadows", TypeBool, Offset(receiveShadows, SceneObject));
  addField("receiveLMLighting", TypeBool, Offset(receiveLMLighting, SceneObject));
  addField("useAdaptiveSelfIllumination", TypeBool,
           Offset(useAdaptiveSelfIllumination, SceneObject));
  addField("useCustomAmbientLighting", TypeBool, Offset(useCustomAmbientLighting, SceneObject));
  addField("customAmbientSelfIllumination", TypeBool,
           Offset(customAmbientSelfIllumination, SceneObject));
  addField("customAmbientLighting", TypeColorF, Offset(customAmbientLighting, SceneObject));
  addField("lightGroupName", TypeString, Offset(lightGroupName, SceneObject));
  endGroup("Lighting");
}

void SceneObject::packLightingBlock(NetConnection* connection, BitStream* stream) {
  stream->writeFlag(receiveSunLight);
  stream->writeFlag(receiveShadows);
  stream->writeFlag(useAdaptiveSelfIllumination);
  stream->writeFlag(useCustomAmbientLighting);
  stream->writeFlag(customAmbientSelfIllumination);
  stream->write(customAmbientLighting);
  stream->writeFlag(receiveLMLighting);
  findLightGroup(connection);
  const U32 count =
      mLightGroupIndices.size() < MaxLightIds ? mLightGroupIndices.size() : U32(MaxLightIds);
  stream->writeInt(S32(count), 3);
  for (U32 i = 0; i < count; i++)
    stream->writeInt(mLightGroupIndices[i], LightIdBits);
}

void SceneObject::unpackLightingBlock(BitStream* stream) {
  receiveSunLight = stream->readFlag();
  receiveShadows = stream->readFlag();
  useAdaptiveSelfIllumination = stream->readFlag();
  useCustomAmbientLighting = stream->readFlag();
  customAmbientSelfIllumination = stream->readFlag();
  stream->read(&customAmbientLighting);
  receiveLMLighting = stream->readFlag();
  const U32 count = U32(stream->readInt(3));
  mLightGroupIndices.clear();
  for (U32 i = 0; i < count; i++)
    mLightGroupIndices.push_back(stream->readInt(LightIdBits));
}

void SceneObject::findLightGroup(NetConnection* connection) {
  mLightGroupIndices.clear();
  if (!lightGroupName || !lightGroupName[0])
    return;
  Vector<char> copy;
  const U32 length = dStrlen(lightGroupName);
  copy.setSize(length + 1);
  dMemcpy(copy.address(), lightGroupName, length + 1);
  char* part = copy.address();
  for (;;) {
    char* sep = dStrchr(part, ';');
    if (sep)
      *sep = '\0';
    findLights(part, connection);
    if (!sep)
      break;
    part = sep + 1;
  }
}

void SceneObject::findLights(const char* name, NetConnection* connection) {
  if (!connection || !LightingHooks::present())
    return;
  SimObject* obj = Sim::findObject(name);
  if (!obj)
    return;
  auto append = [&](SimObject* o) {
    NetObject* light = dynamic_cast<NetObject*>(o);
    if (!light || !LightingHooks::isLightObject(o))
      return;
    const S32 index = connection->getGhostIndex(light);
    if (index > -1)
      mLightGroupIndices.push_back(index);
  };
  if (SimGroup* group = dynamic_cast<SimGroup*>(obj)) {
    for (SimObject* member : *group)
      append(member);
  } else {
    append(obj);
  }
}
