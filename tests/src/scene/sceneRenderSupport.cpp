// Test support of the scene layer's drawing (sceneTestSupport.h): the boxes' render images and
// faces, the zone manager's zones, the 3D view over the client scene graph and sceneSetFog.
#include <math.h>
#include <stdio.h>

#include <string>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "gui/guiTSControl.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sceneTestSupport.h"

// ---- TestSceneBox ------------------------------------------------------------------------------

bool TestSceneBox::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // A repeated call with the same state and key stops here, so the box adds at most one image to a
  // state.
  if (isLastState(state, stateKey))
    return false;
  // Marked before the visibility test, so a box that fails the test is not tested again for this
  // state and key.
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = mTranslucent;
  image->sortType = U32(mSortType);
  image->textureSortKey = U32(mSortKey);
  image->tieBreaker = mTieBreaker;
  if (mTranslucent && mSortType == SceneRenderImage::Point)
    state->setImageRefPoint(this, image);
  if (mTranslucent && mSortType == SceneRenderImage::Plane) {
    // The quad across the box's y axis through its centre, in world space.
    const Box3F& b = mObjBox;
    // Midpoint of the y extent: a box from y = -1 to y = 3 gets its quad at y = 1.
    const F32 y = 0.5f * (b.min.y + b.max.y);
    const Point3F local[4] = {Point3F(b.min.x, y, b.min.z), Point3F(b.max.x, y, b.min.z),
                              Point3F(b.max.x, y, b.max.z), Point3F(b.min.x, y, b.max.z)};
    for (U32 i = 0; i < 4; i++) {
      // Scale is applied by hand before the matrix, the same order renderObject uses, so the
      // sorting quad lies inside the drawn box.
      Point3F p(local[i].x * mObjScale.x, local[i].y * mObjScale.y, local[i].z * mObjScale.z);
      mRenderObjToWorld.mulP(p, &image->poly[i]);
    }
    image->plane.set(image->poly[0], image->poly[1], image->poly[2]);
    // The cross product of the two edges leaving corner 0 has the area of the whole quad as its
    // length: edges of 2 and 3 at right angles give 6.
    image->polyArea = mCross(image->poly[1] - image->poly[0], image->poly[3] - image->poly[0]).len();
  }
  state->insertRenderImage(image);
  return false;
}

// Appends the box's label to a console variable, which lets a script or test read the draw order,
// then draws the box in one flat colour. Fog is worked out once, at the centre of the world box,
// so it does not vary across the faces.
void TestSceneBox::renderObject(SceneState* state, SceneRenderImage*) {
  const char* drawn = Con::getVariable("$TestScene::drawn");
  std::string list = drawn ? drawn : "";
  // The separator goes only between labels: "a" followed by "b" gives "a b", with no leading
  // space.
  if (!list.empty())
    list += " ";
  list += mLabel ? mLabel : "";
  Con::setVariable("$TestScene::drawn", list.c_str());

  state->setupObjectProjection(this);
  Point3F center;
  mWorldBox.getCenter(&center);
  const Point3F& cam = state->getCameraPosition();
  const F32 f = state->getHazeAndFog((center - cam).len(), center.z - cam.z);
  const ColorF& fog = state->getFogColor();
  // Linear blend towards the fog colour: f = 0 keeps the box's own colour and f = 1 gives pure
  // fog. Red 0.8 with fog red 0.4 and f = 0.25 gives 0.6 + 0.1 = 0.7. Alpha is not fogged.
  const F32 r = mColor.red * (1.0f - f) + fog.red * f;
  const F32 g = mColor.green * (1.0f - f) + fog.green * f;
  const F32 b = mColor.blue * (1.0f - f) + fog.blue * f;

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  if (mTranslucent) {
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes off, a translucent box is still depth tested but does not block images
    // drawn later behind it.
    wiiglDepthMask(false);
  }
  wiiglColor4f(r, g, b, mColor.alpha);
  const Box3F& bx = mObjBox;
  const F32 x0 = bx.min.x, y0 = bx.min.y, z0 = bx.min.z, x1 = bx.max.x, y1 = bx.max.y,
            z1 = bx.max.z;
  // Six faces, each wound counter-clockwise seen from outside.
  const F32 faces[6][4][3] = {
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // -y
      {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},  // +y
      {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}},  // -x
      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},  // +x
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // +z
      {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}},  // -z
  };
  wiiglBegin(GL_TRIANGLES);
  for (const auto& face : faces) {
    // Two triangles share the diagonal from corner 0 to corner 2 and keep the face's winding,
    // which back-face culling relies on.
    const U32 tri[6] = {0, 1, 2, 0, 2, 3};
    for (U32 i : tri)
      wiiglVertex3f(face[i][0], face[i][1], face[i][2]);
  }
  wiiglEnd();
  if (mTranslucent) {
    // Without this, opaque images drawn afterwards would leave no depth.
    wiiglDepthMask(true);
    wiiglDisable(GL_BLEND);
  }
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}

// ---- TestZoneManager ---------------------------------------------------------------------------

bool TestZoneManager::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // There is no early return for a repeated visit: it would only write the same zone values again.
  setLastState(state, stateKey);
  const SceneState::ZoneState& base = state->getBaseZoneState();
  for (S32 i = 0; i < mZones; i++) {
    const U32 zone = mZoneRangeStart + U32(i);
    // Guards the zone array's end: with a range start of 3, two zones and a state of 4 zones, zone
    // 3 is set and zone 4 is skipped.
    if (zone >= state->getNumZones())
      continue;
    SceneState::ZoneState& zs = state->getZoneState(zone);
    // Each zone gets the base state's whole frustum and viewport, not narrowed by any portal. They
    // have to be filled in along with the render flag, because the zone's clip planes are derived
    // from the frustum once an object is tested against it.
    for (U32 k = 0; k < 4; k++)
      zs.frustum[k] = base.frustum[k];
    zs.viewport = base.viewport;
    zs.render = true;
  }
  return mPortalOut;
}

// ---- TestSceneView -----------------------------------------------------------------------------

class TestSceneView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  DECLARE_CONOBJECT(TestSceneView);
  static void initPersistFields();
  bool processCameraQuery(CameraQuery* query) override;
  void renderWorld(const RectI& updateRect) override;

  Point3F mCameraPos = Point3F(0, 0, 0);
  // Yaw and field of view are held in degrees; processCameraQuery converts them to radians.
  F32 mCameraYaw = 0.0f;
  F32 mFov = 90.0f;
  F32 mNearPlane = 0.1f;
  F32 mFarPlane = 1000.0f;
  // As U32, -1 has all bits set, so the default mask excludes no object type.
  S32 mRenderMask = -1;
  bool mCullBack = true;
};

IMPLEMENT_CONOBJECT(TestSceneView);

void TestSceneView::initPersistFields() {
  Parent::initPersistFields();
  addField("cameraPos", TypePoint3F, Offset(mCameraPos, TestSceneView));
  addField("cameraYaw", TypeF32, Offset(mCameraYaw, TestSceneView));
  addField("fov", TypeF32, Offset(mFov, TestSceneView));
  addField("nearPlane", TypeF32, Offset(mNearPlane, TestSceneView));
  addField("farPlane", TypeF32, Offset(mFarPlane, TestSceneView));
  addField("renderMask", TypeS32, Offset(mRenderMask, TestSceneView));
  addField("cullBack", TypeBool, Offset(mCullBack, TestSceneView));
}

bool TestSceneView::processCameraQuery(CameraQuery* query) {
  query->nearPlane = mNearPlane;
  query->farPlane = mFarPlane;
  query->fov = F32(F64(mFov) * M_PI / 180.0);
  query->cameraMatrix = MatrixF(Point3F(0.0f, 0.0f, F32(F64(mCameraYaw) * M_PI / 180.0)));
  // The position is set last because the assignment above replaces the whole matrix.
  query->cameraMatrix.setPosition(mCameraPos);
  return true;
}

void TestSceneView::renderWorld(const RectI&) {
  // Emptied at the start of each frame, so afterwards the list holds only the labels drawn in this
  // one.
  Con::setVariable("$TestScene::drawn", "");
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  if (mCullBack) {
    wiiglEnable(GL_CULL_FACE);
    wiiglCullFace(GL_BACK);
  }
  if (gClientSceneGraph)
    gClientSceneGraph->renderScene(U32(mRenderMask));
  // Both tests are switched off again so they do not affect whatever is drawn after the view, even
  // when culling was never enabled here.
  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_DEPTH_TEST);
}

// ---- sceneSetFog -------------------------------------------------------------------------------

ConsoleFunction(sceneSetFog, void, 4, 7,
                "(color, fogDistance, visibleDistance [, \"visible min max percent r g b\" ...])") {
  if (!gClientSceneGraph)
    return;
  // Components missing from the string keep these defaults: "0.5 0.5" leaves blue at 0.
  ColorF color = {0, 0, 0, 1};
  dSscanf(argv[1], "%g %g %g", &color.red, &color.green, &color.blue);
  gClientSceneGraph->setFogColor(color);
  gClientSceneGraph->setFogDistance(F32(dAtof(argv[2])));
  gClientSceneGraph->setVisibleDistance(F32(dAtof(argv[3])));
  FogVolume volumes[3] = {};
  U32 count = 0;
  for (S32 i = 4; i < argc && count < 3; i++) {
    FogVolume& v = volumes[count];
    v.color.alpha = 1.0f;
    // Only a string with all seven numbers claims a slot. After a short one count stays put and
    // the next string overwrites the same entry, so a bad argv[4] and a good argv[5] give one
    // volume, in volumes[0].
    if (dSscanf(argv[i], "%g %g %g %g %g %g %g", &v.visibleDistance, &v.minHeight, &v.maxHeight,
                &v.percentage, &v.color.red, &v.color.green, &v.color.blue) == 7)
      count++;
  }
  gClientSceneGraph->setFogVolumes(count, volumes);
}
