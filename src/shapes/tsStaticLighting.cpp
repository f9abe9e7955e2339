// Static lighting of shape meshes: baked vertex colours from the lights that reach the owner,
// computed at detail 0's pose and reused until nothing asks again. Each mesh instance keeps one
// colour (red, green, blue, alpha bytes; alpha 255) per vertex of its mesh's vertex array; mesh
// drawing feeds them as the colour array while the render data's staticLit is set.
//
// A light's contribution comes from its lighting model (scene/lightingModel.h); the lights from
// the client scene graph's light manager through the scene's lighting seam. Without the lighting
// system (no lighting table) nothing is baked and the instance stays unlit (state 0).
#include "math/mMathFn.h"
#include "scene/lightInfo.h"
#include "scene/lightingModel.h"
#include "scene/sceneGraph.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"
#include "sdk/os/os.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr U32 kMaxStaticLights = 8;

inline U8 colourByte(F32 v) {
  const F32 c = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
  return U8(S32(255.0f * c));
}

// The lighting matrix of a camera-facing mesh: no rotation (full), or a frame about its own Z
// column (Z axis only).
void faceCamera(const TSMesh& mesh, MatrixF& m) {
  if (!mesh.getFlags(TSMesh::FaceCamera))
    return;
  if (!mesh.getFlags(TSMesh::FaceCameraZ)) {
    Point3F t;
    m.getColumn(3, &t);
    m.identity();
    m.setColumn(3, t);
    return;
  }
  Point3F z, x, y;
  m.getColumn(2, &z);
  if (mFabs(z.y) < 0.99f) {
    x.set(z.z, 0.0f, -z.x);
    x.normalize();
    mCross(z, x, &y);
  } else {
    y.set(0.0f, z.z, -z.y);
    y.normalize();
    mCross(y, z, &x);
  }
  m.setColumn(0, x);
  m.setColumn(1, y);
}

// Static lighting asks the client scene graph's light manager (none without a graph).
LightManager* clientLightManager() {
  return gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
}

// The accumulators of one mesh (grown, never shrunk: one static for all meshes).
Vector<ColorF> gAccumulators;

}  // namespace

void buildMeshLightInstance(TSMeshInstance& meshInstance, const MatrixF* nodeTransform,
                            Vector<LightInfo*>& lights, const MatrixF& objectTransform,
                            const Point3F& scale, const Box3F& worldBox) {
  TSMesh* mesh = meshInstance.mesh;
  TSMeshLightInstance* out = meshInstance.lightInstance;
  if (!mesh || !out)
    return;
  const U32 count = mesh->vertexArray.size();
  out->colors.setSize(count);
  gAccumulators.setSize(count);
  for (U32 v = 0; v < count; v++)
    gAccumulators[v] = ColorF{0, 0, 0, 0};

  MatrixF m(objectTransform);
  if (nodeTransform)
    m.mul(objectTransform, *nodeTransform);
  faceCamera(*mesh, m);

  mesh->saveMergeNormals();
  const TSVert* verts = mesh->vertexArray.address();
  for (LightInfo* light : lights) {
    qvLightingModel* model = qvLightingModelManager::getModel(light->mLightingModel);
    model->qvSetState(light);
    if (!model->qvCanIlluminate(worldBox)) {
      model->qvResetState();
      continue;
    }
    for (U32 v = 0; v < count; v++) {
      const Point3F& p = verts[v].vertPoint;
      const Point3F objectPoint(p.x * scale.x, p.y * scale.y, p.z * scale.z);
      Point3F world, normal;
      m.mulP(objectPoint, &world);
      m.mulV(verts[v].vertNormal, &normal);
      ColorF c{0, 0, 0, 0};
      model->qvLightingVertex(world, normal, c);
      ColorF& a = gAccumulators[v];
      a.red += c.red;
      a.green += c.green;
      a.blue += c.blue;
      a.alpha += c.alpha;
    }
    model->qvResetState();
  }
  for (U32 v = 0; v < count; v++) {
    const ColorF& a = gAccumulators[v];
    out->colors[v] = ColorI{colourByte(a.red), colourByte(a.green), colourByte(a.blue), 255};
  }
  if (count)
    DCFlushRange(out->colors.address(), count * U32(sizeof(ColorI)));
  mesh->restoreMergeNormals();
}

void TSShapeInstance::setupStaticLighting(const SceneObject* owner, bool atBuild) {
  smRenderData.lightingOn = 1;
  if (mStaticLightingState == 2)
    return;
  if (mStaticLightingState == 1) {
    mStaticLightingState = 2;
    return;
  }
  // Without the lighting system nothing is baked: the instance keeps the device's lighting (black
  // colours from no lights would darken every owned shape wherever the vertex colour shows).
  if (!owner || !mShape || !LightingHooks::present())
    return;
  Vector<LightInfo*> lights;
  if (!atBuild) {
    LightingHooks::getLightsForObj(clientLightManager(), owner, &lights);
    if (lights.size() > kMaxStaticLights)
      lights.setSize(kMaxStaticLights);
  }
  smNoRenderTranslucent = false;
  smNoRenderNonTranslucent = false;
  const Point3F& scale = owner->getScale();
  setStatics(0, 0.0f, &scale);
  const MatrixF* transforms = mNodeTransforms.empty() ? nullptr : mNodeTransforms.address();
  for (MeshObjectInstance& mo : mMeshObjects) {
    const MatrixF* node =
        mo.nodeIndex >= 0 && transforms && U32(mo.nodeIndex) < mNodeTransforms.size()
            ? &transforms[mo.nodeIndex]
            : nullptr;
    for (TSMeshInstance& mi : mo.meshList) {
      if (!mi.mesh)
        continue;
      if (!mi.lightInstance)
        mi.lightInstance = new TSMeshLightInstance;
      buildMeshLightInstance(mi, node, lights, owner->getTransform(), scale,
                             owner->getWorldBox());
    }
  }
  clearStatics();
  smRenderData.objectScale = nullptr;
  mStaticLightingState = atBuild ? 3 : 2;
}

void TSShapeInstance::resetStaticLighting() {
  LightingHooks::resetLights(clientLightManager());
  if (mStaticLightingState == 2)
    mStaticLightingState = 1;
}
