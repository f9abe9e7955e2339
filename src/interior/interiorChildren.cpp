// "magicButton": the entities and doors of an instance's resource as mission objects.
#include "interior/interiorChildren.h"

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "platform/platform.h"
#include "game/gameBase.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/pathedInterior.h"
#include "scene/simPath.h"

namespace InteriorChildHooks {
const Table* gTable = nullptr;
}

void applyInteriorProperties(SimObject* object, const InteriorDict& properties) {
  // Data files name fields of their own choosing: only the class's persistent fields are set.
  AbstractClassRep* rep = object->getClassRep();
  // setDataField writes static fields only while this flag is on; it stays on after the loop.
  object->setModStaticFields(true);
  for (const InteriorDictEntry& entry : properties) {
    StringTableEntry name = StringTable->insert(entry.name);
    if (!rep || !rep->findField(name)) {
      Con::warnf("magicButton: %s has no field %s", object->getClassName(), entry.name);
      continue;
    }
    object->setDataField(name, nullptr, entry.value);
  }
}

// The offset is scaled in object space, then only rotated by mulV, and the instance position is
// added once at the end. With scale 2, no rotation, the instance at (10,0,0) and offset (1,2,3),
// turned is (2,4,6) and the position (12,4,6).
void InteriorInstance::createTriggerTransform(const InteriorResTrigger* trigger,
                                              MatrixF* out) const {
  Point3F offset = trigger->offset;
  offset.convolve(mObjScale);
  Point3F turned;
  mObjToWorld.mulV(offset, &turned);
  *out = mObjToWorld;
  out->setPosition(mObjToWorld.getPosition() + turned);
}

namespace {

// The entity's object, or null (reported) when its class is no scene-object class.
SimObject* createEntity(const ItrGameEntity& entity) {
  static AbstractClassRep* sceneRep = SceneObject::getStaticClassRep();
  AbstractClassRep* rep = AbstractClassRep::findClassRep(entity.gameClass);
  SceneObject* obj = nullptr;
  // The class is checked before create(), so a name outside the scene-object classes constructs
  // nothing. An unknown name, a wrong class and a failed cast all end in the same error.
  if (rep && rep->isClass(sceneRep))
    obj = dynamic_cast<SceneObject*>(rep->create());
  if (!obj)
    Con::errorf("Invalid game class for entity: %s", entity.gameClass);
  return obj;
}

}  // namespace

// Builds a new set of objects on each call, without looking for ones made before. An entity that
// fails is passed over and the loop goes on.
void InteriorInstance::addChildren() {
  if (!mInteriorRes)
    return;
  InteriorResource* res = mInteriorRes;
  // New objects join the instance's own group; an ungrouped instance uses the root group.
  SimGroup* home = getGroup() ? getGroup() : Sim::getRootGroup();

  // 1. Game entities.
  for (U32 i = 0; i < res->getNumGameEntities(); i++) {
    const ItrGameEntity& entity = *res->getGameEntity(i);
    SimObject* created = createEntity(entity);
    if (!created)
      continue;
    SceneObject* obj = static_cast<SceneObject*>(created);
    // The datablock and properties are set before registerObject, so they are in place when the
    // object is added. Properties come second, so an entry for the same field wins.
    if (dynamic_cast<GameBase*>(obj) && entity.datablock[0])
      obj->setDataField(StringTable->insert("dataBlock"), nullptr, entity.datablock);
    applyInteriorProperties(obj, entity.properties);
    // Scale comes before the instance transform, as the position is in the resource's unscaled
    // space. The entity gets an identity rotation: only its position follows the instance.
    Point3F pos = entity.pos;
    pos.convolve(mObjScale);
    mObjToWorld.mulP(pos);
    MatrixF mat(true);
    mat.setPosition(pos);
    obj->setTransform(mat);
    if (!obj->registerObject()) {
      Con::errorf("Failed to register entity: %s: %s", entity.gameClass, entity.datablock);
      delete obj;
      continue;
    }
    Con::printf("Created entity: %s: %s", entity.gameClass, entity.datablock);
    home->addObject(obj);
  }

  // 2. Doors.
  for (U32 i = 0; i < res->getNumInteriorPathFollowers(); i++) {
    const InteriorPathFollower& follower = *res->getInteriorPathFollower(i);
    PathedInterior* door = new PathedInterior;
    door->mName = StringTable->insert(follower.name);
    door->mInteriorResIndex = S32(follower.interiorResIndex);
    door->mPathIndex = follower.pathIndex;
    door->mOffset = follower.offset;
    door->mInteriorResName = mInteriorFileName;
    door->setDataField(StringTable->insert("dataBlock"), nullptr, follower.datablock);
    applyInteriorProperties(door, follower.properties);

    SimGroup* group = new SimGroup;
    group->registerObject();
    home->addObject(group);
    char groupName[255];
    dSprintf(groupName, sizeof groupName, "%s_g", door->mName);
    group->assignName(groupName);

    Path* path = new Path;
    path->registerObject();
    group->addObject(path);
    for (U32 j = 0; j < follower.wayPoints.size(); j++) {
      const InteriorPathFollower::WayPoint& way = follower.wayPoints[j];
      Marker* marker = new Marker;
      marker->mSeqNum = S32(j);
      marker->mMSToNext = S32(way.msToNext);
      marker->mSmoothingType = S32(way.smoothingType);
      marker->registerObject();
      path->addObject(marker);
      Point3F pos = way.pos;
      pos.convolve(mObjScale);
      mObjToWorld.mulP(pos);
      MatrixF mat(true);
      mat.setPosition(pos);
      marker->setTransform(mat);
    }
    // The door moves at once: the path takes its id now, not at the next mission load.
    path->updatePath();

    for (U32 t = 0; t < follower.triggerIds.size(); t++) {
      // An id past the resource's trigger list is skipped without a message, before it can index
      // the list.
      const U32 id = follower.triggerIds[t];
      if (id >= res->getNumTriggers())
        continue;
      const InteriorResTrigger* trigger = res->triggers[id];
      if (!InteriorChildHooks::gTable || !InteriorChildHooks::gTable->createTrigger) {
        Con::warnf("magicButton: no trigger class, trigger %s skipped", trigger->name);
        continue;
      }
      MatrixF mat;
      // The scale goes to the hook separately, because here it affects only the matrix's position.
      createTriggerTransform(trigger, &mat);
      SimObject* made = InteriorChildHooks::gTable->createTrigger(
          trigger->datablock, trigger->polyhedron, mObjScale, mat, trigger->name,
          trigger->properties);
      if (made)
        group->addObject(made);
    }

    // The base transform keeps the instance's rotation, but its position is only the negated
    // offset after scaling and turning; the instance's own position is left out, while the markers
    // above were placed in world space. With scale 2, no rotation and offset (1,0,0) it is
    // (-2,0,0).
    Point3F p = follower.offset;
    p.convolve(mObjScale);
    Point3F turned;
    mObjToWorld.mulV(p, &turned);
    door->mBaseTransform = mObjToWorld;
    door->mBaseTransform.setPosition(-turned);
    door->mBaseScale = mObjScale;
    door->assignName(door->mName);
    if (!door->registerObject()) {
      Con::warnf("Warning, could not register door. Door skipped!");
      delete door;
      continue;
    }
    group->addObject(door);
  }
}
