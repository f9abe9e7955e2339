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
// (ours/Bullet): at most 2.0 at 10^4 and at 10^5.
//
// Ray casts on the same worlds: segments of 100 units (pointer picks) and 500 units from random
// points, mostly level, through Container::castRay against btDbvtBroadphase::rayTest with a
// callback that does the same object cast (world to object space, then a box slab test shared
// by both sides) and keeps the nearest hit. The nearest object must agree for every ray (exit
// status 1 otherwise). Prints `ray<L> N=<n>: ours <a> us, bullet <b> us, ratio <r>, agree
// <k>/<k>`. Targets (ours/Bullet): 100-unit rays at most 2.5 at 10^4 and 3 at 10^5, 500-unit
// rays at most 5 at 10^4 and at 10^5.
#include <stdio.h>
#include <math.h>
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

// The object cast both sides share: the segment (unscaled object space) against the object box,
// entering between 0 and 1; a segment starting inside is no hit.
bool slabCast(const Box3F& box, const Point3F& s, const Point3F& e, RayInfo* info) {
  F32 tMin = 0.0f, tMax = 1.0f;
  S32 axisHit = -1;
  F32 sign = 0;
  for (S32 i = 0; i < 3; i++) {
    const F32 o = (&s.x)[i], d = (&e.x)[i] - o;
    const F32 lo = (&box.min.x)[i], hi = (&box.max.x)[i];
    if (d == 0.0f) {
      if (o < lo || o > hi)
        return false;
      continue;
    }
    const F32 inv = 1.0f / d;
    F32 t0 = (lo - o) * inv, t1 = (hi - o) * inv;
    F32 side = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      side = 1;
    }
    if (t0 > tMin) {
      tMin = t0;
      axisHit = i;
      sign = side;
    }
    tMax = std::min(tMax, t1);
    if (tMin > tMax)
      return false;
  }
  if (axisHit < 0)
    return false;
  info->t = tMin;
  info->normal.set(0, 0, 0);
  (&info->normal.x)[axisHit] = sign;
  return true;
}

// A scene object placed by hand: its box and kind set directly, entered into a container alone.
class BenchObject : public SceneObject {
public:
  bool castRay(const Point3F& s, const Point3F& e, RayInfo* info) override {
    if (!slabCast(mObjBox, s, e, info))
      return false;
    info->object = this;
    return true;
  }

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

// Bullet's side of a ray: every proxy the tree reports gets the same object cast as ours.
struct BulletRay : btBroadphaseRayCallback {
  Point3F start, end;
  F32 best = 2.0f;
  SceneObject* hit = nullptr;
  void set(const Point3F& s, const Point3F& e) {
    start = s;
    end = e;
    best = 2.0f;
    hit = nullptr;
    btVector3 dir(e.x - s.x, e.y - s.y, e.z - s.z);
    m_lambda_max = dir.length();
    dir /= m_lambda_max;
    m_rayDirectionInverse.setValue(dir.x() == 0 ? BT_LARGE_FLOAT : 1 / dir.x(),
                                   dir.y() == 0 ? BT_LARGE_FLOAT : 1 / dir.y(),
                                   dir.z() == 0 ? BT_LARGE_FLOAT : 1 / dir.z());
    m_signs[0] = m_rayDirectionInverse[0] < 0.0;
    m_signs[1] = m_rayDirectionInverse[1] < 0.0;
    m_signs[2] = m_rayDirectionInverse[2] < 0.0;
  }
  bool process(const btBroadphaseProxy* proxy) override {
    BenchObject* o = static_cast<BenchObject*>(proxy->m_clientObject);
    Point3F xs, xe;
    o->getWorldTransform().mulP(start, &xs);
    o->getWorldTransform().mulP(end, &xe);
    xs.convolveInverse(o->getScale());
    xe.convolveInverse(o->getScale());
    RayInfo info;
    if (o->castRay(xs, xe, &info) && info.t < best) {
      best = info.t;
      hit = o;
    }
    return true;
  }
};

struct Segment {
  Point3F start, end;
};

// Times both sides over the segments of one length; false when a nearest hit differs.
bool runRays(U32 n, F32 length, Container* container, btDbvtBroadphase& broadphase,
             MRandomLCG& r) {
  const U32 rays = 10000;
  std::vector<Segment> segs(rays);
  for (Segment& s : segs) {
    s.start.set(randIn(r, 0, 1024), randIn(r, 0, 1024), randIn(r, 0, 50));
    const F32 a = randIn(r, 0, 6.2831853f);
    Point3F d(cosf(a), sinf(a), randIn(r, -0.1f, 0.1f));
    d.normalize();
    s.end = s.start + d * length;
  }
  U32 agree = 0;
  BulletRay bray;
  for (const Segment& s : segs) {
    RayInfo info;
    const bool hit = container->castRay(s.start, s.end, 1, &info);
    bray.set(s.start, s.end);
    broadphase.rayTest(btVector3(s.start.x, s.start.y, s.start.z),
                       btVector3(s.end.x, s.end.y, s.end.z), bray);
    if ((hit ? info.object : nullptr) == bray.hit)
      agree++;
  }
  double ours = 1e30, bullet = 1e30;
  U32 hitsOurs = 0, hitsBullet = 0;
  for (int run = 0; run < 3; run++) {
    hitsOurs = hitsBullet = 0;
    double t0 = now();
    for (const Segment& s : segs) {
      RayInfo info;
      hitsOurs += container->castRay(s.start, s.end, 1, &info);
    }
    ours = std::min(ours, now() - t0);
    t0 = now();
    for (const Segment& s : segs) {
      bray.set(s.start, s.end);
      broadphase.rayTest(btVector3(s.start.x, s.start.y, s.start.z),
                         btVector3(s.end.x, s.end.y, s.end.z), bray);
      hitsBullet += bray.hit != nullptr;
    }
    bullet = std::min(bullet, now() - t0);
  }
  printf("ray%.0f N=%u: ours %.0f us, bullet %.0f us, ratio %.2f, agree %u/%u\n", length, n,
         ours * 1e6, bullet * 1e6, ours / bullet, agree, rays);
  return agree == rays && hitsOurs == hitsBullet;
}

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
  bool raysAgree = runRays(n, 100.0f, container, broadphase, r);
  raysAgree = runRays(n, 500.0f, container, broadphase, r) && raysAgree;
  for (BenchObject* o : objects) {
    container->removeObject(o);
    delete o;
  }
  delete container;
  return same && foundOurs == foundBullet && raysAgree;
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
    printf("the two sides found different objects or nearest hits\n");
  return ok ? 0 : 1;
}
