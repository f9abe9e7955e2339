// ShapeBase script methods of mounting, queries, energy, damage and repair, control and look
// (shapeBase.h). Slots and indices are read with dAtoi; text results are formatted bounded into
// return buffers of 100 characters (200 for transforms).
#include <cstdio>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "game/objects/shapeBase.h"
#include "math/mQuat.h"
#include "net/netStringTable.h"

namespace {

// Enough for three floats: "%g" writes at most 12 characters for one, such as -1.23457e+38, so
// three with spaces and the terminator need 39.
constexpr U32 kTextSize = 100;
// Seven floats need at most 91 characters by the same count.
constexpr U32 kTransformTextSize = 200;

// The buffer belongs to the console, so callers return it directly and must not free it.
const char* vectorText(const Point3F& v) {
  char* buffer = Con::getReturnBuffer(kTextSize);
  dSprintf(buffer, kTextSize, "%g %g %g", v.x, v.y, v.z);
  return buffer;
}

// Writes position, rotation axis and angle, in that order; scripts that split the text depend on
// it.
const char* transformText(const MatrixF& mat) {
  Point3F pos;
  mat.getColumn(3, &pos);
  const AngAxisF aa(mat);
  char* buffer = Con::getReturnBuffer(kTransformTextSize);
  dSprintf(buffer, kTransformTextSize, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x,
           aa.axis.y, aa.axis.z, aa.angle);
  return buffer;
}

// "%g %g %g" with missing numbers 0.
Point3F readVector(const char* text) {
  // The zeros matter because sscanf stops at the first thing it cannot read: "1 2" gives (1, 2, 0)
  // and "5 x 7" gives (5, 0, 0).
  Point3F v(0, 0, 0);
  sscanf(text, "%g %g %g", &v.x, &v.y, &v.z);
  return v;
}

// The pointer starts as null, so a lookup that sets nothing returns null; callers must test it.
ShapeBase* findShape(const char* name) {
  ShapeBase* shape = nullptr;
  Sim::findObject(name, shape);
  return shape;
}

// A column of the eye transform as "%g %g %g": 1 the forward axis, 3 the position.
const char* eyeColumn(ShapeBase* object, S32 column) {
  MatrixF mat;
  object->getEyeTransform(&mat);
  Point3F v;
  mat.getColumn(column, &v);
  return vectorText(v);
}

// The text of a net-string id, empty when none.
const char* handleText(U32 id) {
  // The text is copied into the return buffer, so the result does not depend on this local handle.
  // Printing through "%s" keeps a percent sign in a name from being read as a format, and text
  // beyond 99 characters is cut.
  const StringHandle name(id);
  const char* text = name.getString();
  char* buffer = Con::getReturnBuffer(kTextSize);
  dSprintf(buffer, kTextSize, "%s", text ? text : "");
  return buffer;
}

// Scripts see 0 for "no object", which lets the methods below pass on a null pointer without a
// test of their own.
U32 idOf(const SimObject* obj) { return obj ? obj->getId() : 0; }

}  // namespace

// ---- mounting ----------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, mountObject, bool, 4, 4, "(ShapeBase object, node)") {
  // The first two entries of argv are the method name and the object, so script arguments start at
  // argv[2] and the counts 4, 4 stand for exactly two arguments.
  ShapeBase* target = findShape(argv[2]);
  if (!target)
    return false;
  // Unreadable text and numbers outside the mount points both skip the mount. The result still is
  // true then, as it reports only that the target was found.
  S32 node = -1;
  if (sscanf(argv[3], "%d", &node) != 1)
    node = -1;
  if (node >= 0 && node < S32(ShapeBaseData::NumMountPoints))
    object->mountObject(target, U32(node));
  return true;
}

ConsoleMethod(ShapeBase, unmountObject, bool, 3, 3, "(ShapeBase object)") {
  ShapeBase* target = findShape(argv[2]);
  if (!target)
    return false;
  // True means that the name was found, not that the object had been mounted here.
  object->unmountObject(target);
  return true;
}

ConsoleMethod(ShapeBase, unmount, void, 2, 2, "()") { object->unmount(); }

ConsoleMethod(ShapeBase, isMounted, bool, 2, 2, "()") { return object->getObjectMount() != nullptr; }

ConsoleMethod(ShapeBase, getObjectMount, S32, 2, 2, "()") {
  return S32(idOf(object->getObjectMount()));
}

ConsoleMethod(ShapeBase, getMountedObjectCount, S32, 2, 2, "()") {
  return object->getMountedObjectCount();
}

ConsoleMethod(ShapeBase, getMountedObject, S32, 3, 3, "(index)") {
  // The index is passed on unchecked, and text that is no number reads as 0. A null answer becomes
  // id 0.
  return S32(idOf(object->getMountedObject(dAtoi(argv[2]))));
}

ConsoleMethod(ShapeBase, getMountedObjectNode, S32, 3, 3, "(index)") {
  return object->getMountedObjectNode(dAtoi(argv[2]));
}

ConsoleMethod(ShapeBase, getMountNodeObject, S32, 3, 3, "(node)") {
  // Takes a mount node number, unlike getMountedObject, which takes a position in the list of
  // mounted objects.
  return S32(idOf(object->getMountNodeObject(dAtoi(argv[2]))));
}

// ---- queries and physics -----------------------------------------------------------------------

ConsoleMethod(ShapeBase, getAIRepairPoint, const char*, 2, 2, "()") {
  const Point3F p = object->getAIRepairPoint();
  char* buffer = Con::getReturnBuffer(kTransformTextSize);
  dSprintf(buffer, kTransformTextSize, "%g %g %g", p.x, p.y, p.z);
  return buffer;
}

ConsoleMethod(ShapeBase, getVelocity, const char*, 2, 2, "()") {
  return vectorText(object->getVelocity());
}

ConsoleMethod(ShapeBase, setVelocity, bool, 3, 3, "(vector)") {
  // Unreadable text becomes the zero vector, so a bad argument asks for zero velocity instead of
  // being refused.
  object->setVelocity(readVector(argv[2]));
  return true;
}

ConsoleMethod(ShapeBase, applyImpulse, bool, 4, 4, "(position, vector)") {
  // The position comes first and the impulse second; both are read the same way, so swapped
  // arguments go unnoticed.
  object->applyImpulse(readVector(argv[2]), readVector(argv[3]));
  return true;
}

ConsoleMethod(ShapeBase, getEyeVector, const char*, 2, 2, "()") { return eyeColumn(object, 1); }

ConsoleMethod(ShapeBase, getEyePoint, const char*, 2, 2, "()") { return eyeColumn(object, 3); }

ConsoleMethod(ShapeBase, getEyeTransform, const char*, 2, 2, "()") {
  MatrixF mat;
  object->getEyeTransform(&mat);
  return transformText(mat);
}

// ---- energy, damage and repair -----------------------------------------------------------------

ConsoleMethod(ShapeBase, setEnergyLevel, void, 3, 3, "(value)") {
  // No limit is applied at this level; the number goes to the object as given, and text that is no
  // number counts as 0.
  object->setEnergyLevel(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, getEnergyLevel, F32, 2, 2, "()") { return object->getEnergyLevel(); }

ConsoleMethod(ShapeBase, getEnergyPercent, F32, 2, 2, "()") {
  // Returns a fraction, not a number up to 100: a level of 30 with a maximum of 60 gives 0.5.
  const ShapeBaseData* data = object->getShapeData();
  if (!data)
    return 0.0f;
  // For an object that draws on its mount, both the level and the maximum come from the mount, so
  // the ratio stays consistent. Unmounted, or with a mount whose maximum is not positive, it gives
  // 0.
  if (data->inheritEnergyFromMount) {
    const ShapeBase* mount = object->getObjectMount();
    const ShapeBaseData* mountData = mount ? mount->getShapeData() : nullptr;
    if (!mountData || mountData->maxEnergy <= 0)
      return 0.0f;
    return mount->getEnergyLevel() / mountData->maxEnergy;
  }
  // The test on the maximum prevents a division by zero for shapes without energy.
  return data->maxEnergy > 0 ? object->getEnergyLevel() / data->maxEnergy : 0.0f;
}

ConsoleMethod(ShapeBase, setDamageLevel, void, 3, 3, "(value)") {
  object->setDamageLevel(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, getDamageLevel, F32, 2, 2, "()") { return object->getDamageLevel(); }

ConsoleMethod(ShapeBase, getDamagePercent, F32, 2, 2, "()") {
  const ShapeBaseData* data = object->getShapeData();
  return data ? object->getDamageLevel() / data->maxDamage : 0.0f;
}

ConsoleMethod(ShapeBase, setDamageState, bool, 3, 3, "(state name)") {
  return object->setDamageState(argv[2]);
}

ConsoleMethod(ShapeBase, getDamageState, const char*, 2, 2, "()") {
  return object->getDamageStateName();
}

ConsoleMethod(ShapeBase, isDestroyed, bool, 2, 2, "()") {
  // Destroyed also counts as disabled in the next method, which is true for every state but
  // Enabled, so scripts that need to tell them apart must ask here.
  return object->getDamageState() == ShapeBase::Destroyed;
}

ConsoleMethod(ShapeBase, isDisabled, bool, 2, 2, "()") {
  return object->getDamageState() != ShapeBase::Enabled;
}

ConsoleMethod(ShapeBase, isEnabled, bool, 2, 2, "()") {
  return object->getDamageState() == ShapeBase::Enabled;
}

ConsoleMethod(ShapeBase, applyDamage, void, 3, 3, "(amount)") {
  const F32 amount = F32(dAtof(argv[2]));
  // Negative amounts are dropped, so damage cannot be used to heal. A level of 30 with an amount
  // of 20 asks for 50, and any upper limit is left to setDamageLevel.
  if (amount > 0)
    object->setDamageLevel(object->getDamageLevel() + amount);
}

ConsoleMethod(ShapeBase, applyRepair, void, 3, 3, "(amount)") {
  const F32 amount = F32(dAtof(argv[2]));
  // Zero and negative amounts are ignored, so a repair cannot turn into damage.
  if (amount > 0)
    object->applyRepair(amount);
}

ConsoleMethod(ShapeBase, setRepairRate, void, 3, 3, "(rate)") {
  const F32 rate = F32(dAtof(argv[2]));
  // A negative rate is raised to 0, which turns repair off.
  object->setRepairRate(rate < 0 ? 0.0f : rate);
}

ConsoleMethod(ShapeBase, getRepairRate, F32, 2, 2, "()") { return object->getRepairRate(); }

ConsoleMethod(ShapeBase, setRechargeRate, void, 3, 3, "(rate)") {
  // Unlike the repair rate, a negative rate is passed on as it is.
  object->setRechargeRate(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, getRechargeRate, F32, 2, 2, "()") { return object->getRechargeRate(); }

// ---- control, look and effects -----------------------------------------------------------------

ConsoleMethod(ShapeBase, getControllingClient, S32, 2, 2, "()") {
  // Game connections do not exist yet, so no client controls an object.
  (void)object;
  return 0;
}

ConsoleMethod(ShapeBase, setTintColor, void, 6, 6, "(red, green, blue, alpha)") {
  // Acts on the server's object only; on a client object the call does nothing and reports
  // nothing. The cloak, damage flash, white-out and camera setters below keep the same rule.
  if (object->isServerObject())
    object->setTintColor(ColorF{F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                                F32(dAtof(argv[5]))});
}

ConsoleMethod(ShapeBase, getControllingObject, S32, 2, 2, "()") {
  return S32(idOf(object->getControllingObject()));
}

// A constant answer that does not look at the object.
ConsoleMethod(ShapeBase, canCloak, bool, 2, 2, "()") { return true; }

ConsoleMethod(ShapeBase, setCloaked, void, 3, 3, "(bool)") {
  if (object->isServerObject())
    object->setCloakedState(dAtob(argv[2]));
}

ConsoleMethod(ShapeBase, isCloaked, bool, 2, 2, "()") { return object->getCloakedState(); }

ConsoleMethod(ShapeBase, setDamageFlash, void, 3, 3, "(value)") {
  if (object->isServerObject())
    object->setDamageFlash(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, getDamageFlash, F32, 2, 2, "()") { return object->getDamageFlash(); }

ConsoleMethod(ShapeBase, setWhiteOut, void, 3, 3, "(value)") {
  if (object->isServerObject())
    object->setWhiteOut(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, getWhiteOut, F32, 2, 2, "()") { return object->getWhiteOut(); }

ConsoleMethod(ShapeBase, getCameraFov, F32, 2, 2, "()") {
  // A client object answers 0, so scripts there should not take the result for a real angle.
  return object->isServerObject() ? object->getCameraFov() : 0.0f;
}

ConsoleMethod(ShapeBase, setCameraFov, void, 3, 3, "(fov)") {
  if (object->isServerObject())
    object->setCameraFov(F32(dAtof(argv[2])));
}

ConsoleMethod(ShapeBase, setInvincibleMode, void, 4, 4, "(time, speed)") {
  // Has no server test, unlike the setters above, so it also acts on a client object.
  object->setupInvincibleEffect(F32(dAtof(argv[2])), F32(dAtof(argv[3])));
}

ConsoleMethod(ShapeBase, startFade, void, 5, 5, "(time ms, delay ms, bool fadeOut)") {
  // Both times start at 0, so unreadable text means no duration or no delay. They are read as
  // whole milliseconds and divided as floats: 1500 gives 1.5 seconds, where an integer division
  // would give 1.
  S32 time = 0, delay = 0;
  sscanf(argv[2], "%d", &time);
  sscanf(argv[3], "%d", &delay);
  object->startFade(F32(time) / 1000.0f, F32(delay) / 1000.0f, dAtob(argv[4]));
}

ConsoleMethod(ShapeBase, setDamageVector, void, 3, 3, "(vector)") {
  Point3F v = readVector(argv[2]);
  // Only the direction is kept: (0, 3, 4) becomes (0, 0.6, 0.8). The safe form is needed because
  // readVector returns a zero vector for unreadable text, which has no length to divide by.
  v.normalizeSafe();
  object->setDamageDir(v);
}

ConsoleMethod(ShapeBase, setShapeName, void, 3, 3, "(name)") { object->setShapeName(argv[2]); }

ConsoleMethod(ShapeBase, setSkinName, void, 3, 3, "(name)") { object->setSkinName(argv[2]); }

ConsoleMethod(ShapeBase, getShapeName, const char*, 2, 2, "()") {
  // The object stores a net-string id, so handleText is needed to turn it into text; without a
  // name the script gets an empty string.
  return handleText(object->getShapeNameHandle());
}

ConsoleMethod(ShapeBase, getSkinName, const char*, 2, 2, "()") {
  return handleText(object->getSkinNameHandle());
}

// ---- mounted images ----------------------------------------------------------------------------

namespace {

// The slot argument as a slot number, -1 when it is outside 0..3.
S32 imageSlot(const char* text) {
  // Text that is no number reads as 0 and therefore means the first slot, while "4" and "-1" both
  // give -1. Callers must test for -1 before the cast to U32, which would turn it into 4294967295,
  // and the image code indexes its list with the slot directly.
  const S32 slot = dAtoi(text);
  return slot >= 0 && slot < S32(ShapeBase::MaxMountedImages) ? slot : -1;
}

ShapeBaseImageData* findImage(const char* name) {
  ShapeBaseImageData* image = nullptr;
  Sim::findObject(name, image);
  return image;
}

}  // namespace

ConsoleMethod(ShapeBase, mountImage, bool, 4, 6, "(image, slot, [loaded, skinTag])") {
  ShapeBaseImageData* image = findImage(argv[2]);
  const S32 slot = imageSlot(argv[3]);
  if (image && slot != -1) {
    // An image counts as loaded unless the script says otherwise.
    const bool loaded = argc > 4 ? dAtob(argv[4]) : true;
    // Stays the default tag when the argument is missing or is plain text. Byte 1 followed by "42"
    // selects string id 42; the argument count is tested first because argv[5] is there only when
    // passed.
    StringHandle tag;
    // A tagged string: byte 1 followed by the string's id.
    if (argc > 5 && argv[5][0] == 1)
      tag = StringHandle(U32(dAtoi(argv[5] + 1)));
    object->mountImage(image, U32(slot), loaded, tag);
  }
  return false;
}

ConsoleMethod(ShapeBase, unmountImage, bool, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // The slot test comes first, so a bad slot ends here with false and never reaches the object.
  return slot != -1 && object->unmountImage(U32(slot));
}

ConsoleMethod(ShapeBase, getMountedImage, S32, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // A bad slot and a null image both give 0, so scripts cannot tell them apart.
  return slot != -1 ? S32(idOf(object->getMountedImage(U32(slot)))) : 0;
}

ConsoleMethod(ShapeBase, getPendingImage, S32, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  return slot != -1 ? S32(idOf(object->getPendingImage(U32(slot)))) : 0;
}

ConsoleMethod(ShapeBase, isImageFiring, bool, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  return slot != -1 && object->isImageFiring(U32(slot));
}

ConsoleMethod(ShapeBase, isImageMounted, bool, 3, 3, "(image)") {
  ShapeBaseImageData* image = findImage(argv[2]);
  // The lookup gives null for a name that finds no image, which counts as not mounted.
  return image && object->isImageMounted(image);
}

ConsoleMethod(ShapeBase, getMountSlot, S32, 3, 3, "(image)") {
  ShapeBaseImageData* image = findImage(argv[2]);
  // -1 stands for an unknown image here, because 0 is a valid slot.
  return image ? object->getMountSlot(image) : -1;
}

ConsoleMethod(ShapeBase, getImageSkinTag, S32, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // A bad slot gives -1, which keeps it apart from index 0.
  return slot != -1 ? S32(object->getImageSkinTag(U32(slot)).getIndex()) : -1;
}

ConsoleMethod(ShapeBase, getImageState, const char*, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // "Error" marks a bad slot, while a valid slot without a state name gives an empty string, so
  // scripts can distinguish the two.
  if (slot == -1)
    return "Error";
  const char* name = object->getImageState(U32(slot));
  return name ? name : "";
}

ConsoleMethod(ShapeBase, getImageTrigger, bool, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  return slot != -1 && object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageTrigger, bool, 4, 4, "(slot, bool)") {
  const S32 slot = imageSlot(argv[2]);
  if (slot == -1)
    return false;
  object->setImageTriggerState(U32(slot), dAtob(argv[3]));
  // Reads the trigger back from the object, so the result is the state that holds after the call.
  // The ammo and loaded setters below return the requested value instead.
  return object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, getImageAmmo, bool, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  return slot != -1 && object->getImageAmmoState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageAmmo, bool, 4, 4, "(slot, bool)") {
  const S32 slot = imageSlot(argv[2]);
  if (slot == -1)
    return false;
  const bool ammo = dAtob(argv[3]);
  object->setImageAmmoState(U32(slot), ammo);
  // Echoes the argument, so false can mean either a bad slot or a request for no ammo.
  return ammo;
}

ConsoleMethod(ShapeBase, getImageLoaded, bool, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  return slot != -1 && object->getImageLoadedState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageLoaded, bool, 4, 4, "(slot, bool)") {
  const S32 slot = imageSlot(argv[2]);
  if (slot == -1)
    return false;
  const bool loaded = dAtob(argv[3]);
  object->setImageLoadedState(U32(slot), loaded);
  return loaded;
}

ConsoleMethod(ShapeBase, getMuzzleVector, const char*, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // A bad slot answers with the world's forward axis. An empty but valid slot gives the carrier's
  // forward axis, since getMuzzleTransform then falls back to the carrier.
  Point3F v(0, 1, 0);
  if (slot != -1)
    object->getMuzzleVector(U32(slot), &v);
  return vectorText(v);
}

ConsoleMethod(ShapeBase, getMuzzlePoint, const char*, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // A bad slot gives the origin; an empty valid one gives the carrier's position.
  Point3F p(0, 0, 0);
  if (slot != -1)
    object->getMuzzlePoint(U32(slot), &p);
  return vectorText(p);
}

ConsoleMethod(ShapeBase, getSlotTransform, const char*, 3, 3, "(slot)") {
  const S32 slot = imageSlot(argv[2]);
  // The number is used directly as a mount point, not looked up through the image in that slot, so
  // the answer does not depend on what is mounted. A bad slot leaves the identity matrix.
  MatrixF mat(true);
  if (slot != -1)
    object->getMountTransform(U32(slot), &mat);
  return transformText(mat);
}
