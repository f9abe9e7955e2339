// Frame processing of the game framework (gameProcess.h) and its console variables.
#include "game/gameProcess.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/frameAllocator.h"
#include "core/iTickable.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/objects/shapeBase.h"
#include "game/processList.h"
#include "game/sceneLightingHooks.h"
#include "game/tools/collisionTest.h"
#include "game/tools/showTSShape.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "gui/guiMLTextCtrl.h"
#include "gui/guiTSControl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "shapes/detailManager.h"
#include "sound/audio.h"

F32 gMovementSpeed = 1.0f;

namespace {

// Graphics and GUI preferences that their readers look up by name; bound here so that they exist
// with their defaults from start-up.
bool sUnloadResourcesOnSleep = false;
bool sDisableEXTPalettedTexture = false;
bool sDisableEXTCompiledVertexArray = false;
bool sDisableARBMultitexture = false;
bool sDisableEXTTexEnvCombine = false;
bool sDisableARBTextureCompression = false;
bool sNoEnvColor = false;
F32 sGammaCorrection = 0.5f;
bool sNoDrawArraysAlpha = false;
bool sDisableEXTFogCoord = false;

// The field of view, degrees: the console mirror of the current value ("cameraFov"), the
// default, current and target values, the zoom speed (milliseconds a zoom of 90 degrees takes;
// 0 jumps) and the virtual time of the last update (milliseconds).
F32 sCameraFovMirror = 90.0f;
F32 sDefaultFov = 90.0f;
F32 sCameraFov = 90.0f;
F32 sTargetFov = 90.0f;
S32 sZoomSpeed = 500;
F32 sLastCameraUpdateTime = 0.0f;

// The server container's box search: results kept between containerFindFirst and
// containerFindNext as ids, so that an object deleted in between is skipped.
Vector<U32> sQueryIds;
// Index of the next id to try. There is one list and one index, so a new search ends the one
// before it.
U32 sQueryIndex = 0;

}  // namespace

// The console gets the address of each variable and scripts write to it directly, so the variables
// must live as long as the console does, and no setter or clamp sees such a write.
void GameInit() {
  Con::addVariable("movementSpeed", TypeF32, &gMovementSpeed);
  Con::addVariable("$pref::GUI::unloadResourcesOnSleep", TypeBool, &sUnloadResourcesOnSleep);
  Con::addVariable("$pref::OpenGL::disableEXTPalettedTexture", TypeBool,
                   &sDisableEXTPalettedTexture);
  Con::addVariable("$pref::OpenGL::disableEXTCompiledVertexArray", TypeBool,
                   &sDisableEXTCompiledVertexArray);
  Con::addVariable("$pref::OpenGL::disableARBMultitexture", TypeBool, &sDisableARBMultitexture);
  Con::addVariable("$pref::OpenGL::disableEXTTexEnvCombine", TypeBool, &sDisableEXTTexEnvCombine);
  Con::addVariable("$pref::OpenGL::disableARBTextureCompression", TypeBool,
                   &sDisableARBTextureCompression);
  Con::addVariable("$pref::OpenGL::noEnvColor", TypeBool, &sNoEnvColor);
  Con::addVariable("$pref::OpenGL::gammaCorrection", TypeF32, &sGammaCorrection);
  Con::addVariable("$pref::OpenGL::noDrawArraysAlpha", TypeBool, &sNoDrawArraysAlpha);
  Con::addVariable("$pref::OpenGL::disableEXTFogCoord", TypeBool, &sDisableEXTFogCoord);
  Con::addVariable("$pref::TS::autoDetail", TypeF32, &DetailManager::smDetailScale);
  Con::addVariable("$pref::visibleDistanceMod", TypeF32, &SceneGraph::smVisibleDistanceMod);
  // Scripts can read the field of view here, but writing it does not zoom: GameUpdateCameraFov
  // overwrites the mirror with the current value.
  Con::addVariable("cameraFov", TypeF32, &sCameraFovMirror);
  CollisionTest::consoleInit();
  // The shape viewer's variables exist for scripts from the start.
  ShowInit();
}

bool serverProcess(U32 elapsedMs) { return gServerProcessList.advanceServerTime(elapsedMs); }

F32 GameGetCameraFov() { return sCameraFov; }

// Setting the current value and the target together makes the change immediate;
// GameUpdateCameraFov then finds nothing to zoom.
void GameSetCameraFov(F32 fov) { sCameraFov = sTargetFov = fov; }

void GameSetCameraTargetFov(F32 fov) { sTargetFov = fov; }

// Moves the current value towards the target, offers it to the control object and adopts whatever
// that object accepts. The distance depends on the time since the last call, not on the number of
// calls.
void GameUpdateCameraFov() {
  const F32 now = F32(Platform::getVirtualMilliseconds());
  if (sTargetFov != sCameraFov) {
    const F32 delta = now - sLastCameraUpdateTime;
    // A zoom speed of 0 must not reach the division below. A clock that has not advanced also ends
    // the zoom at once.
    if (sZoomSpeed == 0 || delta <= 0) {
      sCameraFov = sTargetFov;
    } else {
      // At the default speed of 500, a 16 ms frame moves 90 * 16 / 500 = 2.88 degrees, so going
      // from 90 to 45 takes 250 ms.
      const F32 step = 90.0f * delta / F32(sZoomSpeed);
      // Both directions stop exactly on the target instead of passing it. The equality tests here
      // and in GameSetDefaultFov rely on that to recognise a finished zoom.
      if (sCameraFov > sTargetFov) {
        sCameraFov -= step;
        if (sCameraFov < sTargetFov)
          sCameraFov = sTargetFov;
      } else {
        sCameraFov += step;
        if (sCameraFov > sTargetFov)
          sCameraFov = sTargetFov;
      }
    }
  }
  if (GameConnection* connection = GameConnection::getConnectionToServer()) {
    if (connection->isValidControlCameraFov(sCameraFov)) {
      connection->setControlCameraFov(sCameraFov);
    } else if (connection->setControlCameraFov(sCameraFov)) {
      // The control object clamped it to its range: take the result as current and target.
      F32 applied = sCameraFov;
      // Replacing the target as well ends the zoom at the object's limit; otherwise each later
      // update would step out of range again.
      if (connection->getControlCameraFov(&applied))
        sCameraFov = sTargetFov = applied;
    }
  }
  sCameraFovMirror = sCameraFov;
  // Updated even when no zoom is running, so that the first step of a new zoom does not count the
  // idle time before it.
  sLastCameraUpdateTime = now;
}

F32 GameGetDefaultFov() { return sDefaultFov; }
F32 GameGetTargetFov() { return sTargetFov; }
S32 GameGetZoomSpeed() { return sZoomSpeed; }
// Changes only the target; the view gets there over the following GameUpdateCameraFov calls.
void GameSetFov(F32 fov) { sTargetFov = mClampF(fov, 1.0f, 179.0f); }
void GameSetDefaultFov(F32 fov) {
  sDefaultFov = mClampF(fov, 1.0f, 179.0f);
  // A zoom under way keeps its target. At rest the view heads for the new default, even if it was
  // resting elsewhere: at 45, a new default of 100 starts a zoom to 100.
  if (sCameraFov == sTargetFov)
    sTargetFov = sDefaultFov;
}
void GameSetZoomSpeed(S32 ms) { sZoomSpeed = ms < 0 ? 0 : (ms > 2000 ? 2000 : ms); }

// On false the outputs must not be used: the matrix may have been filled in before the velocity
// failed.
bool GameGetCameraTransform(MatrixF* mat, Point3F* velocity) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlCameraTransform(0.0f, mat) &&
         connection->getControlCameraVelocity(velocity);
}

// On false the query may be partly filled, since the camera matrix and the planes are set before
// the field of view is known.
bool GameProcessCameraQuery(CameraQuery* query) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  if (!connection->getControlCameraTransform(0.032f, &query->cameraMatrix))
    return false;
  query->object = connection->getControlObject();
  query->nearPlane = 0.1f;
  // Without a sky the far plane is 1000; a sky's visible distance would hold it.
  query->farPlane = (gClientSceneGraph && gClientSceneGraph->getCurrentSky())
                        ? gClientSceneGraph->getVisibleDistance()
                        : 1000.0f;
  F32 fov = 0;
  if (!connection->getControlCameraFov(&fov))
    return false;
  // The connection gives degrees while the query holds radians: 90 becomes about 1.571.
  query->fov = F32(F64(fov) * M_PI_D / 180.0);
  query->ortho = false;
  return true;
}

void GameRenderWorld() {
  // Resetting the water mark here and at the end discards everything in the frame allocator, so no
  // caller may keep frame memory across this call.
  FrameAllocator::setWaterMark(0);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglDisable(GL_CULL_FACE);
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetCanonicalState();
  if (gClientSceneGraph)
    gClientSceneGraph->renderScene(0xFFFFFFFFu);
  // Without the depth test the collision test's drawing is not hidden by the scene.
  wiiglDisable(GL_DEPTH_TEST);
  collisionTest.render();
  FrameAllocator::setWaterMark(0);
}

// Fills `out` in drawing order, so later colours lie over earlier ones, and returns how many
// entries are in use. Without a connection only the shape's own invincible effect can contribute.
U32 GameFilterQuads(const CameraQuery& query, GameFilterQuad out[GameMaxFilterQuads]) {
  const ShapeBase* shape = dynamic_cast<const ShapeBase*>(query.object);
  if (!shape)
    return 0;
  F32 damageFlash = 0, whiteOut = 0, blackOut = 0;
  if (GameConnection* connection = GameConnection::getConnectionToServer()) {
    damageFlash = connection->getDamageFlash();
    whiteOut = connection->getWhiteOut();
    blackOut = connection->getBlackOut();
  }
  const struct {
    F32 value, cap;
    ColorF colour;
  } filters[] = {
      {damageFlash, 0.76f, ColorF{1, 0, 0, 1}},
      {whiteOut, 1.0f, ColorF{1, 1, 0.92f, 1}},
      {blackOut, 1.0f, ColorF{0, 0, 0, 1}},
      {shape->getInvincibleEffect(), 1.0f, ColorF{0, 0, 1, 1}},
  };
  U32 n = 0;
  for (const auto& f : filters) {
    // Written as a negated comparison so that a NaN is skipped along with zero and negative
    // values.
    if (!(f.value > 0))
      continue;
    // The value becomes the opacity, limited per filter: a damage flash of 0.9 is drawn at 0.76,
    // so the scene stays visible through the red. The alpha is also copied into the colour because
    // drawing uses only that.
    out[n] = {f.colour, f.value < f.cap ? f.value : f.cap};
    out[n].colour.alpha = out[n].alpha;
    n++;
  }
  return n;
}

namespace {
// With both matrices set to identity, corners at -1 and 1 cover the whole viewport whatever camera
// was set. Depth writes are off so that the quad leaves the depth buffer alone. Texturing stays
// disabled on return, and the matrix mode is left at modelview.
void drawFullScreenQuad(const ColorF& colour) {
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDepthMask(0);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglColor4f(colour.red, colour.green, colour.blue, colour.alpha);
  wiiglBegin(GL_TRIANGLE_FAN);
  wiiglVertex3f(-1, -1, 0);
  wiiglVertex3f(-1, 1, 0);
  wiiglVertex3f(1, 1, 0);
  wiiglVertex3f(1, -1, 0);
  wiiglEnd();
  wiiglDisable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglDepthMask(1);
  // Push and pop act on the stack of the current matrix mode, so each pop needs its own mode
  // selected first.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}

// The submerged camera's overlay (GameSetSubmergedOverlay), or none.
void (*sSubmergedOverlay)() = nullptr;
}  // namespace

void GameRenderFilters(const CameraQuery& query) {
  GameFilterQuad quads[GameMaxFilterQuads];
  // Tested here as well because a count of 0 could also mean a shape without active filters, and
  // for that one the overlay must still be drawn.
  if (!dynamic_cast<const ShapeBase*>(query.object))
    return;
  const U32 n = GameFilterQuads(query, quads);
  for (U32 i = 0; i < n; i++)
    drawFullScreenQuad(quads[i].colour);
  if (sSubmergedOverlay)
    sSubmergedOverlay();
}

void GameSetSubmergedOverlay(void (*draw)()) { sSubmergedOverlay = draw; }

void wireCube(F32 size, Point3F pos) {
  // The corner number is built from bits: 4 selects positive x, 2 positive y and 1 positive z, so
  // corner 6 is (1, 1, -1). Scaling by `size` makes it half an edge: size 2 spans 4 units.
  static const Point3F kCorners[8] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                      {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
  static const ColorF kColours[8] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                     {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  // Each row walks around one face, neighbours differing in one axis, so the line loop follows
  // edges and not diagonals.
  static const U8 kFaces[6][4] = {{0, 2, 6, 4}, {0, 2, 3, 1}, {0, 1, 5, 4},
                                  {3, 2, 6, 7}, {7, 6, 4, 5}, {3, 7, 5, 1}};
  wiiglDisable(GL_CULL_FACE);
  for (const auto& face : kFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U8 corner : face) {
      const ColorF& c = kColours[corner];
      wiiglColor4f(c.red, c.green, c.blue, c.alpha);
      const Point3F p = kCorners[corner] * size + pos;
      wiiglVertex3f(p.x, p.y, p.z);
    }
    wiiglEnd();
  }
}

// ---- Scene lighting ------------------------------------------------------------------------------
// The relight is the lighting system's (sceneLightingHooks.h): the 3D views draw nothing while it
// runs.

void GameInstallViewServices() {
  // Starts from a copy of the installed services, so that setting them again changes isLighting
  // and keeps the rest.
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.isLighting = SceneLightingHooks::isLighting;
  GuiTSCtrl::setWorldServices(&services);
}

// ---- Player names, altitude, speed ---------------------------------------------------------------

void GameStrToPlayerName(const char* text, char out[17]) {
  while (*text == ' ' || *text == '_')
    text++;
  // Up to 16 characters are kept, leaving the last of the 17 bytes for the terminator.
  U32 n = 0;
  bool afterSpace = false;
  for (; *text && n < 16; text++) {
    // As an unsigned byte, a character above 127 is not taken for a control character.
    const U8 c = U8(*text);
    if (c < 32 || c == ',' || c == '.' || c == '\'' || c == '`')
      continue;
    const bool space = c == ' ' || c == '_';
    // A run of spaces and underscores shrinks to its first character, and dropped punctuation does
    // not break the run: "a , b" becomes "a b" and "A__b" becomes "A_b".
    if (space && afterSpace)
      continue;
    afterSpace = space;
    out[n++] = char(c);
  }
  out[n] = 0;
}

namespace {
// The control object of the connection to the server when it is a client object.
ShapeBase* clientControlObject() {
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* obj = connection ? connection->getControlObject() : nullptr;
  return obj && obj->isClientObject() ? obj : nullptr;
}
}  // namespace

// `size` must be at least 1, because the last byte is written as the terminator. The result is in
// whole units and never below zero: a height of 12.7 gives "12" and -3 gives "0".
void GameControlObjectAltitude(char* buffer, U32 size) {
  ShapeBase* obj = clientControlObject();
  if (!obj) {
    dStrncpy(buffer, "0", size);
    buffer[size - 1] = 0;
    return;
  }
  Point3F pos = obj->getPosition();
  // For a mounted object the height is that of the lowest corner of the mount's box, found in
  // world space because a tilted mount can have any corner lowest.
  if (ShapeBase* mount = obj->getObjectMount()) {
    const Box3F& box = mount->getObjBox();
    F32 lowest = 0;
    for (U32 i = 0; i < 8; i++) {
      // The bits of i select the corner: 5 takes the maximum x, the minimum y and the maximum z.
      // Scale is applied before the transform, while the corner is still in object space.
      Point3F corner((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                     (i & 1) ? box.max.z : box.min.z);
      corner.convolve(mount->getScale());
      Point3F world;
      mount->getTransform().mulP(corner, &world);
      if (i == 0 || world.z < lowest) {
        lowest = world.z;
        pos = world;
      }
    }
  }
  // No terrain in this system: the altitude is the height above z = 0.
  dSprintf(buffer, size, "%g", mFloor(pos.z > 0 ? pos.z : 0));
}

void GameControlObjectSpeed(char* buffer, U32 size) {
  ShapeBase* obj = clientControlObject();
  if (!obj) {
    dStrncpy(buffer, "0", size);
    buffer[size - 1] = 0;
    return;
  }
  // The length covers all three axes, so falling counts as speed. The digits are cut, not rounded:
  // 12.37 gives "12.3".
  const F32 speed = obj->getVelocity().len();
  const F32 whole = mFloor(speed);
  const F32 tenth = mFloor((speed - whole) * 10);
  dSprintf(buffer, size, "%g.%g", whole, tenth);
}

// ---- Box search ----------------------------------------------------------------------------------

U32 GameContainerFindFirst(U32 mask, const Point3F& centre, const Point3F& extent) {
  // `extent` is half the box: centre 0 and extent 5 search from -5 to 5 on that axis.
  Box3F box;
  box.min = centre - extent;
  box.max = centre + extent;
  SimpleQueryList list;
  gServerContainer.findObjects(box, mask, SimpleQueryList::insertionCallback, &list);
  sQueryIds.clear();
  for (SceneObject* obj : list.mList)
    sQueryIds.push_back(obj->getId());
  sQueryIndex = 0;
  return GameContainerFindNext();
}

// The index moves on before the lookup, so deleted objects are passed over once and for all. 0
// marks the end and is returned again on further calls until a new search starts.
U32 GameContainerFindNext() {
  while (sQueryIndex < sQueryIds.size()) {
    const U32 id = sQueryIds[sQueryIndex++];
    if (Sim::findObject(id))
      return id;
  }
  return 0;
}

// ---- Screenshots ---------------------------------------------------------------------------------

namespace {
// The front buffer into `file` (PNG, or JPEG when jpeg); false, with the message, when the file
// cannot be opened for writing (always, on this console: the disc is read-only).
bool writeFrontBuffer(const char* file, bool jpeg, GBitmap* bitmap, Vector<U8>* pixels) {
  // `bitmap` must have the canvas's size. The file is opened first, so a failure costs no pixel
  // read.
  FileStream stream;
  if (!stream.open(file, Stream::Write)) {
    Con::printf("Failed to open file '%s'.", file);
    return false;
  }
  const Point2I extent = Canvas->getExtent();
  pixels->setSize(U32(extent.x * extent.y * 3));
  wiiglReadBuffer(GL_FRONT);
  wiiglReadPixels(0, 0, extent.x, extent.y, GL_RGB, GL_UNSIGNED_BYTE, pixels->address());
  const U32 row = U32(extent.x) * 3;
  // OpenGL delivers the bottom row first while the bitmap starts at the top, so rows are swapped:
  // with a height of 480, row 0 read goes to row 479.
  for (S32 y = 0; y < extent.y; y++)
    dMemcpy(bitmap->getAddress(0, U32(extent.y - 1 - y)), pixels->address() + U32(y) * row, row);
  if (jpeg)
    bitmap->writeJPEG(stream);
  else
    bitmap->writePNG(stream);
  stream.close();
  return true;
}
}  // namespace

void GameScreenShot(const char* file, const char* format) {
  if (!Canvas)
    return;
  const Point2I extent = Canvas->getExtent();
  GBitmap bitmap(U32(extent.x), U32(extent.y));
  Vector<U8> pixels;
  writeFrontBuffer(file, !dStrcmp(format, "JPEG"), &bitmap, &pixels);
}

void GamePanoramaScreenShot(const char* base, const char* countAndFormat) {
  CameraQuery query;
  if (!Canvas || !GameProcessCameraQuery(&query))
    return;
  SceneObject* obj = dynamic_cast<SceneObject*>(query.object);
  if (!obj)
    return;
  const S32 count = dAtoi(countAndFormat);
  const bool jpeg = !dStrcmp(countAndFormat, "JPEG");
  // Turning by three quarters of the field of view makes neighbouring pictures overlap by a
  // quarter: at 90 degrees each step is 67.5.
  const F32 step = query.fov * 0.75f;
  const Point2I extent = Canvas->getExtent();
  GBitmap bitmap(U32(extent.x), U32(extent.y));
  Vector<U8> pixels;
  // Centres the series on the current view: 5 pictures run from -2 to 2 steps, 4 pictures from -2
  // to 1.
  S32 angle = -(count / 2);
  for (S32 i = 0; i < count; i++, angle++) {
    // Each picture turns the original matrix, so rounding errors do not add up over the series.
    MatrixF mat = query.cameraMatrix;
    mat.mul(MatrixF(Point3F(0, 0, F32(angle) * step)));
    obj->setTransform(mat);
    // The turned view has to be rendered before writeFrontBuffer reads the front buffer, or the
    // picture would show the previous one.
    Canvas->renderFrame(false);
    char name[1024];
    dSprintf(name, sizeof(name), "%s-%d.png", base, S32(i));
    if (!writeFrontBuffer(name, jpeg, &bitmap, &pixels))
      return;
  }
}

// ---- Console functions ---------------------------------------------------------------------------

ConsoleFunction(screenShot, void, 3, 3, "") { GameScreenShot(argv[1], argv[2]); }

ConsoleFunction(lightScene, bool, 1, 3, "") {
  const char* callback = StringTable->insert(argc > 1 ? argv[1] : "");
  // The second argument is one word, compared without regard to case, so at most one flag is set;
  // an unknown word leaves 0.
  U32 flags = 0;
  if (argc > 2) {
    if (!dStricmp(argv[2], "forceAlways"))
      flags |= 1;
    else if (!dStricmp(argv[2], "forceWritable"))
      flags |= 2;
  }
  return SceneLightingHooks::lightScene(callback, flags);
}

ConsoleFunction(strToPlayerName, const char*, 2, 2, "") {
  char name[17];
  GameStrToPlayerName(argv[1], name);
  return GuiMLTextCtrl::stripControlChars(name);
}

ConsoleFunction(setDefaultFov, void, 2, 2, "") { GameSetDefaultFov(F32(dAtof(argv[1]))); }
ConsoleFunction(setZoomSpeed, void, 2, 2, "") { GameSetZoomSpeed(dAtoi(argv[1])); }
ConsoleFunction(setFov, void, 2, 2, "") { GameSetFov(F32(dAtof(argv[1]))); }

ConsoleFunction(getControlObjectAltitude, const char*, 1, 1, "") {
  char* buffer = Con::getReturnBuffer(128);
  GameControlObjectAltitude(buffer, 128);
  return buffer;
}

ConsoleFunction(getControlObjectSpeed, const char*, 1, 1, "") {
  char* buffer = Con::getReturnBuffer(128);
  GameControlObjectSpeed(buffer, 128);
  return buffer;
}

ConsoleFunction(panoramaScreenShot, void, 3, 3, "") { GamePanoramaScreenShot(argv[1], argv[2]); }

namespace {
const char* idText(U32 id) {
  char* buffer = Con::getReturnBuffer(100);
  // Scripts get an empty string instead of "0" when the search has no more results.
  if (id)
    dSprintf(buffer, 100, "%d", S32(id));
  else
    buffer[0] = 0;
  return buffer;
}
}  // namespace

ConsoleFunction(containerFindFirst, const char*, 6, 6, "") {
  // Preset to zero because dSscanf leaves unparsed coordinates alone: "10 20" searches around (10,
  // 20, 0).
  Point3F centre(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &centre.x, &centre.y, &centre.z);
  // A negative extent would swap the box's minimum and maximum, so only its size counts.
  const Point3F extent(mFabs(F32(dAtof(argv[3]))), mFabs(F32(dAtof(argv[4]))),
                       mFabs(F32(dAtof(argv[5]))));
  return idText(GameContainerFindFirst(U32(dAtoi(argv[1])), centre, extent));
}

ConsoleFunction(containerFindNext, const char*, 1, 1, "") { return idText(GameContainerFindNext()); }

// The simulation advances before the camera is read, so the sound listener and the collision test
// use this frame's position. Without a camera both are skipped, while lag detection needs only the
// connection. The result tells what advanceClientTime reported.
bool clientProcess(U32 elapsedMs) {
  ShowTSShape::advanceTime(elapsedMs);
  ITickable::advanceTime(elapsedMs);
  const bool ticked = gClientProcessList.advanceClientTime(elapsedMs);
  MatrixF camera(true);
  Point3F velocity;
  if (GameGetCameraTransform(&camera, &velocity)) {
    alxListenerMatrixF(&camera);
    collisionTest.collide(camera);
  }
  if (GameConnection* connection = GameConnection::getConnectionToServer())
    connection->detectLag();
  alxCadenceUpdate();
  return ticked;
}
