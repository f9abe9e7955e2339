// The shape viewer (showTSShape.h): the viewer's shapes, its 3D view and the "show" functions.
#include "game/tools/showTSShape.h"

#include <math.h>

#include "platform/platform.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/resManager.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/materialList.h"
#include "graphics/wiigl.h"
#include "gui/guiTextCtrl.h"
#include "gui/lists/guiTextListCtrl.h"
#include "gui/tools/guiSliderCtrl.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "shapes/tsShapeConstructor.h"
#include "shapes/tsShapeInstance.h"

// Shows shapes in a 3D view that scripts and GUI controls steer. showShapeLoad builds a shape and
// registers it; onAdd then puts it into the client scene and "showSet" and makes it currentShow,
// the shape the other console functions work on. advanceTime animates the shapes of the set,
// exchanges values with the sliders and moves the camera held in sShow. ShowTSCtrl draws from that
// camera through the client scene graph, which comes back to prepRenderImage and renderObject.
// ShowInit binds the movement and camera variables that scripts write.
IMPLEMENT_CONOBJECT(ShowTSCtrl);

// Set by onAdd to the newest shape and cleared by onRemove. It does not own the shape, and it can
// be null while "showSet" still holds others.
ShowTSShape* ShowTSShape::currentShow = nullptr;

namespace {

// The one camera and input state behind the shapes, the view and the console functions. ShowInit
// hands addresses of its fields to the console, so it has to stay in place for as long as those
// variables exist. orbitPos points into a shape and is not owned.
ShowState sShow = {
    Point3F(0, 0, 0), Point3F(0, 0, 0), MatrixF(true), nullptr, 10.0f, 1.0f, 0.2f, 20.0f,
    false,            0.0f,             0.0f,          {0, 0, 0, 0, 0, 0},      1.0f,
};

// Indexes sShow.movement. The order must match the variable names in ShowInit, or a key would move
// the camera in the wrong direction.
enum Movement { Forward = 0, Backward, Up, Down, Left, Right };

// The light of the viewer's shapes.
Point4F sLightDir(0.57f, 0.57f, -0.57f, 0.0f);
// These start values are written to the sliders on the first pass through advanceTime; afterwards
// the sliders overwrite them.
F32 sAmbR = 0.7f, sAmbG = 0.7f, sAmbB = 0.7f;
F32 sDiffR = 0.9f, sDiffG = 0.9f, sDiffB = 0.9f;
F32 sEmapAlpha = 0.0f;
// False until advanceTime has made its first pass over the lighting sliders, which decides whether
// values flow to the sliders or from them.
bool sInitLightingSliders = false;
// The environment map every viewer shape is given ("emap.bmp" at the disc's root), loaded with
// the first shape and released with the last, so no texture outlives the shapes using it.
MaterialList* sEmapList = nullptr;
// Counts constructed shapes, including those whose file failed to load, so that each destructor's
// decrement has its match.
U32 sLiveShapes = 0;

// A missing object and an object of another class both come back as null, so one test by the
// caller covers both.
template <class T> T* findNamed(const char* name) {
  return dynamic_cast<T*>(Sim::findObject(name));
}

void setField(SimObject* obj, const char* field, const char* value) {
  obj->setDataField(StringTable->insert(field), nullptr, value);
}

void setFieldF(SimObject* obj, const char* field, F32 value) {
  char buffer[64];
  dSprintf(buffer, sizeof(buffer), "%g", value);
  setField(obj, field, buffer);
}

SimSet* showSet() { return findNamed<SimSet>("showSet"); }

// The camera's rotation: yaw about z times pitch about x.
MatrixF cameraRotation() {
  // Pitch is applied first and yaw second, which keeps the camera's right axis horizontal: the
  // view never rolls. camRot.y is not used.
  const MatrixF yaw(Point3F(0.0f, 0.0f, sShow.camRot.z));
  const MatrixF pitch(Point3F(sShow.camRot.x, 0.0f, 0.0f));
  MatrixF rot;
  rot.mul(yaw, pitch);
  return rot;
}

void rebuildCameraMatrix() {
  // The assignment replaces the whole matrix, position included, so the position has to be set
  // after it.
  sShow.cameraMatrix = cameraRotation();
  sShow.cameraMatrix.setPosition(sShow.camPos);
}

// Column 0 is right, 1 is forward and 2 is up. The matrix is rebuilt on each call, so a change to
// camRot made just before is already seen.
Point3F cameraAxis(S32 column) {
  rebuildCameraMatrix();
  Point3F axis;
  sShow.cameraMatrix.getColumn(column, &axis);
  return axis;
}

// The selected row of a text list, or -1.
S32 selectedRow(GuiTextListCtrl* list) { return list ? list->getSelectedCell().y : -1; }

// The thread accessors of the shape index their arrays unchecked; console functions pass a
// script's or a list's number through here first. A null shape and row -1 both fail.
bool validThread(ShowTSShape* shape, S32 th) {
  return shape && th >= 0 && th < shape->getThreadCount();
}

// The companion script of a shape file (NAME.dts -> NAME.cs) runs only when the disc's resource
// paths hold it: a shape name can never make exec reach a file outside them.
void runCompanionScript(const char* shapeName) {
  const char* dts = dStrstr(shapeName, ".dts");
  if (!dts)
    return;
  char script[ShowTSShape::MaxShapeName + 4];
  // Text after the suffix is kept: "a/b.dts" gives "a/b.cs". The result is one character shorter
  // than the shape name, so it fits the buffer.
  dSprintf(script, sizeof(script), "%.*s.cs%s", S32(dts - shapeName), shapeName, dts + 4);
  if (ResourceManager && ResourceManager->find(script))
    Con::executef(2, "exec", script);
}

}  // namespace

ShowState& showState() { return sShow; }

void showDetailFromSlider(F32 value, S32* detail, F32* blend) {
  // The conversion cuts the fraction off: 2.25 gives detail 2 and blend 0.75, and 2.0 gives detail
  // 2 and blend 1. render does the reverse when it moves the slider: 2 + 1 - 0.75 = 2.25.
  const F32 whole = F32(S32(value));
  *detail = S32(value);
  *blend = 1.0f - (value - whole);
}

// ---- the shape -----------------------------------------------------------------------------------

ShowTSShape::ShowTSShape(const char* shapeName) {
  sLiveShapes++;
  mTypeMask = StaticObjectType;
  // A longer name is cut to MaxShapeName - 1 characters; the terminator is written separately
  // because a strncpy-style copy adds none when the name fills the space.
  dStrncpy(mShapeName, shapeName, MaxShapeName - 1);
  mShapeName[MaxShapeName - 1] = 0;
  // Runs before the load, so whatever the script sets up is in place when the shape is read.
  runCompanionScript(mShapeName);

  Resource<TSShape> shape;
  if (ResourceManager)
    shape = ResourceManager->load(mShapeName);
  // Without an instance onAdd refuses the shape. Most other methods use the instance unchecked, so
  // the caller must test shapeLoaded first.
  if (!shape)
    return;
  mShapeInstance = new TSShapeInstance(shape, true, nullptr);  // lit by the viewer's own light
  if (!sEmapList) {
    sEmapList = new MaterialList;
    const char* names[] = {"emap.bmp"};
    sEmapList->set(1, names);
    sEmapList->load("");
  }
  mShapeInstance->setEnvironmentMap(sEmapList->getMaterial(0));
  if (!shape->sequences.empty())
    newThread();
  // The centre of the shared shape: every instance of this shape sees it.
  shape->bounds.getCenter(&shape->center);
  // Needs both the instance and the centre computed above, because mCentre is derived from them.
  setPosition(sShow.camPos);
}

ShowTSShape::~ShowTSShape() {
  // The camera may be orbiting a point inside this object. Clearing the pointer keeps
  // handleMovement from reading freed memory.
  if (sShow.orbitPos == &mCentre)
    sShow.orbitPos = nullptr;
  // The instance refers to a material of the shared list, so it goes before the list does.
  delete mShapeInstance;
  if (--sLiveShapes == 0) {
    delete sEmapList;
    sEmapList = nullptr;
  }
}

bool ShowTSShape::onAdd() {
  if (!Parent::onAdd() || !mShapeInstance)
    return false;
  // Measures the orbit distance from the shape's present position, so the shape must be placed
  // before it is registered.
  orbitUs();
  gClientContainer.addObject(this);
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(this);
  mObjBox = mShapeInstance->getShape()->bounds;
  // The world box is derived from mObjBox, which therefore has to be set first.
  resetWorldBox();
  // The first shape creates the set under the name that advanceTime looks up. Later shapes find it
  // and join it.
  SimSet* set = showSet();
  if (!set) {
    set = new SimSet;
    set->registerObject("showSet");
    Sim::gRootGroup->addObject(set);
  }
  set->addObject(this);
  currentShow = this;
  return true;
}

void ShowTSShape::onRemove() {
  // The shape leaves the scene graph and the container before the parent's removal, so neither
  // keeps a pointer to an object that is going away.
  if (getSceneGraph())
    getSceneGraph()->removeObjectFromScene(this);
  if (getContainer())
    getContainer()->removeObject(this);
  // No other shape of the set takes over. The pointer is cleared before the refresh, which then
  // finds no current shape and empties both lists.
  if (currentShow == this) {
    currentShow = nullptr;
    showUpdateThreadControl();
  }
  Parent::onRemove();
}

// mThreads, mPlaying and mThreadScales run in parallel by thread index, so each addition or
// removal must touch all three. A new thread plays sequence 0 from position 0 at scale 1; a shape
// without sequences gets none.
void ShowTSShape::newThread() {
  if (!mShapeInstance || mShapeInstance->getShape()->sequences.empty())
    return;
  TSThread* thread = mShapeInstance->addThread();
  mShapeInstance->setSequence(thread, 0, 0.0f);
  mThreads.push_back(thread);
  mPlaying.push_back(true);
  mThreadScales.push_back(1.0f);
}

// Later threads move down one index: after deleting thread 1 of 0, 1 and 2, the old thread 2
// answers to 1. An index held across this call may name another thread.
void ShowTSShape::deleteThread(S32 th) {
  if (th < 0 || th >= getThreadCount())
    return;
  // The thread is destroyed while the array still holds its pointer; erasing first would lose it.
  mShapeInstance->destroyThread(mThreads[th]);
  mThreads.erase(U32(th));
  mPlaying.erase(U32(th));
  mThreadScales.erase(U32(th));
}

// p is the shape's origin, not its centre. The call also passes on any rotation already written to
// mObjectTransform, which is why turning and ground motion change the matrix first and then call
// this. A camera orbiting mCentre follows at its next update.
void ShowTSShape::setPosition(const Point3F& p) {
  // Stick to ground follows a terrain's height; the client scene never holds one here.
  mCentre = p + mShapeInstance->getShape()->center;
  mObjectTransform.setPosition(p);
  setTransform(mObjectTransform);
}

void ShowTSShape::addGroundTransform(const MatrixF& ground) {
  MatrixF moved;
  // The ground motion is multiplied on the right, so it acts in the shape's own frame: a turned
  // shape walks the way it faces.
  moved.mul(mObjectTransform, ground);
  mObjectTransform = moved;
  setPosition(mObjectTransform.getPosition());
}

void ShowTSShape::orbitUs() {
  // Must be set before setOrbit, which clamps the distance to it. The camera then stays at least
  // one shape radius from the centre.
  sShow.minOrbitDist = mShapeInstance->getShape()->radius;
  setOrbit(&mCentre, false);
}

S32 ShowTSShape::getCurrentDetail() const { return mShapeInstance->getCurrentDetail(); }
S32 ShowTSShape::getNumDetails() const { return mShapeInstance->getNumDetails(); }
S32 ShowTSShape::getSequenceCount() const {
  return S32(mShapeInstance->getShape()->sequences.size());
}
const char* ShowTSShape::getSequenceName(S32 seq) const {
  const TSShape* shape = mShapeInstance->getShape();
  const char* name = shape->getName(shape->sequences[U32(seq)].nameIndex);
  // An unnamed sequence gives an empty string, so the list code can compare and add names without
  // a null test.
  return name ? name : "";
}
S32 ShowTSShape::getThreadSequence(S32 th) const {
  return mShapeInstance->getSequence(mThreads[th]);
}
F32 ShowTSShape::getThreadPos(S32 th) const { return mShapeInstance->getPos(mThreads[th]); }
bool ShowTSShape::isThreadInTransition(S32 th) const {
  return mShapeInstance->isInTransition(mThreads[th]);
}
void ShowTSShape::setThreadSequence(S32 th, S32 seq) {
  // The new sequence starts at the position the thread had, not at its beginning.
  mShapeInstance->setSequence(mThreads[th], seq, mShapeInstance->getPos(mThreads[th]));
}
void ShowTSShape::transitionToSequence(S32 th, S32 seq, F32 pos, F32 duration, bool play) {
  mShapeInstance->transitionToSequence(mThreads[th], seq, pos, duration, play);
}
void ShowTSShape::setThreadPos(S32 th, F32 pos) {
  // advancePos takes a step, so the target becomes a difference: going from 0.7 to 0.2 advances by
  // -0.5.
  mShapeInstance->advancePos(mThreads[th], pos - getThreadPos(th));
}

// Positions are fractions of a sequence, so elapsed seconds are divided by its length. With all
// scales at 1, 50 ms of a 2 second sequence advance it by 0.05 / 2 = 0.025. During a transition
// the transition's own duration is the divisor.
void ShowTSShape::advanceTimeInstance(U32 ms) {
  const F32 dt = 0.001f * F32(ms) * mTimeScale;
  for (S32 i = 0; i < getThreadCount(); i++) {
    if (!mPlaying[i])
      continue;
    TSThread* thread = mThreads[i];
    const F32 d = dt * mThreadScales[i];
    const TSShape::Sequence* seq = thread->getSequence();
    const F32 duration = thread->isInTransition() ? thread->getTransitionDuration()
                                                  : (seq ? seq->duration : 0.0f);
    // A sequence without length has no position to move along.
    if (duration > 0.0f)
      mShapeInstance->advancePos(thread, thread->getTimeScale() * d / duration);
  }
  // Follows the loop above, so the ground motion is taken from the threads' new positions.
  if (mAnimateRoot) {
    mShapeInstance->animateGround();
    addGroundTransform(mShapeInstance->getGroundTransform());
  }
  // Runs for stopped threads too, because a slider or a console function may have moved them.
  mShapeInstance->animate();
}

void ShowTSShape::advanceTime(U32 ms) {
  if (SimSet* set = showSet()) {
    for (SimObject* obj : *set)
      if (ShowTSShape* shape = dynamic_cast<ShowTSShape*>(obj))
        shape->advanceTimeInstance(ms);
  }
  // From here on only the current shape matters. Without one, the sliders are left alone and the
  // camera does not move.
  ShowTSShape* current = currentShow;
  if (!current)
    return;

  GuiTextListCtrl* threadList = findNamed<GuiTextListCtrl>("threadList");
  GuiSliderCtrl* position = findNamed<GuiSliderCtrl>("threadPosition");
  if (threadList && position && position->isAwake()) {
    const S32 th = selectedRow(threadList);
    if (validThread(current, th)) {
      // A playing thread drives the slider; a stopped thread is driven by it, so dragging the
      // slider scrubs the animation.
      if (current->getPlay(th)) {
        TSThread* thread = current->getThread(th);
        setFieldF(position, "value",
                  thread->isInTransition() ? thread->getTransitionPos() : thread->getPos());
      } else {
        current->setThreadPos(th, position->getValue());
      }
      if (GuiTextCtrl* signal = findNamed<GuiTextCtrl>("transitionSignal"))
        signal->setText(current->isThreadInTransition(th) ? "T" : " ");
    }
  }

  struct {
    const char* name;
    F32* value;
  } sliders[] = {{"emapAlpha", &sEmapAlpha}, {"ambR", &sAmbR},   {"ambG", &sAmbG},
                 {"ambB", &sAmbB},           {"diffR", &sDiffR}, {"diffG", &sDiffG},
                 {"diffB", &sDiffB}};
  for (auto& s : sliders) {
    GuiSliderCtrl* slider = findNamed<GuiSliderCtrl>(s.name);
    if (!slider)
      continue;
    // The first pass shows the start values on the sliders. Reading them at once would replace
    // those values with whatever the sliders happened to hold.
    if (!sInitLightingSliders)
      setFieldF(slider, "value", *s.value);
    else
      *s.value = slider->getValue();
  }
  sInitLightingSliders = true;

  // The distance for this step, 25 units a second at movement speed 1: 40 ms give 25 * 40 / 1000 =
  // 1 unit.
  const F32 speed = 25.0f * sShow.movementSpeed * F32(ms) / 1000.0f;
  const F32* m = sShow.movement;
  // True means the orbit has already placed the camera. Otherwise it flies freely along its own
  // axes here.
  if (!handleMovement(m[Left], m[Right], m[Forward], m[Backward], m[Up], m[Down], speed)) {
    const Point3F right = cameraAxis(0), forward = cameraAxis(1), up = cameraAxis(2);
    sShow.camPos += right * ((m[Right] - m[Left]) * speed);
    sShow.camPos += forward * ((m[Forward] - m[Backward]) * speed);
    sShow.camPos += up * ((m[Up] - m[Down]) * speed);
  }
}

// Applies turning, then shape movement, then the orbit. The direction values are copies, so
// clearing them below leaves the key states in sShow untouched.
bool ShowTSShape::handleMovement(F32 left, F32 right, F32 forward, F32 backward, F32 up, F32 down,
                                 F32 speed) {
  ShowTSShape* current = currentShow;
  if (!current)
    return false;
  const bool orbiting = sShow.orbitPos != nullptr;

  const F32 turn = 0.1f * speed * (sShow.shapeRightSpeed - sShow.shapeLeftSpeed);
  if (turn != 0.0f) {
    MatrixF rot(Point3F(0.0f, 0.0f, turn));
    MatrixF turned;
    // Multiplying on the right turns the shape about its own z axis. With speed 1 and only the
    // right turn at 1, the step is 0.1 radians.
    turned.mul(current->mObjectTransform, rot);
    current->mObjectTransform = turned;
    // Keeps the position but hands the new rotation on through setTransform.
    current->setPosition(current->getFeetPosition());
  }

  if (sShow.keyboardControlsShape) {
    Point3F r = cameraAxis(0), f = cameraAxis(1);
    // The camera's axes are flattened onto the ground plane, so looking down does not push the
    // shape downwards. Looking straight up or down can leave forward with no length, hence the
    // tests before normalizing.
    r.z = 0.0f;
    f.z = 0.0f;
    if (r.len() > 0.0f)
      r.normalize();
    if (f.len() > 0.0f)
      f.normalize();
    const Point3F step = r * ((right - left) * speed) + f * ((forward - backward) * speed) +
                         Point3F(0, 0, 1) * ((up - down) * speed);
    if (!orbiting)
      sShow.camPos += step;
    current->setPosition(current->getFeetPosition() + step);
    // The keys have been spent on the shape. Left set, they would also zoom and swing the orbit
    // below.
    if (orbiting)
      left = right = forward = backward = up = down = 0.0f;
  }

  if (!orbiting)
    return false;

  // Forward and backward zoom: forward shortens the distance, but never below the minimum.
  sShow.orbitDist -= speed * (forward - backward);
  if (sShow.orbitDist < sShow.minOrbitDist)
    sShow.orbitDist = sShow.minOrbitDist;
  // Turns a distance along the orbit into an angle, so the camera covers about the same path near
  // and far. At distance 10 a step of 1 gives 0.1, about 0.1 radians. A distance near zero gives
  // no turn instead of a division by zero.
  const F32 k = sShow.orbitDist > 0.001f ? 1.0f / sShow.orbitDist : 0.0f;
  // The clamp limits the turn of a single step and bounds what mAsin receives when a long frame
  // makes speed large.
  const F32 pitchStep = mClampF(speed * k * (up - down), -sShow.maxOrbitASin, sShow.maxOrbitASin);
  const F32 yawStep = mClampF(speed * k * (left - right), -sShow.maxOrbitASin, sShow.maxOrbitASin);
  sShow.camRot.x += mAsin(pitchStep);
  sShow.camRot.z += mAsin(yawStep);

  // Read after camRot has changed, so the camera is set back along the new view direction and the
  // target stays in the middle of the view.
  const Point3F forwardAxis = cameraAxis(1);
  sShow.camPos = *sShow.orbitPos - forwardAxis * sShow.orbitDist;
  return true;
}

// ---- drawing -------------------------------------------------------------------------------------

bool ShowTSShape::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The scene may offer the same object more than once in one pass; the state key lets only the
  // first offer add an image.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  // Sorted to the end, so the shape is drawn after the scene's other images.
  image->sortType = SceneRenderImage::EndSort;
  state->insertRenderImage(image);
  return false;
}

void ShowTSShape::renderObject(SceneState* state, SceneRenderImage*) {
  // The viewport and both matrices are saved because setupObjectProjection may change them. Each
  // push needs its pop below, in the matching matrix mode, or the drawing that follows is
  // displaced.
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  state->setupObjectProjection(this);
  // Selected again so that the object's matrix lands on the modelview stack whichever mode the
  // projection setup left active.
  wiiglMatrixMode(GL_MODELVIEW);
  dglMultMatrix(&getRenderTransform());
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  render();
  // The shape's materials may leave texturing and blending on, so they are switched off for
  // whatever is drawn next.
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetViewport(viewport);
}

void ShowTSShape::render() {
  // Remembered so that the end of the method turns off only what was off before.
  const GLboolean lighting = wiiglIsEnabled(GL_LIGHTING);
  const GLboolean light0 = wiiglIsEnabled(GL_LIGHT0);
  wiiglEnable(GL_LIGHTING);
  wiiglEnable(GL_LIGHT0);
  const GLfloat zero[4] = {0, 0, 0, 0};
  // The fourth component of 0 makes this a direction, not a place: the light has no position and
  // does not fade with distance.
  const GLfloat direction[4] = {sLightDir.x, sLightDir.y, sLightDir.z, 0.0f};
  const GLfloat diffuse[4] = {sDiffR, sDiffG, sDiffB, 1.0f};
  const GLfloat ambient[4] = {sAmbR, sAmbG, sAmbB, 0.0f};
  const GLfloat white[4] = {1, 1, 1, 1};
  wiiglLightfv(GL_LIGHT0, GL_POSITION, direction);
  wiiglLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  wiiglLightfv(GL_LIGHT0, GL_AMBIENT, zero);
  wiiglLightfv(GL_LIGHT0, GL_SPECULAR, zero);
  // The ambient light comes from the light model alone; the light's own ambient part is set to
  // zero, so it is not added twice. The white material lets the slider colours through unchanged.
  wiiglLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
  mShapeInstance->setEnvironmentMapOn(true, sEmapAlpha);

  GuiSliderCtrl* slider = findNamed<GuiSliderCtrl>("showDetailSlider");
  // In automatic mode the view picks the detail and the slider follows. Otherwise the slider picks
  // it, and without a slider the detail stays as it was.
  if (Con::getBoolVariable("$showAutoDetail", false)) {
    mShapeInstance->selectCurrentDetail();
    if (slider && slider->isAwake())
      setFieldF(slider, "value",
                F32(mShapeInstance->getCurrentDetail()) + 1.0f -
                    mShapeInstance->getCurrentIntraDetail());
  } else if (slider) {
    S32 detail;
    F32 blend;
    showDetailFromSlider(slider->getValue(), &detail, &blend);
    mShapeInstance->setCurrentDetail(detail, blend);
  }

  GuiTextCtrl* info1 = findNamed<GuiTextCtrl>("showDetailInfoText1");
  GuiTextCtrl* info2 = findNamed<GuiTextCtrl>("showDetailInfoText2");
  if (info1 && info2) {
    const TSShape* shape = mShapeInstance->getShape();
    const S32 dl = mShapeInstance->getCurrentDetail();
    // The current detail can lie outside the list, for instance below 0; the texts then show 0 for
    // its size and polygon count.
    const bool hasDetail = dl >= 0 && U32(dl) < shape->details.size();
    const F32 dist = (mCentre - sShow.camPos).len();
    const F32 size = dist > 0.0f ? dglProjectRadius(dist, shape->radius) * dglGetPixelScale() *
                                       TSShapeInstance::smDetailAdjust
                                 : 0.0f;
    char text[128];
    dSprintf(text, sizeof(text), "detail level: %i, detail size: %i", S32(dl),
             hasDetail ? S32(shape->details[U32(dl)].size) : 0);
    info1->setText(text);
    dSprintf(text, sizeof(text), "size: %g, polys: %i, dist: %g", size,
             hasDetail ? S32(shape->details[U32(dl)].polyCount) : 0, dist);
    info2->setText(text);
  }

  TSShapeInstance::smRenderData.lightingOn = 1;
  // Posed again although advanceTime has done so, because the detail may just have changed and the
  // pose must suit the one about to be drawn.
  mShapeInstance->animate();
  mShapeInstance->render();
  if (!light0)
    wiiglDisable(GL_LIGHT0);
  if (!lighting)
    wiiglDisable(GL_LIGHTING);
}

// ---- the view ------------------------------------------------------------------------------------

ShowTSCtrl::ShowTSCtrl() = default;
ShowTSCtrl::~ShowTSCtrl() = default;

void ShowTSCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // With the depth test off, old depth values cannot hide parts of the black background, which has
  // to be down before the parent draws the view.
  wiiglDisable(GL_DEPTH_TEST);
  dglDrawRectFill(updateRect, ColorI{0, 0, 0, 255});
  Parent::onRender(offset, updateRect);
}

bool ShowTSCtrl::processCameraQuery(CameraQuery* query) { return ShowProcessCameraQuery(query); }

void ShowTSCtrl::renderWorld(const RectI& updateRect) {
  ShowRenderWorld();
  // Drawing the scene may change the clip rectangle, so the control's own is put back for what
  // follows.
  dglSetClipRect(updateRect);
}

bool ShowProcessCameraQuery(CameraQuery* query) {
  // camPos moves without touching the matrix, and scripts can write pitch and yaw directly, so it
  // is brought up to date before it is copied.
  rebuildCameraMatrix();
  query->nearPlane = 0.1f;
  query->farPlane = 2100.0f;
  query->fov = 1.57075f;
  query->cameraMatrix = sShow.cameraMatrix;
  return true;
}

void ShowRenderWorld() {
  // Only depth is cleared: clearing colour as well would wipe the background that onRender has
  // filled.
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  // All mask bits are set, so no object type is left out.
  if (gClientSceneGraph)
    gClientSceneGraph->renderScene(0xFFFFFFFFu);
  // Switched off again so that GUI drawn over the view is not tested against the scene's depth.
  wiiglDisable(GL_DEPTH_TEST);
}

// ---- module functions ----------------------------------------------------------------------------

void ShowInit() {
  // Listed in the order of the Movement enum. The console writes straight into sShow.movement, so
  // a key binding needs only to set a variable and advanceTime picks it up.
  static const char* const kMovement[6] = {"showForwardAction", "showBackwardAction",
                                           "showUpAction",      "showDownAction",
                                           "showLeftAction",    "showRightAction"};
  for (U32 i = 0; i < 6; i++)
    Con::addVariable(kMovement[i], TypeF32, &sShow.movement[i]);
  Con::addVariable("showMovementSpeed", TypeF32, &sShow.movementSpeed);
  Con::addVariable("showPitch", TypeF32, &sShow.camRot.x);
  Con::addVariable("showYaw", TypeF32, &sShow.camRot.z);
  // The camera starts at (10, 10, 10) without rotation, which means looking along +y.
  sShow.camPos.set(10, 10, 10);
  sShow.camRot.set(0, 0, 0);
  sShow.cameraMatrix.identity();
  sShow.cameraMatrix.setPosition(sShow.camPos);
}

// Keeps the pointer itself, so the point must outlive the orbit or be cleared first, as the
// shape's destructor does. Null ends the orbit and leaves the camera where it is.
void setOrbit(Point3F* pos, bool keepDistance) {
  sShow.orbitPos = pos;
  if (!pos || keepDistance)
    return;
  // The depth along the view, not the straight distance: a target 4 ahead and 3 to the side gives
  // 4, not 5. A target behind the camera gives a negative value, which the minimum replaces.
  sShow.orbitDist = mDot(cameraAxis(1), *pos - sShow.camPos);
  if (sShow.orbitDist < sShow.minOrbitDist)
    sShow.orbitDist = sShow.minOrbitDist;
}

// Chosen by the type of the second argument: a float lands here and a bool in the overload above,
// while a plain int would be ambiguous.
void setOrbit(Point3F* pos, F32 distance) {
  sShow.orbitPos = pos;
  sShow.orbitDist = distance < sShow.minOrbitDist ? sShow.minOrbitDist : distance;
}

void setDetailSlider() {
  ShowTSShape* current = ShowTSShape::currentShow;
  GuiSliderCtrl* slider = findNamed<GuiSliderCtrl>("showDetailSlider");
  if (!current || !slider)
    return;
  char text[64];
  // Stops just short of the count, since the slider value is cut to a whole detail: 4 details give
  // the range 0 to 3.99, so the highest result is 3.
  dSprintf(text, sizeof(text), "0 %g", F32(current->getNumDetails()) - 0.01f);
  setField(slider, "range", text);
  dSprintf(text, sizeof(text), "%i", S32(current->getNumDetails()));
  setField(slider, "ticks", text);
  dSprintf(text, sizeof(text), "%i", S32(current->getCurrentDetail()));
  setField(slider, "value", text);
}

// Makes both lists match the current shape and needs both to exist. Call it after any change to
// the threads, their sequences or currentShow.
void showUpdateThreadControl() {
  GuiTextListCtrl* threads = findNamed<GuiTextListCtrl>("threadList");
  GuiTextListCtrl* sequences = findNamed<GuiTextListCtrl>("sequenceList");
  if (!threads || !sequences)
    return;
  ShowTSShape* current = ShowTSShape::currentShow;
  if (!current) {
    threads->clear();
    sequences->clear();
    return;
  }
  threads->setCellSize(Point2I(threads->getExtent().x, 16));
  sequences->setCellSize(Point2I(sequences->getExtent().x, 16));

  const S32 count = current->getThreadCount();
  // The rows are plain indices, so an equal count means they are already right. Leaving them alone
  // also keeps the user's selection.
  if (S32(threads->getNumEntries()) != count) {
    threads->clear();
    for (S32 i = 0; i < count; i++) {
      char row[16];
      dSprintf(row, sizeof(row), "%i", S32(i));
      threads->addEntry(U32(i), row);
    }
  }
  // No threads means no selection; a selection that is still valid stays, and anything else falls
  // back to row 0.
  if (count == 0)
    threads->deselectCells();
  else if (selectedRow(threads) < 0 || selectedRow(threads) >= count)
    threads->setSelectedCell(Point2I(0, 0));

  // The sequence rows follow the shape's names: from the first row that differs on, rows go,
  // and the missing names are appended.
  const S32 seqCount = current->getSequenceCount();
  // Counts the leading rows that already match. Rows "run, walk, jump" against names "run, walk,
  // swim, idle" give 2: "jump" goes, then "swim" and "idle" are added.
  S32 same = 0;
  while (same < S32(sequences->getNumEntries()) && same < seqCount &&
         !dStrcmp(sequences->getEntry(U32(same)).text, current->getSequenceName(same)))
    same++;
  // Removed from the end, so the remaining rows keep their indices.
  while (S32(sequences->getNumEntries()) > same)
    sequences->removeEntryByIndex(S32(sequences->getNumEntries()) - 1);
  for (S32 i = same; i < seqCount; i++)
    sequences->addEntry(U32(i), current->getSequenceName(i));

  const S32 th = selectedRow(threads);
  if (validThread(current, th)) {
    const S32 seq = current->getThreadSequence(th);
    // The thread's sequence may have no row; the list then shows no selection instead of a wrong
    // one.
    if (seq >= 0 && seq < S32(sequences->getNumEntries()))
      sequences->setSelectedCell(Point2I(0, seq));
    else
      sequences->deselectCells();
    if (GuiTextCtrl* scale = findNamed<GuiTextCtrl>("showScaleValue")) {
      char text[64];
      dSprintf(text, sizeof(text), "scale = %2.2f", current->getThreadScale(th));
      scale->setText(text);
    }
  } else {
    sequences->deselectCells();
  }
}

// ---- console functions ---------------------------------------------------------------------------

ConsoleFunction(showShapeLoad, void, 2, 3, "(shapeFile)") {
  // A point straight ahead of the camera. The shape is moved there before registering because
  // onAdd takes the orbit distance from it.
  const Point3F at = sShow.camPos + cameraAxis(1) * sShow.initialShowDistance;
  ShowTSShape* shape = new ShowTSShape(argv[1]);
  if (shape->shapeLoaded()) {
    shape->setPosition(at);
    // Until registration succeeds the shape belongs to this function, so both failure paths delete
    // it. Afterwards the root group holds it.
    if (shape->registerObject())
      Sim::gRootGroup->addObject(shape);
    else
      delete shape;
  } else {
    delete shape;
  }
  // Also runs after a failed load, when currentShow is still the previous shape and the controls
  // simply show that one again.
  showUpdateThreadControl();
  setDetailSlider();
}

ConsoleFunction(showSequenceLoad, void, 2, 3, "(sequenceFile, [newName])") {
  ShowTSShape* current = ShowTSShape::currentShow;
  if (!current)
    return;
  // The constructor is made through its fields, never from script text: a file name is data.
  TSShapeConstructor* ctor = new TSShapeConstructor;
  // Holds "file" or "file name" separated by a blank; longer text is cut to MaxEntry characters.
  char entry[TSShapeConstructor::MaxEntry + 1];
  if (argc > 2)
    dSprintf(entry, sizeof(entry), "%s %s", argv[1], argv[2]);
  else
    dSprintf(entry, sizeof(entry), "%s", argv[1]);
  setField(ctor, "baseShape", current->getShapeName());
  setField(ctor, "sequence0", entry);
  Sim::registerScriptObject(ctor, true, 0, "showSequenceLoad");
}

ConsoleFunction(showSelectSequence, void, 1, 1, "()") {
  ShowTSShape* current = ShowTSShape::currentShow;
  const S32 th = selectedRow(findNamed<GuiTextListCtrl>("threadList"));
  const S32 seq = selectedRow(findNamed<GuiTextListCtrl>("sequenceList"));
  // Both lists need a selected row. A missing list counts as row -1 and ends the call here as
  // well.
  if (!validThread(current, th) || seq < 0 || seq >= current->getSequenceCount())
    return;
  const TSShape* shape = current->getShapeInstance()->getShape();
  // Blend sequences are never used as the target of a transition; they are set directly, as is
  // every sequence while transitions are off.
  if (Con::getBoolVariable("$showTransition", false) && !shape->sequences[U32(seq)].isBlend()) {
    // By default the target starts at the thread's present position, so two similar cycles stay in
    // step. With synching off, the "transitionPosition" slider decides.
    F32 pos = current->getThreadPos(th);
    GuiSliderCtrl* from = findNamed<GuiSliderCtrl>("transitionPosition");
    if (!Con::getBoolVariable("$showTransitionSynched", true) && from)
      pos = from->getValue();
    current->transitionToSequence(th, seq, pos,
                                  Con::getFloatVariable("$showTransitionDuration", 0.2f),
                                  Con::getBoolVariable("$showTransitionTargetPlay", true));
  } else {
    current->setThreadSequence(th, seq);
  }
  GuiSliderCtrl* position = findNamed<GuiSliderCtrl>("threadPosition");
  // For a stopped thread the next advanceTime reads this slider back, so it must already show the
  // new position.
  if (position && position->getRoot())
    setFieldF(position, "value", current->getThreadPos(th));
  showUpdateThreadControl();
}

ConsoleFunction(showSetDetailSlider, void, 1, 1, "()") { setDetailSlider(); }

ConsoleFunction(showUpdateThreadControl, void, 1, 1, "()") { showUpdateThreadControl(); }

namespace {
// Without an argument every thread is switched. With one, dAtoi reads the number, so text that is
// not a number means thread 0.
void setPlaying(S32 argc, const char** argv, bool on) {
  ShowTSShape* current = ShowTSShape::currentShow;
  if (!current)
    return;
  if (argc < 2) {
    for (S32 i = 0; i < current->getThreadCount(); i++)
      current->setPlay(i, on);
  } else if (validThread(current, dAtoi(argv[1]))) {
    current->setPlay(dAtoi(argv[1]), on);
  }
}
}  // namespace

ConsoleFunction(showPlay, void, 1, 2, "([thread])") { setPlaying(argc, argv, true); }
ConsoleFunction(showStop, void, 1, 2, "([thread])") { setPlaying(argc, argv, false); }

ConsoleFunction(showSetScale, void, 3, 3, "(thread, scale)") {
  ShowTSShape* current = ShowTSShape::currentShow;
  const S32 th = dAtoi(argv[1]);
  if (!validThread(current, th))
    return;
  // The factor applies to this thread only, on top of the shape's own time scale: 2 doubles the
  // pace and 0 holds the thread still.
  current->setThreadScale(th, F32(dAtof(argv[2])));
  showUpdateThreadControl();
}

ConsoleFunction(showSetPos, void, 2, 2, "(position)") {
  // The thread is the one selected in "threadList".
  ShowTSShape* current = ShowTSShape::currentShow;
  const S32 th = selectedRow(findNamed<GuiTextListCtrl>("threadList"));
  // Without a selected thread nothing happens. The position is a fraction of the sequence, not a
  // time.
  if (validThread(current, th))
    current->setThreadPos(th, F32(dAtof(argv[1])));
}

ConsoleFunction(showNewThread, void, 1, 1, "()") {
  if (ShowTSShape* current = ShowTSShape::currentShow) {
    // Adds nothing when the shape has no sequences; the refresh is then harmless, as the row count
    // still matches.
    current->newThread();
    showUpdateThreadControl();
  }
}

ConsoleFunction(showDeleteThread, void, 2, 2, "(thread)") {
  ShowTSShape* current = ShowTSShape::currentShow;
  const S32 th = dAtoi(argv[1]);
  if (!validThread(current, th))
    return;
  current->deleteThread(th);
  // The remaining threads have new indices, so the rows and the selection must be brought in line
  // at once.
  showUpdateThreadControl();
}

ConsoleFunction(showToggleRoot, void, 1, 1, "()") {
  if (ShowTSShape* current = ShowTSShape::currentShow)
    current->setAnimateRoot(!current->getAnimateRoot());
}

ConsoleFunction(showToggleStick, void, 1, 1, "()") {
  if (ShowTSShape* current = ShowTSShape::currentShow)
    current->setStickToGround(!current->getStickToGround());
}

namespace {
// Looks at the first letter only: "true" and "T" pass, while "1" and an empty string count as
// false.
bool isTrue(const char* text) { return text[0] == 't' || text[0] == 'T'; }
}  // namespace

ConsoleFunction(showSetCamera, void, 2, 2, "(orbit)") {
  // Any other argument, or having no current shape, ends the orbit: the camera stays where it is
  // and the keys fly it freely.
  if (isTrue(argv[1]) && ShowTSShape::currentShow)
    ShowTSShape::currentShow->orbitUs();
  else
    setOrbit(static_cast<Point3F*>(nullptr), true);
}

ConsoleFunction(showSetKeyboard, void, 2, 2, "(shape)") {
  sShow.keyboardControlsShape = isTrue(argv[1]);
}

ConsoleFunction(showTurnLeft, void, 2, 2, "(speed)") {
  // The speed holds until it is set again, so a key binding has to send 0 on release.
  // handleMovement uses right minus left, so equal speeds cancel out.
  sShow.shapeLeftSpeed = F32(dAtof(argv[1]));
}

ConsoleFunction(showTurnRight, void, 2, 2, "(speed)") {
  sShow.shapeRightSpeed = F32(dAtof(argv[1]));
}

ConsoleFunction(showSetLightDirection, void, 1, 1, "()") {
  const Point3F forward = cameraAxis(1);
  // The light vector points towards the light, so the view direction is negated to make the light
  // shine the way the camera looks. It is a snapshot: later camera moves do not change it.
  sLightDir.set(-forward.x, -forward.y, -forward.z, 0.0f);
}
