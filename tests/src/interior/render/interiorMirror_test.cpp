// The mirror on room 2's wall x = 20 (alpha 0.5) drawn through the real scene graph, GL-like
// device and GPU stand-in, headless: a marker box behind the camera is seen reflected inside the
// mirror's rectangle, under the mirror's own surface blended at alpha 0.5, and nowhere else; a
// camera in the mirror plane opens no portal; two mirrors of one frame clear the stencil once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "interiorFrames.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "interior/mirrorSubObject.h"
#include "scene/sceneState.h"

namespace itest {
namespace {

// A client-side box of one flat colour, drawn in every state that renders it.
class MarkerBox : public SceneObject {
public:
  explicit MarkerBox(const Box3F& worldBox) {
    mNetworkFlags |= GhostFlag;
    mTypeMask = 1;
    Point3F center;
    worldBox.getCenter(&center);
    mObjBox = Box3F(worldBox.min - center, worldBox.max - center);
    MatrixF at(true);
    at.setPosition(center);
    setTransform(at);
  }
  bool onAdd() override {
    if (!SceneObject::onAdd())
      return false;
    resetWorldBox();
    setRenderTransform(mObjToWorld);
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    SceneObject::onRemove();
  }
  bool prepRenderImage(SceneState* state, U32 key, U32, bool) override {
    if (isLastState(state, key))
      return false;
    setLastState(state, key);
    if (state->isObjectRendered(this)) {
      SceneRenderImage* image = new SceneRenderImage;
      image->obj = this;
      state->insertRenderImage(image);
    }
    return false;
  }
  void renderObject(SceneState* state, SceneRenderImage*) override {
    ObjectSpaceDraw draw(state, this);
    wiiglDisable(GL_CULL_FACE);
    wiiglColor4f(color.red, color.green, color.blue, 1);
    const Box3F& b = mObjBox;
    const F32 x[2] = {b.min.x, b.max.x}, y[2] = {b.min.y, b.max.y}, z[2] = {b.min.z, b.max.z};
    // The six faces as two triangles each.
    wiiglBegin(GL_TRIANGLES);
    for (U32 axis = 0; axis < 3; axis++)
      for (U32 side = 0; side < 2; side++) {
        Point3F q[4];
        for (U32 c = 0; c < 4; c++) {
          const U32 u = c == 1 || c == 2, v = c >= 2;
          const U32 i = axis == 0 ? side : u, j = axis == 1 ? side : (axis == 0 ? u : v),
                    k = axis == 2 ? side : v;
          q[c].set(x[i], y[j], z[k]);
        }
        for (U32 t : {0u, 1u, 2u, 0u, 2u, 3u})
          wiiglVertex3f(q[t].x, q[t].y, q[t].z);
      }
    wiiglEnd();
  }
  ColorF color = ColorF{0, 1, 0, 1};
};

int diff(const U8* a, const U8* b, int c) { return int(a[c]) - int(b[c]); }
bool same(const U8* a, const U8* b) {
  return abs(diff(a, b, 0)) <= 2 && abs(diff(a, b, 1)) <= 2 && abs(diff(a, b, 2)) <= 2;
}

class MirrorFrames : public InteriorFrames {
protected:
  GhostInstance* building(const char* file) {
    InteriorInstance* server = new InteriorInstance;
    server->setDataField(StringTable->insert("interiorFile"), nullptr, file);
    if (!server->registerObject()) {
      delete server;
      return nullptr;
    }
    return ghostOf(server);
  }
  static MirrorSubObject* mirrorOf(GhostInstance* b, U32 k) {
    const Vector<InteriorSubObject*>* subs = b->getSubObjects(0);
    return subs && subs->size() > k ? dynamic_cast<MirrorSubObject*>((*subs)[k]) : nullptr;
  }
};

// The eye 8 in front of the wall (y 0..10, z 0..4) at its middle: the mirror covers about
// x 120..520, y 140..300 of the frame. The marker (x 10.5..11, y 4..6, z 1..2, behind the eye)
// is reflected to x 29..29.5, about 19 pixels each side of the centre column.
const Point3F kEye(12, 5, 1.5f), kFacing(1, 0, 0);

TEST_F(MirrorFrames, MarkerBehindTheCameraSeenInTheMirror) {
  GhostInstance* b = building("mirror.dif");
  ASSERT_NE(b, nullptr);
  MirrorSubObject* mirror = mirrorOf(b, 0);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->getSceneZone(), b->getZoneRangeStart() + 1) << "room 2's scene zone";
  EXPECT_FALSE(mirror->isInitialized()) << "a clone builds its reflection on first use";

  MarkerBox* marker = new MarkerBox(Box3F(10.5f, 4, 1, 11, 6, 2));
  ASSERT_TRUE(marker->registerObject());
  const U32 clears = MirrorSubObject::getStencilClearCount();
  golden::Picture green = shoot(kEye, kFacing);
  EXPECT_TRUE(mirror->isInitialized());
  EXPECT_EQ(MirrorSubObject::getStencilClearCount(), clears + 1) << "the portal was opened";
  marker->color = ColorF{1, 0, 0, 1};
  golden::Picture red = shoot(kEye, kFacing);

  // Where the two frames differ is the marker's reflection: the colour change halved by the
  // mirror's alpha, inside the mirror's rectangle round the centre.
  U32 x0 = 640, x1 = 0, y0 = 480, y1 = 0, count = 0;
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++)
      if (!same(green.at(x, y), red.at(x, y))) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        count++;
      }
  ASSERT_GT(count, 400u) << "the marker is seen";
  EXPECT_GE(x0, 280u) << x0 << ".." << x1 << " x " << y0 << ".." << y1;
  EXPECT_LE(x1, 360u);
  EXPECT_GE(y0, 200u);
  EXPECT_LE(y1, 280u);
  EXPECT_NEAR((x0 + x1) / 2.0, 320, 3);
  const U8* g = green.at(320, (y0 + y1) / 2);
  const U8* r = red.at(320, (y0 + y1) / 2);
  EXPECT_NEAR(diff(g, r, 1), 128, 6) << str(g) << " " << str(r);
  EXPECT_NEAR(diff(r, g, 0), 128, 6) << str(g) << " " << str(r);
  EXPECT_NEAR(diff(g, r, 2), 0, 3);
  marker->deleteObject();

  // Nothing reflected outside the mirror: without the marker the frame is the same outside the
  // mirror's rectangle as a frame of the building without a mirror (the wall seen plain).
  golden::Picture mirrored = shoot(kEye, kFacing);
  b->deleteObject();
  ASSERT_NE(InteriorFrames::building(), nullptr);
  golden::Picture plain = shoot(kEye, kFacing);
  U32 changed = 0, outside = 0;
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++) {
      if (same(mirrored.at(x, y), plain.at(x, y)))
        continue;
      changed++;
      if (x < 118 || x > 522 || y < 138 || y > 302)
        outside++;
    }
  EXPECT_GT(changed, 40000u) << "the mirror shows the reflected room";
  EXPECT_EQ(outside, 0u);
}

TEST_F(MirrorFrames, PortalOnlyFromInFrontAndOneStencilClearPerFrame) {
  GhostInstance* b = building("mirrors2.dif");
  ASSERT_NE(b, nullptr);
  MirrorSubObject* first = mirrorOf(b, 0);
  MirrorSubObject* second = mirrorOf(b, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // In the plane (within 0.005) and behind it: no portal, nothing drawn through it.
  U32 clears = MirrorSubObject::getStencilClearCount();
  shoot(Point3F(19.997f, 5, 1.5f), Point3F(-1, 0, 0));
  shoot(Point3F(19.997f, 5, 1.5f), Point3F(1, 0, 0));
  EXPECT_EQ(MirrorSubObject::getStencilClearCount(), clears);

  // Both mirrors offered in each frame, the stencil cleared once a frame.
  shoot(kEye, kFacing);
  EXPECT_TRUE(first->isInitialized());
  EXPECT_TRUE(second->isInitialized());
  EXPECT_EQ(MirrorSubObject::getStencilClearCount(), clears + 1);
  shoot(kEye, kFacing);
  EXPECT_EQ(MirrorSubObject::getStencilClearCount(), clears + 2);
}

}  // namespace
}  // namespace itest
