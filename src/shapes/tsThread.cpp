// Animation threads: position arithmetic (wrap, clamp, path mode), keyframe selection,
// transitions, triggers and ground keyframes; the instance's thread management and thread order.
#include "shapes/tsShapeInstance.h"

#include <initializer_list>

#include "math/mMathFn.h"

namespace {
// Moves animation threads along their sequences and turns positions into keyframe pairs, ground
// poses and trigger bits. A thread does the arithmetic, while the instance owns the threads and
// checks arguments before handing over. Time goes through advanceTime to advancePos, which runs a
// transition first, then wraps or clamps the position, fires triggers in path mode and ends in
// selectKeyframes. In a transition the thread keeps its old sequence, position and node sets, and
// the instance a merged node set and a reference pose. That pose is copied from scratch arrays
// shared between instances, so it has to be current before a sequence changes.
constexpr U32 kTriggerOn = 0x80000000u;
constexpr U32 kTriggerInvertBackwards = 0x40000000u;
// Bits 0 to 29 are the mask handed to setTriggerStateBit; the two bits above are flags, so a
// sequence can reach trigger numbers 1 to 30 while setTriggerState takes 1 to 32.
constexpr U32 kTriggerBits = 0x3FFFFFFFu;

F32 mix(F32 a, F32 b, F32 t) { return a + (b - a) * t; }
}  // namespace

// ---- TSThread ----------------------------------------------------------------------------------

TSThread::TSThread(TSShapeInstance* instance) : mInstance(instance) {
  takeSequence(0, 0.0f);
  mCycleCount = 0;
  mTimeScale = 1.0f;
  mBlendDisabled = false;
}

const TSShape::Sequence* TSThread::getSequence() const {
  return &mInstance->mShape->sequences[U32(mSeqIndex)];
}

// Switches the sequence and caches what depends on it, but leaves transition state to its callers.
// The index is not checked here; the instance's methods do that.
void TSThread::takeSequence(S32 seq, F32 pos) {
  mSeqIndex = seq;
  const TSShape::Sequence* s = getSequence();
  mPriority = s->priority;
  mPos = pos;
  mMakePath = s->makePath();
  // Position 1.0 does not exist on a cyclic sequence (it is position 0).
  if (mPos > 0.9999f && s->isCyclic())
    mPos = 0.9999f;
  selectKeyframes(mPos, s, &mKeyNum1, &mKeyNum2, &mKeyPos);
}

void TSThread::setSequence(S32 seq, F32 pos) {
  mInstance->clearTransition(this);
  takeSequence(seq, pos);
  mCycleCount = 0;
}

// Starts a blend from the current pose to the new sequence. The current sequence and position have
// to be saved before takeSequence replaces them, because a transition that runs back past its
// start returns to them.
void TSThread::transitionToSequence(S32 seq, F32 pos, F32 duration, bool continuePlay) {
  const TSShape::Sequence* cur = getSequence();
  // Interrupting a transition leaves a pose that mixes several sequences, so the nodes of the
  // current one are added to the old sets. Replacing the sets would lose nodes that only the
  // earlier sequences moved.
  if (mInTransition) {
    mOldRotationNodes.overlap(cur->rotationSet);
    mOldTranslationNodes.overlap(cur->translationSet);
    mOldScaleNodes.overlap(cur->scaleSet);
  } else {
    mOldRotationNodes.copy(cur->rotationSet);
    mOldTranslationNodes.copy(cur->translationSet);
    mOldScaleNodes.copy(cur->scaleSet);
  }
  mOldSequence = mSeqIndex;
  mOldPos = mPos;
  mTransitionDuration = duration;
  mTransitionPos = 0.0f;
  // The sign cancels that of the time scale: at scale -1 both delta and direction are negative,
  // and the transition still moves forward. If the scale changes sign during the transition, it
  // runs back.
  mTransitionDirection = mTimeScale > 0.0f ? 1.0f : -1.0f;
  mTransitionTargetScale = continuePlay ? 1.0f : 0.0f;
  mInTransition = true;
  takeSequence(seq, pos);
}

void TSThread::selectKeyframes(F32 pos, const TSShape::Sequence* seq, S32* k1, S32* k2,
                               F32* kpos) const {
  const S32 n = seq->numKeyframes;
  S32 first = 0, second = 0;
  F32 kp = 0.0f;
  if (n > 0) {
    if (seq->isCyclic()) {
      // A cyclic sequence has n intervals, the last leading back to keyframe 0. With n = 4,
      // position 0.9 gives p = 3.6: keyframes 3 and 0, fraction 0.6.
      const F32 p = pos * F32(n);
      first = S32(p);
      kp = p - F32(first);
      if (first >= n) {
        first = n - 1;
        kp = 0.0f;
      } else if (first < 0) {
        first = 0;
        kp = 0.0f;
      }
      second = first == n - 1 ? 0 : first + 1;
    } else if (pos == 1.0f) {
      first = second = n - 1;
    } else {
      // Without a cycle there are n - 1 intervals. With n = 5, position 0.6 gives p = 2.4:
      // keyframes 2 and 3, fraction 0.4.
      const F32 p = pos * F32(n - 1);
      first = S32(p);
      kp = p - F32(first);
      if (first >= n - 1 || first < 0) {
        first = first < 0 ? 0 : n - 1;
        kp = 0.0f;
      }
      second = first + 1 < n ? first + 1 : first;
    }
  }
  if (k1)
    *k1 = first;
  if (k2)
    *k2 = second;
  if (kpos)
    *kpos = kp;
}

void TSThread::setKeyframeNumber(S32 kf) {
  mKeyNum1 = mKeyNum2 = kf;
  mKeyPos = 0.0f;
  mPos = 0.0f;
}

F32 TSThread::getTime() const {
  return mInTransition ? mTransitionPos * mTransitionDuration : mPos * getSequence()->duration;
}

F32 TSThread::getDuration() const {
  return mInTransition ? mTransitionDuration : getSequence()->duration;
}

F32 TSThread::getScaledDuration() const { return getDuration() / mFabs(mTimeScale); }

void TSThread::advanceTime(F32 seconds) {
  const F32 d = getDuration();
  if (d > 0.0f)
    advancePos(mTimeScale * seconds / d);
  else if (mInTransition)
    advancePos(mTransitionDirection);  // a transition of no length ends at once
}

void TSThread::advancePos(F32 delta) {
  const TSShape::Sequence* seq = getSequence();
  if (mFabs(delta) > 0.00001f)
    mInstance->setDirty(seq->changeFlags | (mInTransition ? U32(TSShapeInstance::DirtyNodes) : 0u));

  if (mInTransition) {
    mTransitionPos += mTransitionDirection * delta;
    if (mTransitionPos < 0.0f || mTransitionPos >= 1.0f) {
      // clearTransition takes this thread off the list before the other transitions restart, so
      // mTransitionPos and mTransitionDuration keep the values that are read below.
      mInstance->clearTransition(this);
      if (mTransitionPos < 0.0f)
        mInstance->setSequence(this, mOldSequence, mOldPos);  // ran back past its start
      seq = getSequence();
    }
    // Converts the delta from a share of the transition to a share of the sequence. With a
    // transition of 0.5 s and a sequence of 2 s, 0.2 is 0.1 s and so 0.05; a target scale of 0
    // holds the sequence still.
    delta = seq->duration > 0.0f
                ? delta * mTransitionTargetScale * mTransitionDuration / seq->duration
                : 0.0f;
  }

  if (mMakePath) {
    mPathStart = mPos;
    mPos += delta;
    if (!seq->isCyclic()) {
      mPos = mClampF(mPos, 0.0f, 1.0f);
      mPathLoops = 0;
    } else {
      // Whole laps, rounded down for negative positions. 2.3 gives 2 laps and position 0.3; -0.3
      // truncates to 0, then becomes -1 lap and position 0.7.
      mPathLoops = S32(mPos);
      if (mPos < 0.0f)
        mPathLoops--;
      mPos -= F32(mPathLoops);
      if (mPos < 0.0f)
        mPos += 1.0f;
      // A tiny negative position plus 1 can round to exactly 1.0, which a cyclic sequence does not
      // have.
      if (mPos >= 1.0f)
        mPos -= 1.0f;
    }
    mPathEnd = mPos;
    animateTriggers();
  } else {
    mPos += delta;
    if (!seq->isCyclic()) {
      mPos = mClampF(mPos, 0.0f, 1.0f);
    } else {
      // One advance counts as one cycle however many laps it covers, and backward wraps count too.
      // Path mode does not touch this counter.
      if (mPos < 0.0f || mPos >= 1.0f)
        mCycleCount++;
      mPos -= F32(S32(mPos));
      if (mPos < 0.0f)
        mPos += 1.0f;
      if (mPos >= 1.0f)
        mPos -= 1.0f;
    }
  }
  selectKeyframes(mPos, seq, &mKeyNum1, &mKeyNum2, &mKeyPos);
}

void TSThread::getGround(F32 t, MatrixF* m) const {
  const TSShape* shape = mInstance->mShape;
  const TSShape::Sequence* seq = getSequence();
  const S32 n = seq->numGroundFrames;
  const S32 first = seq->firstGroundFrame;
  if (n <= 0 || first < 0 || U32(first + n) > shape->groundTranslations.size() ||
      U32(first + n) > shape->groundRotations.size()) {
    m->identity();
    return;
  }
  // n + 1 poses: the identity at 0 and the stored frames at 1/n .. n/n; t = 1.0 stays below n.
  const F32 p = 0.999999f * t * F32(n);
  // With n = 4, t = 0.5 gives p = 1.999998, so k = 1 and f is just under 1: almost stored frame 1,
  // the pose at 2/4.
  S32 k = S32(p);
  if (k < 0)
    k = 0;
  if (k > n - 1)
    k = n - 1;
  const F32 f = p - F32(k);
  QuatF q1(0, 0, 0, 1), q2;
  Point3F p1(0, 0, 0);
  if (k > 0) {
    shape->groundRotations[U32(first + k - 1)].getQuatF(&q1);
    p1 = shape->groundTranslations[U32(first + k - 1)];
  }
  shape->groundRotations[U32(first + k)].getQuatF(&q2);
  const Point3F& p2 = shape->groundTranslations[U32(first + k)];
  QuatF q;
  TSTransform::interpolate(q1, q2, f, &q);
  q.setMatrix(m);
  m->setColumn(3, Point3F(mix(p1.x, p2.x, f), mix(p1.y, p2.y, f), mix(p1.z, p2.z, f)));
}

// Splits the path of the last advance at the wrap points, since activateTriggers handles one
// straight stretch. A step from 0.9 to 0.2 with one lap becomes 0.9 to 1.0, then 0.0 to 0.2.
void TSThread::animateTriggers() {
  if (getSequence()->numTriggers == 0)
    return;
  const F32 start = mPathStart, end = mPathEnd;
  if (mPathLoops == 0) {
    activateTriggers(start, end);
  } else if (mPathLoops == -1) {
    activateTriggers(start, 0.0f);
    activateTriggers(1.0f, end);
  } else if (mPathLoops == 1) {
    activateTriggers(start, 1.0f);
    activateTriggers(0.0f, end);
  } else if (mPathLoops > 1) {
    // Only the last lap fires: each trigger once.
    activateTriggers(end, 1.0f);
    activateTriggers(0.0f, end);
  } else {
    activateTriggers(end, 0.0f);
    activateTriggers(1.0f, end);
  }
}

// Fires the triggers between a and b, backwards when a is the larger. The range includes its lower
// end but not its upper one, so two stretches that meet do not fire a trigger twice. The search
// needs the triggers sorted by ascending position.
void TSThread::activateTriggers(F32 a, F32 b) {
  const TSShape::Sequence* seq = getSequence();
  const Vector<TSShape::Trigger>& triggers = mInstance->mShape->triggers;
  S32 first = seq->firstTrigger;
  S32 count = seq->numTriggers;
  if (first < 0 || count <= 0 || U32(first) >= triggers.size())
    return;
  if (U32(first + count) > triggers.size())
    count = S32(triggers.size()) - first;
  // The index past the end stands for a position above all triggers. With triggers at 0.1, 0.5 and
  // 0.9, going from 0.2 to 0.6 gives offsets 1 and 2 and fires the one at 0.5.
  S32 aIndex = first + count, bIndex = first + count;
  F32 last = -1.0f;
  for (S32 i = first; i < first + count; i++) {
    const F32 pos = triggers[U32(i)].position;
    if (a > last && a <= pos)
      aIndex = i;
    if (b > last && b <= pos)
      bIndex = i;
    last = pos;
  }
  if (aIndex <= bIndex) {
    for (S32 i = aIndex; i < bIndex; i++) {
      const U32 state = triggers[U32(i)].state;
      mInstance->setTriggerStateBit(state & kTriggerBits, (state & kTriggerOn) != 0);
    }
  } else {
    for (S32 i = aIndex - 1; i >= bIndex; i--) {
      const U32 state = triggers[U32(i)].state;
      bool on = (state & kTriggerOn) != 0;
      if (state & kTriggerInvertBackwards)
        on = !on;
      mInstance->setTriggerStateBit(state & kTriggerBits, on);
    }
  }
}

// A three-way comparison despite its name: negative when this thread goes first. sortThreadLists
// tests the result against 0; used as a bool it would be true for both orders.
S32 TSThread::operator<(const TSThread& other) const {
  const bool blend = getSequence()->isBlend();
  const bool otherBlend = other.getSequence()->isBlend();
  if (blend != otherBlend)
    return blend ? 1 : -1;
  if (mPriority != other.mPriority)
    return mPriority > other.mPriority ? -1 : 1;
  return 0;
}

// ---- the instance's threads ----------------------------------------------------------------------

TSThread* TSShapeInstance::addThread() {
  if (!mShape || mShape->sequences.empty())
    return nullptr;
  TSThread* thread = new TSThread(this);
  mThreadList.push_back(thread);
  setDirty(DirtyAll);
  return thread;
}

void TSShapeInstance::destroyThread(TSThread* thread) {
  if (!ownsThread(thread))
    return;
  // Must come before the delete, as it takes the thread off mTransitionThreads and may animate
  // with it once more.
  clearTransition(thread);
  for (U32 i = 0; i < mThreadList.size(); i++)
    if (mThreadList[i] == thread) {
      mThreadList.erase(i);
      break;
    }
  if (mGroundThread == thread)
    mGroundThread = nullptr;
  // Entries in these shared arrays are nulled, not erased, so the other entries keep their
  // indices.
  for (Vector<TSThread*>* v : {&smRotationThreads, &smTranslationThreads, &smScaleThreads})
    for (TSThread*& t : *v)
      if (t == thread)
        t = nullptr;
  delete thread;
  setDirty(DirtyAll);
  checkScaleCurrentlyAnimated();
}

void TSShapeInstance::checkScaleCurrentlyAnimated() {
  mScaleCurrentlyAnimated = false;
  for (const TSThread* t : mThreadList)
    if (t->getSequence()->animatesScale()) {
      mScaleCurrentlyAnimated = true;
      return;
    }
}

void TSShapeInstance::setSequence(TSThread* thread, S32 seq, F32 pos) {
  if (!ownsThread(thread) || seq < 0 || U32(seq) >= mShape->sequences.size())
    return;
  // The transition reference pose must be current before a sequence changes under it.
  if (inTransition())
    animateNodeSubtrees(true);
  thread->setSequence(seq, pos);
  setDirty(DirtyAll);
  mGroundThread = nullptr;
  const bool scales = mShape->sequences[U32(seq)].animatesScale();
  // Losing a scaling sequence needs a scan, because another thread may still scale; gaining one
  // settles the flag by itself.
  if (mScaleCurrentlyAnimated && !scales)
    checkScaleCurrentlyAnimated();
  else if (!mScaleCurrentlyAnimated && scales)
    mScaleCurrentlyAnimated = true;
  updateTransitions();
}

void TSShapeInstance::transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration,
                                           bool continuePlay) {
  if (!ownsThread(thread) || seq < 0 || U32(seq) >= mShape->sequences.size())
    return;
  // The pose the transition starts from.
  animateNodeSubtrees(true);
  thread->transitionToSequence(seq, pos, duration, continuePlay);
  setDirty(DirtyAll);
  mGroundThread = nullptr;
  const TSShape::Sequence& s = mShape->sequences[U32(seq)];
  if (mScaleCurrentlyAnimated && !s.animatesScale())
    checkScaleCurrentlyAnimated();
  else if (!mScaleCurrentlyAnimated && s.animatesScale())
    mScaleCurrentlyAnimated = true;
  mTransitionRotationNodes.overlap(thread->mOldRotationNodes);
  mTransitionRotationNodes.overlap(s.rotationSet);
  mTransitionTranslationNodes.overlap(thread->mOldTranslationNodes);
  mTransitionTranslationNodes.overlap(s.translationSet);
  mTransitionScaleNodes.overlap(thread->mOldScaleNodes);
  mTransitionScaleNodes.overlap(s.scaleSet);
  // A thread interrupted during a transition is already listed. clearTransition erases a single
  // entry, so a duplicate would stay behind in the list.
  bool listed = false;
  for (TSThread* t : mTransitionThreads)
    listed = listed || t == thread;
  if (!listed)
    mTransitionThreads.push_back(thread);
  updateTransitions();
}

void TSShapeInstance::clearTransition(TSThread* thread) {
  if (!thread || !thread->mInTransition)
    return;
  // The other transitions will restart from the current pose, so it is computed while this thread
  // still takes part in the blend.
  if (mTransitionThreads.size() > 1)
    animateNodeSubtrees(true);
  thread->mInTransition = false;
  for (U32 i = 0; i < mTransitionThreads.size(); i++)
    if (mTransitionThreads[i] == thread) {
      mTransitionThreads.erase(i);
      break;
    }
  // Threads can share nodes, so those of the ended transition cannot just be taken out; the sets
  // are rebuilt from the threads still listed.
  mTransitionRotationNodes.clearAll();
  mTransitionTranslationNodes.clearAll();
  mTransitionScaleNodes.clearAll();
  for (const TSThread* t : mTransitionThreads) {
    const TSShape::Sequence* s = t->getSequence();
    mTransitionRotationNodes.overlap(t->mOldRotationNodes);
    mTransitionRotationNodes.overlap(s->rotationSet);
    mTransitionTranslationNodes.overlap(t->mOldTranslationNodes);
    mTransitionTranslationNodes.overlap(s->translationSet);
    mTransitionScaleNodes.overlap(t->mOldScaleNodes);
    mTransitionScaleNodes.overlap(s->scaleSet);
  }
  setDirty(DirtyThreadOrder);
  updateTransitions();
}

// Rebases the running transitions on the current pose. A second call in a row changes no duration:
// mTransitionPos is 0 by then, so the factor is 1.
void TSShapeInstance::updateTransitions() {
  if (mTransitionThreads.empty())
    return;
  // The reference pose is this instance's last pose; the scratch arrays hold another's when a
  // different instance was animated since.
  if (smScratchOwner != this || smNodeCurrentRotations.size() < mShape->nodes.size())
    animateNodeSubtrees(true);
  const U32 n = mShape->nodes.size();
  mNodeReferenceRotations.setSize(n);
  mNodeReferenceTranslations.setSize(n);
  for (S32 i = mTransitionRotationNodes.start(); i < S32(n); mTransitionRotationNodes.next(i))
    mNodeReferenceRotations[U32(i)].set(smNodeCurrentRotations[U32(i)]);
  for (S32 i = mTransitionTranslationNodes.start(); i < S32(n);
       mTransitionTranslationNodes.next(i))
    mNodeReferenceTranslations[U32(i)] = smNodeCurrentTranslations[U32(i)];
  if (animatesScale()) {
    if (animatesUniformScale()) {
      mNodeReferenceUniformScales.setSize(n);
      for (S32 i = mTransitionScaleNodes.start(); i < S32(n); mTransitionScaleNodes.next(i))
        mNodeReferenceUniformScales[U32(i)] = smNodeCurrentUniformScales[U32(i)];
    } else if (animatesAlignedScale()) {
      mNodeReferenceScaleFactors.setSize(n);
      for (S32 i = mTransitionScaleNodes.start(); i < S32(n); mTransitionScaleNodes.next(i))
        mNodeReferenceScaleFactors[U32(i)] = smNodeCurrentAlignedScales[U32(i)];
    } else {
      mNodeReferenceScaleFactors.setSize(n);
      mNodeReferenceArbitraryScaleRots.setSize(n);
      for (S32 i = mTransitionScaleNodes.start(); i < S32(n); mTransitionScaleNodes.next(i)) {
        mNodeReferenceScaleFactors[U32(i)] = smNodeCurrentArbitraryScales[U32(i)].scale;
        mNodeReferenceArbitraryScaleRots[U32(i)].set(smNodeCurrentArbitraryScales[U32(i)].rotate);
      }
    }
  }
  // Every running transition restarts from this pose over what was left of it.
  for (TSThread* t : mTransitionThreads) {
    // A transition of 0.4 s at 0.25 continues as one of 0.3 s from 0.
    t->mTransitionDuration *= 1.0f - t->mTransitionPos;
    t->mTransitionPos = 0.0f;
  }
}

void TSShapeInstance::advanceTime(F32 seconds) {
  for (U32 i = 0; i < mThreadList.size(); i++)
    mThreadList[i]->advanceTime(seconds);
}

void TSShapeInstance::advanceTime(F32 seconds, TSThread* thread) {
  if (ownsThread(thread))
    thread->advanceTime(seconds);
}

void TSShapeInstance::advancePos(F32 delta) {
  for (U32 i = 0; i < mThreadList.size(); i++)
    mThreadList[i]->advancePos(delta);
}

F32 TSShapeInstance::getDuration(TSThread* thread) const {
  return ownsThread(thread) ? thread->getDuration() : 0.0f;
}
F32 TSShapeInstance::getScaledDuration(TSThread* thread) const {
  return ownsThread(thread) ? thread->getScaledDuration() : 0.0f;
}
F32 TSShapeInstance::getTime(TSThread* thread) const {
  return ownsThread(thread) ? thread->getTime() : 0.0f;
}
bool TSShapeInstance::isInTransition(TSThread* thread) const {
  return ownsThread(thread) && thread->isInTransition();
}
S32 TSShapeInstance::getSequence(TSThread* thread) const {
  return ownsThread(thread) ? thread->getSequenceIndex() : -1;
}

// Trigger n (1 to 32) is bit n - 1; other numbers name no trigger.
void TSShapeInstance::setTriggerState(U32 n, bool on) {
  if (n < 1 || n > 32)
    return;
  setTriggerStateBit(1u << (n - 1), on);
}

void TSShapeInstance::setTriggerStateBit(U32 mask, bool on) {
  if (on)
    mTriggerStates |= mask;
  else
    mTriggerStates &= ~mask;
}

bool TSShapeInstance::getTriggerState(U32 n, bool clear) {
  if (n < 1 || n > 32)
    return false;
  const U32 bit = 1u << (n - 1);
  const bool on = (mTriggerStates & bit) != 0;
  if (clear)
    mTriggerStates &= ~bit;
  return on;
}

// Non-blend threads first, higher priority first; equal threads keep their order.
void TSShapeInstance::sortThreadLists() {
  // Insertion sort, which keeps equal threads in order because only a strictly negative comparison
  // moves one. Both lists are sorted by the same rule.
  for (Vector<TSThread*>* list : {&mThreadList, &mTransitionThreads}) {
    Vector<TSThread*>& v = *list;
    for (U32 i = 1; i < v.size(); i++) {
      TSThread* t = v[i];
      U32 j = i;
      while (j > 0 && (*t < *v[j - 1]) < 0) {
        v[j] = v[j - 1];
        j--;
      }
      v[j] = t;
    }
  }
}
