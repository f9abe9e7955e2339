// Box queries of the container against Bullet's btDbvtBroadphase::aabbTest on the same boxes.
//
// N scene objects (10^4 and 10^5) with boxes of 1 to 4 units a side, placed at random in
// 1024 x 1024 x 50 (so the 256 bins hold about N/256 each), are entered into a container and, as
// proxies, into a Bullet dynamic AABB tree. The same 20-unit query cubes run through both; a
// first pass checks that each query finds the same objects in both (exit status 1 otherwise),
// then each side's queries are timed, best of three runs.
//
// Prints `box N=<n>: ours <a> us, bullet <b> us, ratio <r>, found <k>/<k>` per N (a and b the
// time of the whole query batch, k the objects found by the batch on each side). Targets
// (ours/Bullet): at most 2.0 at 10^4 and 8.0 at 10^5.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "../benchArenas.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A scene object placed by hand: its box and kind set directly, entered into a container alone.
class BenchObject : public SceneObject {
public:
  void place(const Box3F& box, const Point3F& pos) {
    mTypeMask = 1;
    mObjBox = box;
    MatrixF mat(true);
    mat.setPosition(pos);
    setTransform(mat);
  }
};

struct BulletCollect : btBroadphaseAabbCallback {
  std::vector<SceneObject*>* out = nullptr;
  U32 count = 0;
  bool process(const btBroadphaseProxy* proxy) override {
    count++;
    if (out)
      out->push_back(static_cast<SceneObject*>(proxy->m_clientObject));
    return true;
  }
};

struct OursCollect {
  std::vector<SceneObject*>* out = nullptr;
  U32 count = 0;
};

void oursCallback(SceneObject* obj, void* key) {
  OursCollect* c = static_cast<OursCollect*>(key);
  c->count++;
  if (c->out)
    c->out->push_back(obj);
}

F32 randIn(MRandomLCG& r, F32 lo, F32 hi) { return lo + (hi - lo) * r.randF(); }

bool runSize(U32 n) {
  MRandomLCG r{S32(n)};
  Container* container = new Container;
  std::vector<BenchObject*> objects(n);
  btDbvtBroadphase broadphase;
  for (U32 i = 0; i < n; i++) {
    const Point3F half(randIn(r, 0.5f, 2), randIn(r, 0.5f, 2), randIn(r, 0.5f, 2));
    const Point3F pos(randIn(r, 2, 1022), randIn(r, 2, 1022), randIn(r, 2, 48));
    BenchObject* o = new BenchObject;
    o->place(Box3F(-half, half, true), pos);
    container->addObject(o);
    const Box3F& wb = o->getWorldBox();
    broadphase.createProxy(btVector3(wb.min.x, wb.min.y, wb.min.z),
                           btVector3(wb.max.x, wb.max.y, wb.max.z), BOX_SHAPE_PROXYTYPE, o, 1, -1,
                           nullptr);
    objects[i] = o;
  }
  const U32 queries = 20000;
  std::vector<Box3F> boxes(queries);
  for (Box3F& b : boxes) {
    const Point3F c(randIn(r, 0, 1024), randIn(r, 0, 1024), randIn(r, 0, 50));
    b = Box3F(c - Point3F(10, 10, 10), c + Point3F(10, 10, 10), true);
  }

  // The same objects, query by query.
  bool same = true;
  std::vector<SceneObject*> a, b;
  for (const Box3F& q : boxes) {
    a.clear();
    b.clear();
    OursCollect oc;
    oc.out = &a;
    container->findObjects(q, 1, oursCallback, &oc);
    BulletCollect bc;
    bc.out = &b;
    broadphase.aabbTest(btVector3(q.min.x, q.min.y, q.min.z), btVector3(q.max.x, q.max.y, q.max.z),
                        bc);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
      same = false;
  }

  double ours = 1e30, bullet = 1e30;
  U32 foundOurs = 0, foundBullet = 0;
  for (int run = 0; run < 3; run++) {
    OursCollect oc;
    double t0 = now();
    for (const Box3F& q : boxes)
      container->findObjects(q, 1, oursCallback, &oc);
    ours = std::min(ours, now() - t0);
    BulletCollect bc;
    t0 = now();
    for (const Box3F& q : boxes)
      broadphase.aabbTest(btVector3(q.min.x, q.min.y, q.min.z),
                          btVector3(q.max.x, q.max.y, q.max.z), bc);
    bullet = std::min(bullet, now() - t0);
    foundOurs = oc.count;
    foundBullet = bc.count;
  }
  printf("box N=%u: ours %.0f us, bullet %.0f us, ratio %.2f, found %u/%u\n", n, ours * 1e6,
         bullet * 1e6, ours / bullet, foundOurs, foundBullet);
  for (BenchObject* o : objects) {
    container->removeObject(o);
    delete o;
  }
  delete container;
  return same && foundOurs == foundBullet;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();
  bool ok = true;
  for (U32 n : {10000u, 100000u})
    ok = runSize(n) && ok;
  if (!ok)
    printf("the two sides found different objects\n");
  return ok ? 0 : 1;
}
