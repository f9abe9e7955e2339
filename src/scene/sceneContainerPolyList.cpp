// The container's poly-list queries: every object near a box hands its polygons to a poly list,
// and the contact list of a box or polyhedron swept along a segment (sceneContainer.h).
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

namespace {

// One extruded list and one box polyhedron for every collision-list query (not re-entrant); both
// are made on first use (static constructors allocate nothing), and afterwards only the box's
// corners and plane distances change.
ExtrudedPolyList* sExtrudedPolyList = nullptr;
Polyhedron* sBoxPolyhedron = nullptr;

ExtrudedPolyList& extrudedPolyList() {
  if (!sExtrudedPolyList)
    sExtrudedPolyList = new ExtrudedPolyList;
  return *sExtrudedPolyList;
}

Polyhedron& boxPolyhedron() {
  if (!sBoxPolyhedron) {
    sBoxPolyhedron = new Polyhedron;
    sBoxPolyhedron->buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
  }
  return *sBoxPolyhedron;
}

// The query sphere encloses the box: its radius is the half diagonal, measured from the centre set
// just before. A box from 0 to 2 on each axis gives centre (1, 1, 1) and radius about 1.73.
PolyQueryInfo makeQuery(AbstractPolyList* list, const Box3F& box, void* key) {
  PolyQueryInfo info;
  info.polyList = list;
  info.boxQuery = box;
  box.getCenter(&info.sphereQuery.center);
  info.sphereQuery.radius = (box.max - info.sphereQuery.center).len();
  info.key = key;
  return info;
}

// Box3F(a, b) orders its corners per axis.
Box3F spanOf(const Point3F& a, const Point3F& b) { return Box3F(a, b); }

void setInterest(ExtrudedPolyList& list, const Point3F& velocity) {
  // The limit is on each squared component, so a velocity within 0.01 on every axis counts as
  // standing still and is never normalized. (0.005, 0, 0) clears the normal, while (0.02, 0, 0)
  // sets (1, 0, 0).
  if (velocity.x * velocity.x <= 0.0001f && velocity.y * velocity.y <= 0.0001f &&
      velocity.z * velocity.z <= 0.0001f) {
    list.clearInterestNormal();
  } else {
    Point3F n = velocity;
    n.normalize();
    list.setInterestNormal(n);
  }
}

}  // namespace

// The key here is the query's PolyQueryInfo, not the key the caller passed in, which travels
// inside it as info->key.
void buildCallback(SceneObject* obj, void* key) {
  PolyQueryInfo* info = static_cast<PolyQueryInfo*>(key);
  obj->buildPolyList(info->polyList, info->boxQuery, info->sphereQuery);
}

bool Container::buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* list,
                              FindCallback callback, void* key) {
  PolyQueryInfo info = makeQuery(list, box, key);
  // A caller's own callback also receives &info, which lives on this stack frame and must not be
  // kept after the query.
  findObjects(box, mask, callback ? callback : buildCallback, &info);
  return !list->isEmpty();
}

bool Container::buildCollisionList(const Box3F& box, const Point3F& start, const Point3F& end,
                                   const Point3F& velocity, U32 mask, CollisionList* list,
                                   FindCallback callback, void* key,
                                   const Box3F* queryExpansion) {
  // Without displacement there is nothing to extrude, so the query ends before the list or the
  // shared polyhedron is touched.
  if (mFabs(end.x - start.x) + mFabs(end.y - start.y) + mFabs(end.z - start.z) == 0.0f)
    return false;

  // The box is relative to the moving point, so adding its extents to the segment's span covers
  // the whole sweep. From x = 0 to 10 with a box of -1 to 1, the query spans -1 to 11.
  Box3F queryBox = spanOf(start, end);
  queryBox.min += box.min;
  queryBox.max += box.max;
  PolyQueryInfo info = makeQuery(&extrudedPolyList(), queryBox, key);

  // The shared box moved onto `box` at start.
  Polyhedron& poly = boxPolyhedron();
  poly.moveBox(Box3F(box.min + start, box.max + start, true));

  ExtrudedPolyList& swept = extrudedPolyList();
  swept.extrude(poly, end - start);
  swept.setVelocity(velocity);
  swept.setCollisionList(list);
  setInterest(swept, velocity);

  // The expansion widens only the search for objects; info keeps the unexpanded box that
  // buildCallback hands to them.
  Box3F findBox = queryBox;
  if (queryExpansion) {
    findBox.min += queryExpansion->min;
    findBox.max += queryExpansion->max;
  }
  findObjects(findBox, mask, callback ? callback : buildCallback, &info);
  // Runs after the search, once the objects found have added their polygons to the swept list.
  swept.adjustCollisionTime();
  return list->count != 0;
}

bool Container::buildCollisionList(const Polyhedron& polyhedron, const Point3F& start,
                                   const Point3F& end, const Point3F& velocity, U32 mask,
                                   CollisionList* list, FindCallback callback, void* key) {
  if (mFabs(end.x - start.x) + mFabs(end.y - start.y) + mFabs(end.z - start.z) == 0.0f)
    return false;

  // The polyhedron's points already stand at the start position, so only the displacement is
  // added. Points spanning x = 5 to 6 and a move from 5 to 8 give 5 to 9.
  Box3F queryBox = spanOf(Point3F(0, 0, 0), end - start);
  // Starts inside out, so that the first point replaces both corners.
  Box3F bounds(Point3F(1e10f, 1e10f, 1e10f), Point3F(-1e10f, -1e10f, -1e10f), true);
  for (const Point3F& p : polyhedron.pointList) {
    bounds.min.setMin(p);
    bounds.max.setMax(p);
  }
  queryBox.min += bounds.min;
  queryBox.max += bounds.max;
  PolyQueryInfo info = makeQuery(&extrudedPolyList(), queryBox, key);

  ExtrudedPolyList& swept = extrudedPolyList();
  swept.extrude(polyhedron, end - start);
  swept.setVelocity(velocity);
  setInterest(swept, velocity);
  swept.setCollisionList(list);

  findObjects(queryBox, mask, callback ? callback : buildCallback, &info);
  swept.adjustCollisionTime();
  return list->count != 0;
}
