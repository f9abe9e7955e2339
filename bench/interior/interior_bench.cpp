// Interior queries on the tool's `grid 15` interior (225 rooms, about 5,000 surfaces):
//   (a) 10^5 random segments of 2, 20 and 200 units inside and around it, Interior::castRay
//       against Embree over the same collision-fan triangles (one static scene, built before the
//       timing); where both hit, the nearest t agrees within 1e-4 (else exit 1), except where our
//       hit lies within the plane epsilon (0.005) of the wall Embree hit, Embree's hit is within
//       it of an edge, or the ray leaves the solid within it (counted apart);
//   (b) buildPolyList into a ConcretePolyList for 10^4 boxes of half size 2 against a brute force
//       that tests every hull with collideOrientedBox; equal polygon counts (else exit 1).
// Best of three.
//
// Frame (`bench_interior frame` runs it alone): 1,000 frames of the same interior as a client
// instance, seen from inside, (2, 33.5, 1.5) looking +x down a row of 15 rooms joined by
// doorways, 640 x 480, 90 degrees across, through the scene graph, the GL-like device and the
// GPU stand-in (each frame waits for the GPU). Then, from the same camera and on the lists those
// frames recorded, 1,000 runs of the visibility pass alone (Interior::prepTempRender on a fresh
// scene state) and 1,000 replays alone (wiiglCallList of each visible zone's list, timed until
// the calls return; the GPU's drawing of them is waited for outside the timing). Prints
// "interior frame: <f> ms, visibility <v> ms, replay <r> ms, <p>% of the frame, <z> zones" and
// whether it meets the target: visibility + replay under 15% of the frame time.
//
// `bench_interior [FILE]` reads FILE instead of making the interior (the frame case needs the
// tool's interior and its pictures, so it always makes them).
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "../../tests/embreeTriangles.h"
#include "../../tests/src/graphics/deviceStart.h"
#include "../../tests/src/interior/interiorGhost.h"
#include "../../tests/src/interior/render/interiorFrame.h"
#include "../benchClock.h"
#include "collision/concretePolyList.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "console/simBase.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/interiorVis.h"
#include "lighting/lightManager.h"
#include "lighting/lightingInstall.h"
#include "math/mMatrix.h"
#include "net/netStringTable.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "graphics/wiiglDevice.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

// The first detail level of a ".dif" file: the block starts after U32 44, the preview flag and
// the detail-level count.
bool readGrid(const std::string& path, Interior& it) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f)
    return false;
  std::vector<char> bytes;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  if (bytes.size() < 9)
    return false;
  MemStream s(U32(bytes.size() - 9), bytes.data() + 9, true, false);
  return it.read(s);
}

EmbreeTriangles* embreeOf(const Interior& it) {
  std::vector<float> points;
  for (const ItrPaddedPoint& p : it.points)
    points.insert(points.end(), {p.point.x, p.point.y, p.point.z});
  std::vector<unsigned> tris;
  for (U32 i = 0; i < it.getSurfaceCount(); i++) {
    U32 fan[Interior::kMaxWindingPoints], n = 0;
    it.collisionFanFromSurface(it.getSurface(i), fan, &n);
    for (U32 k = 2; k < n; k++)
      tris.insert(tris.end(), {fan[0], fan[k - 1], fan[k]});
  }
  return new EmbreeTriangles(points, tris);
}

struct Segment {
  Point3F a, b;
};

// Segments from points in the open (a zone, the outside included) in random directions.
std::vector<Segment> segments(const Interior& it, F32 length, U32 count) {
  std::mt19937 rng(U32(length * 10));
  const Box3F& bb = it.getBoundingBox();
  std::uniform_real_distribution<F32> x(bb.min.x - 5, bb.max.x + 5), y(bb.min.y - 5, bb.max.y + 5),
      z(bb.min.z - 2, bb.max.z + 2), d(-1, 1);
  std::vector<Segment> out;
  while (out.size() < count) {
    const Point3F a(x(rng), y(rng), z(rng));
    if (it.getZoneForPoint(a) < 0)
      continue;
    Point3F dir(d(rng), d(rng), d(rng) * 0.3f);
    if (dir.len() < 0.01f)
      continue;
    dir.normalize();
    out.push_back({a, a + dir * length});
  }
  return out;
}

void rays(Interior& it, const EmbreeTriangles& embree, F32 length) {
  const std::vector<Segment> segs = segments(it, length, 100000);
  double bestOurs = 1e30, bestEmbree = 1e30;
  U32 sink = 0;
  for (int round = 0; round < 3; round++) {
    double t0 = benchNow();
    for (const Segment& s : segs) {
      RayInfo info;
      sink += it.castRay(s.a, s.b, &info);
    }
    double t1 = benchNow();
    for (const Segment& s : segs) {
      float t;
      sink += embree.cast(s.a, s.b, &t);
    }
    double t2 = benchNow();
    bestOurs = std::min(bestOurs, t1 - t0);
    bestEmbree = std::min(bestEmbree, t2 - t1);
  }
  U32 both = 0, agree = 0, grazing = 0;
  for (const Segment& s : segs) {
    RayInfo info;
    float t = 0;
    Point3F normal;
    const bool a = it.castRay(s.a, s.b, &info), b = embree.cast(s.a, s.b, &t, &normal);
    if (a && b) {
      // The ray cast takes points within 0.005 of a plane as on it: a ray grazing a wall, or
      // starting beside one, may stop anywhere in that band along the wall Embree hit, and one
      // that enters solid less deep than the band (past an edge) may pass it.
      const Point3F hit = s.a + (s.b - s.a) * t;
      normal.normalize();
      // The next face along the ray from the hit: where it leaves the solid it entered.
      const Point3F dir = s.b - s.a;
      float exitT = 1;
      embree.cast(hit + dir * 1e-5f, s.b, &exitT);
      const Point3F exit = hit + dir * 1e-5f + (s.b - hit - dir * 1e-5f) * exitT;
      U32 planesAtHit = 0;  // two or more: the hit is on an edge, within the band
      for (const PlaneF& plane : it.planes)
        planesAtHit += fabsf(plane.distToPlane(hit)) <= 0.0051f;
      if (fabsf(info.t - t) > 1e-4f &&
          (fabsf(mDot(normal, info.point - hit)) <= 0.0051f ||
           fabsf(mDot(normal, exit - hit)) <= 0.0051f || planesAtHit > 1)) {
        grazing++;
        continue;
      }
      both++;
      if (fabsf(info.t - t) <= 1e-4f)
        agree++;
      else if (both - agree <= 3)
        fprintf(stderr, "ray %g %g %g -> %g %g %g: ours %g, embree %g\n", s.a.x, s.a.y, s.a.z,
                s.b.x, s.b.y, s.b.z, info.t, t);
    }
  }
  const double a = bestOurs / segs.size() * 1e6, b = bestEmbree / segs.size() * 1e6;
  printf("ray%g: ours %.3f us, embree %.3f us, ratio %.2f, agree %u/%u (%u more within the "
         "plane epsilon of the wall hit)%s\n",
         length, a, b, a / b, agree, both, grazing, sink == 0 ? " " : "");
  if (agree != both)
    exit(1);
}

// Every hull whose box meets the oriented box, its surfaces as buildPolyList adds them.
void brutePolyList(const Interior& it, ConcretePolyList* list, const Box3F& box,
                   const MatrixF& mat) {
  Point3F c = (box.min + box.max) * 0.5f;
  mat.mulP(c);
  MatrixF oriented = mat;
  oriented.setPosition(c);
  const Point3F half = (box.max - box.min) * 0.5f;
  for (const Interior::ConvexHull& h : it.convexHulls) {
    const Box3F hb(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ));
    if (!hb.collideOrientedBox(half, oriented))
      continue;
    for (U32 j = 0; j < h.surfaceCount; j++) {
      const U32 ref = it.hullSurfaceIndices[h.surfaceStart + j];
      U32 fan[Interior::kMaxWindingPoints], n = 0;
      U16 plane;
      if (Interior::isNullSurfaceIndex(ref)) {
        const Interior::NullSurface& s = it.nullSurfaces[Interior::getNullSurfaceIndex(ref)];
        n = s.windingCount;
        for (U32 w = 0; w < n && w < Interior::kMaxWindingPoints; w++)
          fan[w] = it.windings[s.windingStart + w];
        plane = s.planeIndex;
      } else {
        it.collisionFanFromSurface(it.getSurface(ref), fan, &n);
        plane = it.getSurface(ref).planeIndex;
      }
      list->begin(0, plane);
      for (U32 w = 0; w < n; w++)
        list->vertex(list->addPoint(it.getPoint(fan[w])));
      list->plane(it.getFlippedPlane(plane));
      list->end();
    }
  }
}

void polyLists(Interior& it) {
  std::mt19937 rng(5);
  const Box3F& bb = it.getBoundingBox();
  std::uniform_real_distribution<F32> x(bb.min.x, bb.max.x), y(bb.min.y, bb.max.y),
      z(bb.min.z, bb.max.z), angle(0, 3.14159f);
  std::vector<MatrixF> mats(10000);
  for (MatrixF& m : mats)
    m.set(Point3F(angle(rng), angle(rng), angle(rng)), Point3F(x(rng), y(rng), z(rng)));
  const Box3F box(Point3F(-2, -2, -2), Point3F(2, 2, 2));
  ConcretePolyList ours, brute;
  double bestOurs = 1e30, bestBrute = 1e30;
  for (int round = 0; round < 3; round++) {
    double t0 = benchNow();
    for (const MatrixF& m : mats) {
      ours.clear();
      it.buildPolyList(&ours, box, m, Point3F(1, 1, 1));
    }
    double t1 = benchNow();
    for (const MatrixF& m : mats) {
      brute.clear();
      brutePolyList(it, &brute, box, m);
    }
    double t2 = benchNow();
    bestOurs = std::min(bestOurs, t1 - t0);
    bestBrute = std::min(bestBrute, t2 - t1);
  }
  U32 agree = 0;
  for (const MatrixF& m : mats) {
    ours.clear();
    brute.clear();
    it.buildPolyList(&ours, box, m, Point3F(1, 1, 1));
    brutePolyList(it, &brute, box, m);
    agree += ours.mPolyList.size() == brute.mPolyList.size();
  }
  const double a = bestOurs / mats.size() * 1e6, b = bestBrute / mats.size() * 1e6;
  printf("polylist: ours %.3f us, brute %.3f us, ratio %.2f, agree %u/%zu\n", a, b, a / b, agree,
         mats.size());
  if (agree != mats.size())
    exit(1);
}


// Writes the tool's `grid 15` interior, its pictures and the demo disc's lighting pictures into
// a new folder under /tmp and makes it the disc.
std::string makeGridDisc() {
  char tmpl[] = "/tmp/kalvo_bench_interior_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string tool =
      std::string("/usr/bin/python3 '") + KALVO_SOURCE_DIR + "/tools/difWriter.py'";
  const std::string make = "cd '" + root + "' && " + tool + " grid 15 grid15.dif && " + tool +
                           " textures . && mkdir -p common && cp -r '" + KALVO_SOURCE_DIR +
                           "/disc/common/lighting' common/";
  if (system(make.c_str()) != 0) {
    fprintf(stderr, "bench_interior: the tool did not write the frame's disc in %s\n",
            root.c_str());
    exit(1);
  }
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof(settings.disc), "%s", root.c_str());
  hostSetSettings(&settings);
  hostDvdRescan();
  return root;
}

void frame() {
  const std::string root = makeGridDisc();
  deviceStart();
  GL_Init();
  NetStringTable::create();
  lightingInstallSceneHooks();
  lightingInstallInteriorHooks();
  ResManager::create();
  ResourceManager->registerExtension(".dif", constructInteriorDIF);
  registerBitmapResourceConstructors();
  TextureManager::create();
  gDGLRender = true;
  Sim::init();
  SceneGraph::createGraphs();
  InteriorInstance::installHooks();
  InteriorInstance::init();

  InteriorInstance* server = new InteriorInstance;
  server->setDataField(StringTable->insert("interiorFile"), nullptr, "grid15.dif");
  if (!server->registerObject()) {
    fprintf(stderr, "bench_interior: the grid does not add\n");
    exit(1);
  }
  itest::GhostInstance* client = itest::ghostOf(server);
  if (client == nullptr) {
    fprintf(stderr, "bench_interior: the grid's client copy does not add\n");
    exit(1);
  }
  Interior* level0 = client->getDetailLevel(0);
  const Point3F eye(2, 33.5f, 1.5f), forward(1, 0, 0);
  const S32 zone = level0->getZoneForPoint(eye);

  constexpr int kFrames = 1000;
  itest::beginViewFrame(eye, forward);  // records the zone lists
  gClientSceneGraph->renderScene(0xFFFFFFFFu);
  itest::finishViewFrame();
  const U32 lists = InteriorInstance::smNewListCount;
  double t0 = benchNow();
  for (int i = 0; i < kFrames; i++) {
    itest::beginViewFrame(eye, forward);
    gClientSceneGraph->renderScene(0xFFFFFFFFu);
    itest::finishViewFrame();
  }
  const double frameTime = (benchNow() - t0) / kFrames;
  if (InteriorInstance::smNewListCount != lists)
    fprintf(stderr, "bench_interior: zone lists recorded again during the frames\n");

  // The visibility pass alone, as the instance starts it from the camera's zone.
  MatrixF worldToCamera = itest::cameraAt(eye, forward);
  worldToCamera.inverse();
  double visTime = 0;
  U32 visible = 0;
  for (int i = 0; i < kFrames; i++) {
    SceneState state(nullptr, 1, -0.5, 0.5, -0.375, 0.375, 0.5, 1000, RectI(0, 0, 640, 480), eye,
                     worldToCamera, 500, 1000, ColorF{0, 0, 0, 1}, 0, nullptr, TextureHandle(),
                     1.0f);
    state.getZoneState(0) = state.getBaseZoneState();
    state.getZoneState(0).render = true;
    t0 = benchNow();
    level0->prepTempRender(&state, 0, zone, MatrixF(true), Point3F(1, 1, 1), false);
    visTime += benchNow() - t0;
  }
  std::vector<U32> replayed;
  const InteriorInstance::DetailInstance* di = client->getDetailInstance(0);
  const Vector<ItrPortalRenderInfo>& info = itrZoneRenderInfo();
  for (U32 z = 0; z < info.size() && z < di->zoneLists.size(); z++)
    if (info[z].render && di->zoneLists[z] != 0)
      replayed.push_back(di->zoneLists[z]);
  visible = U32(replayed.size());

  // The replay alone, of the lists the frames drew.
  double replayTime = 0;
  for (int i = 0; i < kFrames; i++) {
    itest::beginViewFrame(eye, forward);
    t0 = benchNow();
    for (U32 list : replayed)
      wiiglCallList(list);
    replayTime += benchNow() - t0;
    itest::finishViewFrame();
  }
  visTime /= kFrames;
  replayTime /= kFrames;
  const double share = (visTime + replayTime) / frameTime * 100;
  printf("interior frame: %.3f ms, visibility %.4f ms, replay %.4f ms, %.1f%% of the frame, "
         "%u zones (target: visibility + replay under 15%%: %s)\n",
         frameTime * 1e3, visTime * 1e3, replayTime * 1e3, share, visible,
         share < 15 ? "met" : "NOT met");

  client->deleteObject();
  server->deleteObject();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  InteriorInstance::destroy();
  InteriorInstance::removeHooks();
  if (system(("rm -rf '" + root + "'").c_str()) != 0)
    fprintf(stderr, "bench_interior: %s is left behind\n", root.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  if (argc > 1 && std::string(argv[1]) == "frame") {
    frame();
    return 0;
  }
  std::string path = argc > 1 ? argv[1] : "/tmp/kalvo_bench_grid15.dif";
  if (argc <= 1) {
    const std::string make = std::string("/usr/bin/python3 '") + KALVO_SOURCE_DIR +
                             "/tools/difWriter.py' grid 15 '" + path + "'";
    if (system(make.c_str()) != 0) {
      fprintf(stderr, "bench_interior: the tool did not write %s\n", path.c_str());
      return 1;
    }
  }
  Interior* it = new Interior;
  if (!readGrid(path, *it)) {
    fprintf(stderr, "bench_interior: %s does not read\n", path.c_str());
    return 1;
  }
  printf("interior: %u surfaces, %u hulls, %u zones\n", it->getSurfaceCount(),
         it->convexHulls.size(), it->getNumZones());
  {
    EmbreeTriangles* embree = embreeOf(*it);
    for (F32 length : {2.0f, 20.0f, 200.0f})
      rays(*it, *embree, length);
    delete embree;
  }
  polyLists(*it);
  delete it;
  frame();
  return 0;
}
