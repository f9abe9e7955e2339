// The stepped scene relight and its cache file (sceneLighting.h has the chain).
#include "lighting/sceneLighting.h"

#include <string.h>

#include <vector>

#include "collision/concretePolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simEvents.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/objects/staticShape.h"
#include "game/objects/tsStatic.h"
#include "gui/guiCanvas.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lighting/lightManager.h"
#include "lighting/lightingCaches.h"
#include "lighting/shadowObjects.h"
#include "lighting/shadowVolumeBSP.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneObject.h"
#include "sdk/nand/nand.h"

// Drives a scene relight as a chain of sim events, so that the canvas can repaint between steps.
// lightScene makes the relight object and light gathers the lights and one proxy per interior or
// terrain; if the cache file fits them the work ends there, otherwise the first step is posted.
// The first pass takes each vector light over the terrains, with interiors listed as casters; the
// second takes each object over its lights; the last step saves the cache and finish deletes the
// relight object. The proxies' order matters throughout, because it is also the order of the
// chunks in the file.
SceneLighting* SceneLighting::gLighting = nullptr;
// Sampled from the interiors' hook when a relight object is constructed; applyUploadRule compares
// it with the hook's answer at the end.
bool SceneLighting::smUseVertexLighting = false;

namespace {

const char* gCompleteCallback = nullptr;  // interned, or null
// Taken from the server connection in lightScene before light runs, because both the check of a
// loaded cache and the mission chunk of a saved one are computed from it.
U32 gConnectionMissionCRC = 0xFFFFFFFFu;
bool gTerminateLighting = false;  // set false at every start; no step reads it
// The first pass moves this from 0 to 0.5 and the second from 0.5 to 1; destroying a relight
// object sets it back to 0.
F32 gLightingProgress = 0.0f;
// The largest normal . light direction of a static shape's polygon that still casts a shadow.
const F32 gParellelVectorThresh = 0.01f;
// The constructor runs for every relight, but the console variables are to be added once.
bool gVariablesAdded = false;

const char* const kRule = "//-----------------------------------------------";
const char* const kMissingObject = "   SceneLighting:: missing sceneobject on light start";

// The numbers are not the running order. A relight goes 0, 6, then for each vector light 7, 9
// (once per listed object and once past the end) and 8; a last 7 and 8 with the light index past
// the end lead to 2, then 3, repeated 5, 4 and 1. VectorLightProcessStep has to stay the highest
// value, since process drops codes above it.
enum StepCode : U32 {
  StartStep = 0,
  CompleteStep = 1,
  PassSetupStep = 2,
  ObjectStartStep = 3,
  ObjectCompleteStep = 4,
  ObjectProcessStep = 5,
  VectorPassSetupStep = 6,
  VectorLightStartStep = 7,
  VectorLightCompleteStep = 8,
  VectorLightProcessStep = 9,
};

// One step of the chain: the relight object's handler for the code, with the indices.
class qvSceneLightingProcessEvent : public SimEvent {
public:
  qvSceneLightingProcessEvent(U32 light, S32 object, U32 code)
      : mLight(light), mObject(object), mCode(code) {}

  void process(SimObject* obj) override {
    // The cast is unchecked; it holds because qvNewEvent, which posts these events, targets the
    // relight object itself.
    SceneLighting* lighting = static_cast<SceneLighting*>(obj);
    if (!lighting || mCode > VectorLightProcessStep)
      return;
    switch (mCode) {
      case StartStep: lighting->qvLightingStartEvent(); break;
      case CompleteStep: lighting->qvLightingCompleteEvent(); break;
      case PassSetupStep: lighting->qvQVPassSetupEvent(); break;
      case ObjectStartStep: lighting->qvQVObjectStartEvent(mObject); break;
      case ObjectCompleteStep: lighting->qvQVObjectCompleteEvent(mObject); break;
      case ObjectProcessStep: lighting->qvQVObjectProcessEvent(mLight, mObject); break;
      case VectorPassSetupStep: lighting->qvQVEPassSetupEvent(); break;
      case VectorLightStartStep: lighting->qvQVELightStartEvent(mLight); break;
      case VectorLightCompleteStep: lighting->qvQVELightCompleteEvent(mLight); break;
      case VectorLightProcessStep: lighting->qvQVELightProcessEvent(mLight, mObject); break;
    }
  }

private:
  U32 mLight;
  S32 mObject;
  U32 mCode;
};

void paint() {
  if (Canvas)
    Canvas->paint();
}

// The difference is taken in unsigned 32 bits, so it survives a wrap of the millisecond counter: a
// start of 0xFFFFFF00 and a reading of 0x100 give 0x200, which is 0.512 seconds.
F32 secondsSince(U32 startMs) { return F32(U32(Platform::getRealMilliseconds() - startMs)) / 1000.0f; }

bool isVectorLight(const LightInfo* light) { return light && light->mType == LightInfo::Vector; }

bool interiorVertexLighting() {
  const RelightHooks::Table* t = RelightHooks::gTable;
  return t && t->interiorVertexLighting && t->interiorVertexLighting();
}

// Upload the computed (or loaded) lighting only when the cache was read in the interiors' own
// mode: light maps go to textures, vertex lighting drops the textures.
void applyUploadRule() {
  // If the interiors' mode changed while the relight ran, neither branch applies and the manager's
  // bitmaps and textures stay as they are.
  if (SceneLighting::smUseVertexLighting != interiorVertexLighting())
    return;
  if (!SceneLighting::smUseVertexLighting) {
    gInteriorLMManager.downloadGLTextures();
    gInteriorLMManager.destroyBitmaps();
  } else {
    gInteriorLMManager.destroyTextures();
  }
}

// The static-mesh occluders' data lives only while a relight runs.
void clearStaticMeshOccluders() { qvShadowObjects::qvClearStaticMeshBVPTData(); }

// A cache name stays under the writable path: no absolute path, drive or ".." segment.
bool isSafeWriteName(const char* name) {
  if (!ResourceManager || !ResourceManager->isValidWriteFileName(name))
    return false;
  // Walks the name segment by segment. In "a/../b" the second segment is exactly two dots and is
  // refused, while "a..b" is one segment of four characters and passes. The step over the slash is
  // left out for the last segment, so that p lands on the terminator and not beyond it.
  for (const char* p = name; *p;) {
    const char* end = strchr(p, '/');
    const size_t n = end ? size_t(end - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.')
      return false;
    p += n + (end ? 1 : 0);
  }
  return true;
}

// The disc cannot be written: a relight keeps its cache file in the title's home directory of
// internal flash, under the cache name's last segment ("world/world.ml" -> "world.ml"). False when
// that name does not fit a flash name.
bool flashCachePath(const char* fileName, char out[NAND_MAX_PATH]) {
  const char* slash = strrchr(fileName, '/');
  const char* name = slash ? slash + 1 : fileName;
  const size_t n = strlen(name);
  // Refuses an empty last segment (a name ending in a slash), one longer than a flash name may be,
  // and the segments "." and "..", which name directories. A name such as ".a" passes.
  if (n == 0 || n > NAND_MAX_NAME || (n <= 2 && name[0] == '.' && (n == 1 || name[1] == '.')))
    return false;
  char home[NAND_MAX_PATH];
  if (NANDGetHomeDir(home) != NAND_RESULT_OK)
    return false;
  // A result of NAND_MAX_PATH or more means that the path and its terminator did not fit, so a
  // cut-off path is not used.
  return dSprintf(out, NAND_MAX_PATH, "%s/%s", home, name) < NAND_MAX_PATH;
}

// A write-only stream into memory that grows as it is written; the cache writer seeks back to
// patch chunk sizes, so positions inside the written bytes are allowed.
class GrowingStream : public Stream {
public:
  GrowingStream() { m_streamStatus = Ok; }
  bool _read(U32, void*) override { return false; }
  bool _write(U32 size, const void* in) override {
    // Grows only when the write runs past the end. With 10 bytes held, 4 bytes written at position
    // 4 replace bytes in place and leave the size at 10; 4 more at position 8 extend it to 12.
    if (mPosition + size > mBytes.size())
      mBytes.resize(mPosition + size);
    // An empty vector's data may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size)
      memcpy(mBytes.data() + mPosition, in, size);
    mPosition += size;
    return true;
  }
  bool hasCapability(Capability capability) const override {
    return capability == WriteCapability || capability == PositionCapability;
  }
  U32 getPosition() const override { return mPosition; }
  bool setPosition(U32 position) override {
    // The end itself is a valid position, where the next write appends. Anything beyond is
    // refused, so the contents never get an unwritten gap.
    if (position > mBytes.size())
      return false;
    mPosition = position;
    return true;
  }
  U32 getStreamSize() override { return U32(mBytes.size()); }
  const std::vector<U8>& bytes() const { return mBytes; }

private:
  std::vector<U8> mBytes;
  U32 mPosition = 0;
};

// Replaces the flash file at `path` with `bytes`; the close commits it whole or not at all.
bool writeFlashFile(const char* path, const std::vector<U8>& bytes) {
  const s32 created = NANDCreate(path, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0);
  // A file left by an earlier relight counts as success here, because the write below is meant to
  // replace it.
  if (created != NAND_RESULT_OK && created != NAND_RESULT_EXISTS)
    return false;
  NANDFileInfo file;
  if (NANDOpen(path, &file, NAND_ACCESS_WRITE) != NAND_RESULT_OK)
    return false;
  const bool wrote = NANDWrite(&file, bytes.data(), u32(bytes.size())) == s32(bytes.size());
  // The file is closed even after a short write, so that the handle is released; success needs
  // both the full byte count and a good close.
  const bool closed = NANDClose(&file) == NAND_RESULT_OK;
  return wrote && closed;
}

// The whole flash file at `path`; false when it is missing or cannot be read.
bool readFlashFile(const char* path, std::vector<U8>& out) {
  u8 type = 0;
  if (NANDGetType(path, &type) != NAND_RESULT_OK || type != NAND_TYPE_FILE)
    return false;
  NANDFileInfo file;
  if (NANDOpen(path, &file, NAND_ACCESS_READ) != NAND_RESULT_OK)
    return false;
  u32 length = 0;
  bool ok = NANDGetLength(&file, &length) == NAND_RESULT_OK;
  if (ok) {
    out.resize(length);
    // An empty file succeeds with an empty vector and no read call. Otherwise the read must
    // deliver every byte, as a short count or a negative error code both fail the comparison.
    ok = length == 0 || NANDRead(&file, out.data(), length) == s32(length);
  }
  NANDClose(&file);
  return ok;
}

}  // namespace

// ---- Object proxies ------------------------------------------------------------------------------

SceneLighting::ObjectProxy::ObjectProxy(SceneObject* obj, Kind kind) : mObj(obj), mKind(kind) {}

SceneLighting::ObjectProxy::~ObjectProxy() { mObj = nullptr; }

// The base part of loading takes over the chunk's CRC, so a later getPersistInfo would write the
// same value back.
bool SceneLighting::ObjectProxy::setPersistInfo(PersistInfo::PersistChunk* chunk) {
  mChunkCRC = chunk->chunkCRC;
  return true;
}

bool SceneLighting::ObjectProxy::getPersistInfo(PersistInfo::PersistChunk* chunk) {
  chunk->chunkCRC = mChunkCRC;
  return true;
}

// A CRC of 0 stands for an object that cannot be validated, and light then leaves it out of the
// relight. Any other value is kept as the CRC that getPersistInfo puts into the object's chunk.
bool SceneLighting::ObjectProxy::calcValidation() {
  mChunkCRC = getResourceCRC();
  return mChunkCRC != 0;
}

// ---- The relight object --------------------------------------------------------------------------

SceneLighting::SceneLighting() {
  if (!gVariablesAdded) {
    gVariablesAdded = true;
    Con::addVariable("SceneLighting::terminateLighting", TypeBool, &gTerminateLighting);
    Con::addVariable("SceneLighting::lightingProgress", TypeF32, &gLightingProgress);
  }
  smUseVertexLighting = interiorVertexLighting();
}

SceneLighting::~SceneLighting() {
  // By now the pointer may already belong to a newer relight, since lightScene clears it before
  // deleting the old object; it is cleared here only if it still names this one.
  if (gLighting == this)
    gLighting = nullptr;
  gLightingProgress = 0.0f;
  // The proxies are owned through mProxies alone. mLitObjects borrows some of the same pointers,
  // so it is emptied and nothing is deleted through it.
  for (U32 i = 0; i < mProxies.size(); i++)
    delete mProxies[i];
  mProxies.clear();
  mLitObjects.clear();
}

F32 SceneLighting::lightingProgress() { return gLightingProgress; }

bool SceneLighting::qvIsCorrectStaticObjectType(SceneObject* obj) {
  return dynamic_cast<TSStatic*>(obj) || dynamic_cast<StaticShape*>(obj);
}

namespace {
// The plane through p0, p1, p2 (in that order): normal (p0 - p1) x (p2 - p1), up when the points
// are in one line.
PlaneF staticPolyPlane(const Point3F& p0, const Point3F& p1, const Point3F& p2) {
  // For p0 (1,0,5), p1 (0,0,5) and p2 (0,1,5) the edges from p1 are (1,0,0) and (0,1,0), the
  // normal is (0,0,1) and the distance term is -5, so the plane holds all points with z = 5.
  Point3F normal;
  mCross(p0 - p1, p2 - p1, &normal);
  if (normal.isZero())
    normal.set(0.0f, 0.0f, 1.0f);
  else
    normal.normalize();
  return PlaneF(normal.x, normal.y, normal.z, -mDot(p1, normal));
}
}  // namespace

// Adds the shadows that one object casts under a vector light to the given tree, one shadow volume
// per accepted polygon. Other light types and null arguments add nothing; terrainProxy is only
// tested for null.
void SceneLighting::addStatic(void* terrainProxy, ShadowVolumeBSP* shadowVolume,
                              SceneObject* object, LightInfo* light, S32) {
  if (!terrainProxy || !object || !shadowVolume || !light || light->mType != LightInfo::Vector)
    return;
  ConcretePolyList polys;
  // The whole object: its world box and a sphere round it.
  const Box3F& box = object->getWorldBox();
  Point3F centre;
  box.getCenter(&centre);
  // Half the box diagonal is the smallest radius about the centre that takes in every corner: a
  // box of 3 by 4 by 12 has a diagonal of 13 and gets 6.5.
  object->buildPolyList(&polys, box, SphereF(centre, (box.max - box.min).len() * 0.5f));
  for (const ConcretePolyList::Poly& poly : polys.mPolyList) {
    if (poly.vertexCount < 3)
      continue;
    const Point3F& p0 = polys.mVertexList[polys.mIndexList[poly.vertexStart]];
    const Point3F& p1 = polys.mVertexList[polys.mIndexList[poly.vertexStart + 1]];
    const Point3F& p2 = polys.mVertexList[polys.mIndexList[poly.vertexStart + 2]];
    const PlaneF plane = staticPolyPlane(p0, p1, p2);
    // With a light direction of (0,0,-1), a top face gives -1 and casts, an upright side gives 0
    // and still casts, and a bottom face gives 1 and is skipped. In a closed shape the faces
    // turned to the light already outline the shadow.
    if (mDot(Point3F(plane.x, plane.y, plane.z), light->mDirection) >= gParellelVectorThresh)
      continue;
    // The whole polygon casts (a shape's lists are triangles; a box's faces are quads, whose
    // first three corners would shadow only half of each face).
    if (!ShadowVolumeBSP::acceptPointCount(poly.vertexCount))
      continue;
    ShadowVolumeBSP::SVPoly* shadow = shadowVolume->createPoly();
    shadow->mWindingCount = poly.vertexCount;
    for (U32 i = 0; i < poly.vertexCount; i++)
      shadow->mWinding[i] = polys.mVertexList[polys.mIndexList[poly.vertexStart + i]];
    shadow->mPlane = plane;
    // The stored plane is the reverse of the polygon's own, while the winding keeps the polygon's
    // point order. Both are filled in before buildPolyVolume derives the volume from them, and the
    // insertion into the tree comes last.
    shadow->mPlane.neg();
    shadowVolume->buildPolyVolume(shadow, light);
    shadowVolume->insertPoly(&shadowVolume->root, shadow);
  }
}

bool SceneLighting::isInterior(const SceneObject* obj) {
  return obj && (obj->getTypeMask() & InteriorTypeBit);
}
bool SceneLighting::isTerrain(const SceneObject* obj) {
  return obj && (obj->getTypeMask() & TerrainTypeBit);
}
bool SceneLighting::isAtlas(const SceneObject* obj) {
  return obj && (obj->getTypeMask() & AtlasTypeBit);
}

// Reached from the last step and also from lightScene when no step was posted, so the callback
// runs after a cache hit or a relight that could not start, as well as after a full one.
void SceneLighting::finish(SceneLighting* lighting) {
  applyUploadRule();
  // The start purged the light maps' device textures, whose names the interiors' zone display
  // lists still bind: the lists go, and each instance builds them and uploads its light maps
  // again when next drawn.
  if (lighting)
    for (U32 i = 0; i < lighting->mProxies.size(); i++) {
      // A terrain proxy's object gives null in this cast and is passed over.
      if (InteriorInstance* instance =
              dynamic_cast<InteriorInstance*>(lighting->mProxies[i]->getObject()))
        instance->deleteZoneLists();
    }
  // A callback that starts another relight deletes this one itself.
  SimObjectPtr<SceneLighting> self(lighting);
  if (gCompleteCallback && gCompleteCallback[0])
    Con::executef(1, gCompleteCallback);
  // The guarded pointer is null if the callback already had this object deleted, which prevents a
  // second deletion.
  if (!self.isNull())
    self->deleteObject();
}

// True means that the step chain has been started and will call the callback later. False covers
// errors as well as a cache that loaded at once; in the cases where light was reached, finish has
// already run the callback before the return.
bool SceneLighting::lightScene(const char* callback, U32 flags) {
  if (gLighting) {
    Con::errorf("SceneLighting:: forcing restart of lighting!");
    SceneLighting* old = gLighting;
    // Cleared before the deletion, so the global never points at a relight object that is being
    // destroyed.
    gLighting = nullptr;
    old->deleteObject();
  }
  SceneLighting* lighting = new SceneLighting;
  if (!lighting->registerObject()) {
    Con::errorf("SceneLighting:: Unable to register SceneLighting object!");
    // An object that was never registered is deleted directly; from here on, failures go through
    // deleteObject so that the sim forgets it too.
    delete lighting;
    return false;
  }
  GameConnection* connection = GameConnection::getConnectionToServer();
  if (!connection) {
    Con::errorf("SceneLighting:: no GameConnection");
    lighting->deleteObject();
    return false;
  }
  connection->addObject(lighting);
  gLighting = lighting;
  gTerminateLighting = false;
  gLightingProgress = 0.0f;
  // Only the pointer is kept, so the string must outlive the whole step chain.
  gCompleteCallback = callback;
  gConnectionMissionCRC = connection->getMissionCRC();
  gInteriorLMManager.purgeGLTextures();
  if (lighting->light(flags))
    return true;
  finish(lighting);
  return false;
}

// Cuts the mission name at its first ".mis" and appends ".ml": "world/abc.mis" and "world/abc"
// both give "world/abc.ml". A null name is treated as empty and gives ".ml".
void SceneLighting::makeCacheFileName(const char* missionFile, char out[CacheNameSize]) {
  char name[256];
  dSprintf(name, sizeof(name), "%s", missionFile ? missionFile : "");
  if (char* cut = strstr(name, ".mis"))
    *cut = 0;
  dSprintf(out, CacheNameSize, "%s.ml", name);
}

// Returns true only when the first step has been posted. A loaded cache returns false as well,
// since nothing is left to compute and the caller should finish at once.
bool SceneLighting::light(U32 flags) {
  if (!gClientSceneGraph || !gClientSceneGraph->getLightManager())
    return false;
  LightManager* manager = gClientSceneGraph->getLightManager();
  manager->qvRegisterGlobalLights(true);
  mLights.clear();
  manager->qvGetAllUnsortedLights(mLights);
  if (mLights.empty())
    return false;

  // The container's object list (newest first), as the container's own searches walk it.
  Vector<SceneObject*> found;
  const Container::Link* end = gClientContainer.getEnd();
  // Starts at the node after the list's head and stops at its end node, because neither of the two
  // is a scene object that could be cast.
  for (const Container::Link* link = gClientContainer.getStart()->next; link != end;
       link = link->next) {
    SceneObject* obj = static_cast<SceneObject*>(const_cast<Container::Link*>(link));
    if ((obj->getTypeMask() & ObjectMask) && obj->isCollisionEnabled())
      found.push_back(obj);
  }
  const RelightHooks::Table* hooks = RelightHooks::gTable;
  for (U32 i = 0; i < found.size(); i++) {
    SceneObject* obj = found[i];
    if (isInterior(obj)) {
      if (hooks && hooks->resetGLLighting)
        hooks->resetGLLighting(obj);
    } else if (!isTerrain(obj)) {
      continue;  // an atlas object
    }
    ObjectProxy* proxy = hooks && hooks->createProxy ? hooks->createProxy(obj) : nullptr;
    if (!proxy)
      continue;
    // The CRC is computed first, because the cache check compares it with the chunk's. A proxy
    // that fails either test is deleted and takes no place in the list, and so has no chunk in the
    // file.
    if (!proxy->calcValidation()) {
      Con::errorf("Failed to calculate validation info for object.  Skipped.");
      delete proxy;
    } else if (!proxy->loadResources()) {
      Con::errorf("Failed to load resources for object.  Skipped.");
      delete proxy;
    } else {
      // The push order fixes which chunk belongs to which object, so a cache loads only if a later
      // relight meets the same objects in the same order.
      mProxies.push_back(proxy);
    }
  }
  if (mProxies.empty())
    return false;

  makeCacheFileName(Con::getVariable("$Client::MissionFile"), mCacheFileName);
  // Either force flag skips the cache file altogether, and CacheOnly then has no effect, as it is
  // tested only after a failed load.
  if (!(flags & (ForceAlways | ForceWritable))) {
    if (loadPersistInfo(mCacheFileName)) {
      Con::printf(" Successfully loaded mission lighting file: '%s'", mCacheFileName);
      if (!dFileTouch(mCacheFileName))
        Con::warnf("  Failed to touch file '%s'.  File may be read only.", mCacheFileName);
      return false;
    }
    Con::printf(" failed to load mission lighting file: '%s'", mCacheFileName);
    if (flags & CacheOnly) {
      Con::errorf("Failed to load mission lighting!");
      return false;
    }
  }
  // The proxies are initialised only once the lighting really has to be computed; a cache hit
  // returns before this.
  for (U32 i = 0; i < mProxies.size(); i++)
    mProxies[i]->init();
  qvNewEvent(0, -1, StartStep);
  return true;
}

// ---- The cache -----------------------------------------------------------------------------------

bool SceneLighting::getMissionInfo(PersistInfo::PersistChunk* chunk) {
  if (!chunk || chunk->chunkType != PersistInfo::MissionChunkType)
    return false;
  // Folds the file version into the mission CRC, so a change in either one makes an old cache fail
  // verifyMissionInfo. A CRC of 0x1234 with version 17 (0x11) is stored as 0x1225.
  chunk->chunkCRC = gConnectionMissionCRC ^ PersistInfo::smFileVersion;
  return true;
}

bool SceneLighting::verifyMissionInfo(const PersistInfo::PersistChunk* chunk) {
  return chunk && chunk->chunkType == PersistInfo::MissionChunkType &&
         chunk->chunkCRC == (gConnectionMissionCRC ^ PersistInfo::smFileVersion);
}

bool SceneLighting::loadPersistInfo(const char* fileName) {
  // The copy a relight saved to flash first, then one shipped on the disc.
  char flashPath[NAND_MAX_PATH];
  std::vector<U8> bytes;
  // A flash copy that is missing, unreadable or refused, for example because it was made for
  // another mission CRC, is no final failure: the resource of the full name is still tried.
  if (flashCachePath(fileName, flashPath) && readFlashFile(flashPath, bytes)) {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    if (loadPersistInfo(stream))
      return true;
  }
  Stream* stream = ResourceManager ? ResourceManager->openStream(fileName, true) : nullptr;
  if (!stream) {
    Con::printf("loadPersistInfo: failed to open stream");
    return false;
  }
  const bool ok = loadPersistInfo(*stream);
  ResourceManager->closeStream(stream);
  return ok;
}

bool SceneLighting::loadPersistInfo(Stream& stream) {
  PersistInfo info;
  if (!info.read(stream)) {
    Con::printf("loadPersistInfo: failed to read stream");
    return false;
  }
  // The first chunk can be taken without a size check, because a successful read has at least the
  // mission chunk.
  if (!verifyMissionInfo(info.chunks[0])) {
    Con::printf("loadPersistInfo: failed verifyMissionInfo");
    return false;
  }
  // The mission chunk has no proxy, so 5 proxies need a file of 6 chunks, and proxy i goes with
  // chunk i + 1.
  if (mProxies.size() != info.chunks.size() - 1) {
    Con::printf("loadPersistInfo: size mismatch");
    return false;
  }
  // Every chunk is compared before any is applied, so a refused file leaves every object as it was.
  for (U32 i = 0; i < mProxies.size(); i++) {
    if (!mProxies[i]->isValidChunk(info.chunks[i + 1])) {
      Con::printf("loadPersistInfo: invalid chunk %d", S32(i));
      return false;
    }
  }
  for (U32 i = 0; i < mProxies.size(); i++) {
    if (!mProxies[i]->setPersistInfo(info.chunks[i + 1])) {
      Con::printf("loadPersistInfo: setPersistInfo failed %d", S32(i));
      return false;
    }
  }
  return true;
}

bool SceneLighting::writePersistInfo(Stream& stream) {
  PersistInfo info;
  PersistInfo::MissionChunk* mission = new PersistInfo::MissionChunk;
  info.chunks.push_back(mission);
  getMissionInfo(mission);
  for (U32 i = 0; i < mProxies.size(); i++) {
    SceneObject* obj = mProxies[i]->getObject();
    PersistInfo::PersistChunk* chunk = nullptr;
    // Atlas objects get no chunk. This agrees with the count that loading expects, because light
    // makes no proxies for them.
    if (isInterior(obj))
      chunk = new PersistInfo::InteriorChunk;
    else if (isTerrain(obj))
      chunk = new PersistInfo::TerrainChunk;
    else if (isAtlas(obj))
      continue;
    else
      return false;
    // Pushed before it is filled, so that info owns the chunk and frees it if getPersistInfo fails
    // and the function returns early.
    info.chunks.push_back(chunk);
    if (!mProxies[i]->getPersistInfo(chunk))
      return false;
  }
  return info.write(stream);
}

bool SceneLighting::savePersistInfo(const char* fileName) {
  if (!isSafeWriteName(fileName))
    return false;
  char flashPath[NAND_MAX_PATH];
  if (flashCachePath(fileName, flashPath)) {
    // The whole file is built in memory first, so a proxy that cannot supply its chunk leaves an
    // earlier flash copy untouched. Failing to build it ends the save, while failing only to store
    // it in flash goes on to the ordinary file.
    GrowingStream bytes;
    if (!writePersistInfo(bytes))
      return false;
    if (writeFlashFile(flashPath, bytes.bytes()))
      return true;
  }
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, fileName, Stream::Write))
    return false;
  const bool ok = writePersistInfo(stream);
  // Closed before it is opened again below, so that the resource manager sees the finished file.
  stream.close();
  if (!ok)
    return false;
  // Opening it as a resource once tells the resource manager the new file and its size.
  if (Stream* check = ResourceManager->openStream(fileName, true))
    ResourceManager->closeStream(check);
  return true;
}

// ---- The step chain ------------------------------------------------------------------------------

void SceneLighting::qvNewEvent(U32 light, S32 object, U32 code) {
  // One millisecond past the time the sim is advancing to keeps the next step out of the current
  // advance. Without it the chain could run through in one go and leave the main loop no turn
  // between steps.
  Sim::postEvent(this, new qvSceneLightingProcessEvent(light, object, code),
                 Sim::getTargetTime() + 1);
}

// Each pass fills half of the range, starting at base. With 2 lights and 4 objects, 3 units done
// in the second pass give 0.5 + 3 / 16 = 0.6875. The clamp keeps a pass inside its half, and an
// empty object list leaves the value alone instead of dividing by zero.
void SceneLighting::setProgress(U32 done, F32 base) {
  const S32 total = S32(mLights.size()) * S32(mLitObjects.size());
  if (total == 0)
    return;
  F32 count = F32(done);
  if (count > F32(total))
    count = F32(total);
  gLightingProgress = base + count / (2.0f * F32(total));
}

// The index must already be in range, as both callers check before calling. It is printed counting
// from 1.
void SceneLighting::logObjectLine(const char* indent, S32 object) {
  SceneObject* obj = mLitObjects[U32(object)]->getObject();
  const char* file = nullptr;
  if (isInterior(obj) && RelightHooks::gTable && RelightHooks::gTable->interiorFileName)
    file = RelightHooks::gTable->interiorFileName(obj);
  if (file && file[0])
    Con::printf("%sLighting interior object %d of %d (%s)...", indent, object + 1,
                S32(mLitObjects.size()), file);
  else
    Con::printf("%sLighting object %d of %d...", indent, object + 1, S32(mLitObjects.size()));
}

void SceneLighting::qvLightingStartEvent() {
  Con::printf("%s", "");
  Con::printf("%s", kRule);
  Con::printf("Morvane Gaming Lighting Pack");
  Con::printf("%s", "");
  Con::printf("Starting scene lighting...");
  mLightingStartTime = Platform::getRealMilliseconds();
  // Also cleared at the start, because a relight that was replaced midway never reached the
  // clearing in its last step.
  clearStaticMeshOccluders();
  const RelightHooks::Table* hooks = RelightHooks::gTable;
  for (U32 i = 0; i < mProxies.size(); i++) {
    SceneObject* obj = mProxies[i]->getObject();
    if (!obj)
      Con::errorf("%s", kMissingObject);
    else if (isInterior(obj) && hooks && hooks->clearLightmaps)
      hooks->clearLightmaps(obj);
  }
  paint();
  qvNewEvent(0, -1, VectorPassSetupStep);
}

void SceneLighting::qvQVEPassSetupEvent() {
  Con::printf("  Starting QVE based scene lighting...");
  paint();
  qvNewEvent(0, -1, VectorLightStartStep);
}

void SceneLighting::qvQVELightStartEvent(U32 light) {
  // Past the last light, the complete step is posted with the same out-of-range index, which it
  // takes as the end of the whole pass.
  if (light >= mLights.size()) {
    paint();
    qvNewEvent(light, -1, VectorLightCompleteStep);
    return;
  }
  LightInfo* info = mLights[light];
  // Point and spot lights are passed over here one event at a time; they are handled in the second
  // pass.
  if (!isVectorLight(info)) {
    paint();
    qvNewEvent(light + 1, -1, VectorLightStartStep);
    return;
  }
  Con::printf("    Lighting with light #%d (QVE vector light)...", S32(light + 1));
  mLitObjects.clear();
  for (U32 i = 0; i < mProxies.size(); i++) {
    ObjectProxy* proxy = mProxies[i];
    if (!proxy->getObject()) {
      Con::errorf("   %s", kMissingObject);
      continue;
    }
    // The list is rebuilt for each vector light. A terrain joins only if it accepts the light,
    // whereas an interior joins without preLight, since its lights are offered to it in the second
    // pass.
    if (proxy->getKind() == ObjectProxy::TerrainKind) {
      if (proxy->preLight(info))
        mLitObjects.push_back(proxy);
    } else if (proxy->getKind() == ObjectProxy::InteriorKind) {
      mLitObjects.push_back(proxy);
    }
  }
  paint();
  qvNewEvent(light, 0, VectorLightProcessStep);
}

void SceneLighting::qvQVELightProcessEvent(U32 light, S32 object) {
  if (light >= mLights.size() || object < 0 || U32(object) >= mLitObjects.size()) {
    paint();
    qvNewEvent(light, -1, VectorLightCompleteStep);
    return;
  }
  const U32 start = Platform::getRealMilliseconds();
  logObjectLine("      ", object);
  paint();
  // Interiors are listed only so that terrain lighting finds them as shadow casters.
  ObjectProxy* proxy = mLitObjects[U32(object)];
  if (proxy->getKind() == ObjectProxy::TerrainKind && proxy->getObject())
    proxy->light(mLights[light]);
  // Counts finished light and object pairs in row order: with 4 listed objects, object 2 under
  // light 1 gives 1 * 4 + 2 = 6.
  setProgress(light * mLitObjects.size() + U32(object), 0.0f);
  Con::printf("      Object lighting complete (%3.3f seconds)", secondsSince(start));
  paint();
  qvNewEvent(light, object + 1, VectorLightProcessStep);
}

// Serves two cases: an index in range moves on to the next light, and one past the end closes the
// first pass and opens the second.
void SceneLighting::qvQVELightCompleteEvent(U32 light) {
  if (light >= mLights.size()) {
    // The count is deliberately above the total, so that the clamp lands on exactly 0.5.
    setProgress(mLitObjects.size() * (mLights.size() + 1), 0.0f);
    Con::printf("  QVE based scene lighting complete (%3.3f seconds)",
                secondsSince(mLightingStartTime));
    paint();
    qvNewEvent(0, -1, PassSetupStep);
    return;
  }
  paint();
  qvNewEvent(light + 1, -1, VectorLightStartStep);
}

void SceneLighting::qvQVPassSetupEvent() {
  Con::printf("  Starting Morvane Gaming Lighting Pack scene lighting...");
  // The first pass left the list of its last vector light, which may lack terrains that refused
  // it, so the second pass starts from all proxies that still have an object.
  mLitObjects.clear();
  for (U32 i = 0; i < mProxies.size(); i++) {
    if (mProxies[i]->getObject())
      mLitObjects.push_back(mProxies[i]);
    else
      Con::errorf("%s", kMissingObject);
  }
  qvStatistics::qvClear();
  qvStatistics::qvInteriorObjectCount += mLitObjects.size();
  paint();
  qvNewEvent(0, 0, ObjectStartStep);
}

void SceneLighting::qvQVObjectStartEvent(S32 object) {
  if (object < 0 || U32(object) >= mLitObjects.size()) {
    paint();
    qvNewEvent(0, object, ObjectCompleteStep);
    return;
  }
  logObjectLine("    ", object);
  ObjectProxy* proxy = mLitObjects[U32(object)];
  // Every light is offered before the first one is lit, because an interior spreads its surfaces
  // over the lights it accepted and must know them all beforehand.
  for (U32 i = 0; i < mLights.size(); i++)
    proxy->preLight(mLights[i]);
  mObjectStartTime = Platform::getRealMilliseconds();
  paint();
  // Called directly, so the first batch of lights runs in the same step as the offers; later
  // batches come through posted events.
  qvQVObjectProcessEvent(0, object);
}

void SceneLighting::qvQVObjectProcessEvent(U32 light, S32 object) {
  if (object < 0 || U32(object) >= mLitObjects.size()) {
    secondPassDone();
    return;
  }
  if (light >= mLights.size()) {
    objectDone(object);
    return;
  }
  ObjectProxy* proxy = mLitObjects[U32(object)];
  const bool terrain = proxy->getKind() == ObjectProxy::TerrainKind;
  const U32 start = Platform::getRealMilliseconds();
  // The budget is tested before each light and not during one, so a slow light can overrun it. The
  // light index carries over into the next event, which resumes where this one stopped; once it
  // has passed the last light, that event closes the object.
  while (light < mLights.size() && U32(Platform::getRealMilliseconds() - start) < StepBudgetMs) {
    LightInfo* info = mLights[light];
    // Terrains took their vector lights in the first pass.
    if (!(terrain && isVectorLight(info)) && proxy->getObject())
      proxy->light(info);
    setProgress(light + U32(object) * mLights.size(), 0.5f);
    light++;
  }
  paint();
  qvNewEvent(light, object, ObjectProcessStep);
}

// The start step posts this only with an index past the last object, which ends the second pass;
// an index in range would close that object instead.
void SceneLighting::qvQVObjectCompleteEvent(S32 object) {
  if (object < 0 || U32(object) >= mLitObjects.size())
    secondPassDone();
  else
    objectDone(object);
}

void SceneLighting::objectDone(S32 object) {
  Con::printf("    Object lighting complete (%3.3f seconds)", secondsSince(mObjectStartTime));
  mLitObjects[U32(object)]->postLight(true);
  paint();
  // The direct calls do not nest deeper with each object: light refuses to start without lights,
  // so the processing reached from here ends by posting an event.
  qvQVObjectStartEvent(object + 1);
}

void SceneLighting::secondPassDone() {
  // Again above the total on purpose, so that the clamp brings the progress to exactly 1.
  setProgress(mLights.size() + mLitObjects.size() * mLights.size(), 0.5f);
  Con::printf("  Morvane Gaming Lighting Pack scene lighting complete (%3.3f seconds)",
              secondsSince(mLightingStartTime));
  qvStatistics::qvPrint();
  paint();
  qvNewEvent(0, -1, CompleteStep);
}

// The cache is saved before finish runs, since finish may drop the light-map bitmaps. A failed
// save is only reported, and the computed lighting is still used.
void SceneLighting::qvLightingCompleteEvent() {
  if (Con::getBoolVariable("$pref::sceneLighting::cacheLighting", true)) {
    if (!savePersistInfo(mCacheFileName))
      Con::errorf("SceneLighting::light: unable to persist lighting!");
    else
      Con::printf("Successfully saved mission lighting file: '%s'", mCacheFileName);
  }
  clearStaticMeshOccluders();
  Con::printf("Total light map memory: %3.3fM",
              F32(gInteriorLMManager.getLightMapMemoryUsage()) / 1000000.0f);
  Con::printf("Scene lighting complete (%3.3f seconds)", secondsSince(mLightingStartTime));
  Con::printf("%s", kRule);
  Con::printf("%s", "");
  paint();
  // Must stay the last statement, because finish normally has this object deleted.
  finish(this);
}
