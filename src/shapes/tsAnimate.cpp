// Animation evaluation: the threads' state turned into node transforms (relative to the shape's
// root), object visibility and frames, decal and IFL frames, and the ground transform. Work is
// done per sub-shape and only for what the dirty bits name.
//
// Node animation runs in the static scratch arrays (local pose: rotation, translation, scale and
// the thread that set each); they only grow, and new entries start at the identity.
#include "shapes/tsShapeInstance.h"

#include <math.h>

// Turns the positions of the playing threads into a drawable pose. `animate` handles one detail
// level: it finds the sub-shape, sorts the thread list if asked, runs the evaluators whose dirty
// bits are set and clears the bits. Node evaluation goes from rest pose to non-blend threads,
// transitions, matrices, scales, callback and blend threads, all local to the parent, and only
// then multiplies down the hierarchy. Thread list order settles conflicts, because "been set" sets
// let the first thread to write a node, object or decal keep it. Ground motion runs apart from the
// dirty bits and consumes the path a thread has recorded.
Vector<QuatF> TSShapeInstance::smNodeCurrentRotations;
Vector<Point3F> TSShapeInstance::smNodeCurrentTranslations;
Vector<F32> TSShapeInstance::smNodeCurrentUniformScales;
Vector<Point3F> TSShapeInstance::smNodeCurrentAlignedScales;
Vector<TSScale> TSShapeInstance::smNodeCurrentArbitraryScales;
Vector<TSThread*> TSShapeInstance::smRotationThreads;
Vector<TSThread*> TSShapeInstance::smTranslationThreads;
Vector<TSThread*> TSShapeInstance::smScaleThreads;
// The instance whose `animateNodes` last wrote the shared arrays. The arrays hold a given
// instance's local pose only while this pointer equals it, since evaluating another instance
// overwrites them.
const TSShapeInstance* TSShapeInstance::smScratchOwner = nullptr;

namespace {

// Entries already present keep their values and the vector does not shrink. After a 40-node shape,
// a 10-node shape leaves the size at 40, and a 60-node shape then fills only entries 40 to 59 with
// `init`.
template <class T> void growTo(Vector<T>& v, U32 n, const T& init) {
  if (v.size() >= n)
    return;
  const U32 old = v.size();
  v.setSize(n);
  for (U32 i = old; i < n; i++)
    v[i] = init;
}

inline F32 mix(F32 a, F32 b, F32 t) { return a + (b - a) * t; }
inline Point3F mix(const Point3F& a, const Point3F& b, F32 t) {
  return Point3F(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The local transform of a rotation and a translation: QuatF::setMatrix's matrix, written here
// so that the per-node loop makes no call.
inline void setTransform(const QuatF& q, const Point3F& p, MatrixF* mat) {
  F32* m = *mat;
  const F32 x = q.x, y = q.y, z = q.z, w = q.w;
  // A vector part this close to zero means no rotation, whatever the sign of w.
  if (x * x + y * y + z * z < 1e-19f) {
    mat->identity();
  } else {
    const F32 xx = 2.0f * x * x, yy = 2.0f * y * y, zz = 2.0f * z * z;
    const F32 xy = 2.0f * x * y, xz = 2.0f * x * z, yz = 2.0f * y * z;
    const F32 wx = 2.0f * w * x, wy = 2.0f * w * y, wz = 2.0f * w * z;
    m[0] = 1.0f - (yy + zz);
    m[1] = xy + wz;
    m[2] = xz - wy;
    m[4] = xy - wz;
    m[5] = 1.0f - (xx + zz);
    m[6] = yz + wx;
    m[8] = xz + wy;
    m[9] = yz - wx;
    m[10] = 1.0f - (xx + yy);
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
  }
  // Written after both branches, because `identity` would wipe a translation stored earlier.
  m[3] = p.x;
  m[7] = p.y;
  m[11] = p.z;
}

// out := a x b for transforms whose last row is 0 0 0 1 (every node transform is one); out may
// be b.
inline void mulAffine(const MatrixF& ma, const MatrixF& mb, MatrixF* mout) {
  const F32* a = ma;
  const F32* b = mb;
  // The product is collected here first because the output may be one of the inputs. Writing
  // directly would destroy elements of b that later rows still read.
  F32 r[12];
  for (int row = 0; row < 3; row++) {
    const F32 a0 = a[4 * row], a1 = a[4 * row + 1], a2 = a[4 * row + 2], a3 = a[4 * row + 3];
    r[4 * row + 0] = a0 * b[0] + a1 * b[4] + a2 * b[8];
    r[4 * row + 1] = a0 * b[1] + a1 * b[5] + a2 * b[9];
    r[4 * row + 2] = a0 * b[2] + a1 * b[6] + a2 * b[10];
    r[4 * row + 3] = a0 * b[3] + a1 * b[7] + a2 * b[11] + a3;
  }
  F32* out = *mout;
  for (int i = 0; i < 12; i++)
    out[i] = r[i];
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

// A packed keyframe rotation as floats (Quat8::getQuatF, inline).
inline void unpack(const Quat8& q, QuatF* out) {
  // The factor is 1/512, so a stored 512 becomes 1.0 and a stored -256 becomes -0.5.
  out->x = F32(q.getX()) * 0.001953125f;
  out->y = F32(q.getY()) * 0.001953125f;
  out->z = F32(q.getZ()) * 0.001953125f;
  out->w = F32(q.getW()) * 0.001953125f;
}

// A sequence's scale kind: aligned when its aligned bit is set, else arbitrary, else uniform.
enum ScaleKind { KindUniform, KindAligned, KindArbitrary };
// The test order is the reverse of the one in `shapeKind`: a sequence with both bits counts as
// aligned, while a shape with both counts as arbitrary, since its flags pool those of its
// sequences.
inline ScaleKind sequenceKind(const TSShape::Sequence& s) {
  if (s.flags & TSShape::ShapeScaleAligned)
    return KindAligned;
  if (s.flags & TSShape::ShapeScaleArbitrary)
    return KindArbitrary;
  return KindUniform;
}
// The shape holds one kind: the highest among its sequences'.
inline ScaleKind shapeKind(const TSShape& shape) {
  if (shape.shapeFlags & TSShape::ShapeScaleArbitrary)
    return KindArbitrary;
  if (shape.shapeFlags & TSShape::ShapeScaleAligned)
    return KindAligned;
  return KindUniform;
}

const TSScale kIdentityScale = {QuatF(0, 0, 0, 1), Point3F(1, 1, 1)};

}  // namespace

// Empties the arrays of every instance at once. The next `animateNodes` grows them again from the
// identity, and the cleared owner keeps any instance from being taken for the one whose pose they
// hold.
void TSShapeInstance::freeScratch() {
  smNodeCurrentRotations.resize(0);
  smNodeCurrentTranslations.resize(0);
  smNodeCurrentUniformScales.resize(0);
  smNodeCurrentAlignedScales.resize(0);
  smNodeCurrentArbitraryScales.resize(0);
  smRotationThreads.resize(0);
  smTranslationThreads.resize(0);
  smScaleThreads.resize(0);
  smScratchOwner = nullptr;
}

// ---- dirty bits ------------------------------------------------------------------------------------

void TSShapeInstance::setDirty(U32 bits) {
  for (U32 i = 0; i < mShape->subShapeFirstNode.size(); i++)
    mDirtyFlags[i] |= bits;
}

void TSShapeInstance::clearDirty(U32 bits) {
  for (U32 i = 0; i < mShape->subShapeFirstNode.size(); i++)
    mDirtyFlags[i] &= ~bits;
}

// ---- the order of evaluation ---------------------------------------------------------------------

void TSShapeInstance::animate(S32 dl) {
  if (dl < 0 || U32(dl) >= mShape->details.size())
    return;
  const S32 ss = mShape->details[U32(dl)].subShape;
  if (ss < 0)
    return;  // a billboard detail
  // The bits are read once, so the steps below follow the state at entry even though `animateIfls`
  // clears its own bit on the way.
  const U32 d = mDirtyFlags[ss];
  // Sorting comes first because the evaluators take the list order as priority, and `animateNodes`
  // also expects the blend threads at the end.
  if (d & DirtyThreadOrder)
    sortThreadLists();
  if (d & DirtyIfl)
    animateIfls();
  if (d & DirtyNodes)
    animateNodes(ss);
  if (d & DirtyVisibility)
    animateVisibility(ss);
  if (d & DirtyFrame)
    animateFrame(ss);
  if (d & DirtyMaterialFrame)
    animateMatFrame(ss);
  if (d & DirtyDecal)
    animateDecals(ss);
  mDirtyFlags[ss] = 0;
}

// Updates node transforms alone. Only the node bit is cleared, so pending visibility, frame or
// decal work still waits for `animate`.
void TSShapeInstance::animateNodeSubtrees(bool forceFull) {
  if (forceFull)
    setDirty(DirtyNodes);
  for (U32 ss = 0; ss < mShape->subShapeFirstNode.size(); ss++)
    if (mDirtyFlags[ss] & DirtyNodes) {
      animateNodes(S32(ss));
      mDirtyFlags[ss] &= ~U32(DirtyNodes);
    }
}

void TSShapeInstance::animateSubtrees(bool forceFull) {
  if (forceFull)
    setDirty(DirtyAll);
  for (U32 dl = 0; dl < mShape->details.size(); dl++) {
    const S32 ss = mShape->details[dl].subShape;
    // Several details may share a sub-shape. The first one evaluates it and clears its flags, so
    // the later ones skip it. A sub-shape whose node bit is clear is passed over, and its other
    // bits stay pending.
    if (ss >= 0 && (mDirtyFlags[ss] & DirtyNodes)) {
      animate(S32(dl));
      mDirtyFlags[ss] = 0;
    }
  }
}

// ---- node animation states -------------------------------------------------------------------------

void TSShapeInstance::setNodeAnimationState(S32 node, U32 state) {
  if (node < 0 || U32(node) >= mShape->nodes.size() || node >= TSIntegerSet::MaxMembers)
    return;
  // Hands-off wins over callback, and either one discards the position and rotation locks in the
  // request and forces blending off. For example, hands-off with a rotation lock is stored as
  // hands-off with no-blend.
  if (state & NodeHandsOff)
    state = NodeHandsOff | NodeNoBlend;
  else if (state & NodeCallback)
    state = NodeCallback | NodeNoBlend;
  // Compared after the state is normalized, so repeating a request does not dirty the whole shape
  // again.
  if (state == getNodeAnimationState(node))
    return;
  setDirty(DirtyAll);
  if (state & (NodeLockRotation | NodeAnyPosLock)) {
    if (state & NodeLockRotation)
      mMaskRotationNodes.set(node);
    if (state & NodeLockPosX)
      mMaskPosXNodes.set(node);
    if (state & NodeLockPosY)
      mMaskPosYNodes.set(node);
    if (state & NodeLockPosZ)
      mMaskPosZNodes.set(node);
  } else {
    mMaskRotationNodes.clear(node);
    mMaskPosXNodes.clear(node);
    mMaskPosYNodes.clear(node);
    mMaskPosZNodes.clear(node);
  }
  auto put = [node](TSIntegerSet& set, bool on) {
    if (on)
      set.set(node);
    else
      set.clear(node);
  };
  put(mDisableBlendNodes, (state & NodeNoBlend) != 0);
  put(mHandsOffNodes, (state & NodeHandsOff) != 0);
  put(mCallbackNodes, (state & NodeCallback) != 0);
}

// The state is kept nowhere as a word. It is rebuilt from the node sets, which are also what the
// evaluators test directly.
U32 TSShapeInstance::getNodeAnimationState(S32 node) const {
  if (node < 0 || node >= TSIntegerSet::MaxMembers)
    return 0;
  U32 state = 0;
  if (mMaskRotationNodes.test(node))
    state |= NodeLockRotation;
  if (mMaskPosXNodes.test(node))
    state |= NodeLockPosX;
  if (mMaskPosYNodes.test(node))
    state |= NodeLockPosY;
  if (mMaskPosZNodes.test(node))
    state |= NodeLockPosZ;
  if (mDisableBlendNodes.test(node))
    state |= NodeNoBlend;
  if (mHandsOffNodes.test(node))
    state |= NodeHandsOff;
  if (mCallbackNodes.test(node))
    state |= NodeCallback;
  return state;
}

// ---- nodes -------------------------------------------------------------------------------------------

void TSShapeInstance::animateNodes(S32 ss) {
  const TSShape& shape = *mShape;
  const U32 numNodes = shape.nodes.size();
  if (!numNodes)
    return;
  const S32 a = shape.subShapeFirstNode[U32(ss)];
  const S32 b = a + shape.subShapeNumNodes[U32(ss)];

  growTo(smNodeCurrentRotations, numNodes, QuatF(0, 0, 0, 1));
  growTo(smNodeCurrentTranslations, numNodes, Point3F(0, 0, 0));
  growTo(smRotationThreads, numNodes, static_cast<TSThread*>(nullptr));
  growTo(smTranslationThreads, numNodes, static_cast<TSThread*>(nullptr));
  if (animatesScale()) {
    growTo(smNodeCurrentUniformScales, numNodes, 1.0f);
    growTo(smNodeCurrentAlignedScales, numNodes, Point3F(1, 1, 1));
    growTo(smNodeCurrentArbitraryScales, numNodes, kIdentityScale);
    growTo(smScaleThreads, numNodes, static_cast<TSThread*>(nullptr));
  }
  smScratchOwner = this;
  QuatF* rotations = smNodeCurrentRotations.address();
  Point3F* translations = smNodeCurrentTranslations.address();

  // The nodes no non-blend thread animates.
  TSIntegerSet rotBeenSet, tranBeenSet, scaleBeenSet;
  rotBeenSet.setAll(S32(numNodes));
  tranBeenSet.setAll(S32(numNodes));
  scaleBeenSet.setAll(S32(numNodes));
  // Stays at the list size when there is no blend thread, which leaves the blend loop below with
  // nothing to do.
  U32 firstBlend = mThreadList.size();
  for (U32 i = 0; i < mThreadList.size(); i++) {
    const TSShape::Sequence* seq = mThreadList[i]->getSequence();
    if (seq->isBlend()) {
      firstBlend = i;
      break;
    }
    rotBeenSet.takeAway(seq->rotationSet);
    tranBeenSet.takeAway(seq->translationSet);
    scaleBeenSet.takeAway(seq->scaleSet);
  }
  // Callback and hands-off nodes get no rest rotation. Rotation-locked nodes are put in the set
  // even when a thread animates them, so they take the rest rotation and, still being in the set,
  // are refused to every thread.
  rotBeenSet.takeAway(mCallbackNodes);
  rotBeenSet.takeAway(mHandsOffNodes);
  rotBeenSet.overlap(mMaskRotationNodes);
  // Nodes with at least one locked axis. They take the whole rest translation first, and the
  // thread loop then overwrites only the free axes.
  TSIntegerSet posLocked;
  posLocked.copy(mMaskPosXNodes);
  posLocked.overlap(mMaskPosYNodes);
  posLocked.overlap(mMaskPosZNodes);
  tranBeenSet.overlap(posLocked);
  tranBeenSet.takeAway(mCallbackNodes);
  tranBeenSet.takeAway(mHandsOffNodes);

  // The rest pose where no thread moves the node.
  for (S32 i = a; i < b; i++) {
    if (rotBeenSet.test(i)) {
      shape.defaultRotations[U32(i)].getQuatF(&rotations[i]);
      smRotationThreads[U32(i)] = nullptr;
    }
    if (tranBeenSet.test(i)) {
      translations[i] = shape.defaultTranslations[U32(i)];
      smTranslationThreads[U32(i)] = nullptr;
    }
  }
  // From here on a node in a set is one no thread may set.
  rotBeenSet.overlap(mHandsOffNodes);
  rotBeenSet.overlap(mCallbackNodes);
  // Position-locked nodes are reopened here so that threads can reach their free axes. The order
  // matters: hands-off and callback nodes are added afterwards and so stay closed even if an axis
  // is locked.
  tranBeenSet.takeAway(posLocked);
  tranBeenSet.overlap(mHandsOffNodes);
  tranBeenSet.overlap(mCallbackNodes);

  if (mScaleCurrentlyAnimated)
    applyDefaultScales(a, b, scaleBeenSet);

  // Non-blend threads, highest priority first: each sets only what the ones before left unset.
  for (U32 t = 0; t < firstBlend; t++) {
    TSThread* th = mThreadList[t];
    const TSShape::Sequence& seq = *th->getSequence();
    if (seq.numKeyframes <= 0)
      continue;
    const S32 k1 = th->mKeyNum1, k2 = th->mKeyNum2;
    const F32 kp = th->mKeyPos;
    // k is the node's rank within the sequence's set, which is how its keys are addressed, so it
    // must advance for skipped nodes too. With rotations for nodes 2, 5 and 7 and a = 5, node 5
    // reads track 1, not track 0.
    S32 k = 0;
    for (S32 i = seq.rotationSet.start(); i < b; seq.rotationSet.next(i), k++) {
      if (i < a || rotBeenSet.test(i))
        continue;
      QuatF q1, q2;
      unpack(shape.getRotation(seq, k, k1), &q1);
      unpack(shape.getRotation(seq, k, k2), &q2);
      TSTransform::interpolate(q1, q2, kp, &rotations[i]);
      rotBeenSet.set(i);
      smRotationThreads[U32(i)] = th;
    }
    k = 0;
    for (S32 i = seq.translationSet.start(); i < b; seq.translationSet.next(i), k++) {
      if (i < a || tranBeenSet.test(i))
        continue;
      const Point3F p =
          mix(shape.getTranslation(seq, k, k1), shape.getTranslation(seq, k, k2), kp);
      // With X locked, a rest translation of (1, 2, 3) and a keyed one of (4, 5, 6) give (1, 5,
      // 6). The node's translation thread stays null, so a transition on it falls back to
      // searching the transition threads.
      if (posLocked.test(i)) {
        if (!mMaskPosXNodes.test(i))
          translations[i].x = p.x;
        if (!mMaskPosYNodes.test(i))
          translations[i].y = p.y;
        if (!mMaskPosZNodes.test(i))
          translations[i].z = p.z;
      } else {
        translations[i] = p;
        smTranslationThreads[U32(i)] = th;
      }
      tranBeenSet.set(i);
    }
    if (mScaleCurrentlyAnimated)
      applyThreadScales(th, a, b, scaleBeenSet);
  }

  // Transitions mix the scratch pose, so they must run after the threads have filled it and before
  // matrices are built from it.
  if (inTransition())
    handleTransitionNodes(a, b);

  MatrixF* transforms = mNodeTransforms.address();
  // A hands-off node keeps the matrix its owner stored. The last loop still multiplies it by its
  // parent, so it is read as a local transform and is relative to the root afterwards. The owner
  // has to store a new local one before each evaluation.
  for (S32 i = a; i < b; i++)
    if (!mHandsOffNodes.test(i))
      setTransform(rotations[i], translations[i], &transforms[i]);

  if (mScaleCurrentlyAnimated) {
    const ScaleKind kind = shapeKind(shape);
    for (S32 i = a; i < b; i++) {
      if (mHandsOffNodes.test(i))
        continue;
      if (kind == KindUniform)
        TSTransform::applyScale(smNodeCurrentUniformScales[U32(i)], &transforms[i]);
      else if (kind == KindAligned)
        TSTransform::applyScale(smNodeCurrentAlignedScales[U32(i)], &transforms[i]);
      else
        TSTransform::applyScale(smNodeCurrentArbitraryScales[U32(i)], &transforms[i]);
    }
  }

  // The callback gets the matrix before the parent product and so works in the parent's space. The
  // threads do not write a callback node's scratch entries, so it should not expect an animated
  // pose as input.
  if (mNodeCallback)
    for (S32 i = mCallbackNodes.start(); i < b; mCallbackNodes.next(i))
      if (i >= a)
        mNodeCallback(this, &transforms[i], i, mNodeCallbackData);

  // Blend threads add to the finished local transforms in list order. Their effect is in the
  // matrices only, and the scratch arrays hold the pose without it.
  for (U32 t = firstBlend; t < mThreadList.size(); t++)
    if (!mThreadList[t]->mBlendDisabled)
      handleBlendSequence(mThreadList[t], a, b);

  // Parents precede their children, so one pass makes every transform relative to the root.
  for (S32 i = a; i < b; i++) {
    const S32 parent = shape.nodes[U32(i)].parentIndex;
    // A root node is already relative to the shape and is left alone. `mulAffine` allows the
    // output to be its second operand, which this call depends on.
    if (parent >= 0)
      mulAffine(transforms[parent], transforms[i], &transforms[i]);
  }
}

// On entry the set holds the nodes no non-blend thread scales. On return it holds the nodes that
// threads may not scale, with callback and hands-off nodes added, and it is passed on to
// `applyThreadScales` in that form.
void TSShapeInstance::applyDefaultScales(S32 a, S32 b, TSIntegerSet& scaleBeenSet) {
  scaleBeenSet.takeAway(mCallbackNodes);
  scaleBeenSet.takeAway(mHandsOffNodes);
  const ScaleKind kind = shapeKind(*mShape);
  for (S32 i = a; i < b; i++) {
    if (!scaleBeenSet.test(i))
      continue;
    if (kind == KindUniform)
      smNodeCurrentUniformScales[U32(i)] = 1.0f;
    else if (kind == KindAligned)
      smNodeCurrentAlignedScales[U32(i)].set(1, 1, 1);
    else
      smNodeCurrentArbitraryScales[U32(i)] = kIdentityScale;
    smScaleThreads[U32(i)] = nullptr;
  }
  scaleBeenSet.overlap(mHandsOffNodes);
  scaleBeenSet.overlap(mCallbackNodes);
}

// Writes into the one scale array that matches the shape's kind, converting from the sequence's
// simpler kind where needed. The caller has already ruled out a sequence without keyframes.
void TSShapeInstance::applyThreadScales(TSThread* th, S32 a, S32 b, TSIntegerSet& scaleBeenSet) {
  const TSShape& shape = *mShape;
  const TSShape::Sequence& seq = *th->getSequence();
  if (!seq.animatesScale())
    return;
  const ScaleKind from = sequenceKind(seq), to = shapeKind(shape);
  const S32 k1 = th->mKeyNum1, k2 = th->mKeyNum2;
  const F32 kp = th->mKeyPos;
  S32 k = 0;
  for (S32 i = seq.scaleSet.start(); i < b; seq.scaleSet.next(i), k++) {
    if (i < a || scaleBeenSet.test(i))
      continue;
    if (from == KindUniform) {
      // Keys of 1.0 and 3.0 at key position 0.25 give 1.5. In a shape of the arbitrary kind this
      // is stored as no rotation with factors (1.5, 1.5, 1.5).
      const F32 s = mix(shape.getUniformScale(seq, k, k1), shape.getUniformScale(seq, k, k2), kp);
      if (to == KindUniform)
        smNodeCurrentUniformScales[U32(i)] = s;
      else if (to == KindAligned)
        smNodeCurrentAlignedScales[U32(i)].set(s, s, s);
      else
        smNodeCurrentArbitraryScales[U32(i)] = TSScale{QuatF(0, 0, 0, 1), Point3F(s, s, s)};
    } else if (from == KindAligned) {
      const Point3F v =
          mix(shape.getAlignedScale(seq, k, k1), shape.getAlignedScale(seq, k, k2), kp);
      if (to == KindArbitrary)
        smNodeCurrentArbitraryScales[U32(i)] = TSScale{QuatF(0, 0, 0, 1), v};
      else
        smNodeCurrentAlignedScales[U32(i)] = v;
    } else {
      TSScale s1, s2;
      shape.getArbitraryScale(seq, k, k1, &s1);
      shape.getArbitraryScale(seq, k, k2, &s2);
      // Written without a look at the shape's kind, because one arbitrary sequence makes the whole
      // shape arbitrary.
      TSScale& out = smNodeCurrentArbitraryScales[U32(i)];
      TSTransform::interpolate(s1.rotate, s2.rotate, kp, &out.rotate);
      out.scale = mix(s1.scale, s2.scale, kp);
    }
    scaleBeenSet.set(i);
    smScaleThreads[U32(i)] = th;
  }
}

// Moves the scratch pose from the reference pose captured for the transition towards the current
// one. Position 0 gives the reference and 1 the current pose. Each channel needs a reference array
// covering all nodes, or it is left as the threads set it.
void TSShapeInstance::handleTransitionNodes(S32 a, S32 b) {
  // The thread that governs a node's transition: the one that set it if that one is in
  // transition, else the first transition thread that animated or animates it.
  auto governing = [this](TSThread* setter, S32 i, const TSIntegerSet TSThread::*old,
                          const TSIntegerSet TSShape::Sequence::*current) -> TSThread* {
    if (setter && setter->mInTransition)
      return setter;
    for (TSThread* t : mTransitionThreads)
      if ((t->*old).test(i) || (t->getSequence()->*current).test(i))
        return t;
    return nullptr;
  };
  const U32 n = mShape->nodes.size();
  if (mNodeReferenceRotations.size() >= n)
    for (S32 i = mTransitionRotationNodes.start(); i < b; mTransitionRotationNodes.next(i)) {
      if (i < a)
        continue;
      TSThread* th = governing(smRotationThreads[U32(i)], i, &TSThread::mOldRotationNodes,
                               &TSShape::Sequence::rotationSet);
      if (!th)
        continue;
      QuatF ref;
      mNodeReferenceRotations[U32(i)].getQuatF(&ref);
      // Copied because the interpolation writes its result to the same array element.
      const QuatF cur = smNodeCurrentRotations[U32(i)];
      TSTransform::interpolate(ref, cur, th->mTransitionPos, &smNodeCurrentRotations[U32(i)]);
    }
  if (mNodeReferenceTranslations.size() >= n)
    for (S32 i = mTransitionTranslationNodes.start(); i < b;
         mTransitionTranslationNodes.next(i)) {
      if (i < a)
        continue;
      TSThread* th = governing(smTranslationThreads[U32(i)], i, &TSThread::mOldTranslationNodes,
                               &TSShape::Sequence::translationSet);
      if (!th)
        continue;
      Point3F& cur = smNodeCurrentTranslations[U32(i)];
      cur = mix(mNodeReferenceTranslations[U32(i)], cur, th->mTransitionPos);
    }
  if (!mScaleCurrentlyAnimated)
    return;
  const ScaleKind kind = shapeKind(*mShape);
  for (S32 i = mTransitionScaleNodes.start(); i < b; mTransitionScaleNodes.next(i)) {
    if (i < a)
      continue;
    TSThread* th = governing(smScaleThreads[U32(i)], i, &TSThread::mOldScaleNodes,
                             &TSShape::Sequence::scaleSet);
    if (!th)
      continue;
    const F32 t = th->mTransitionPos;
    if (kind == KindUniform) {
      // The test does not depend on the node, so a short reference array ends the whole pass
      // rather than skipping one node.
      if (mNodeReferenceUniformScales.size() < n)
        return;
      F32& cur = smNodeCurrentUniformScales[U32(i)];
      cur = mix(mNodeReferenceUniformScales[U32(i)], cur, t);
    } else if (kind == KindAligned) {
      if (mNodeReferenceScaleFactors.size() < n)
        return;
      Point3F& cur = smNodeCurrentAlignedScales[U32(i)];
      cur = mix(mNodeReferenceScaleFactors[U32(i)], cur, t);
    } else {
      if (mNodeReferenceScaleFactors.size() < n || mNodeReferenceArbitraryScaleRots.size() < n)
        return;
      TSScale& cur = smNodeCurrentArbitraryScales[U32(i)];
      cur.scale = mix(mNodeReferenceScaleFactors[U32(i)], cur.scale, t);
      QuatF ref;
      mNodeReferenceArbitraryScaleRots[U32(i)].getQuatF(&ref);
      const QuatF rot = cur.rotate;
      TSTransform::interpolate(ref, rot, t, &cur.rotate);
    }
  }
}

// Builds an offset matrix per node from the sequence's rotation, translation and scale and
// multiplies it onto the right of the node's transform, so the offset acts in the node's own axes.
// Axis and rotation locks are not consulted here; only the no-blend set keeps a node out.
void TSShapeInstance::handleBlendSequence(TSThread* th, S32 a, S32 b) {
  const TSShape& shape = *mShape;
  const TSShape::Sequence& seq = *th->getSequence();
  if (seq.numKeyframes <= 0)
    return;
  const S32 k1 = th->mKeyNum1, k2 = th->mKeyNum2;
  const F32 kp = th->mKeyPos;
  TSIntegerSet all;
  all.copy(seq.translationSet);
  all.overlap(seq.rotationSet);
  all.overlap(seq.scaleSet);
  const ScaleKind kind = shapeKind(shape);
  // Each channel has its own track counter because the loop walks the union of the three sets.
  // With rotations for nodes 1 and 4 and a translation for node 4 only, node 4 reads rotation
  // track 1 but translation track 0.
  S32 jrot = 0, jtrans = 0, jscale = 0;
  for (S32 i = all.start(); i < b; all.next(i)) {
    const bool inRot = seq.rotationSet.test(i);
    const bool inTrans = seq.translationSet.test(i);
    const bool inScale = seq.scaleSet.test(i);
    if (i >= a && !mDisableBlendNodes.test(i)) {
      MatrixF m(true);
      if (inRot) {
        QuatF q1, q2, q;
        unpack(shape.getRotation(seq, jrot, k1), &q1);
        unpack(shape.getRotation(seq, jrot, k2), &q2);
        TSTransform::interpolate(q1, q2, kp, &q);
        // The rotation goes in first with a zero translation, because `setTransform` overwrites
        // the whole matrix and would erase a column set before it.
        setTransform(q, Point3F(0, 0, 0), &m);
      }
      if (inTrans)
        m.setColumn(3, mix(shape.getTranslation(seq, jtrans, k1),
                            shape.getTranslation(seq, jtrans, k2), kp));
      if (inScale && seq.animatesScale()) {
        if (seq.animatesUniformScale()) {
          TSTransform::applyScale(mix(shape.getUniformScale(seq, jscale, k1),
                                       shape.getUniformScale(seq, jscale, k2), kp),
                                  &m);
        } else if (kind == KindAligned) {
          TSTransform::applyScale(mix(shape.getAlignedScale(seq, jscale, k1),
                                       shape.getAlignedScale(seq, jscale, k2), kp),
                                  &m);
        } else {
          TSScale s;
          // An aligned sequence in an arbitrary shape still stores aligned keys, so they are read
          // as such and given an identity rotation.
          if (sequenceKind(seq) == KindAligned) {
            s = TSScale{QuatF(0, 0, 0, 1), mix(shape.getAlignedScale(seq, jscale, k1),
                                                shape.getAlignedScale(seq, jscale, k2), kp)};
          } else {
            TSScale s1, s2;
            shape.getArbitraryScale(seq, jscale, k1, &s1);
            shape.getArbitraryScale(seq, jscale, k2, &s2);
            TSTransform::interpolate(s1.rotate, s2.rotate, kp, &s.rotate);
            s.scale = mix(s1.scale, s2.scale, kp);
          }
          TSTransform::applyScale(s, &m);
        }
      }
      mulAffine(mNodeTransforms[U32(i)], m, &mNodeTransforms[U32(i)]);
    }
    // Advanced outside the test above, so that nodes before a or with blending disabled still use
    // up their tracks.
    jrot += inRot;
    jtrans += inTrans;
    jscale += inScale;
  }
}

// ---- objects, decals and IFL materials -------------------------------------------------------------

// kind 0: visibility (a switch between hidden and shown jumps at the middle, other changes
// interpolate); 1: mesh frame; 2: material frame (both the nearer keyframe's value).
void TSShapeInstance::animateObjectStates(S32 ss, int kind) {
  const TSShape& shape = *mShape;
  if (mMeshObjects.empty())
    return;
  const S32 a = shape.subShapeFirstObject[U32(ss)];
  const S32 b = a + shape.subShapeNumObjects[U32(ss)];
  auto setOf = [kind](const TSShape::Sequence& s) -> const TSIntegerSet& {
    return kind == 0 ? s.visibilitySet : kind == 1 ? s.frameSet : s.materialFrameSet;
  };
  TSIntegerSet beenSet;
  beenSet.setAll(S32(mMeshObjects.size()));
  for (const TSThread* th : mThreadList)
    beenSet.takeAway(setOf(*th->getSequence()));
  for (S32 i = a; i < b; i++) {
    if (!beenSet.test(i))
      continue;
    const TSShape::ObjectState& st = shape.objectStates[U32(i)];
    if (kind == 0)
      mMeshObjects[U32(i)].visible = st.visibility;
    else if (kind == 1)
      mMeshObjects[U32(i)].frame = st.frameIndex;
    else
      mMeshObjects[U32(i)].matFrame = st.materialFrameIndex;
  }
  for (const TSThread* th : mThreadList) {
    const TSShape::Sequence& seq = *th->getSequence();
    if (seq.numKeyframes <= 0)
      continue;
    const TSIntegerSet& mine = setOf(seq);
    // One state record carries frame, material frame and visibility together, so k has to count
    // members of the union of the three sets, even though only one channel is written.
    TSIntegerSet all;
    all.copy(seq.frameSet);
    all.overlap(seq.materialFrameSet);
    all.overlap(seq.visibilitySet);
    S32 k = 0;
    for (S32 i = all.start(); i < b; all.next(i), k++) {
      if (beenSet.test(i) || !mine.test(i))
        continue;
      // With a base of 20, 10 keyframes, k = 2 and key 3, the state is 20 + 20 + 3 = 43. A
      // negative index turns into a huge unsigned one and fails the range check, and the object
      // then stays open for a later thread.
      const U32 i1 = U32(seq.baseObjectState + k * seq.numKeyframes + th->mKeyNum1);
      const U32 i2 = U32(seq.baseObjectState + k * seq.numKeyframes + th->mKeyNum2);
      if (i1 >= shape.objectStates.size() || i2 >= shape.objectStates.size())
        continue;
      const TSShape::ObjectState& s1 = shape.objectStates[i1];
      const TSShape::ObjectState& s2 = shape.objectStates[i2];
      const F32 kp = th->mKeyPos;
      MeshObjectInstance& mo = mMeshObjects[U32(i)];
      if (kind == 0) {
        const F32 p = s1.visibility, q = s2.visibility;
        // Passed when the two values differ by more than about 0.995. From 0 to 1 at position 0.4
        // the object stays at 0, while 0.2 to 0.8 at 0.25 gives 0.35.
        if ((p - q) * (p - q) > 0.99f)
          mo.visible = kp < 0.5f ? p : q;
        else
          mo.visible = (1.0f - kp) * p + kp * q;
      } else if (kind == 1) {
        mo.frame = kp < 0.5f ? s1.frameIndex : s2.frameIndex;
      } else {
        mo.matFrame = kp < 0.5f ? s1.materialFrameIndex : s2.materialFrameIndex;
      }
      beenSet.set(i);
    }
  }
}

void TSShapeInstance::animateVisibility(S32 ss) { animateObjectStates(ss, 0); }
void TSShapeInstance::animateFrame(S32 ss) { animateObjectStates(ss, 1); }
void TSShapeInstance::animateMatFrame(S32 ss) { animateObjectStates(ss, 2); }

// Follows the same scheme as the object states, except that decal sequences have a set of their
// own, so k counts that set alone.
void TSShapeInstance::animateDecals(S32 ss) {
  const TSShape& shape = *mShape;
  if (mDecalObjects.empty())
    return;
  const S32 a = shape.subShapeFirstDecal[U32(ss)];
  const S32 b = a + shape.subShapeNumDecals[U32(ss)];
  TSIntegerSet beenSet;
  beenSet.setAll(S32(mDecalObjects.size()));
  for (const TSThread* th : mThreadList)
    beenSet.takeAway(th->getSequence()->decalSet);
  for (S32 i = a; i < b; i++)
    if (beenSet.test(i))
      mDecalObjects[U32(i)].frame = shape.decalStates[U32(i)].frameIndex;
  for (const TSThread* th : mThreadList) {
    const TSShape::Sequence& seq = *th->getSequence();
    if (seq.numKeyframes <= 0)
      continue;
    S32 k = 0;
    for (S32 i = seq.decalSet.start(); i < b; seq.decalSet.next(i), k++) {
      if (beenSet.test(i))
        continue;
      // Frames cannot be mixed, so the nearer keyframe is used, and a position of exactly 0.5
      // takes the second.
      const S32 kf = th->mKeyPos < 0.5f ? th->mKeyNum1 : th->mKeyNum2;
      const U32 at = U32(seq.baseDecalState + k * seq.numKeyframes + kf);
      if (at >= shape.decalStates.size())
        continue;
      mDecalObjects[U32(i)].frame = shape.decalStates[at].frameIndex;
      beenSet.set(i);
    }
  }
}

// Covers every material of the shape rather than one sub-shape. The first thread in the list whose
// sequence drives a material decides its frame, and a material no thread drives shows frame 0.
void TSShapeInstance::animateIfls() {
  const TSShape& shape = *mShape;
  for (U32 i = 0; i < mIflMaterialInstances.size(); i++) {
    IflMaterialInstance& inst = mIflMaterialInstances[i];
    const TSShape::IflMaterial& ifl = *inst.iflMaterial;
    const S32 n = ifl.numFrames;
    // A frame list without frames (or beyond the end times) has no frame to show: the
    // placeholder stays.
    if (n <= 0 || ifl.firstFrameTimeIndex < 0 ||
        U32(ifl.firstFrameTimeIndex + n) > shape.iflFrameEndTimes.size()) {
      inst.frame = -1;
      continue;
    }
    inst.frame = 0;
    for (const TSThread* th : mThreadList) {
      const TSShape::Sequence& seq = *th->getSequence();
      if (!seq.iflSet.test(S32(i)))
        continue;
      const F32* e = &shape.iflFrameEndTimes[U32(ifl.firstFrameTimeIndex)];
      F32 time = th->mPos * seq.duration + seq.startOffset;
      const F32 d = e[n - 1];
      // Whole passes through the list are removed. With end times 0.1, 0.3 and 0.6, a time of 1.45
      // loses two passes and becomes 0.25, which falls in frame 1. The test for a positive length
      // also prevents a division by zero.
      if (time > d && d > 0.0f)
        time -= d * F32(S32(time / d));  // the frame list loops
      // The last frame is the default, so the search need not test its end time, and a time equal
      // to the total length shows it.
      S32 frame = n - 1;
      for (S32 k = 0; k < n - 1; k++)
        if (e[k] >= time) {
          frame = k;
          break;
        }
      inst.frame = frame;
      break;
    }
  }
  // Cleared for all sub-shapes, since the loop above has served them all and the next one animated
  // need not repeat it.
  clearDirty(DirtyIfl);
}

// ---- ground ------------------------------------------------------------------------------------------

bool TSShapeInstance::initGround() {
  for (TSThread* th : mThreadList)
    if (!th->mInTransition && th->getSequence()->numGroundFrames > 0) {
      mGroundThread = th;
      return true;
    }
  return false;
}

// ground := (G(to) x inverse(G(from))) x ground.
void TSShapeInstance::stepGround(TSThread* th, F32 from, F32 to, MatrixF& ground) {
  MatrixF start, end;
  th->getGround(from, &start);
  th->getGround(to, &end);
  start.affineInverse();
  MatrixF step;
  step.mul(end, start);
  ground.mul(step, MatrixF(ground));
}

// Turns the path recorded on the ground thread into one transform, split where the sequence
// wrapped. Without a ground thread the result is the identity.
void TSShapeInstance::animateGround() {
  mGroundTransform.identity();
  if (!mGroundThread && !initGround())
    return;
  TSThread* th = mGroundThread;
  const F32 start = th->mPathStart, end = th->mPathEnd;
  if (th->mPathLoops == 0) {
    stepGround(th, start, end, mGroundTransform);
  } else if (th->mPathLoops > 0) {
    // For a start of 0.8, an end of 0.1 and 3 loops, the steps are 0.8 to 1, two full cycles, then
    // 0 to 0.1. The counter is run down to 0 on the way.
    stepGround(th, start, 1.0f, mGroundTransform);
    for (th->mPathLoops--; th->mPathLoops > 0; th->mPathLoops--)
      stepGround(th, 0.0f, 1.0f, mGroundTransform);
    stepGround(th, 0.0f, end, mGroundTransform);
  } else {
    // Backward play mirrors this: -2 loops give start to 0, one full cycle from 1 to 0, then 1 to
    // the end.
    stepGround(th, start, 0.0f, mGroundTransform);
    for (th->mPathLoops++; th->mPathLoops < 0; th->mPathLoops++)
      stepGround(th, 1.0f, 0.0f, mGroundTransform);
    stepGround(th, 1.0f, end, mGroundTransform);
  }
  // The path is now used up. A second call before the thread moves again steps from a position to
  // itself and adds no motion.
  th->mPathStart = th->mPathEnd;
}

// Gives the motion between two positions alone, not added to earlier motion. A thread of another
// instance or one in transition yields the identity. The span is taken as a single step, with no
// wrapping at the loop point.
void TSShapeInstance::deltaGround1(TSThread* thread, F32 startPos, F32 endPos, MatrixF& out) {
  out.identity();
  if (!ownsThread(thread) || thread->mInTransition)
    return;
  stepGround(thread, startPos, endPos, out);
}

void TSShapeInstance::deltaGround(TSThread* thread, F32 startSeconds, F32 endSeconds,
                                  MatrixF* out) {
  // Without an output matrix the instance's own ground transform is replaced, on the failure paths
  // as well.
  MatrixF& m = out ? *out : mGroundTransform;
  if (!ownsThread(thread)) {
    m.identity();
    return;
  }
  const F32 d = thread->getSequence()->duration;
  if (d <= 0.0f) {
    m.identity();
    return;
  }
  // Seconds become sequence positions: with a duration of 2, the span from 0.5 to 1.5 seconds is
  // 0.25 to 0.75. The check above keeps a zero duration out of the division.
  deltaGround1(thread, startSeconds / d, endSeconds / d, m);
}

// Adds to what the matrix already holds instead of resetting it as `deltaGround1` does, so the
// caller must start from the identity or an earlier sum. A thread of another instance leaves the
// matrix unchanged.
void TSShapeInstance::addPath(TSThread* thread, F32 startPos, F32 endPos, MatrixF* accumulate) {
  if (!ownsThread(thread))
    return;
  stepGround(thread, startPos, endPos, accumulate ? *accumulate : mGroundTransform);
}
