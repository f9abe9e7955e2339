// Node animation of one shape instance against a plain Eigen implementation of the same per-node
// work over the same keyframes.
//
// The fixture (benchAnim.json, written to a ".dts" by tools/shapeWriter.py at build time): 32
// nodes in a binary tree; "run" and "idle" (priority 1, rotations and translations of every node),
// "upper" (priority 2, rotations of nodes 8 to 31), "wave" (a blend, rotations of nodes 20 to 31).
// One thread transitions from "run" to "idle" (the transition stays running), one plays "upper"
// and one "wave". Each step is `advanceTime` then `animate` on the instance; the Eigen side
// advances the same positions and, per node, decodes the same packed keyframes, interpolates
// rotation (normalised lerp) and translation, blends from the transition's reference pose, builds
// the local transform, multiplies the blend on top and then the parent's transform.
//
// Prints "us per instance: X" (ours, one step) and "ratio anim/eigen: R". Targets: X <= 6 on one
// core, R <= 1.25. Best of five batches.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include <Eigen/Geometry>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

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

constexpr F32 kStep = 1.0f / 60.0f;
constexpr int kBatch = 20000;

// The same sequences, threads and positions, evaluated with Eigen.
struct EigenAnim {
  const TSShape* shape;
  const TSShape::Sequence *idle, *upper, *wave;
  F32 idlePos = 0.1f, upperPos = 0.2f, wavePos = 0.3f, transitionPos = 0.0f;
  std::vector<Eigen::Quaternionf> refRot;
  std::vector<Eigen::Vector3f> refTrans;
  std::vector<Eigen::Affine3f> world;

  explicit EigenAnim(const TSShape* s)
      : shape(s), idle(&s->sequences[1]), upper(&s->sequences[2]), wave(&s->sequences[3]),
        refRot(s->nodes.size()), refTrans(s->nodes.size()), world(s->nodes.size()) {
    for (U32 i = 0; i < s->nodes.size(); i++) {
      QuatF q;
      s->defaultRotations[i].getQuatF(&q);
      refRot[i] = Eigen::Quaternionf(q.w, q.x, q.y, q.z);
      refTrans[i] = Eigen::Vector3f(s->defaultTranslations[i].x, s->defaultTranslations[i].y,
                                    s->defaultTranslations[i].z);
    }
  }

  static void keys(const TSShape::Sequence* seq, F32 pos, S32* k1, S32* k2, F32* kp) {
    const F32 p = pos * F32(seq->numKeyframes);
    *k1 = S32(p);
    *kp = p - F32(*k1);
    *k2 = *k1 == seq->numKeyframes - 1 ? 0 : *k1 + 1;
  }
  static F32 wrap(F32 p) { return p - F32(S32(p)); }
  Eigen::Quaternionf rotation(const TSShape::Sequence* seq, S32 k, S32 k1, S32 k2, F32 t) const {
    const Quat8& a = shape->getRotation(*seq, k, k1);
    const Quat8& b = shape->getRotation(*seq, k, k2);
    Eigen::Vector4f qa(a.getX(), a.getY(), a.getZ(), a.getW());
    Eigen::Vector4f qb(b.getX(), b.getY(), b.getZ(), b.getW());
    qa *= 0.001953125f;
    qb *= 0.001953125f;
    if (qa.dot(qb) < 0.0f)
      qa = -qa;
    const Eigen::Vector4f r = (qa + (qb - qa) * t).normalized();
    return Eigen::Quaternionf(r[3], r[0], r[1], r[2]);
  }

  void step() {
    idlePos = wrap(idlePos + kStep / idle->duration);
    upperPos = wrap(upperPos + kStep / upper->duration);
    wavePos = wrap(wavePos + kStep / wave->duration);
    transitionPos += kStep / 1.0e6f;
    S32 i1, i2, u1, u2, w1, w2;
    F32 ip, up, wp;
    keys(idle, idlePos, &i1, &i2, &ip);
    keys(upper, upperPos, &u1, &u2, &up);
    keys(wave, wavePos, &w1, &w2, &wp);
    const S32 n = S32(shape->nodes.size());
    for (S32 i = 0; i < n; i++) {
      Eigen::Quaternionf q = i >= 8 ? rotation(upper, i - 8, u1, u2, up) : rotation(idle, i, i1, i2, ip);
      const Point3F& ta = shape->getTranslation(*idle, i, i1);
      const Point3F& tb = shape->getTranslation(*idle, i, i2);
      Eigen::Vector3f t(ta.x + (tb.x - ta.x) * ip, ta.y + (tb.y - ta.y) * ip,
                        ta.z + (tb.z - ta.z) * ip);
      // From the reference pose.
      Eigen::Vector4f ra = refRot[i].coeffs(), rb = q.coeffs();
      if (ra.dot(rb) < 0.0f)
        ra = -ra;
      q.coeffs() = (ra + (rb - ra) * transitionPos).normalized();
      t = refTrans[i] + (t - refTrans[i]) * transitionPos;
      Eigen::Affine3f local;
      local.linear() = q.toRotationMatrix();
      local.translation() = t;
      if (i >= 20) {
        Eigen::Affine3f blend = Eigen::Affine3f::Identity();
        blend.linear() = rotation(wave, i - 20, w1, w2, wp).toRotationMatrix();
        local = local * blend;
      }
      const S32 parent = shape->nodes[U32(i)].parentIndex;
      world[U32(i)] = parent >= 0 ? world[U32(parent)] * local : local;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (StringTable == nullptr)
    _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);  // the shape reader's scratch
  std::vector<char> bytes = readAll(argc > 1 ? argv[1] : KALVO_BENCH_SHAPE);
  if (bytes.empty()) {
    fprintf(stderr, "bench_shape_anim: cannot read the fixture\n");
    return 1;
  }
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape* shape = static_cast<TSShape*>(constructTSShape(stream));
  if (!shape || shape->nodes.size() != 32 || shape->sequences.size() != 4) {
    fprintf(stderr, "bench_shape_anim: the fixture is not the bench's shape (%p)\n", (void*)shape);
    return 1;
  }
  TSShapeInstance* si = new TSShapeInstance(shape, false, nullptr);
  TSThread* body = si->addThread();
  si->setSequence(body, 0, 0.1f);
  TSThread* upper = si->addThread();
  si->setSequence(upper, 2, 0.2f);
  TSThread* wave = si->addThread();
  si->setSequence(wave, 3, 0.3f);
  // A transition that keeps running through every batch.
  si->transitionToSequence(body, 1, 0.1f, 1.0e6f, true);

  EigenAnim eigen(shape);
  double ours = 1e30, theirs = 1e30;
  F32 sink = 0;
  for (int run = 0; run < 5; run++) {
    double t0 = now();
    for (int i = 0; i < kBatch; i++) {
      si->advanceTime(kStep);
      si->animate();
    }
    double t1 = now();
    sink += si->mNodeTransforms[31][3];
    for (int i = 0; i < kBatch; i++)
      eigen.step();
    double t2 = now();
    sink += eigen.world[31].translation().x();
    if (t1 - t0 < ours)
      ours = t1 - t0;
    if (t2 - t1 < theirs)
      theirs = t2 - t1;
  }
  if (!si->isInTransition(body)) {
    fprintf(stderr, "bench_shape_anim: the transition ended early\n");
    return 1;
  }
  const double usOurs = ours / kBatch * 1e6, usEigen = theirs / kBatch * 1e6;
  printf("us per instance: %.3f\n", usOurs);
  printf("eigen us per instance: %.3f\n", usEigen);
  printf("ratio anim/eigen: %.3f\n", usOurs / usEigen);
  fprintf(stderr, "(%g)\n", double(sink));
  delete si;
  delete shape;
  return 0;
}
