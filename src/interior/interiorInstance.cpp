// InteriorInstance (interiorInstance.h): construction, fields and console variables, adding and
// removing, the skin, the vertex colours, the editor hooks, the console interface and the tables
// the layers below read.
#include "interior/interiorInstance.h"

#include <math.h>
#include <string.h>

#include "collision/convex.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorSubObject.h"
#include "game/gameBase.h"
#include "game/objects/shapeBase.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "scene/sceneHooks.h"
#include "scene/simPath.h"
#include "sound/audioDataBlock.h"

// Ties one placed building to a shared interior resource that holds the geometry, while the
// instance keeps its own lights, vertex colours, material lists, sub-object clones and display
// list names. onAdd loads the resource by file name, checks it, and then fills lists that are
// indexed by detail level; onRemove hands back the light maps, and the destructor frees the lists.
// The server object takes the console commands and marks mask bits for what changed, while skin
// textures, light maps and ambient lights are set up on the client object. Lower layers reach
// instances through two tables of function pointers, which installHooks puts in place and
// removeHooks takes out.
IMPLEMENT_CO_NETOBJECT_V1(InteriorInstance);

S32 InteriorInstance::smLightUpdatePeriod = 66;
bool InteriorInstance::smRenderDynamicLights = true;
F32 InteriorInstance::smDetailModification = 1.0f;
// Hold the audio values of the object being edited between inspectPreApply and inspectPostApply.
// They are shared by all instances, so the two calls must come as a pair for one object before
// another object is inspected.
AudioProfile* InteriorInstance::saveAudioProfile = nullptr;
AudioEnvironment* InteriorInstance::saveAudioEnvironment = nullptr;

namespace {

const char kClientRefused[] =
    "InteriorInstance: client objects may not receive console commands.  Ignored";
// The skin word of the default skin: the ".blnd" textures themselves.
const char kDefaultSkinWord[] = "blnd";
constexpr U32 kSkinNameBuffer = 256;

InteriorInstance* asInstance(SceneObject* obj) { return dynamic_cast<InteriorInstance*>(obj); }

void hookSetLightingCastRays(bool on) { Interior::smLightingCastRays = on; }

// Fills a view of one surface of detail level 0. The pointers lead into the shared Interior and
// the instance's colour list, so nothing is copied and the caller must not keep them past the life
// of either. On a false return, out is left untouched.
bool hookGetSurface(SceneObject* obj, U32 surface, SceneInteriorSurface* out) {
  InteriorInstance* inst = asInstance(obj);
  if (!inst || inst->getNumDetailLevels() == 0)
    return false;
  const Interior* it = inst->getDetailLevel(0);
  if (surface >= it->surfaces.size())
    return false;
  const Interior::Surface& s = it->surfaces[surface];
  out->windings = it->windings.begin();
  out->windingCount = it->windings.size();
  // Each point sits inside a larger padded struct, so the caller has to step by pointStride rather
  // than by the size of a point. An empty list gives null, since element 0 would not exist.
  out->points = it->points.empty() ? nullptr : &it->points[0].point;
  out->pointCount = it->points.size();
  out->pointStride = sizeof(ItrPaddedPoint);
  out->planes = it->planes.begin();
  out->planeCount = it->planes.size();
  out->windingStart = s.windingStart;
  out->stripCount = s.windingCount;
  out->planeIndex = s.planeIndex;
  const Vector<ColorI>* colors = inst->getVertexColorsNormal(0);
  // The colour list exists from onAdd but stays empty until it is filled, so null with a count of
  // 0 is a normal result here.
  out->vertexColors = colors && !colors->empty() ? colors->begin() : nullptr;
  out->vertexColorCount = colors ? colors->size() : 0;
  return true;
}

// The entries are matched by position, so their order must follow the members of
// InteriorHooks::Table.
const InteriorHooks::Table kSceneHooks = {hookSetLightingCastRays, InteriorInstance::isInstance,
                                          hookGetSurface};

InteriorResource* accessResource(InteriorInstance* instance) {
  return instance && instance->isResourceLoaded() ? instance->getResource() : nullptr;
}
bool accessReadLightmaps(InteriorInstance* instance, Vector<GBitmap*>** levels, U32* count) {
  return instance && instance->readLightmaps(levels, count);
}
const InteriorLMManager::InstanceAccess kLMAccess = {accessResource, accessReadLightmaps};

// Negative values pass, so a mirrored scale such as -1 is accepted, while 0, NaN and the
// infinities are not.
bool finiteNonZero(F32 v) { return isfinite(v) && v != 0.0f; }

// Console commands reach the server's object only; a client copy logs and ignores them.
bool refusedOnClient(InteriorInstance* object, const char* message = kClientRefused) {
  // A true result means the caller must return at once, because the message has already been
  // logged.
  if (!object->isClientObject())
    return false;
  Con::errorf("%s", message);
  return true;
}

}  // namespace

// mConvexList is allocated here and freed in the destructor; onRemove only empties it. The skin
// name starts as the interned "base", which renewOverlays treats as the default skin.
InteriorInstance::InteriorInstance() : mConvexList(new Convex), mSkinBase(StringTable->insert("base")) {
  mTypeMask |= StaticObjectType | InteriorObjectType | StaticRenderedObjectType | StaticOccluderBit;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  // A surface that receives object shadows and projections.
  receiveShadows = true;
}

InteriorInstance::~InteriorInstance() {
  // The owned objects go first, while the resource is still held, because the sub-objects and
  // material lists were made from its detail levels.
  releaseOwned();
  delete mConvexList;
  mConvexList = nullptr;
  mInteriorRes.unlock();
}

// Copes with an instance whose onAdd failed early: the lists are then empty and deleting a null
// pointer does nothing. Each list is cleared after its elements are deleted, so no dangling
// pointers stay behind.
void InteriorInstance::releaseOwned() {
  for (LightInfo* info : mLightInfo)
    delete info;
  mLightInfo.clear();
  for (Vector<InteriorSubObject*>* list : mInteriorSubObjects) {
    for (InteriorSubObject* sub : *list)
      delete sub;
    delete list;
  }
  mInteriorSubObjects.clear();
  delete mUpdateGrouper;
  mUpdateGrouper = nullptr;
  freeVertexColors();
  for (MaterialList* list : mMaterialMaps)
    delete list;
  mMaterialMaps.clear();
  // The display list names are stored in the DetailInstance objects, so the lists must be deleted
  // before the loop below destroys those objects.
  deleteZoneLists();
  for (DetailInstance* d : mDetailInstances)
    delete d;
  mDetailInstances.clear();
}

// These fields are bound by offset, so a script writes straight into the members without passing
// through a setter. onStaticModified and the inspect pair react to such writes afterwards.
void InteriorInstance::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Media");
  addField("interiorFile", TypeFilename, Offset(mInteriorFileName, InteriorInstance));
  endGroup("Media");
  addGroup("Audio");
  addField("audioProfile", TypeAudioProfilePtr, Offset(mAudioProfile, InteriorInstance));
  addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, InteriorInstance));
  endGroup("Audio");
  addGroup("Misc");
  addField("useGLLighting", TypeBool, Offset(mUseGLLighting, InteriorInstance));
  addField("showTerrainInside", TypeBool, Offset(mShowTerrainInside, InteriorInstance));
  endGroup("Misc");
}

void InteriorInstance::consoleInit() {
  Con::addVariable("pref::Interior::LightUpdatePeriod", TypeS32, &smLightUpdatePeriod);
  Con::addVariable("pref::Interior::ShowEnvironmentMaps", TypeBool,
                   &Interior::smRenderEnvironmentMaps);
  Con::addVariable("pref::Interior::DynamicLights", TypeBool, &smRenderDynamicLights);
  Con::addVariable("pref::Interior::VertexLighting", TypeBool, &Interior::smUseVertexLighting);
  Con::addVariable("pref::Interior::TexturedFog", TypeBool, &Interior::smUseTexturedFog);
  Con::addVariable("pref::Interior::lockArrays", TypeBool, &Interior::smLockArrays);
  Con::addVariable("pref::Interior::detailAdjust", TypeF32, &smDetailModification);
}


void InteriorInstance::installHooks() {
  // Both tables are constants with static storage, so the pointers handed over stay valid until
  // removeHooks replaces them with null.
  InteriorHooks::install(&kSceneHooks);
  InteriorLMManager::setInstanceAccess(&kLMAccess);
}

void InteriorInstance::removeHooks() {
  InteriorHooks::install(nullptr);
  InteriorLMManager::setInstanceAccess(nullptr);
}

bool InteriorInstance::isInstance(SceneObject* obj) { return asInstance(obj) != nullptr; }

AudioProfile* InteriorInstance::audioProfileOf(SceneObject* obj) {
  InteriorInstance* inst = asInstance(obj);
  return inst ? inst->getAudioProfile() : nullptr;
}

bool InteriorInstance::inAlarmOf(SceneObject* obj) {
  InteriorInstance* inst = asInstance(obj);
  return inst && inst->inAlarmState();
}

AudioEnvironment* InteriorInstance::audioEnvironmentOf(SceneObject* obj) {
  InteriorInstance* inst = asInstance(obj);
  return inst ? inst->getAudioEnvironment() : nullptr;
}

// Returns 0 for an object that is not an interior, for a missing level 0 and for an index out of
// range, so a caller cannot tell these from a surface without flags.
U32 InteriorInstance::surfaceFlagsOf(SceneObject* obj, S32 surface) {
  InteriorInstance* inst = asInstance(obj);
  const Interior* it = inst ? inst->getDetailLevel(0) : nullptr;
  if (!it || surface < 0 || U32(surface) >= it->surfaces.size())
    return 0;
  return it->surfaces[U32(surface)].surfaceFlags;
}

bool InteriorInstance::pointInsideScaleOf(SceneObject* obj, const Point3F& point, F32* scale) {
  InteriorInstance* inst = asInstance(obj);
  return inst && inst->getPointInsideScale(point, scale);
}

U32 InteriorInstance::getNumDetailLevels() const {
  return mInteriorRes ? mInteriorRes->getNumDetailLevels() : 0;
}

Interior* InteriorInstance::getDetailLevel(U32 index) const {
  return index < getNumDetailLevels() ? mInteriorRes->getDetailLevel(index) : nullptr;
}

// The index is checked against the list as well as the level count, so the result is null before
// onAdd has made the lists. An empty list is still returned as a valid pointer.
Vector<ColorI>* InteriorInstance::getVertexColorsNormal(U32 d) const {
  return d < mVertexColorsNormal.size() && d < getNumDetailLevels() ? mVertexColorsNormal[d]
                                                                      : nullptr;
}

Vector<ColorI>* InteriorInstance::getVertexColorsAlarm(U32 d) const {
  return d < mVertexColorsAlarm.size() && d < getNumDetailLevels() ? mVertexColorsAlarm[d]
                                                                     : nullptr;
}

bool InteriorInstance::getLightingAmbientColor(ColorF* color) {
  *color = ColorF{1, 1, 1, 1};
  return true;
}

// Each failing return comes no later than Parent::onAdd, before the per-level lists are filled.
// The steps after it have no failure path, so the lists end up with one entry per detail level and
// share the index d.
bool InteriorInstance::onAdd() {
  // 1-2. The resource. The name may come from a server: only paths inside the disc are opened.
  const char* name = mInteriorFileName ? mInteriorFileName : "";
  // Stays null when there is no resource manager, the name is empty or the path is refused, so
  // these cases end in the same error as a failed load.
  ResourceObject* loaded = nullptr;
  if (ResourceManager && name[0] && Platform::isRelativeDiscPath(name))
    loaded = ResourceManager->load(name, true);
  mInteriorRes = loaded;
  if (!mInteriorRes) {
    Con::errorf("Unable to load interior: %s", name);
    NetConnection::setLastError("Unable to load interior: %s", name);
    return false;
  }

  // 3. The client's file must be the server's; then it is prepared for drawing.
  const U32 levels = mInteriorRes->getNumDetailLevels();
  // The server records the checksum of its file, and the client compares its own file against
  // mCRC, which must therefore hold the server's value before the client object is added.
  if (isClientObject()) {
    if (mCRC != mInteriorRes.getCRC()) {
      NetConnection::setLastError("Local interior file '%s' does not match version on server.",
                                  name);
      return false;
    }
    for (U32 d = 0; d < levels; d++)
      if (!mInteriorRes->getDetailLevel(d)->prepForRendering(mInteriorRes.getFilePath()))
        return false;
  } else {
    mCRC = mInteriorRes.getCRC();
  }

  // A scale refused before the add (a field set at construction) goes back to the default.
  if (!scaleIsValid(mObjScale)) {
    Con::warnf("InteriorInstance: invalid scale %g %g %g refused", mObjScale.x, mObjScale.y,
               mObjScale.z);
    mObjScale = mAcceptedScale;
  }
  mAcceptedScale = mObjScale;

  // 4.
  if (!Parent::onAdd())
    return false;

  // 5. Vertex colours, filled on demand.
  for (U32 d = 0; d < levels; d++) {
    mVertexColorsNormal.push_back(new Vector<ColorI>);
    mVertexColorsAlarm.push_back(new Vector<ColorI>);
  }

  // 6-7.
  mInteriorFileHash = _StringTable::hashString(name);
  // The box of level 0 stands for the whole object. A resource without levels gets a zero-size box
  // at the origin, and either box must be set before resetWorldBox derives the world box from it.
  if (levels > 0)
    mObjBox = mInteriorRes->getDetailLevel(0)->getBoundingBox();
  else
    mObjBox = Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0), true);
  resetWorldBox();
  setRenderTransform(mObjToWorld);

  // 8-9.
  buildLightState();

  // 10. Sub-objects of this instance.
  for (U32 d = 0; d < levels; d++) {
    Interior* it = mInteriorRes->getDetailLevel(d);
    Vector<InteriorSubObject*>* list = new Vector<InteriorSubObject*>;
    // The resource's sub-objects serve as templates. Each instance gets clones bound to itself,
    // because other instances may use the same resource.
    for (InteriorSubObject* sub : it->subObjects)
      list->push_back(sub->clone(this));
    mInteriorSubObjects.push_back(list);
  }

  // 11. The client's light maps, materials and ambient lights.
  if (isClientObject()) {
    mLightUpdatedTime = Platform::getVirtualMilliseconds();
    for (U32 d = 0; d < levels; d++) {
      Interior* it = mInteriorRes->getDetailLevel(d);
      // Registers every level under the instance's mLMHandle; onRemove undoes this level by level.
      gInteriorLMManager.addInstance(it->getLMHandle(), mLMHandle, this);
      if (gEditingMission) {
        gInteriorLMManager.useBaseTextures(it->getLMHandle(), mLMHandle);
        gInteriorLMManager.downloadGLTextures(it->getLMHandle());
      }
      // The instance needs its own list because renewOverlays swaps textures in it, which would
      // otherwise reskin every building using this resource. A level without materials still gets
      // an empty list, so that the index keeps matching the level.
      mMaterialMaps.push_back(it->getMaterialList() ? new MaterialList(it->getMaterialList())
                                                    : new MaterialList);
      // Triggerable lights come first in animatedLights and wait for a command; the rest start at
      // once. With 2 triggerable lights out of 5, lights 2, 3 and 4 are activated.
      for (U32 i = it->numTriggerableLights; i < it->animatedLights.size(); i++)
        activateLight(d, i);
    }
    // Must follow the loop, since it walks mMaterialMaps. A skin set before this point found no
    // lists to change and takes effect here.
    renewOverlays();
  }

  // 12. Display lists, built by the renderer.
  for (U32 d = 0; d < levels; d++) {
    DetailInstance* di = new DetailInstance;
    di->zoneLists.setSize(mInteriorRes->getDetailLevel(d)->getNumZones());
    // Zero is never a valid GL display list name, so it marks a zone whose list has not been
    // built.
    for (U32& list : di->zoneLists)
      list = 0;
    mDetailInstances.push_back(di);
  }

  // 13.
  addToScene();
  return true;
}

void InteriorInstance::onRemove() {
  mConvexList->nukeList();
  // Only a client that was registered has handles to give back. This runs while mInteriorRes is
  // still held, because the handles are read from its levels.
  if (isClientObject() && mInteriorRes && mLMHandle != InteriorLMManager::kNoHandle) {
    for (U32 d = 0; d < mInteriorRes->getNumDetailLevels(); d++) {
      const U32 handle = mInteriorRes->getDetailLevel(d)->getLMHandle();
      if (handle != InteriorLMManager::kNoHandle)
        gInteriorLMManager.removeInstance(handle, mLMHandle);
    }
  }
  removeFromScene();
  Parent::onRemove();
}

bool InteriorInstance::scaleIsValid(const Point3F& s) const {
  return finiteNonZero(s.x) && finiteNonZero(s.y) && finiteNonZero(s.z);
}

void InteriorInstance::setScale(const Point3F& scale) {
  // A zero or non-finite scale would carry infinities into every object-space query.
  if (!scaleIsValid(scale)) {
    Con::warnf("InteriorInstance: invalid scale %g %g %g refused", scale.x, scale.y, scale.z);
    return;
  }
  // Remembers the last good scale, to which onStaticModified returns when a field write brings a
  // bad one.
  mAcceptedScale = scale;
  Parent::setScale(scale);
}

void InteriorInstance::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  setRenderTransform(mat);
  // The sub-objects are told after the new transform is in place, so what they read from the
  // instance is already current.
  if (mInteriorRes)
    for (Vector<InteriorSubObject*>* list : mInteriorSubObjects)
      for (InteriorSubObject* sub : *list)
        sub->noteTransformChange();
  if (isServerObject())
    setMaskBits(TransformMask);
}

// Runs after the field has been written, so a bad scale is already in mObjScale and has to be
// undone rather than prevented. Writing "0 1 1" over an accepted "2 2 2" puts 2 2 2 back and
// returns without asking for a relight.
void InteriorInstance::onStaticModified(const char* slotName) {
  if (!slotName)
    return;
  if (dStricmp(slotName, "scale") == 0 && !scaleIsValid(mObjScale)) {
    Con::warnf("InteriorInstance: invalid scale %g %g %g refused", mObjScale.x, mObjScale.y,
               mObjScale.z);
    mObjScale = mAcceptedScale;
    return;
  }
  if (dStricmp(slotName, "scale") == 0)
    mAcceptedScale = mObjScale;
  if (dStricmp(slotName, "position") == 0 || dStricmp(slotName, "rotation") == 0 ||
      dStricmp(slotName, "scale") == 0) {
    // Fields set while the object is still being created do not ask for a relight, because it is
    // not yet properly added.
    if (!mUseGLLighting && isProperlyAdded())
      Con::executef(1, "onNeedRelight");
  } else if (dStricmp(slotName, "useGLLighting") == 0) {
    setMaskBits(InitMask);
  }
}

void InteriorInstance::inspectPreApply() {
  saveAudioProfile = mAudioProfile;
  saveAudioEnvironment = mAudioEnvironment;
}

void InteriorInstance::inspectPostApply() {
  // Audio is marked for sending only if one of the two pointers differs from the saved copy,
  // whereas the transform is marked after every edit.
  if (mAudioProfile != saveAudioProfile || mAudioEnvironment != saveAudioEnvironment)
    setMaskBits(AudioMask);
  setMaskBits(TransformMask);
}

// Does nothing if level 0 is missing or has no alarm state, or if the mode is already set, so
// repeated calls cause no network update. Only level 0 decides whether the interior has an alarm.
void InteriorInstance::setAlarmMode(bool alarm) {
  Interior* level0 = getDetailLevel(0);
  if (!level0 || !level0->hasAlarmState() || mAlarmState == alarm)
    return;
  mAlarmState = alarm;
  if (isServerObject())
    setMaskBits(AlarmMask);
}

void InteriorInstance::setSkinBase(const char* name) {
  // The comparison ignores case, so changing "Red" to "red" counts as no change.
  if (!name || dStricmp(name, mSkinBase) == 0)
    return;
  // The skin word ends up in a 256-byte texture name: a longer one could never be found.
  if (dStrlen(name) + 1 > kSkinNameBuffer) {
    Con::warnf("InteriorInstance: skin name of %u characters refused", U32(dStrlen(name)));
    return;
  }
  // Interning gives a pointer that outlives the caller's buffer, such as a console argument. The
  // server then only marks the change, while a client swaps its textures directly.
  mSkinBase = StringTable->insert(name);
  if (isServerObject())
    setMaskBits(SkinBaseMask);
  else
    renewOverlays();
}

// Applies the current skin to the materials whose names end in ".blnd" by replacing that ending
// with the skin word. The stamp goes up on every call, even when no texture changes.
void InteriorInstance::renewOverlays() {
  mSkinStamp++;
  const char* word = dStricmp(mSkinBase, "base") == 0 ? kDefaultSkinWord : mSkinBase;
  for (MaterialList* list : mMaterialMaps) {
    for (U32 i = 0; i < list->size(); i++) {
      const char* material = list->getMaterialName(i);
      const U32 len = material ? U32(dStrlen(material)) : 0;
      // The ending has 5 characters, so a minimum of 6 leaves at least one for the stem.
      if (len < 6 || dStricmp(material + len - 5, ".blnd") != 0)
        continue;
      char skinned[kSkinNameBuffer];
      const U32 stem = len - 5;
      // Counts the stem, the dot, the word and the terminating zero. For "wall.blnd" with skin
      // "red", the stem is 4 and the result "wall.red" needs 4 + 1 + 3 + 1 = 9 bytes.
      if (stem + 1 + dStrlen(word) + 1 > sizeof(skinned))
        continue;  // cannot name a texture: the ".blnd" texture stays
      dMemcpy(skinned, material, stem);
      skinned[stem] = '.';
      dStrcpy(skinned + stem + 1, word);
      TextureHandle skin(TextureManager::loadTexture(skinned, 4, false));
      // If the skin has no texture for this material, its own ".blnd" texture is loaded again, so
      // that nothing from the previous skin remains.
      if (skin.isValid() && skin.getGLName() != 0)
        list->getMaterial(i) = skin;
      else
        list->getMaterial(i).set(material, 4, false);
    }
  }
}

void InteriorInstance::freeVertexColors() {
  for (Vector<ColorI>* v : mVertexColorsNormal)
    delete v;
  for (Vector<ColorI>* v : mVertexColorsAlarm)
    delete v;
  mVertexColorsNormal.clear();
  mVertexColorsAlarm.clear();
}

// Replaces the lists instead of refilling them, so pointers obtained earlier from the colour
// getters or through hookGetSurface are invalid after this call.
void InteriorInstance::rebuildVertexColors() {
  freeVertexColors();
  if (!mInteriorRes)
    return;
  for (U32 d = 0; d < mInteriorRes->getNumDetailLevels(); d++) {
    mVertexColorsNormal.push_back(new Vector<ColorI>);
    mVertexColorsAlarm.push_back(new Vector<ColorI>);
    mInteriorRes->getDetailLevel(d)->rebuildVertexColors(mLMHandle, *mVertexColorsNormal[d],
                                                         *mVertexColorsAlarm[d]);
  }
}

// Reads by file name and not from the loaded resource, which only has to be present.
bool InteriorInstance::readLightmaps(Vector<GBitmap*>** levels, U32* levelCount) {
  if (!mInteriorRes || !mInteriorFileName)
    return false;
  return interiorReadLightmaps(mInteriorFileName, levels, levelCount);
}

ConsoleMethod(InteriorInstance, setAlarmMode, void, 3, 3, "") {
  if (refusedOnClient(object))
    return;
  // The first script argument is argv[2], after the method name and the object. Anything other
  // than "On" in any letter case switches the alarm off, including "1" and "true".
  object->setAlarmMode(dStricmp(argv[2], "On") == 0);
}

ConsoleMethod(InteriorInstance, activateLight, void, 3, 3, "") {
  if (refusedOnClient(object))
    return;
  object->activateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, deactivateLight, void, 3, 3, "") {
  if (refusedOnClient(object))
    return;
  object->deactivateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, echoTriggerableLights, void, 2, 2, "") {
  if (refusedOnClient(object))
    return;
  object->echoTriggerableLights();
}

ConsoleMethod(InteriorInstance, magicButton, void, 2, 2, "") {
  if (refusedOnClient(object,
                      "InteriorInstance: client objects may not receive console commands. Ignored"))
    return;
  object->addChildren();
}

ConsoleMethod(InteriorInstance, setSkinBase, void, 3, 3, "") {
  if (refusedOnClient(object))
    return;
  object->setSkinBase(argv[2]);
}

// Only reads, so unlike the commands above it also answers on a client object.
ConsoleMethod(InteriorInstance, getNumDetailLevels, S32, 2, 2, "") {
  return S32(object->getNumDetailLevels());
}

ConsoleMethod(InteriorInstance, setDetailLevel, void, 3, 3, "") {
  // Text that is not a number becomes 0 and so selects level 0.
  const S32 level = dAtoi(argv[2]);
  if (object->isClientObject()) {
    object->setDetailLevel(level);
    return;
  }
  // The server's object: its ghost on the local client, when there is one.
  NetConnection* toClient = NetConnection::getLocalClientConnection();
  // Ghost indices belong to a connection: the client connection gives the index and the connection
  // to the server turns it into the client's object. This needs server and client in one process,
  // so without either connection the command does nothing.
  NetConnection* toServer = NetConnection::getConnectionToServer();
  if (!toClient || !toServer)
    return;
  const S32 index = toClient->getGhostIndex(object);
  // An index of -1 means the object is not ghosted to the local client.
  if (index == -1)
    return;
  if (InteriorInstance* ghost = dynamic_cast<InteriorInstance*>(toServer->resolveGhost(index)))
    ghost->setDetailLevel(level);
}
