// Skinning of one mesh (TSSkinMesh::updateSkin) against a plain Eigen linear blend over the same
// bind pose, weights and bone matrices.
//
// The mesh: 6,000 vertices, 60 % bound to one bone, 30 % to two, 10 % to three or four, over 32
// bones with random weights and node transforms (fixed seed). updateSkin transforms the runs from
// the bind pose straight into the half for drawing; the Eigen side computes, per vertex, the
// weighted sum of bone matrix x position and of its rotation part x normal into a plain array.
//
// Prints "skin Mverts/s: X" (updateSkin of the mesh's one- and two-bone vertices alone, 5,400)
// and "ratio skin/eigen: R" (the whole mesh, ours over Eigen's time). Targets: X >= 60 on one
// core, R <= 1.0. Best of five batches.
#include <stdio.h>

#include <chrono>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "core/frameAllocator.h"
#include "platform/memory.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsSkinMesh.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr U32 kBones = 32;
constexpr int kBatch = 400;

struct Binding {
  int bones;
  S32 bone[4];
  F32 weight[4];
};

// A skin mesh over arrays this program owns (the shape reader is not involved).
struct BenchSkin {
  std::vector<TSVert> verts;
  std::vector<TSSkinVert, Eigen::aligned_allocator<TSSkinVert>> bind;
  std::vector<S32> vertexIndex, boneIndex, nodeIndex;
  std::vector<F32> weight;
  std::vector<MatrixF> initial;
  TSSkinMesh mesh;

  BenchSkin(const std::vector<Point3F>& points, const std::vector<Binding>& bindings) {
    const U32 n = U32(points.size());
    verts.resize(n);
    bind.resize(n);
    for (U32 i = 0; i < n; i++) {
      Point3F normal(points[i].y, -points[i].x, 1.0f);
      normal.normalize();
      verts[i].vertPoint = bind[i].point = points[i];
      verts[i].vertNormal = bind[i].normal = normal;
      for (int b = 0; b < bindings[i].bones; b++) {
        vertexIndex.push_back(S32(i));
        boneIndex.push_back(bindings[i].bone[b]);
        weight.push_back(bindings[i].weight[b]);
      }
    }
    for (U32 b = 0; b < kBones; b++) {
      nodeIndex.push_back(S32(b));
      MatrixF m(Point3F(0.01f * F32(b), 0.0f, -0.02f * F32(b)));
      m.setPosition(Point3F(0.0f, 0.0f, -0.1f * F32(b)));
      initial.push_back(m);
    }
    mesh.vertexArray.set(verts.data(), n);
    mesh.vertsInFrame = S32(n);
    mesh.vertexFrames = mesh.texCoordFrames = 1;
    mesh.initialVerts = bind.data();
    mesh.initialVertCount = n;
    mesh.vertexIndex.set(vertexIndex.data(), U32(vertexIndex.size()));
    mesh.boneIndex.set(boneIndex.data(), U32(boneIndex.size()));
    mesh.weight.set(weight.data(), U32(weight.size()));
    mesh.nodeIndex.set(nodeIndex.data(), kBones);
    mesh.initialTransforms.set(initial.data(), kBones);
    mesh.init();
  }
  ~BenchSkin() { mesh.vertexArray.set(nullptr, 0); }
};

// The reference: file-order vertices, their bindings, the same bone matrices.
struct EigenSkin {
  std::vector<Eigen::Vector3f> points, normals, outPoints, outNormals;
  std::vector<Binding> bindings;
  std::vector<Eigen::Affine3f> bones;

  void run() {
    for (size_t i = 0; i < points.size(); i++) {
      const Binding& b = bindings[i];
      Eigen::Vector3f p = Eigen::Vector3f::Zero(), q = Eigen::Vector3f::Zero();
      for (int k = 0; k < b.bones; k++) {
        const Eigen::Affine3f& m = bones[size_t(b.bone[k])];
        p += b.weight[k] * (m * points[i]);
        q += b.weight[k] * (m.linear() * normals[i]);
      }
      outPoints[i] = p;
      outNormals[i] = q;
    }
  }
};

template <class Fn> double best(Fn&& fn) {
  double bestTime = 1e30;
  for (int r = 0; r < 5; r++) {
    const double t0 = now();
    for (int i = 0; i < kBatch; i++)
      fn();
    const double t = (now() - t0) / kBatch;
    if (t < bestTime)
      bestTime = t;
  }
  return bestTime;
}

}  // namespace

int main() {
  FrameAllocator::startUp(3 * 1024 * 1024);  // init's scratch
  std::mt19937 rng(83);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Point3F> points;
  std::vector<Binding> bindings;
  for (int i = 0; i < 6000; i++) {
    points.push_back(Point3F(unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 4));
    const float r = unit(rng);
    Binding b{};
    b.bones = r < 0.6f ? 1 : r < 0.9f ? 2 : (unit(rng) < 0.5f ? 3 : 4);
    F32 sum = 0;
    for (int k = 0; k < b.bones; k++) {
      b.bone[k] = S32(U32(rng()) % kBones);
      for (int j = 0; j < k; j++)
        if (b.bone[j] == b.bone[k])
          b.bone[k] = (b.bone[k] + 1) % S32(kBones);
      b.weight[k] = 0.1f + unit(rng);
      sum += b.weight[k];
    }
    for (int k = 0; k < b.bones; k++)
      b.weight[k] /= sum;
    bindings.push_back(b);
  }
  std::vector<MatrixF> nodes;
  for (U32 b = 0; b < kBones; b++) {
    MatrixF m(Point3F(0.3f * unit(rng), 0.3f * unit(rng), 0.3f * unit(rng)));
    m.setPosition(Point3F(unit(rng), unit(rng), unit(rng)));
    nodes.push_back(m);
  }
  TSShapeInstance::ObjectInstance::smTransforms = nodes.data();

  BenchSkin whole(points, bindings);
  std::vector<Point3F> lowPoints;
  std::vector<Binding> low;
  for (size_t i = 0; i < points.size(); i++)
    if (bindings[i].bones <= 2) {
      lowPoints.push_back(points[i]);
      low.push_back(bindings[i]);
    }
  BenchSkin lowOnly(lowPoints, low);

  EigenSkin ref;
  // The bind pose in file order (the mesh's init sorted its own copy by bone set).
  for (size_t i = 0; i < points.size(); i++) {
    Point3F normal(points[i].y, -points[i].x, 1.0f);
    normal.normalize();
    ref.points.push_back(Eigen::Vector3f(points[i].x, points[i].y, points[i].z));
    ref.normals.push_back(Eigen::Vector3f(normal.x, normal.y, normal.z));
  }
  ref.bindings = bindings;
  ref.outPoints.resize(points.size());
  ref.outNormals.resize(points.size());
  for (U32 b = 0; b < kBones; b++) {
    MatrixF m;
    m.mul(nodes[b], whole.initial[b]);
    Eigen::Affine3f a = Eigen::Affine3f::Identity();
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++)
        a.matrix()(r, c) = m(r, c);
    ref.bones.push_back(a);
  }

  TSMeshInstance miWhole, miLow;
  miWhole.mesh = &whole.mesh;
  miLow.mesh = &lowOnly.mesh;
  const double tLow = best([&] { lowOnly.mesh.updateSkin(miLow); });
  const double tWhole = best([&] { whole.mesh.updateSkin(miWhole); });
  const double tEigen = best([&] { ref.run(); });

  printf("skin Mverts/s: %.1f\n", double(lowPoints.size()) / tLow / 1e6);
  printf("ratio skin/eigen: %.2f\n", tWhole / tEigen);
  TSShapeInstance::ObjectInstance::smTransforms = nullptr;
  // The skin buffers belong to a shape instance, which frees them; here there is none.
  wiiFreeDeviceMem2(miWhole.skinBuffer);
  wiiFreeDeviceMem2(miLow.skinBuffer);
  miWhole.skinBuffer = miLow.skinBuffer = nullptr;
  return 0;
}
