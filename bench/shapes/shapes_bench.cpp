// A 640 x 480 frame of 64 instances of one shape through the engine's render path, the device
// and the GPU stand-in, against Mesa's llvmpipe (one thread) drawing the same triangles through
// GL 1.x display lists with the same matrices and states.
//
// The fixture (benchShape.json, written to a ".dts" by tools/shapeWriter.py at build time): two
// materials, two details (192 and 48 triangles), one cyclic sequence turning one node. The
// engine's frame, per instance: advanceTime, selectCurrentDetail, animate and render (the
// cross-fade, the render state, the display lists); then the frame copy and the wait for the
// GPU. Mesa's frame: the clear, the states, each instance's objects' lists at their modelview,
// glFinish. Both draw the instances on an 8 x 8 grid in front of the camera.
//
// Prints "shape frame fps: F" and "ratio shapes/mesa: R" (engine time over Mesa time). Targets:
// F >= 120 and R <= 1.0. Best of five runs of 50 frames each.
//
// KALVO_BENCH_FRAMES=n runs exactly n of the engine's frames and nothing of Mesa's (for a
// profiler), then prints the GPU's counters of the last frame (in builds that count them) and
// a checksum of that frame's EFB colour and depth before the copy, so that a change to the
// fast paths can be checked for the same picture in a second.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cinttypes>
#include <vector>

#include "../../tests/src/graphics/deviceStart.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "math/mRect.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes_bench.h"

namespace {

constexpr int kInstances = 64;
constexpr int kFrames = 50;
constexpr F32 kStep = 1.0f / 60.0f;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<char> readAll(const char* path) {
  std::vector<char> data;
  FILE* f = fopen(path, "rb");
  if (!f)
    return data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Row-major engine matrix to GL's column-major array.
void columns(const MatrixF& m, float out[16]) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      out[c * 4 + r] = m(r, c);
}

// The triangles of one mesh's frame 0 by material (strips and fans unwound, GL's winding).
MesaBenchMesh trianglesOf(const TSMesh& mesh, U32 materials) {
  MesaBenchMesh out;
  ToolVector<Point2F> uv;
  mesh.getUVs(1, uv);
  for (S32 v = 0; v < mesh.vertsInFrame; v++) {
    const TSVert& t = mesh.vertexArray[U32(v)];
    out.positions.insert(out.positions.end(), {t.vertPoint.x, t.vertPoint.y, t.vertPoint.z});
    out.normals.insert(out.normals.end(), {t.vertNormal.x, t.vertNormal.y, t.vertNormal.z});
    const Point2F c = U32(v) < uv.size() ? uv[U32(v)] : Point2F(0, 0);
    out.coords.insert(out.coords.end(), {c.x, c.y});
  }
  out.indicesByMaterial.resize(materials);
  for (const TSDrawPrimitive& p : mesh.drawPrims) {
    const U32 mat = p.materialWord & TSDrawPrimitive::MaterialMask;
    if (mat >= materials)
      continue;
    std::vector<uint16_t>& dst = out.indicesByMaterial[mat];
    const U16* idx = &mesh.indexArray[U32(U16(p.firstIndex))];
    const S32 n = p.indexCount;
    const U32 type = p.materialWord & TSDrawPrimitive::TypeMask;
    for (S32 k = 0; k + 2 < n; k += type == TSDrawPrimitive::Triangles ? 3 : 1) {
      if (type == TSDrawPrimitive::Triangles)
        dst.insert(dst.end(), {idx[k], idx[k + 1], idx[k + 2]});
      else if (type == TSDrawPrimitive::Fan)
        dst.insert(dst.end(), {idx[0], idx[k + 1], idx[k + 2]});
      else if (k & 1)
        dst.insert(dst.end(), {idx[k + 1], idx[k], idx[k + 2]});
      else
        dst.insert(dst.end(), {idx[k], idx[k + 1], idx[k + 2]});
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  if (StringTable == nullptr)
    _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  deviceStart();
  GL_Init();
  ResManager::create();
  TextureManager::create();
  TSShapeInstance::init();

  std::vector<char> bytes = readAll(argc > 1 ? argv[1] : KALVO_BENCH_SHAPE);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape* shape = bytes.empty() ? nullptr : static_cast<TSShape*>(constructTSShape(stream));
  if (!shape || shape->details.size() != 2 || shape->details[0].polyCount != 192) {
    fprintf(stderr, "bench_shapes: the fixture is not the bench's shape\n");
    return 1;
  }

  std::vector<TSShapeInstance*> instances;
  std::vector<MatrixF> places;
  for (int i = 0; i < kInstances; i++) {
    TSShapeInstance* si = new TSShapeInstance(shape, true, nullptr);
    si->setSequence(si->addThread(), 0, F32(i) / kInstances);
    instances.push_back(si);
    MatrixF m(Point3F(0.3f, 0.0f, 0.1f * F32(i)));
    m.setPosition(Point3F(-10.5f + 3.0f * F32(i % 8), 14.0f, -7.35f + 2.1f * F32(i / 8)));
    places.push_back(m);
  }

  // The camera: a frustum 90 degrees across at the origin looking along +y.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 100, false);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  F32 projection[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  MatrixF camera;
  dglGetModelview(&camera);
  const GLfloat dir[4] = {-0.4f, 0.5f, 0.77f, 0.0f};
  wiiglLightfv(GL_LIGHT0, GL_POSITION, dir);
  wiiglEnable(GL_LIGHT0);
  void* copyDest = wiiglGpuAlloc(640 * 480 * 2);

  // The EFB's checksum (FNV-1a over colour and depth of the 640 x 480 frame) when `check`.
  uint64_t efbSum = 0;
  auto engineFrame = [&](bool check = false) {
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthFunc(GL_LEQUAL);
    wiiglDepthMask(1);
    for (int i = 0; i < kInstances; i++) {
      TSShapeInstance* si = instances[size_t(i)];
      si->advanceTime(kStep);
      si->selectCurrentDetail(100.0f);
      wiiglPushMatrix();
      dglMultMatrix(&places[size_t(i)]);
      si->animate();
      si->render();
      wiiglPopMatrix();
    }
    TSShapeInstance::resetRenderState();
    // The copy clears depth only while depth updates are on.
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthMask(1);
    wiiglUpdateDepthTest();
    if (check) {
      GXDrawDone();
      efbSum = 1469598103934665603ull;
      for (u32 y = 0; y < 480; y++)
        for (u32 x = 0; x < 640; x++) {
          const u32 w[2] = {gdPeekColor(hostGxGpu(), x, y), gdPeekZ(hostGxGpu(), x, y)};
          for (u32 v : w)
            for (int b = 0; b < 4; b++)
              efbSum = (efbSum ^ ((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
    }
    GXSetCopyClear(GXColor{0, 0, 0, 255}, g_state.clearDepth);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXCopyDisp(copyDest, GX_TRUE);
    GXDrawDone();
  };

  // Mesa: the meshes of detail 0 and each instance's objects at their modelview of this pose.
  const TSShape::Detail& d0 = shape->details[0];
  const S32 first = shape->subShapeFirstObject[U32(d0.subShape)];
  const S32 count = shape->subShapeNumObjects[U32(d0.subShape)];
  std::vector<MesaBenchMesh> meshes;
  for (S32 o = first; o < first + count; o++)
    meshes.push_back(trianglesOf(*instances[0]->mMeshObjects[U32(o)].getMesh(d0.objectDetail),
                                 shape->materialList->size()));
  engineFrame();
  std::vector<MesaBenchDraw> draws;
  for (int i = 0; i < kInstances; i++)
    for (S32 o = first; o < first + count; o++) {
      MatrixF mv = camera;
      mv.mul(places[size_t(i)]);
      const S32 node = instances[size_t(i)]->mMeshObjects[U32(o)].nodeIndex;
      if (node >= 0)
        mv.mul(instances[size_t(i)]->mNodeTransforms[U32(node)]);
      MesaBenchDraw draw;
      draw.mesh = o - first;
      columns(mv, draw.modelview);
      draws.push_back(draw);
    }
  if (const char* fixed = getenv("KALVO_BENCH_FRAMES")) {
    const int n = atoi(fixed) > 1 ? atoi(fixed) : 1;
    const double t0 = now();
    for (int f = 0; f < n - 1; f++)
      engineFrame();
    engineFrame(true);
    printf("%d frames: %.1f fps (with the checksum's peeks)\n", n, n / (now() - t0));
    GdFrameStats st;
    if (gdGetFrameStats(hostGxGpu(), &st, nullptr))
      printf("last frame: triangles in %" PRIu64 " culled %" PRIu64 " clipped %" PRIu64
             " pixels shaded %" PRIu64 " written %" PRIu64 " texture samples %" PRIu64 "\n",
             st.trianglesIn, st.trianglesCulled, st.trianglesClipped, st.pixelsShaded,
             st.pixelsWritten, st.texSamples);
    printf("efb checksum: %016" PRIx64 "\n", efbSum);
    return 0;
  }
  const bool mesa = mesaBenchStart(meshes);
  if (mesa)
    mesaBenchFrame(projection, draws);

  double ours = 1e30, theirs = 1e30;
  const U32 before = TSMesh::smListsCompiled;
  for (int run = 0; run < 5; run++) {
    double t0 = now();
    for (int f = 0; f < kFrames; f++)
      engineFrame();
    double t1 = now();
    if (mesa)
      for (int f = 0; f < kFrames; f++)
        mesaBenchFrame(projection, draws);
    double t2 = now();
    if (t1 - t0 < ours)
      ours = t1 - t0;
    if (t2 - t1 < theirs)
      theirs = t2 - t1;
  }
  printf("lists compiled while measuring: %u\n", TSMesh::smListsCompiled - before);
  printf("shape frame fps: %.1f\n", kFrames / ours);
  if (mesa)
    printf("ratio shapes/mesa: %.3f\n", ours / theirs);
  else
    printf("ratio shapes/mesa: (no software GL)\n");
  return 0;
}
