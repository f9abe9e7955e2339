// The object view (guiObjectView.h).
#include "kalvo/gui/guiObjectView.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "graphics/dgl.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

// Shows a main shape, with other shapes mounted on its nodes, under a camera that orbits it.
// Script methods load, mount, animate and unload shapes, which live in a fixed array of slots; a
// mounted shape records its parent's slot and the node index there, so unloading a parent takes
// its children along. The mouse and the automatic spin only change angles and distance, and
// processCameraQuery turns those into the camera matrix. renderWorld then advances the animations
// and draws the filled slots in two passes. A main shape must be loaded before anything can be
// mounted, framed or drawn.
IMPLEMENT_CONOBJECT(GuiObjectView);

namespace {
constexpr F32 kDegreesToRadians = 0.01745329f;
constexpr F32 kMaxOrbitDistance = 50.0f;
constexpr TextureHandleType kSkinTextureKind = 4;
}  // namespace

// ---- slots ---------------------------------------------------------------------------------------

GuiObjectView::meshObjects::~meshObjects() {
  for (S32 i = 0; i < MaxSlots; i++) {
    meshs& m = slots[i];
    // The thread belongs to the instance, so it has to be destroyed while the instance still
    // exists.
    if (m.thread && m.instance)
      m.instance->destroyThread(m.thread);
    delete m.instance;
  }
}

// Fills a slot, which the caller must have checked to be in range and empty, since the instance
// pointer is overwritten without a delete. A node of -1 makes the shape the main one; otherwise
// node is an index in the parent's shape. On a failed load it returns false before touching the
// slot.
bool GuiObjectView::meshObjects::load(S32 slot, const char* name, const char* file,
                                      const char* skin, S32 parent, S32 node, S32 detail) {
  char path[256];
  dSprintf(path, sizeof(path), "%s", file ? file : "");
  Resource<TSShape> shape;
  if (ResourceManager)
    shape = ResourceManager->load(path);
  if (!shape) {
    Con::printf("Error: Unable to load: %s", file ? file : "");
    return false;
  }
  meshs& m = slots[slot];
  m.instance = new TSShapeInstance(shape, true, nullptr);
  // The skin replaces only the first material, so the list must exist and have at least one entry.
  if (skin && skin[0] && m.instance->getMaterialList() && m.instance->getMaterialList()->size())
    m.instance->getMaterialList()->getMaterial(0) = TextureHandle(skin, kSkinTextureKind, false);
  if (parent != 0)
    m.parent = parent;
  if (node == -1) {
    mainObject = m.instance;
    // Stores the detail as requested, before the limit below is applied. Shapes mounted later with
    // detail -1 take this value.
    mainDetail = detail;
  } else {
    // The node by which this shape is held. If the shape lacks it, the index is negative and
    // getObjectTransform attaches the shape by its origin.
    m.mountNode = shape->findNode("mountPoint");
    m.node = node;
  }
  dSprintf(m.name, sizeof(m.name), "%s", name ? name : "");
  if (detail == -1)
    detail = mainDetail;
  const U32 levels = U32(m.instance->getNumDetails());
  // The unsigned cast turns a negative detail into a huge number, so one test catches both ends. A
  // shape with 3 levels gets level 2 for a request of 5, and also for -1 when the main shape's
  // detail is -1 too.
  if (U32(detail) >= levels)
    detail = S32(levels) - 1;
  m.detail = detail;
  m.instance->setCurrentDetail(detail, 1.0f);
  Con::printf("Loading object %s", file ? file : "");
  return true;
}

// Ignores a slot that is out of range or empty. Clear relies on this, because unloading the main
// shape may already have emptied slots its loop has yet to reach.
void GuiObjectView::meshObjects::unLoad(S32 slot) {
  if (slot < 0 || slot >= MaxSlots)
    return;
  meshs& m = slots[slot];
  if (!m.instance)
    return;
  // Shapes mounted on this one go with it: none may stay mounted on an empty slot.
  for (S32 i = 0; i < MaxSlots; i++)
    if (i != slot && slots[i].instance && slots[i].node != -1 && slots[i].parent == slot)
      unLoad(i);
  if (m.instance == mainObject) {
    mainObject = nullptr;
    mainDetail = -1;
  }
  if (m.thread)
    m.instance->destroyThread(m.thread);
  delete m.instance;
  // Resetting the whole slot makes findOpen offer it again and drops the pointers just freed, so
  // the destructor cannot delete them twice.
  m = meshs();
}

S32 GuiObjectView::meshObjects::findOpen() const {
  for (S32 i = 0; i < MaxSlots; i++)
    if (!slots[i].instance)
      return i;
  return -1;
}

// Ignores case and returns the first match, or -1. A null name is compared as an empty one.
S32 GuiObjectView::meshObjects::findMeshByName(const char* name) const {
  for (S32 i = 0; i < MaxSlots; i++)
    if (slots[i].instance && dStricmp(slots[i].name, name ? name : "") == 0)
      return i;
  return -1;
}

// Resolves the name in the main shape, so without a main shape nothing is found, then looks for a
// filled slot that records that node index.
S32 GuiObjectView::meshObjects::findMeshByNode(const char* nodeName) const {
  if (!mainObject)
    return -1;
  const S32 node = mainObject->getShape()->findNode(nodeName);
  if (node < 0)
    return -1;
  for (S32 i = 0; i < MaxSlots; i++)
    if (slots[i].instance && slots[i].node == node)
      return i;
  return -1;
}

void GuiObjectView::meshObjects::Clear() {
  for (S32 i = 0; i < MaxSlots; i++)
    unLoad(i);
  mainObject = nullptr;
  mainDetail = -1;
}

// Adds the file's sequences to the shape, not to this slot's instance; setSequence can then find
// them by name. The slot must be filled, as instance is used without a test.
bool GuiObjectView::meshObjects::meshs::loadDSQ(const char* file) {
  Stream* stream = ResourceManager ? ResourceManager->openStream(file) : nullptr;
  if (!stream || stream->getStatus() != Stream::Ok) {
    // A stream can be opened and still be in a bad state; it must be closed on this path as well.
    if (stream)
      ResourceManager->closeStream(stream);
    Con::printf("Error: Unable to open %s", file);
    return false;
  }
  const bool imported = instance->getShape()->importSequences(stream);
  // Read before the stream is closed, since it cannot be asked afterwards. Reaching the end of the
  // file is a normal finish, so EOS is accepted below along with Ok.
  const Stream::Status status = stream->getStatus();
  ResourceManager->closeStream(stream);
  if (!imported || (status != Stream::Ok && status != Stream::EOS)) {
    Con::errorf("Load sequence %s failed", file);
    return false;
  }
  Con::printf("Loading dsq %s", file);
  return true;
}

bool GuiObjectView::meshObjects::meshs::setSequence(const char* sequence, F32 speed) {
  // Looked up before the old thread is destroyed, so an unknown name leaves the running animation
  // as it was.
  const S32 seq = instance->getShape()->findSequence(sequence);
  if (seq < 0) {
    Con::printf("Error: Could not locate sequence %s", sequence);
    return false;
  }
  if (thread)
    instance->destroyThread(thread);
  thread = instance->addThread();
  // Starts the clock now. Otherwise the first renderWorld would advance the new sequence by all
  // the time since lastTime was last written.
  lastTime = Platform::getVirtualMilliseconds();
  instance->setPos(thread, 0.0f);
  instance->setTimeScale(thread, speed);
  instance->setSequence(thread, seq, 0.0f);
  hasSequence = 1;
  Con::printf("Loading sequence %s", sequence);
  return true;
}

// ---- the view ------------------------------------------------------------------------------------

GuiObjectView::GuiObjectView() { mActive = true; }

GuiObjectView::~GuiObjectView() = default;

void GuiObjectView::initPersistFields() {
  Parent::initPersistFields();
  addField("lit", TypeBool, Offset(lit, GuiObjectView));
  addField("animated", TypeBool, Offset(animated, GuiObjectView));
  addField("lightDirection", TypePoint3F, Offset(lightDirection, GuiObjectView));
  addField("lightColor", TypeColorF, Offset(lightColor, GuiObjectView));
  addField("ambientColor", TypeColorF, Offset(ambientColor, GuiObjectView));
}

bool GuiObjectView::onWake() {
  if (!GuiControl::onWake())
    return false;
  // Each waking puts the camera back to this starting pose, so angles, centre and distance set by
  // setCamera while asleep are lost. The smallest distance and the camera offset are kept.
  cameraMatrix.identity();
  cameraPos.set(0.0f, -1.75f, 1.25f);
  cameraMatrix.setPosition(cameraPos);
  cameraRot.set(0.0f, 0.0f, 7.0f);
  orbitCentre.set(0.0f, 0.0f, 0.0f);
  orbitDistance = 9.5f;
  return true;
}

void GuiObjectView::onMouseDown(const GuiEvent& event) {
  if (!isActive() || !isVisible() || !isAwake() || !rotateEnabled)
    return;
  // State 1 means rotating and 2 zooming; each drag handler acts on its own state only. The
  // starting point is stored so that the first drag event adds just the movement since the press,
  // and the lock keeps events coming when the pointer leaves the control.
  mouseState = 1;
  lastMousePoint = event.mousePoint;
  mouseLock();
}

void GuiObjectView::onRightMouseDown(const GuiEvent& event) {
  if (!isActive() || !isVisible() || !isAwake() || !zoomEnabled)
    return;
  mouseState = 2;
  lastMousePoint = event.mousePoint;
  mouseLock();
}

void GuiObjectView::onMouseUp(const GuiEvent&) {
  mouseUnlock();
  mouseState = 0;
}

void GuiObjectView::onRightMouseUp(const GuiEvent&) {
  mouseUnlock();
  mouseState = 0;
}

void GuiObjectView::onMouseDragged(const GuiEvent& event) {
  if (mouseState != 1)
    return;
  // Each pixel turns the camera by 0.01 radians: 100 pixels to the right add 1 radian to z, and
  // vertical movement goes to x.
  cameraRot.x += 0.01f * F32(event.mousePoint.y - lastMousePoint.y);
  cameraRot.z += 0.01f * F32(event.mousePoint.x - lastMousePoint.x);
  lastMousePoint = event.mousePoint;
}

void GuiObjectView::onRightMouseDragged(const GuiEvent& event) {
  if (mouseState != 2)
    return;
  // Dragging down by 100 pixels moves the camera 1 unit farther away. No limit is applied here;
  // processCameraQuery does that before the distance is used.
  orbitDistance += 0.01f * F32(event.mousePoint.y - lastMousePoint.y);
  lastMousePoint = event.mousePoint;
}

bool GuiObjectView::processCameraQuery(CameraQuery* query) {
  // The lower limit goes first, so the upper one wins if they conflict: for a shape of radius 60
  // the distance ends at 50.
  if (orbitDistance < minOrbitDistance)
    orbitDistance = minOrbitDistance;
  if (orbitDistance > kMaxOrbitDistance)
    orbitDistance = kMaxOrbitDistance;
  if (autoRotating)
    spinAngle += getDeltaTime() * autoRotateSpeed;
  MatrixF a, b, c;
  a.set(Point3F(cameraRot.x, 0.0f, spinAngle));
  b.set(Point3F(0.0f, cameraRot.y, 0.0f));
  c.set(Point3F(0.0f, 0.0f, cameraRot.z));
  MatrixF ca;
  // Multiplies out to c x a x b. Rotations do not commute, so another order would turn the view
  // about different axes.
  ca.mul(c, a);
  cameraMatrix.mul(ca, b);
  Point3F forward;
  cameraMatrix.getColumn(1, &forward);
  // Steps back from the centre along the view direction, so the camera faces the centre. With the
  // centre at 0, forward (0, 1, 0) and distance 9.5, it stands at (0, -9.5, 0). The offset is
  // added unrotated, so it shifts the camera along world axes whatever the angle.
  cameraPos = orbitCentre - forward * orbitDistance + cameraOffset;
  cameraMatrix.setPosition(cameraPos);
  query->nearPlane = 0.1f;
  query->farPlane = 2100.0f;
  query->fov = 0.8975714f;
  query->cameraMatrix = cameraMatrix;
  return true;
}

// Places the shape so that its mount point falls on the parent's node, with the node's rotation.
// For an unrotated node at (0, 0, 2) and a mount point at (0, 0, 0.5), the origin goes to (0, 0,
// 1.5). A node index without a transform counts as identity, a missing mount point as the origin.
// The slot itself must be filled.
void GuiObjectView::getObjectTransform(MatrixF* out, S32 slot) {
  const meshObjects::meshs& m = meshes.slots[slot];
  const meshObjects::meshs& p = meshes.slots[m.parent];
  MatrixF parent(true);
  if (p.instance && m.node >= 0 && U32(m.node) < p.instance->mNodeTransforms.size())
    parent = p.instance->mNodeTransforms[U32(m.node)];
  Point3F t(0.0f, 0.0f, 0.0f);
  if (m.mountNode >= 0 && U32(m.mountNode) < m.instance->mNodeTransforms.size())
    m.instance->mNodeTransforms[U32(m.mountNode)].getColumn(3, &t);
  Point3F at(-t.x, -t.y, -t.z);
  parent.mulP(at);
  *out = parent;
  out->setPosition(at);
}

void GuiObjectView::renderWorld(const RectI& updateRect) {
  if (!meshes.mainObject)
    return;
  wiiglMatrixMode(GL_MODELVIEW);
  const U32 now = Platform::getVirtualMilliseconds();
  for (S32 i = 0; i < MaxSlots; i++) {
    meshObjects::meshs& m = meshes.slots[i];
    if (!m.instance || m.hasSequence != 1)
      continue;
    // Unsigned subtraction stays right when the millisecond counter wraps. Time is advanced even
    // while "animated" is off, so switching it on shows the sequence where it would have been by
    // then. All slots are advanced before any is drawn, because mounts read their parent's node
    // transforms.
    const U32 elapsed = now - m.lastTime;
    m.lastTime = now;
    m.instance->advanceTime(F32(elapsed) / 1000.0f, m.thread);
    if (animated)
      m.instance->animate();
  }
  auto drawAll = [this](bool tint) {
    for (S32 i = 0; i < MaxSlots; i++) {
      meshObjects::meshs& m = meshes.slots[i];
      if (!m.instance)
        continue;
      if (tint)
        m.instance->setupTintColor(ColorF{1.0f, 1.0f, 1.0f, 1.0f});
      // The main shape defines the space of the scene and is drawn without an extra matrix.
      // Mounted shapes get theirs between a push and a pop, so one mount does not carry over to
      // the next.
      if (m.instance == meshes.mainObject || m.node < 0) {
        m.instance->render();
        continue;
      }
      MatrixF mount;
      getObjectTransform(&mount, i);
      wiiglPushMatrix();
      dglMultMatrix(&mount);
      m.instance->render();
      wiiglPopMatrix();
    }
  };
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_DEPTH_TEST);
  // GL_ALWAYS lets this unlit pass draw over whatever depth the buffer already holds. The second
  // pass repeats the same geometry at equal depth, hence GL_LEQUAL there; GL_LESS would reject it.
  wiiglDepthFunc(GL_ALWAYS);
  drawAll(false);
  TSShapeInstance::resetRenderState();
  if (lit) {
    wiiglEnable(GL_LIGHTING);
    const GLfloat black[4] = {0, 0, 0, 0};
    wiiglLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    wiiglEnable(GL_LIGHT0);
    // The last component 0 makes the light directional. OpenGL expects the direction towards the
    // light, so the field, which says where the light travels, is negated. The modelview matrix in
    // force now is applied to it, so it must be set outside the per-shape push and pop.
    const GLfloat position[4] = {-lightDirection.x, -lightDirection.y, -lightDirection.z, 0.0f};
    const GLfloat diffuse[4] = {lightColor.red, lightColor.green, lightColor.blue, 1.0f};
    const GLfloat ambient[4] = {ambientColor.red, ambientColor.green, ambientColor.blue, 1.0f};
    wiiglLightfv(GL_LIGHT0, GL_POSITION, position);
    wiiglLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    wiiglLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    wiiglLightfv(GL_LIGHT0, GL_SPECULAR, black);
    wiiglLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
    wiiglLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.0f);
    wiiglLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 1.0f);
    wiiglLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0f);
  } else {
    wiiglDisable(GL_LIGHTING);
  }
  TSShapeInstance::smRenderData.lightingOn = lit ? 1 : 0;
  wiiglDepthFunc(GL_LEQUAL);
  drawAll(true);
  wiiglDisable(GL_LIGHTING);
  wiiglDisable(GL_DEPTH_TEST);
  // Puts the clip rectangle and the drawing state back for the 2D controls that are rendered after
  // this view.
  dglSetClipRect(updateRect);
  dglSetCanonicalState();
}

// ---- view operations -----------------------------------------------------------------------------

void GuiObjectView::loadObject(const char* name, const char* file, const char* skin,
                               const char* parentName, const char* nodeName, S32 detail) {
  // Without a node name the shape becomes the main one. Everything is cleared first, so if the
  // file fails to load the view stays empty.
  if (!nodeName || !nodeName[0]) {
    meshes.Clear();
    meshes.load(0, name, file, skin, 0, -1, detail);
    return;
  }
  if (!meshes.mainObject) {
    Con::printf("Error: Main object not found");
    return;
  }
  S32 parent = -1;
  for (S32 i = 0; i < MaxSlots; i++)
    if (meshes.slots[i].instance && dStricmp(meshes.slots[i].name, parentName) == 0)
      parent = i;
  if (parent < 0)
    return;
  const S32 node = meshes.slots[parent].instance->getShape()->findNode(nodeName);
  if (node < 0) {
    Con::printf("Error: Unable to find node %s", nodeName);
    return;
  }
  for (S32 i = 0; i < MaxSlots; i++) {
    meshObjects::meshs& m = meshes.slots[i];
    if (!m.instance)
      continue;
    // A node holds one shape and a name is used once, so whatever has the same place or the same
    // name makes way. If that name is the main shape's, unloading it empties its mounts too,
    // possibly the parent just found.
    const bool sameNode = m.node == node && m.parent == parent && m.instance != meshes.mainObject;
    if (sameNode || dStricmp(m.name, name) == 0) {
      // Printed before unLoad, which wipes the slot and with it the name.
      Con::printf("Unloading object %s at %s", m.name, nodeName);
      meshes.unLoad(i);
    }
  }
  // The parent may have been the replaced shape itself.
  if (!meshes.slots[parent].instance)
    return;
  // Searched after the unloading, so replacing a shape works even when all slots were full.
  const S32 slot = meshes.findOpen();
  if (slot < 0) {
    Con::printf("Error: Maximum mountable objects reached. Please unMount an object");
    return;
  }
  meshes.load(slot, name, file, skin, parent, node, detail);
}

// The name takes precedence; the node is considered only when the name is empty. Naming the main
// shape removes what is mounted on it as well.
void GuiObjectView::unLoadObject(const char* name, const char* nodeName) {
  if (name && name[0]) {
    const S32 slot = meshes.findMeshByName(name);
    if (slot < 0) {
      Con::printf("Error: Unable to find object %s", name);
      return;
    }
    meshes.unLoad(slot);
    Con::printf("Unloading object %s", name);
    return;
  }
  if (!nodeName || !nodeName[0])
    return;
  const S32 slot = meshes.findMeshByNode(nodeName);
  if (slot < 0) {
    Con::printf("Error: Unable to find object at %s", nodeName);
    return;
  }
  meshes.unLoad(slot);
  Con::printf("Unloading object at %s", nodeName);
}

void GuiObjectView::loadDSQ(const char* name, const char* file) {
  const S32 slot = meshes.findMeshByName(name);
  if (slot < 0) {
    Con::printf("Error: Could not find object %s", name);
    return;
  }
  meshes.slots[slot].loadDSQ(file);
}

void GuiObjectView::setSequence(const char* name, const char* sequence, F32 speed) {
  const S32 slot = meshes.findMeshByName(name);
  if (slot < 0) {
    Con::printf("Error: Could not find object %s", name);
    return;
  }
  meshes.slots[slot].setSequence(sequence, speed);
}

void GuiObjectView::Clear() { meshes.Clear(); }

// Frames the main shape: for a radius of 2 the camera starts at distance 3 and can be zoomed in to
// 2. The angles are left as they are.
void GuiObjectView::setCamera() {
  if (!meshes.mainObject)
    return;
  const TSShape* shape = meshes.mainObject->getShape();
  orbitCentre = shape->center;
  minOrbitDistance = shape->radius;
  orbitDistance = shape->radius + 1.0f;
}

void GuiObjectView::setCamera(F32 rotX, F32 rotY, F32 rotZ, F32 distance) {
  if (!meshes.mainObject)
    return;
  const TSShape* shape = meshes.mainObject->getShape();
  cameraRot.set(rotX * kDegreesToRadians, rotY * kDegreesToRadians, rotZ * kDegreesToRadians);
  orbitCentre = shape->center;
  minOrbitDistance = shape->radius;
  // A distance inside the shape's radius is raised to it: 1 becomes 2 for a radius of 2. The
  // angles above are given in degrees and stored in radians, so 90 becomes about 1.57.
  orbitDistance = distance > shape->radius ? distance : shape->radius;
}

void GuiObjectView::setCameraOffset(F32 x, F32 y, F32 z) {
  if (meshes.mainObject)
    cameraOffset.set(x, y, z);
}

// Checked only when a button is pressed, so a drag already under way goes on until release.
void GuiObjectView::setMouseOptions(bool zoom, bool rotate) {
  zoomEnabled = zoom;
  rotateEnabled = rotate;
}

void GuiObjectView::autoRotate(F32 speed) {
  // The angle is reset only when starting from rest. A call during rotation changes the speed
  // without making the shape jump.
  if (!autoRotating)
    spinAngle = 0.0f;
  autoRotating = true;
  autoRotateSpeed = speed;
}

// ---- script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiObjectView, setMouse, void, 4, 4, "") {
  object->setMouseOptions(dAtob(argv[2]), dAtob(argv[3]));
}
ConsoleMethod(GuiObjectView, setObject, void, 6, 6, "") {
  // The empty parent and node names select the main-shape branch of loadObject. If the load fails
  // there is no main shape, and setCamera then does nothing.
  object->loadObject(argv[2], argv[3], argv[4], "", "", dAtoi(argv[5]));
  object->setCamera();
}
ConsoleMethod(GuiObjectView, mountObject, void, 8, 8, "") {
  object->loadObject(argv[2], argv[3], argv[4], argv[5], argv[6], dAtoi(argv[7]));
}
ConsoleMethod(GuiObjectView, unMountObject, void, 4, 4, "") {
  object->unLoadObject(argv[2], argv[3]);
}
ConsoleMethod(GuiObjectView, setEmpty, void, 2, 2, "") { object->Clear(); }
ConsoleMethod(GuiObjectView, loadDSQ, void, 4, 4, "") { object->loadDSQ(argv[2], argv[3]); }
ConsoleMethod(GuiObjectView, setSequence, void, 5, 5, "") {
  object->setSequence(argv[2], argv[3], F32(dAtof(argv[4])));
}
ConsoleMethod(GuiObjectView, setCamera, void, 6, 6, "") {
  object->setCamera(F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                    F32(dAtof(argv[5])));
}
ConsoleMethod(GuiObjectView, setCameraOffset, void, 5, 5, "") {
  object->setCameraOffset(F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])));
}
ConsoleMethod(GuiObjectView, resetAngle, void, 0, 0, "") { object->resetAngle(); }
ConsoleMethod(GuiObjectView, resetAndStopRotate, void, 0, 0, "") { object->resetAndStopRotate(); }
ConsoleMethod(GuiObjectView, autoRotate, void, 3, 3, "") {
  object->autoRotate(F32(dAtof(argv[2])));
}
