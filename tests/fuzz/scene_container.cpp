// The container and the server scene graph under arbitrary placements, moves and queries. Each
// 16-byte record of the input is one operation: byte 0 selects it, byte 1 an object slot, bytes
// 2..15 its numbers (raw float bits, so NaN, infinities and huge values come up); boxes come from
// script-style fields of a scene object's subclass, so every path an outside value can take to
// the bins is open: placement, move, scale, global bounds, zone managers, deletion without
// removal, box, polyhedron and radius queries, ray casts and sweeps, poly-list and collision-list
// queries (the boxes hand their faces to the lists). After every box query the result is checked
// against a walk over all live objects (each object reported once, exactly those that pass); a
// ray hit or a contact outside 0..1 or on no live object aborts.
#include <string.h>

#include <set>
#include <vector>

#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "fuzzHarness.h"
#include "scene/sceneGraph.h"

namespace {

class FuzzBox : public SceneObject {
  typedef SceneObject Parent;

public:
  Box3F box;
  bool manager = false;
  bool skipRemoval = false;  // onRemove leaves it placed: its destructor must take it out
  U32 zones = 1;

  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    mObjBox = box;
    mTypeMask = 1 | (manager ? 0x8 : 0);
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override {
    if (!skipRemoval)
      removeFromScene();
    Parent::onRemove();
  }
  bool onSceneAdd(SceneGraph* graph) override {
    if (!manager)
      return Parent::onSceneAdd(graph);
    mSceneGraph = graph;
    graph->registerZones(this, zones);
    graph->zoneInsert(this);
    return true;
  }
  void onSceneRemove() override {
    if (manager)
      mSceneGraph->unregisterZones(this);
    Parent::onSceneRemove();
  }
  U32 getPointZone(const Point3F& p) override {
    return mWorldBox.isContained(p) ? mZoneRangeStart : 0;
  }
  bool getOverlappingZones(SceneObject* obj, U32* list, U32* count) override {
    *count = 0;
    for (U32 i = 0; i < zones && i < 3; i++)
      list[(*count)++] = mZoneRangeStart + i;
    return !mWorldBox.isContained(obj->getWorldBox());
  }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    F32 t;
    Point3F n;
    if (!mObjBox.collideLine(start, end, &t, &n))
      return false;
    info->object = this;
    info->t = t;
    info->normal = n;
    return true;
  }
  bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override {
    list->setObject(this);
    list->setTransform(&mObjToWorld, mObjScale);
    list->addBox(mObjBox);
    return true;
  }
  void setCollisionCount(U32 n) {
    while (getCollisionCount() < n)
      disableCollision();
    while (getCollisionCount() > n)
      enableCollision();
  }
};

F32 readF(const uint8_t* p) {
  F32 f;
  memcpy(&f, p, 4);
  return f;
}

Box3F readBox(const uint8_t* p) {
  // Three floats and a size byte: a centred box, or with the size's top bit a raw corner pair.
  const Point3F a(readF(p), readF(p + 4), readF(p + 8));
  const F32 s = F32(p[12] & 0x7F) + 0.5f;
  if (p[12] & 0x80)
    return Box3F(a, Point3F(a.x + s * 20, a.y + s * 30, a.z + s), true);
  return Box3F(a - Point3F(s, s, s), a + Point3F(s, s, s), true);
}

void collect(SceneObject* obj, void* key) {
  std::multiset<SceneObject*>* set = static_cast<std::multiset<SceneObject*>*>(key);
  if (set->count(obj))
    abort();  // reported twice in one query
  set->insert(obj);
}

bool isLive(const std::vector<SimObjectPtr<FuzzBox>>& slots, SceneObject* obj) {
  for (const SimObjectPtr<FuzzBox>& s : slots)
    if (s.getObject() == obj)
      return obj != nullptr;
  return false;
}

void checkQuery(const std::vector<SimObjectPtr<FuzzBox>>& slots, const Box3F& box, U32 mask,
                const std::multiset<SceneObject*>& got) {
  std::multiset<SceneObject*> want;
  for (const SimObjectPtr<FuzzBox>& s : slots) {
    FuzzBox* o = s.getObject();
    if (o && o->getContainer() && (o->getTypeMask() & mask) && o->isCollisionEnabled() &&
        (o->getWorldBox().isOverlapped(box) || o->isGlobalBounds()))
      want.insert(o);
  }
  if (got != want)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  SceneGraph::createGraphs();
  std::vector<SimObjectPtr<FuzzBox>> slots(8);
  for (size_t at = 0; at + 16 <= size && at < 16 * 256; at += 16) {
    const uint8_t* rec = data + at;
    const U32 slot = rec[1] % 8;
    FuzzBox* obj = slots[slot].getObject();
    const Box3F box = readBox(rec + 2);
    switch (rec[0] % 12) {
      case 0:  // place a box, or a zone manager
      case 1: {
        if (obj)
          obj->deleteObject();
        FuzzBox* b = new FuzzBox;
        b->box = box;
        b->manager = rec[0] % 12 == 1;
        b->zones = 1 + rec[14] % 4;
        if (b->registerObject())
          slots[slot] = b;
        else
          delete b;
        break;
      }
      case 2:  // move
        if (obj) {
          MatrixF mat(Point3F(readF(rec + 2), 0, readF(rec + 6) * 0.001f));
          mat.setPosition(Point3F(readF(rec + 6), readF(rec + 10), F32(rec[14])));
          obj->setTransform(mat);
        }
        break;
      case 3:
        if (obj)
          obj->setScale(Point3F(readF(rec + 2), readF(rec + 6), readF(rec + 10)));
        break;
      case 4:
        if (obj)
          obj->setGlobalBounds();
        break;
      case 5:
        if (obj)
          obj->setCollisionCount(rec[2] % 3);
        break;
      case 6:
        if (obj)
          obj->deleteObject();
        break;
      case 7: {
        std::multiset<SceneObject*> got;
        const U32 mask = rec[15] % 3 == 0 ? 0 : 0xFFFFFFFFu;
        gServerContainer.findObjects(box, mask, collect, &got);
        checkQuery(slots, box, mask, got);
        break;
      }
      case 8: {
        Polyhedron poly;
        poly.buildBox(MatrixF(Point3F(F32(rec[15]), 0, 0)), box);
        std::multiset<SceneObject*> got;
        gServerContainer.polyhedronFindObjects(poly, 1, collect, &got);
        Box3F hull(1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f);
        for (const Point3F& p : poly.pointList) {
          hull.min.setMin(p);
          hull.max.setMax(p);
        }
        checkQuery(slots, hull, 1, got);
        break;
      }
      case 9: {
        gServerContainer.initRadiusSearch(box.min, readF(rec + 10), 1);
        while (gServerContainer.containerSearchNext()) {
          gServerContainer.containerSearchCurrDist();
          gServerContainer.containerSearchCurrRadiusDist();
        }
        break;
      }
      case 10: {
        RayInfo info;
        if (gServerContainer.castRay(box.min, box.max, 1, &info) &&
            (!(info.t >= 0.0f && info.t <= 1.0f) || !isLive(slots, info.object)))
          abort();
        gServerContainer.collideBox(box.min, box.max, 1, &info);
        // A sweep of a small box from the box's minimum to its maximum, and an emptiness test.
        const Box3F moving(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
        CollisionList contacts;
        if (gServerContainer.buildCollisionList(moving, box.min, box.max, box.max - box.min, 1,
                                                &contacts, nullptr, nullptr, nullptr)) {
          if (contacts.count < 1 || contacts.count > CollisionList::csmMaxCollisions ||
              !(contacts.t >= 0.0f && contacts.t <= 1.0f))
            abort();
          for (S32 i = 0; i < contacts.count; i++)
            if (!isLive(slots, contacts.collision[i].object))
              abort();
        }
        EarlyOutPolyList empty;
        for (U32 i = 0; i < (rec[15] & 0x3F); i++)  // up to 63 clip planes: past 32 have no bit
          empty.mPlaneList.push_back(PlaneF(box.min, Point3F(F32(i % 3), 1, F32(i % 5))));
        gServerContainer.buildPolyList(box, 1, &empty, nullptr, nullptr);
        break;
      }
      case 11: {
        SceneObject* owner = nullptr;
        U32 zone = 0;
        gServerSceneGraph->findZone(box.min, owner, zone);
        if (gServerSceneGraph->getZoneOwner(zone) != owner)
          abort();
        break;
      }
    }
  }
  // Every other one deleted while still placed, without removal: its destructor takes it out.
  for (SimObjectPtr<FuzzBox>& s : slots) {
    if (FuzzBox* o = s.getObject()) {
      o->skipRemoval = (o->getId() & 1) != 0;
      o->deleteObject();
    }
  }
  SceneGraph::destroyGraphs();
  return 0;
}
