// Interior drawing through the real scene graph, GL-like device and GPU stand-in, headless: the
// tool's two-room building (solid-colour materials, light maps grey 96 outside, 128 in room 1,
// (192, 160, 128) in room 2) as a client instance at the origin, frames read back from the frame
// buffer. Covers the portal pass (what each view shows, the starting zone, the pixel snapping),
// the zone display lists (recorded once, again after an alarm or skin change), the animated
// light's merge into the light-map texture, and the dynamic-light disc.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "../../graphics/deviceStart.h"
#include "../../graphics/goldenFrame.h"
#include "../interiorFixtures.h"
#include "../interiorGhost.h"
#include "interiorFrames.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "graphics/wiigl_local.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorVis.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightManager.h"
#include "lighting/lightingInstall.h"
#include "scene/lightInfo.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "shapes/tsMaterialList.h"

namespace itest {
namespace {

// A light of the scene: registered with the client's light manager every frame.
class TestLamp : public SimObject {
public:
  LightInfo light;
  void registerLights(LightManager* manager, bool) override {
    manager->qvRegisterGlobalLight(&light);
  }
};

// 2 x light map x material / 255, as the exposure stage draws it.
Rgb lit(Rgb lightMap, Rgb material) {
  auto c = [](int l, int m) { return int(lround(2.0 * l * m / 255.0)); };
  return {c(lightMap.r, material.r), c(lightMap.g, material.g), c(lightMap.b, material.b)};
}
constexpr Rgb kBrick = {200, 80, 60}, kFloor = {90, 90, 90}, kCeiling = {230, 230, 230};
constexpr Rgb kOuterMap = {96, 96, 96}, kRoom1Map = {128, 128, 128};
constexpr Rgb kClear = {0, 0, 0};

// Outside at (5, -8, 1.5) looking +y at the entrance: the centre column shows the background
// above the building, then the outer wall, then room 1's north wall through the entrance (and
// no room 2: the doorway is not in line); inside at (3, 5, 1.5) looking +x through the doorway,
// room 2's colours fill one rectangle round the doorway with the doorway's proportions (2 wide,
// 3 high) and nothing of room 1 inside it.
TEST_F(InteriorFrames, ViewsThroughThePortals) {
  ASSERT_NE(building(), nullptr);
  const Rgb outer = lit(kOuterMap, kBrick), room1Wall = lit(kRoom1Map, kBrick);
  EXPECT_EQ(outer.r, 151);

  golden::Picture out = shoot(Point3F(5, -8, 1.5f), Point3F(0, 1, 0));
  // Row 0 is the top. From the top: background, outer wall, then (the entrance spans z 0..3
  // round the eye height) room 1's north wall.
  EXPECT_TRUE(near(out.at(320, 5), kClear)) << str(out.at(320, 5));
  EXPECT_TRUE(near(out.at(320, 160), outer)) << str(out.at(320, 160));
  EXPECT_TRUE(near(out.at(320, 240), room1Wall)) << str(out.at(320, 240));
  // Nothing but the background, the outer wall and room 1 (its wall, floor and ceiling).
  const Rgb allowed[] = {kClear, outer, room1Wall, lit(kRoom1Map, kFloor),
                         lit(kRoom1Map, kCeiling)};
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++) {
      bool known = false;
      for (const Rgb& c : allowed)
        known |= near(out.at(x, y), c, 6);
      ASSERT_TRUE(known) << "an unexpected colour at " << x << ", " << y << ": "
                         << str(out.at(x, y));
    }

  // Room 2 is every pixel of none of room 1's colours (its light map also carries the hall
  // light's first state, which an inactive light shows).
  golden::Picture in = shoot(Point3F(3, 5, 1.5f), Point3F(1, 0, 0));
  const Rgb room1[] = {room1Wall, lit(kRoom1Map, kFloor), lit(kRoom1Map, kCeiling)};
  auto isRoom1 = [&](const U8* p) {
    for (const Rgb& c : room1)
      if (near(p, c, 6))
        return true;
    return false;
  };
  U32 x0 = 640, x1 = 0, y0 = 480, y1 = 0, count = 0;
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++)
      if (!isRoom1(in.at(x, y))) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        count++;
      }
  ASSERT_GT(count, 100u) << "room 2 seen through the doorway";
  EXPECT_EQ(count, (x1 - x0 + 1) * (y1 - y0 + 1)) << "room 2 fills its rectangle";
  const F64 ratio = F64(y1 - y0 + 1) / F64(x1 - x0 + 1);
  EXPECT_NEAR(ratio, 1.5, 0.15) << x0 << ".." << x1 << " x " << y0 << ".." << y1;
  EXPECT_NEAR((x0 + x1) / 2.0, 320, 2);
  // The walls beside the doorway keep room 1's colour.
  EXPECT_TRUE(near(in.at(x0 - 3, (y0 + y1) / 2), room1Wall)) << str(in.at(x0 - 3, (y0 + y1) / 2));
  EXPECT_TRUE(near(in.at(x1 + 3, (y0 + y1) / 2), room1Wall));
  // The tile wall opposite, seen through the doorway, in room 2's light.
  const U8* far = in.at(320, (y0 + y1) / 2);
  EXPECT_GT(far[2], far[0] + 40) << "tile " << str(far);
}

// The pass itself on the scene state of one view: from room 1 facing the doorway zone 2 is seen
// through a rectangle; a camera behind the doorway's plane (in room 2, the pass started in room
// 1) does not cross it although the doorway is on screen; start zone -1 sees every zone with the
// whole view.
TEST_F(InteriorFrames, PortalPass) {
  GhostInstance* b = building();
  ASSERT_NE(b, nullptr);
  Interior* level0 = b->getDetailLevel(0);
  ASSERT_EQ(level0->getNumZones(), 3u);
  struct Case {
    Point3F eye, forward;
    S32 startZone;
    bool room1, room2, outside;
    const char* what;
  } cases[] = {
      {{3, 5, 1.5f}, {1, 0, 0}, 1, true, false, false, "room 1 facing the doorway"},
      {{15, 5, 1.5f}, {-1, 0, 0}, 1, true, false, true, "behind the doorway's plane"},
      {{3, 5, 1.5f}, {-1, 0, 0}, 1, true, false, false, "room 1 facing away from the doorway"},
      {{5, -8, 1.5f}, {0, 1, 0}, 0, true, false, true, "outside facing the entrance"},
      {{5, -8, 1.5f}, {0, 1, 0}, -1, true, true, true, "every zone"},
  };
  cases[0].room2 = true;
  // The device's projection mode decides the pass's projection: a perspective view.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 1000, false);
  wiiglMatrixMode(GL_MODELVIEW);
  for (const Case& c : cases) {
    MatrixF worldToCamera = cameraAt(c.eye, c.forward);
    worldToCamera.inverse();
    SceneState state(nullptr, 1, -0.5, 0.5, -0.375, 0.375, 0.5, 1000, RectI(0, 0, 640, 480),
                     c.eye, worldToCamera, 500, 1000, ColorF{0, 0, 0, 1}, 0, nullptr,
                     TextureHandle(), 1.0f);
    state.getZoneState(0) = state.getBaseZoneState();  // the outside seen whole
    state.getZoneState(0).render = true;
    level0->prepTempRender(&state, 0, c.startZone, MatrixF(true), Point3F(1, 1, 1), false);
    const Vector<ItrPortalRenderInfo>& info = itrZoneRenderInfo();
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].render, c.outside) << c.what;
    EXPECT_EQ(info[1].render, c.room1) << c.what;
    EXPECT_EQ(info[2].render, c.room2) << c.what;
    if (c.startZone == -1)
      for (U32 z = 0; z < 3; z++) {
        EXPECT_EQ(info[z].viewport.extent.x, 640) << c.what;
        EXPECT_EQ(info[z].frustum[0], -0.5) << c.what;
      }
  }
  // Through the doorway (2 wide, 3 high, 6.75 ahead): a viewport taller than wide round the
  // centre.
  MatrixF worldToCamera = cameraAt(Point3F(3, 5, 1.5f), Point3F(1, 0, 0));
  worldToCamera.inverse();
  SceneState state(nullptr, 1, -0.5, 0.5, -0.375, 0.375, 0.5, 1000, RectI(0, 0, 640, 480),
                   Point3F(3, 5, 1.5f), worldToCamera, 500, 1000, ColorF{0, 0, 0, 1}, 0, nullptr,
                   TextureHandle(), 1.0f);
  state.getZoneState(0) = state.getBaseZoneState();
  state.getZoneState(0).render = true;
  level0->prepTempRender(&state, 0, 1, MatrixF(true), Point3F(1, 1, 1), false);
  const RectI& vp = itrZoneRenderInfo()[2].viewport;
  EXPECT_NEAR(F64(vp.extent.y) / vp.extent.x, 1.5, 0.1);
  EXPECT_NEAR(vp.point.x + vp.extent.x / 2.0, 320, 2);
  EXPECT_NEAR(vp.point.y + vp.extent.y / 2.0, 240, 2);
}

// Pixel snapping: edges go outward to whole pixels, at least one pixel each way, and the frustum
// follows the snapped edges.
TEST(InteriorVis, FixupViewport) {
  const F64 stored[4] = {-1, 1, -0.75, 0.75};
  const RectI vp(0, 0, 640, 480);
  struct Case {
    F64 frustum[4];
    RectI want;
    const char* what;
  } cases[] = {
      {{-1, 1, -0.75, 0.75}, RectI(0, 0, 640, 480), "the whole view"},
      {{0, 0.5, 0, 0.375}, RectI(320, 120, 160, 120), "on pixel edges"},
      {{0.001, 0.002, 0.001, 0.0015}, RectI(320, 239, 1, 1), "a fraction of a pixel"},
      {{0.0001, 0.0031, -0.75, 0.75}, RectI(320, 0, 1, 480), "narrow but whole height"},
      {{0.9999, 1, 0, 0.375}, RectI(639, 120, 1, 120), "at the right edge"},
  };
  for (const Case& c : cases) {
    ItrPortalRenderInfo info;
    for (U32 k = 0; k < 4; k++)
      info.frustum[k] = c.frustum[k];
    itrFixupViewport(stored, vp, info);
    EXPECT_EQ(info.viewport.point.x, c.want.point.x) << c.what;
    EXPECT_EQ(info.viewport.point.y, c.want.point.y) << c.what;
    EXPECT_EQ(info.viewport.extent.x, c.want.extent.x) << c.what;
    EXPECT_EQ(info.viewport.extent.y, c.want.extent.y) << c.what;
    EXPECT_LE(info.frustum[0], c.frustum[0]) << c.what;
    EXPECT_GE(info.frustum[1], c.frustum[1]) << c.what;
  }
}

// Zone lists are recorded once and replayed; an alarm switch and a skin change each re-record
// the drawn zones once; the hall light's merge reaches the light-map texture without a new list.
TEST_F(InteriorFrames, DisplayListsAndAnimatedLight) {
  GhostInstance* b = building();
  ASSERT_NE(b, nullptr);
  const Point3F eye(3, 5, 1.5f), forward(1, 0, 0);  // room 1 and room 2 through the doorway
  const U32 before = InteriorInstance::smNewListCount;
  for (int i = 0; i < 10; i++)
    shoot(eye, forward);
  EXPECT_EQ(InteriorInstance::smNewListCount - before, 2u) << "rooms 1 and 2, once";

  U32 mark = InteriorInstance::smNewListCount;
  b->setAlarmMode(true);
  ASSERT_TRUE(b->inAlarmState());
  for (int i = 0; i < 3; i++)
    shoot(eye, forward);
  EXPECT_EQ(InteriorInstance::smNewListCount - mark, 2u) << "after the alarm switch";
  b->setAlarmMode(false);
  shoot(eye, forward);

  mark = InteriorInstance::smNewListCount;
  b->setSkinBase("winter");
  for (int i = 0; i < 3; i++)
    shoot(eye, forward);
  EXPECT_EQ(InteriorInstance::smNewListCount - mark, 2u) << "after the skin change";

  // The hall light's first state over room 2's floor: its texels become the static map plus
  // the intensity ramp in the light's colour, saturating, in the device texture; the bitmap
  // keeps the static map.
  Interior* it = b->getDetailLevel(0);
  U32 floor = 0;
  while (floor < it->getSurfaceCount() &&
         !(it->surfaceZone[floor] == 1 && it->getSurface(floor).lightCount == 1 &&
           it->getPlane(it->getSurface(floor).planeIndex).z != 0))
    floor++;
  ASSERT_LT(floor, it->getSurfaceCount());
  const Interior::Surface& s = it->getSurface(floor);
  TextureHandle* map = gInteriorLMManager.getHandle(it->getLMHandle(), b->getLMHandle(),
                                                    it->getNormalLMapIndex(floor));
  ASSERT_NE(map, nullptr);
  mark = InteriorInstance::smNewListCount;
  b->activateLight(0, 0);
  golden::Picture lightOn = shoot(eye, forward);
  EXPECT_EQ(InteriorInstance::smNewListCount, mark) << "animated lights keep the lists";

  const GBitmap* bitmap = map->getBitmap();
  ASSERT_NE(bitmap, nullptr);
  const InteriorInstance::LightInfo* info = b->getLightInfo(0);
  const InteriorInstance::LightInfo::StateDataInfo& e = info->stateDataInfo[s.lightStateInfoStart];
  ASSERT_NE(e.curMap, nullptr);
  wiiglBindTexture(GL_TEXTURE_2D, map->getGLName());
  const U8* tiles = static_cast<const U8*>(wiiglGetTexDataKESTRO(GL_TEXTURE_2D));
  ASSERT_NE(tiles, nullptr);
  ASSERT_EQ(wiiglGetTexGXFmtKESTRO(GL_TEXTURE_2D), U32(GX_TF_RGBA8));
  int saturated = 0;
  for (U32 y = 0; y < s.mapSizeY; y++)
    for (U32 x = 0; x < s.mapSizeX; x++) {
      const U32 tx = s.mapOffsetX + x, ty = s.mapOffsetY + y;
      const U8* stat = bitmap->getAddress(tx, ty);
      EXPECT_EQ(stat[0], 192) << "the bitmap keeps the static map";
      U8 merged[3] = {stat[0], stat[1], stat[2]};
      InteriorInstance::intensityMapMerge(merged, 1, 1, e.curMap + y * s.mapSizeX + x,
                                          e.curColor);
      saturated += merged[0] == 255;
      const U32 tile = (ty / 4) * (bitmap->getWidth() / 4) + tx / 4;
      // RGBA8 tiles: the alpha-red pairs of 16 texels, then their green-blue pairs.
      const U8* p = tiles + tile * 64 + ((ty % 4) * 4 + tx % 4) * 2;
      EXPECT_TRUE(p[1] == merged[0] && p[32] == merged[1] && p[33] == merged[2])
          << "texel " << tx << ", " << ty << ": " << int(p[1]) << " " << int(p[32]) << " "
          << int(p[33]) << " for " << int(merged[0]) << " " << int(merged[1]) << " "
          << int(merged[2]);
    }
  EXPECT_GT(saturated, 0) << "some texels saturate";
}

// Deleting the device textures (event 0) drops every instance's zone lists with them: the next
// frame records them again and draws the same picture from the rebuilt textures.
TEST_F(InteriorFrames, TextureFlushDropsTheLists) {
  ASSERT_NE(building(), nullptr);
  const Point3F eye(3, 5, 1.5f), forward(1, 0, 0);
  shoot(eye, forward);
  const golden::Picture before = shoot(eye, forward);
  U32 mark = InteriorInstance::smNewListCount;
  shoot(eye, forward);
  ASSERT_EQ(InteriorInstance::smNewListCount, mark) << "the lists are kept between frames";
  TextureManager::flush();
  const golden::Picture after = shoot(eye, forward);
  EXPECT_EQ(InteriorInstance::smNewListCount - mark, 2u) << "rooms 1 and 2 recorded again";
  EXPECT_TRUE(before.rgb == after.rgb) << "the same picture after the flush";
}

// A static mesh of one translucent strip (a 2 x 2 square 2 ahead, untextured) is drawn by the
// translucent pass only.
TEST_F(InteriorFrames, TranslucentMeshInTheSecondPassOnly) {
  StrukonSimpleMesh mesh;
  mesh.materialList = new TSMaterialList;  // the mesh's own, as read() makes it
  const Point3F corners[] = {Point3F(-1, 2, -1), Point3F(1, 2, -1), Point3F(-1, 2, 1),
                             Point3F(1, 2, 1)};
  for (const Point3F& p : corners) {
    mesh.indices.push_back(U16(mesh.verts.size()));
    mesh.verts.push_back(p);
    mesh.norms.push_back(Point3F(0, -1, 0));
    mesh.diffuseUVs.push_back(Point2F(0, 0));
    mesh.lightmapUVs.push_back(Point2F(0, 0));
  }
  StrukonSimpleMesh::primitive strip = {};
  strip.alpha = true;
  strip.count = 4;
  mesh.primitives.push_back(strip);
  EXPECT_FALSE(mesh.containsPrimitiveType(false));
  EXPECT_TRUE(mesh.containsPrimitiveType(true));

  for (bool translucent : {false, true}) {
    beginFrame(Point3F(0, 0, 0), Point3F(0, 1, 0));
    for (U32 unit : {1u, 0u}) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
      wiiglDisable(GL_TEXTURE_2D);
    }
    wiiglDisable(GL_LIGHTING);
    wiiglDisable(GL_BLEND);
    wiiglDisable(GL_CULL_FACE);
    wiiglColor4f(1, 1, 1, 1);
    mesh.render(translucent, false, false, false, 0, 0);
    const golden::Picture shot = endFrame();
    if (translucent)
      EXPECT_TRUE(near(shot.at(320, 240), Rgb{255, 255, 255})) << str(shot.at(320, 240));
    else
      EXPECT_TRUE(near(shot.at(320, 240), Rgb{0, 0, 0})) << str(shot.at(320, 240));
  }
}

// The merge adds each channel's share with rounding and saturates.
TEST(InteriorLightMerge, SaturatingAdd) {
  struct Case {
    U8 old[3];
    U8 intensity;
    ColorI color;
    U8 want[3];
  } cases[] = {
      {{250, 250, 250}, 10, {255, 255, 255, 255}, {255, 255, 255}},
      {{0, 100, 200}, 128, {255, 128, 2, 255}, {128, 164, 201}},
      {{7, 8, 9}, 0, {255, 255, 255, 255}, {7, 8, 9}},
      {{0, 0, 0}, 255, {255, 255, 255, 255}, {254, 254, 254}},
  };
  for (const Case& c : cases) {
    U8 texel[3] = {c.old[0], c.old[1], c.old[2]};
    InteriorInstance::intensityMapMerge(texel, 1, 1, &c.intensity, c.color);
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(texel[k], c.want[k]) << "channel " << k << " of " << int(c.old[k]);
  }
}

// A point light of radius 3 at 1 unit above room 1's floor, seen from straight above: the
// brightened floor is the disc of radius sqrt(3^2 - 1^2); at exactly 3 units it adds nothing.
TEST_F(InteriorFrames, DynamicLightDisc) {
  ASSERT_NE(building(), nullptr);
  LightManager* manager = gClientSceneGraph->getLightManager();
  ASSERT_NE(manager, nullptr);
  const Point3F eye(5, 5, 3.5f), down(0, 0, -1);
  const golden::Picture dark = shoot(eye, down);

  TestLamp* lamp = new TestLamp;
  ASSERT_TRUE(lamp->registerObject());
  Sim::gLightSet->addObject(lamp);
  LightInfo& light = lamp->light;
  light.mType = LightInfo::Point;
  light.mColor = {1, 1, 1, 1};
  light.mRadius = 3;
  for (F32 height : {1.0f, 3.0f}) {
    light.mPos.set(5, 5, height);
    const golden::Picture shot = shoot(eye, down);
    // The floor lies 3.5 below the eye, the view 90 degrees across: 7 units over 640 pixels.
    const F64 pixelsPerUnit = 320 / 3.5;
    const F64 radius = height < 2 ? sqrt(9.0 - 1.0) * pixelsPerUnit : 0;
    int wrong = 0, brighter = 0;
    for (U32 y = 0; y < 480; y += 2)
      for (U32 x = 0; x < 640; x += 2) {
        const bool up = shot.at(x, y)[0] > dark.at(x, y)[0] + 2;
        brighter += up;
        const F64 r = hypot(x + 0.5 - 320, y + 0.5 - 240);
        if (fabs(r - radius) < 4 + 0.1 * radius)
          continue;  // the disc's edge, where the falloff reaches zero
        wrong += up != (r < radius);
      }
    EXPECT_LT(wrong, 10) << "light at " << height;
    if (height < 2)
      EXPECT_GT(brighter, 1000);
    else
      EXPECT_EQ(brighter, 0) << "a light at its radius from the floor";
  }
}

}  // namespace
}  // namespace itest
