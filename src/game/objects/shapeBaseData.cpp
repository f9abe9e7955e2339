// ShapeBaseData: fields, preload, the datablock packet and the deploy queries (shapeBase.h).
#include <ctype.h>
#include <string.h>

#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "math/mPlaneTransformer.h"
#include "math/mQuat.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// Carries a shape datablock from script fields to a working client copy. The server fills the
// fields from script, and preload then loads the shape and derives collision details, node and
// sequence indices and a checksum. packData writes the result to the stream and unpackData reads
// it back in the same order on the client, where references arrive as plain ids. The client's own
// preload turns those ids into objects and loads textures, so it has to run after unpackData. The
// deploy queries at the end work on the loaded shape's bounds and on a surface normal.
IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseData);

// Holds one default-constructed datablock whose values are the baseline for the packet's optional
// floats. packData leaves out a float equal to the baseline and unpackData puts the baseline back,
// so both ends must build with the same defaults.
const ShapeBaseData& gShapeBaseDataProto() {
  static const ShapeBaseData* proto = new ShapeBaseData;  // lives as long as the program
  return *proto;
}

// The two names start as interned empty strings rather than null because packData hands them to
// writeString without a check. The mount nodes start at -1, the value findNode gives for a missing
// node, so a datablock without a shape reports no mount points.
ShapeBaseData::ShapeBaseData() {
  shapeName = StringTable->insert("");
  cloakTexName = StringTable->insert("");
  for (U32 i = 0; i < NumMountPoints; i++)
    mountPointNode[i] = -1;
}

ShapeBaseData::~ShapeBaseData() = default;

// Binds script names to members by offset. A script name can differ from its member: shapeFile
// fills shapeName and cloakTexture fills cloakTexName. Registering a field here does not send it
// to clients; that takes matching lines in packData and unpackData.
void ShapeBaseData::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Shadows");
  addField("shadowEnable", TypeBool, Offset(shadowEnable, ShapeBaseData));
  addField("shadowCanMove", TypeBool, Offset(shadowCanMove, ShapeBaseData));
  addField("shadowCanAnimate", TypeBool, Offset(shadowCanAnimate, ShapeBaseData));
  endGroup("Shadows");

  addGroup("Render");
  addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseData));
  addField("cloakTexture", TypeFilename, Offset(cloakTexName, ShapeBaseData));
  addField("emap", TypeBool, Offset(emap, ShapeBaseData));
  endGroup("Render");

  addGroup("Destruction", "Parameters related to the destruction effects of this object.");
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, ShapeBaseData));
  addField("underwaterExplosion", TypeExplosionDataPtr, Offset(underwaterExplosion, ShapeBaseData));
  addField("debris", TypeDebrisDataPtr, Offset(debris, ShapeBaseData));
  addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData));
  addField("debrisShapeName", TypeFilename, Offset(debrisShapeName, ShapeBaseData));
  endGroup("Destruction");

  addGroup("Physics");
  addField("mass", TypeF32, Offset(mass, ShapeBaseData));
  addField("drag", TypeF32, Offset(drag, ShapeBaseData));
  addField("density", TypeF32, Offset(density, ShapeBaseData));
  endGroup("Physics");

  addGroup("Damage/Energy");
  addField("maxEnergy", TypeF32, Offset(maxEnergy, ShapeBaseData));
  addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData));
  addField("disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData));
  addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData));
  addField("repairRate", TypeF32, Offset(repairRate, ShapeBaseData));
  addField("inheritEnergyFromMount", TypeBool, Offset(inheritEnergyFromMount, ShapeBaseData));
  addField("isInvincible", TypeBool, Offset(isInvincible, ShapeBaseData));
  endGroup("Damage/Energy");

  addGroup("Camera");
  addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData));
  addField("cameraMinDist", TypeF32, Offset(cameraMinDist, ShapeBaseData));
  addField("cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData));
  addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData));
  addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData));
  addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData));
  addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData));
  addField("observeThroughObject", TypeBool, Offset(observeThroughObject, ShapeBaseData));
  endGroup("Camera");

  // The HUD fields are kept for old datablocks; hudImageName is hudImageNameFriendly.
  addGroup("HUD", "@deprecated Likely to be removed soon.");
  addField("hudImageName", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudImageNameFriendly", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudImageNameEnemy", TypeFilename, Offset(hudImageNameEnemy, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudRenderCenter", TypeBool, Offset(hudRenderCenter, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudRenderModulated", TypeBool, Offset(hudRenderModulated, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudRenderAlways", TypeBool, Offset(hudRenderAlways, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudRenderDistance", TypeBool, Offset(hudRenderDistance, ShapeBaseData),
           NumHudRenderImages, nullptr);
  addField("hudRenderName", TypeBool, Offset(hudRenderName, ShapeBaseData), NumHudRenderImages,
           nullptr);
  endGroup("HUD");

  addGroup("Misc");
  addField("aiAvoidThis", TypeBool, Offset(aiAvoidThis, ShapeBaseData));
  addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData));
  endGroup("Misc");
}

// ---- preload -----------------------------------------------------------------------------------

namespace {

// Treats null and the empty string alike, which matters because a name that was never set may be
// null on the server but comes out of unpackData as an empty string.
bool hasText(StringTableEntry s) { return s && s[0]; }

// The object as a datablock of class T, or null; the effects' explosion datablocks are found
// through EffectHooks.
template <class T> T* blockOf(SimObject* obj) { return dynamic_cast<T*>(obj); }
template <> ExplosionData* blockOf<ExplosionData>(SimObject* obj) {
  return EffectHooks::asExplosionData(obj);
}

// A datablock reference held as an id until the client resolves it.
template <class T> void resolveId(T*& block, U32 id, const char* error) {
  // A block that is already set is kept, so a second preload does no new lookup. Id 0 is what
  // unpackRef returns for "no reference" and is not an error.
  if (block || id == 0)
    return;
  // A lookup that finds nothing, or an object of another class, leaves the block null and preload
  // carries on. The caller passes a null message to let that happen silently, as it does for
  // debris.
  block = blockOf<T>(Sim::findObject(id));
  if (!block && error)
    Con::errorf(ConsoleLogEntry::General, error, id);
}

// Compares corners only, so an inverted inner box can pass. With an outer range of -1 to 1, an
// inner min of 5 and max of -5 satisfy both tests on that axis, which is why preload also asks
// validBox.
bool contains(const Box3F& outer, const Box3F& inner) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

bool validBox(const Box3F& b) {
  return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

}  // namespace

// The server records the checksum in crc, and the client compares its own file with the value that
// came in the packet. With computeCRC off, nothing is computed and the check passes. The server's
// preload therefore has to run before packData for mCRC to mean anything to the client.
bool checkShapeCRC(const Resource<TSShape>& shape, const char* shapeName, bool computeCRC,
                   bool server, U32& crc, char* errorBuffer, U32 errorSize) {
  if (!computeCRC)
    return true;
  Con::printf("Validation required for shape: %s", shapeName);
  if (server) {
    crc = shape.getCRC();
  } else if (crc != shape.getCRC()) {
    dSprintf(errorBuffer, errorSize, "Shape \"%s\" does not match version on server.", shapeName);
    return false;
  }
  return true;
}

bool ShapeBaseData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Missing materials are remembered rather than returned at once, so the remaining loading and
  // index lookups still happen before the method reports failure.
  bool materialFailure = false;

  if (!server) {
    resolveId(explosion, explosionId,
              "ShapeBaseData::preload: Invalid packet, bad datablockId(explosion): 0x%x");
    resolveId(underwaterExplosion, underwaterExplosionId,
              "ShapeBaseData::preload: Invalid packet, bad datablockId(underwaterExplosion): 0x%x");
    resolveId(debris, debrisId, nullptr);

    // The test on debrisShape keeps a repeated preload from loading it again. The server skips
    // this whole block and only passes the debris shape's name on.
    if (hasText(debrisShapeName) && !debrisShape) {
      Resource<TSShape> loaded;
      if (ResourceManager)
        loaded = ResourceManager->load(debrisShapeName);
      debrisShape = loaded;
      if (!debrisShape) {
        dSprintf(errorBuffer, errorSize, "ShapeBaseData::load: Couldn't load shape \"%s\"",
                 debrisShapeName);
        return false;
      }
      // A failed material load counts as an error only when files were downloaded during this
      // connection; otherwise the shape is accepted with materials missing.
      if (!debrisShape->preloadMaterialList() && NetConnection::filesWereDownloaded())
        materialFailure = true;
      // Made and dropped at once: this loads the debris shape's textures.
      delete new TSShapeInstance(debrisShape, true, nullptr);
    }
  }

  // A datablock without a shape name is valid: it skips everything derived from a shape and can
  // still succeed.
  if (hasText(shapeName)) {
    Resource<TSShape> loaded;
    if (ResourceManager)
      loaded = ResourceManager->load(shapeName, computeCRC);
    shape = loaded;
    if (!shape) {
      dSprintf(errorBuffer, errorSize, "ShapeBaseData: Couldn't load shape \"%s\"", shapeName);
      return false;
    }
    if (!server && !shape->preloadMaterialList() && NetConnection::filesWereDownloaded())
      materialFailure = true;
    // This runs before any index is derived, so a client whose file differs from the server's
    // stops here.
    if (!checkShapeCRC(shape, shapeName, computeCRC, server, mCRC, errorBuffer, errorSize))
      return false;

    TSShape* s = shape;
    findCollisionDetails(s, &collisionDetails, &LOSDetails);
    collisionBounds.clear();
    for (U32 position = 0; position < collisionDetails.size(); position++) {
      const S32 dl = collisionDetails[position];
      Box3F bounds;
      s->computeBounds(dl, bounds);
      // The returned accelerator is ignored; the call is made so that it exists before the first
      // collision query asks for it.
      s->getAccelerator(dl);
      // Both bad cases fall back to the bounds of the whole shape, so a collision detail with a
      // faulty box still gets a usable one and loading goes on.
      if (!contains(s->bounds, bounds)) {
        Con::warnf("Warning: shape %s collision detail %d (Collision-%d) bounds exceed that of shape.",
                   shapeName, S32(position), dl);
        bounds = s->bounds;
      } else if (!validBox(bounds)) {
        Con::errorf("Error: shape %s-collision detail %d (Collision-%d) bounds box invalid!",
                    shapeName, S32(position), dl);
        bounds = s->bounds;
      }
      // One box is pushed per detail, whichever branch was taken, so collisionBounds[i] belongs to
      // collisionDetails[i].
      collisionBounds.push_back(bounds);
    }

    debrisDetail = s->findDetail("Debris-17");
    eyeNode = s->findNode("eye");
    cameraNode = s->findNode("cam");
    // A shape without a "cam" node uses its eye node. If both are missing, cameraNode stays at -1.
    if (cameraNode == -1)
      cameraNode = eyeNode;
    for (U32 k = 0; k < NumMountPoints; k++) {
      char mount[16];
      dSprintf(mount, sizeof(mount), "mount%d", k);
      mountPointNode[k] = s->findNode(mount);
    }
    // Written after the loop because it shares the array with the numbered mounts; done earlier,
    // the "mount%d" lookup could overwrite it.
    mountPointNode[AIRepairNode] = s->findNode("AIRepairNode");
    hulkSequence = s->findSequence("Visibility");
    damageSequence = s->findSequence("Damage");

    // Keeps the camera's maximum distance at no less than half the shape's length along y. Bounds
    // from -6 to 6 give 6, so a configured 5 becomes 6 while 8 stays. The raised value replaces
    // the field, and packData sends it.
    const F32 halfY = (s->bounds.max.y - s->bounds.min.y) * 0.5f;
    if (cameraMaxDist < halfY)
      cameraMaxDist = halfY;
  }

  if (!server) {
    for (U32 i = 0; i < NumHudRenderImages; i++) {
      if (hasText(hudImageNameFriendly[i]))
        hudImageFriendly[i] = TextureHandle(hudImageNameFriendly[i], 0);
      if (hasText(hudImageNameEnemy[i]))
        hudImageEnemy[i] = TextureHandle(hudImageNameEnemy[i], 0);
    }
  }
  return !materialFailure;
}

// ---- collision details -------------------------------------------------------------------------

void findCollisionDetails(TSShape* s, Vector<S32>* collisionDetails, Vector<S32>* losDetails) {
  // Both lists are rebuilt from scratch, so calling this again for the same shape does not add
  // duplicates.
  collisionDetails->clear();
  losDetails->clear();
  for (U32 i = 0; i < s->details.size(); i++) {
    const S32 nameIndex = s->details[i].nameIndex;
    const char* name = s->getName(nameIndex);
    if (!name)
      continue;
    // The lower-cased name replaces the entry of the shape's name table (interned with case,
    // so the table's other users keep their spelling).
    char lower[256];
    dSprintf(lower, sizeof(lower), "%s", name);
    for (char* c = lower; *c; c++)
      *c = char(tolower(U8(*c)));
    // The replacement is made for every named detail, before the test for "collision-". The second
    // loop depends on that, since its case-sensitive search for "los-" would miss a name still
    // spelled "LOS-".
    s->names[U32(nameIndex)] = StringTable->insert(lower, true);
    if (!strstr(lower, "collision-"))
      continue;
    const S32 dl = S32(i);
    collisionDetails->push_back(dl);
    char los[32];
    // The line-of-sight partner is found by number, from the detail's index in the shape rather
    // than from the digits in its name. A collision detail at index 2 looks for "LOS-11". Without
    // a partner the collision detail itself is used, so the first entries of losDetails match
    // collisionDetails position by position.
    dSprintf(los, sizeof(los), "LOS-%d", dl + 9);
    const S32 losDetail = s->findDetail(los);
    losDetails->push_back(losDetail != -1 ? losDetail : dl);
  }
  // Line-of-sight details without a collision partner are appended afterwards, which can make
  // losDetails longer than collisionDetails. The search through the list keeps a partner found
  // above from being added twice.
  for (U32 i = 0; i < s->details.size(); i++) {
    const char* name = s->getName(s->details[i].nameIndex);
    if (!name || !strstr(name, "los-"))
      continue;
    bool listed = false;
    for (U32 j = 0; j < losDetails->size() && !listed; j++)
      listed = (*losDetails)[j] == S32(i);
    if (!listed)
      losDetails->push_back(S32(i));
  }
}

// ---- the datablock packet ----------------------------------------------------------------------

namespace {

// The value when it differs from the default datablock's: flag and F32, else the flag alone.
void packChanged(BitStream* s, F32 value, F32 proto) {
  // An unchanged value costs one bit. The comparison is exact, so even a tiny difference from the
  // default is sent in full.
  if (s->writeFlag(value != proto))
    s->write(value);
}

F32 unpackChanged(BitStream* s, F32 proto) {
  F32 value = proto;
  if (s->readFlag())
    s->read(&value);
  return value;
}

void packRef(BitStream* s, SimObject* block) {
  // Sends the id relative to FirstDataBlockId, so that it fits in DataBlockIdBits. unpackRef adds
  // the base back and returns 0 when the flag is clear.
  if (s->writeFlag(block != nullptr))
    s->writeInt(S32(block->getId() - FirstDataBlockId), DataBlockIdBits);
}

U32 unpackRef(BitStream* s) {
  return s->readFlag() ? U32(s->readInt(DataBlockIdBits)) + FirstDataBlockId : 0;
}

StringTableEntry readText(BitStream* s) {
  char buffer[BitStream::StringBufferSize];
  s->readString(buffer);
  // Interning gives a pointer that outlives the local buffer, as the string fields need.
  return StringTable->insert(buffer);
}

}  // namespace

// The stream carries no field names, so each write here must have its read at the same place in
// unpackData, and a change to one method needs the same change in the other.
void ShapeBaseData::packData(BitStream* stream) {
  Parent::packData(stream);
  const ShapeBaseData& proto = gShapeBaseDataProto();
  if (stream->writeFlag(computeCRC))
    stream->write(mCRC);
  stream->writeFlag(shadowEnable);
  stream->writeFlag(shadowCanMove);
  stream->writeFlag(shadowCanAnimate);
  stream->writeString(shapeName);
  stream->writeString(cloakTexName);
  packChanged(stream, mass, proto.mass);
  packChanged(stream, drag, proto.drag);
  packChanged(stream, density, proto.density);
  packChanged(stream, maxEnergy, proto.maxEnergy);
  packChanged(stream, cameraMaxDist, proto.cameraMaxDist);
  packChanged(stream, cameraMinDist, proto.cameraMinDist);
  // The clamp alters the datablock itself and comes before the write, so the server keeps the
  // value it sends. With limits 5 and 120, a default of 150 becomes 120.
  cameraDefaultFov = mClampF(cameraDefaultFov, cameraMinFov, cameraMaxFov);
  packChanged(stream, cameraDefaultFov, proto.cameraDefaultFov);
  packChanged(stream, cameraMinFov, proto.cameraMinFov);
  packChanged(stream, cameraMaxFov, proto.cameraMaxFov);
  // Unlike the two names set in the constructor, this one may still be null, so an empty string is
  // sent in its place.
  stream->writeString(debrisShapeName ? debrisShapeName : "");
  stream->writeFlag(observeThroughObject);
  packRef(stream, debris);
  stream->writeFlag(emap);
  stream->writeFlag(isInvincible);
  stream->writeFlag(renderWhenDestroyed);
  packRef(stream, EffectHooks::explosionObject(explosion));
  packRef(stream, EffectHooks::explosionObject(underwaterExplosion));
  stream->writeFlag(inheritEnergyFromMount);
  stream->writeFlag(firstPersonOnly);
  stream->writeFlag(useEyePoint);
}

void ShapeBaseData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  const ShapeBaseData& proto = gShapeBaseDataProto();
  computeCRC = stream->readFlag();
  if (computeCRC)
    stream->read(&mCRC);
  shadowEnable = stream->readFlag();
  shadowCanMove = stream->readFlag();
  shadowCanAnimate = stream->readFlag();
  shapeName = readText(stream);
  cloakTexName = readText(stream);
  mass = unpackChanged(stream, proto.mass);
  drag = unpackChanged(stream, proto.drag);
  density = unpackChanged(stream, proto.density);
  maxEnergy = unpackChanged(stream, proto.maxEnergy);
  cameraMaxDist = unpackChanged(stream, proto.cameraMaxDist);
  cameraMinDist = unpackChanged(stream, proto.cameraMinDist);
  cameraDefaultFov = unpackChanged(stream, proto.cameraDefaultFov);
  cameraMinFov = unpackChanged(stream, proto.cameraMinFov);
  cameraMaxFov = unpackChanged(stream, proto.cameraMaxFov);
  debrisShapeName = readText(stream);
  observeThroughObject = stream->readFlag();
  // Only the id is stored, since the referenced datablock need not exist on the client yet;
  // preload looks it up later. The explosion ids below work the same way.
  debrisId = unpackRef(stream);
  emap = stream->readFlag();
  isInvincible = stream->readFlag();
  renderWhenDestroyed = stream->readFlag();
  explosionId = unpackRef(stream);
  underwaterExplosionId = unpackRef(stream);
  inheritEnergyFromMount = stream->readFlag();
  firstPersonOnly = stream->readFlag();
  useEyePoint = stream->readFlag();
}

// ---- deploying ---------------------------------------------------------------------------------

bool ShapeBaseData::checkDeployPos(const MatrixF& transform) const {
  if (!shape)
    return false;
  Box3F box = shape->bounds;
  Point3F centre;
  box.getCenter(&centre);
  // Shrinks the box by a tenth about its centre so that resting against a surface does not count
  // as blocked. An extent from 0 to 10 becomes 0.5 to 9.5. The centre is taken first because both
  // corners are changed.
  box.min = centre + (box.min - centre) * 0.9f;
  box.max = centre + (box.max - centre) * 0.9f;
  Box3F worldBox = box;
  transform.mul(worldBox);

  EarlyOutPolyList list;
  const Point3F unit(1, 1, 1);
  // Six outward-facing planes describe the box in object space. They are then moved to world space
  // one by one, so the test follows the rotated box, while worldBox only narrows the container
  // search.
  const PlaneF planes[6] = {
      PlaneF(box.min, Point3F(-1, 0, 0)), PlaneF(box.max, Point3F(0, 1, 0)),
      PlaneF(box.max, Point3F(1, 0, 0)),  PlaneF(box.min, Point3F(0, -1, 0)),
      PlaneF(box.min, Point3F(0, 0, -1)), PlaneF(box.max, Point3F(0, 0, 1)),
  };
  for (const PlaneF& plane : planes) {
    PlaneF world;
    mTransformPlane(transform, unit, plane, &world);
    list.mPlaneList.push_back(world);
  }
  gServerContainer.buildPolyList(worldBox, InteriorObjectType | StaticShapeObjectType, &list,
                                 nullptr, nullptr);
  return list.isEmpty();
}

MatrixF ShapeBaseData::getDeployTransform(const Point3F& pos, const Point3F& normal) {
  Point3F n = normal;
  n.normalize();
  // The reference axis must not be parallel to the normal, or the cross product would vanish. A
  // mostly vertical normal uses y, others use z. For normal (0,0,1), x becomes (1,0,0) and y
  // becomes (0,1,0), so the shape stands unrotated.
  const Point3F ref = (mFabs(n.z) > mFabs(n.x) && mFabs(n.z) > mFabs(n.y)) ? Point3F(0, 1, 0)
                                                                          : Point3F(0, 0, 1);
  const Point3F x = mCross(ref, n);
  const Point3F y = mCross(n, x);
  MatrixF mat(true);
  mat.setColumn(0, x);
  mat.setColumn(1, y);
  mat.setColumn(2, n);
  mat.setColumn(3, pos);
  return mat;
}

namespace {

// "%g %g %g %g %g %g %g": position, rotation axis and angle, bounded by the return buffer.
const char* transformText(const MatrixF& mat) {
  const Point3F pos = mat.getPosition();
  const AngAxisF aa(mat);
  const U32 size = 256;
  char* buffer = Con::getReturnBuffer(size);
  dSprintf(buffer, size, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y,
           aa.axis.z, aa.angle);
  return buffer;
}

}  // namespace

ConsoleMethod(ShapeBaseData, checkDeployPos, bool, 3, 3, "(transform)") {
  if (!object->shape)
    return false;
  // The defaults stand in for numbers missing from the text: given a position alone, the rotation
  // is zero about z.
  Point3F pos(0, 0, 0), axis(0, 0, 1);
  F32 angle = 0;
  dSscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &axis.x, &axis.y, &axis.z,
          &angle);
  MatrixF mat;
  AngAxisF(axis, angle).setMatrix(&mat);
  mat.setColumn(3, pos);
  return object->checkDeployPos(mat);
}

ConsoleMethod(ShapeBaseData, getDeployTransform, const char*, 4, 4, "(position, normal)") {
  Point3F pos(0, 0, 0), normal(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
  dSscanf(argv[3], "%g %g %g", &normal.x, &normal.y, &normal.z);
  return transformText(ShapeBaseData::getDeployTransform(pos, normal));
}
