// Shape instances: node transforms after animate against the shape tool's own pose (its numpy
// decode and interpolation), node locks, hands-off and callback nodes; thread arithmetic,
// transitions and triggers; visibility, IFL frames and ground movement; detail selection; the
// collision-name check, materials and re-skinning.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "../graphics/deviceStart.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "net/netStringTable.h"
#include "shapeDisc.h"
#include "shapes/detailManager.h"
#include "shapes/tsShapeInstance.h"

namespace stest {
namespace {

// Runs the command through the shell and gathers its standard output until end of file. The exit
// status from pclose is dropped and a failed popen gives an empty string, so a caller has to judge
// success by the text. The pose test does that by counting the nodes it parsed.
std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  // The block is not null-terminated, so the byte count from fread decides how much of it is
  // appended.
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// The shape of a description file, and an instance over it (no materials).
struct Posed {
  TSShape* shape = nullptr;
  TSShapeInstance* si = nullptr;
  // Takes ownership of the shape. A null shape leaves si null as well, so a test's one
  // ASSERT_TRUE(p.si) covers both a failed read and a missing instance.
  explicit Posed(TSShape* s) : shape(s) {
    if (shape)
      si = new TSShapeInstance(shape, false, nullptr);
  }
  // The instance goes first because it was built over the shape and holds on to it.
  ~Posed() {
    delete si;
    delete shape;
  }
  // Adds a new thread at each call rather than reusing one, so several calls make several
  // sequences play together on the instance. The instance keeps the thread; tests that are done
  // with it early hand it to destroyThread.
  TSThread* play(const char* seq, F32 pos) {
    TSThread* th = si->addThread();
    si->setSequence(th, shape->findSequence(seq), pos);
    return th;
  }
};


// One set of threads to play together. Their order is both the order of the addThread calls and
// the order of the tool's --thread arguments, so the two sides see the same list.
struct PoseCase {
  const char* fixture;
  std::vector<std::pair<const char*, F32>> threads;
  const char* what;
};

// Plays the same threads in the engine and in the tool, then compares the node matrices number by
// number. The expected values come from a separate implementation, so a mistake in the engine's
// decoding or blending is not repeated in what it is checked against.
TEST_F(Shapes, NodeTransformsAfterAnimateEqualTheToolsPose) {
  const PoseCase cases[] = {
      {"anim", {{"cycle10", 0.95f}}, "10 cyclic keyframes at 0.95: keyframes 9 and 0, 0.5"},
      {"anim", {{"cycle10", 0.42f}}, "cyclic between keyframes"},
      {"anim", {{"clamp", 1.0f}}, "clamped at its end: the last keyframe"},
      {"anim", {{"clamp", 0.5f}}, "clamped sequence inside"},
      {"anim", {{"cycle10", 0.6f}, {"high", 0.3f}}, "two priorities on one node"},
      {"anim", {{"blendy", 0.7f}, {"cycle10", 0.6f}, {"high", 0.3f}}, "a blend on top"},
      {"anim", {{"uscale", 0.5f}, {"clamp", 0.25f}}, "uniform scale"},
      {"animAligned", {{"grow", 0.25f}, {"ugrow", 0.6f}, {"bgrow", 0.4f}},
       "aligned scale, a uniform one stored as aligned, an aligned blend"},
      {"sequence", {{"walk", 0.3f}, {"stretch", 0.6f}, {"wave", 0.5f}},
       "arbitrary scale with uniform and aligned sequences"},
      {"sequence", {{"walk", 1.0f}}, "a cyclic sequence set at 1.0 plays at 0.9999"},
  };
  for (const PoseCase& c : cases) {
    Posed p(fromJson(readFile(fixture(c.fixture))));
    ASSERT_TRUE(p.si) << c.what;
    // The tool reads the same description file that the shape was built from, so both poses start
    // from the same keyframes.
    std::string cmd = tool() + " pose " + fixture(c.fixture);
    for (const auto& [seq, pos] : c.threads) {
      p.play(seq, pos);
      // Nine significant digits are enough to restore a 32-bit float exactly, so the tool works
      // from the same position as the engine. The position is passed as asked: for walk at 1.0 the
      // tool has to apply the 0.9999 limit itself.
      cmd += fmt(" --thread %s:%.9g", seq, double(pos));
    }
    p.si->animate();
    std::istringstream want(capture(cmd));
    std::string word;
    U32 nodes = 0;
    // The output is a run of records: the word "node", an index, then twelve numbers. Checking the
    // word at the head of a record stops the test as soon as the reading slips out of step.
    while (want >> word) {
      ASSERT_EQ(word, "node") << c.what;
      U32 i;
      want >> i;
      // Must be an ASSERT, since the index comes from outside text and is used on the array right
      // after.
      ASSERT_LT(i, p.si->mNodeTransforms.size()) << c.what;
      const MatrixF& m = p.si->mNodeTransforms[i];
      for (int r = 0; r < 3; r++)
        for (int col = 0; col < 4; col++) {
          // The numbers come row by row, three rows of four, with the translation in the last
          // column. The fourth row of the matrix is not part of the record.
          double v;
          want >> v;
          EXPECT_NEAR(m(r, col), v, 1e-5) << c.what << ": node " << i << " (" << r << ", " << col
                                          << ")";
        }
      nodes++;
    }
    // Catches a tool that failed or stopped early: without output the loop above never runs and
    // would otherwise pass with no comparison made.
    EXPECT_EQ(nodes, p.shape->nodes.size()) << c.what;
  }
}

// Covers the ways a node's local transform can escape the playing sequences: locks on single
// components, hands-off, and a callback. Node b is the child of node a, so the later steps can
// check that b is still carried along by its parent.
TEST_F(Shapes, LocksHandsOffAndCallbackNodes) {
  Posed p(fromJson(readFile(fixture("anim"))));
  ASSERT_TRUE(p.si);
  const S32 a = p.shape->findNode("a"), b = p.shape->findNode("b");
  p.play("cycle10", 0.5f);  // keyframe 5: node a at translation (0.5, 0, 1)
  // The lock takes z away from the sequence, while x still follows keyframe 5.
  p.si->setNodeAnimationState(a, TSShapeInstance::NodeLockPosZ);
  p.si->animate();
  Point3F t = p.si->mNodeTransforms[U32(a)].getPosition();
  EXPECT_NEAR(t.x, 0.5f, 1e-6);  // x animated
  EXPECT_NEAR(t.z, 1.0f, 1e-6);  // z from the rest pose (also 1 here)

  // Lock states: a rotation lock keeps the x lock; state 0 clears every lock.
  p.si->setNodeAnimationState(b, TSShapeInstance::NodeLockPosX);
  p.si->setNodeAnimationState(b, TSShapeInstance::NodeLockRotation);
  EXPECT_EQ(p.si->getNodeAnimationState(b),
            U32(TSShapeInstance::NodeLockPosX | TSShapeInstance::NodeLockRotation));
  p.si->setNodeAnimationState(b, 0);
  EXPECT_EQ(p.si->getNodeAnimationState(b), 0u);
  // The stored state differs from the request: with hands-off the y lock is dropped and
  // NodeNoBlend is added, because the owner supplies the whole transform.
  p.si->setNodeAnimationState(b, TSShapeInstance::NodeHandsOff | TSShapeInstance::NodeLockPosY);
  EXPECT_EQ(p.si->getNodeAnimationState(b),
            U32(TSShapeInstance::NodeHandsOff | TSShapeInstance::NodeNoBlend));

  // Hands-off: the owner's local transform is kept and only multiplied by the parent's.
  p.si->setNodeAnimationState(a, 0);
  // Starts as the identity; column 3 is the translation.
  MatrixF own(true);
  own.setColumn(3, Point3F(7, 8, 9));
  // The owner writes the local transform straight into the node's slot. animate then replaces that
  // slot with the product under the parent, which is why the test keeps its own copy to compute
  // the expected value.
  p.si->mNodeTransforms[U32(b)] = own;
  p.si->animate();
  const MatrixF parent = p.si->mNodeTransforms[U32(a)];
  MatrixF expected;
  // The parent goes on the left: a point is first moved by the local transform, then by the
  // parent's.
  expected.mul(parent, own);
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(p.si->mNodeTransforms[U32(b)][i], expected[i], 1e-5);

  // Callback: handed the local transform, its change is kept under the parent.
  p.si->setNodeAnimationState(b, TSShapeInstance::NodeCallback);
  p.si->mNodeCallbackData = 42;
  // Static because a lambda without captures, as used for the callback below, cannot reach an
  // ordinary local variable. It is reset by hand since a static keeps its value if the test is run
  // again in the same process.
  static S32 calls;
  calls = 0;
  p.si->mNodeCallback = [](TSShapeInstance*, MatrixF* m, S32 node, U32 data) {
    calls++;
    EXPECT_EQ(data, 42u);
    // Overwrites whatever local transform was handed in, so the position found afterwards can come
    // from the callback alone.
    m->identity();
    m->setColumn(3, Point3F(1, 2, 3));
  };
  // Asks for the nodes to be computed again; assigning the callback members directly tells the
  // instance nothing.
  p.si->setDirty(TSShapeInstance::DirtyNodes);
  p.si->animate();
  // One call, although the shape has other nodes: b is the one in callback state.
  EXPECT_EQ(calls, 1);
  Point3F at;
  // The callback's local translation taken through the parent's finished transform gives the place
  // where b must end up.
  p.si->mNodeTransforms[U32(a)].mulP(Point3F(1, 2, 3), &at);
  const Point3F got = p.si->mNodeTransforms[U32(b)].getPosition();
  EXPECT_NEAR(got.x, at.x, 1e-5);
  EXPECT_NEAR(got.y, at.y, 1e-5);
  EXPECT_NEAR(got.z, at.z, 1e-5);
}

// ---- threads ---------------------------------------------------------------------------------------

const char* kThreadShape = R"({
  "nodes": [{"name": "root", "parent": null}, {"name": "n", "parent": "root"}],
  "objects": [{"name": "body", "node": "n", "meshes": ["m"], "visibility": 1}],
  "details": [{"name": "main", "subShape": 0, "objectDetail": 0, "size": 8}],
  "meshes": {"m": {"generator": "grid", "size": [1, 1], "cells": 1, "material": 0}},
  "materials": [{"name": "skin", "flags": 3}],
  "sequences": [
    {"name": "cyc", "keyframes": 10, "duration": 1, "flags": ["cyclic"],
     "translations": {"n": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0],[5,0,0],[6,0,0],[7,0,0],
                            [8,0,0],[9,0,0]]}},
    {"name": "once", "keyframes": 10, "duration": 2,
     "translations": {"n": [[0,0,0],[0,1,0],[0,2,0],[0,3,0],[0,4,0],[0,5,0],[0,6,0],[0,7,0],
                            [0,8,0],[0,9,0]]}},
    {"name": "path", "keyframes": 2, "duration": 1, "flags": ["cyclic", "makePath"],
     "translations": {"n": [[0,0,0],[0,0,1]]},
     "triggers": [{"state": 2147483649, "position": 0.1}, {"state": 2147483650, "position": 0.5},
                  {"state": 1, "position": 0.95}],
     "groundFrames": [{"translation": [0, 1, 0]}, {"translation": [0, 2, 0]},
                      {"translation": [0, 3, 0]}, {"translation": [0, 4, 0]}]},
    {"name": "back", "keyframes": 2, "duration": 1, "flags": ["makePath"],
     "triggers": [{"state": 3221225476, "position": 0.5}]},
    {"name": "backPlain", "keyframes": 2, "duration": 1, "flags": ["makePath"],
     "triggers": [{"state": 2147483652, "position": 0.5}]},
    {"name": "vis", "keyframes": 2, "duration": 1, "visibility": {"body": [0, 1]}},
    {"name": "fade", "keyframes": 2, "duration": 1, "visibility": {"body": [0.2, 0.8]}}
  ]})";

// Pins how a position becomes two keyframes and a fraction. With 10 keyframes, a cyclic sequence
// spreads them over 10 steps, the last leading back to keyframe 0, and a plain one over 9 steps.
TEST_F(Shapes, ThreadPositionsKeyframesAndCycles) {
  Posed p(fromJson(kThreadShape));
  ASSERT_TRUE(p.si);
  // A cyclic sequence stays below 1.0, where the end and the start would be the same place.
  TSThread* th = p.play("cyc", 1.0f);
  EXPECT_FLOAT_EQ(th->getPos(), 0.9999f);
  // 0.95 x 10 = 9.5: keyframe 9, half way to its wrapped neighbour 0.
  p.si->setSequence(th, p.shape->findSequence("cyc"), 0.95f);
  EXPECT_EQ(th->getKeyframe1(), 9);
  EXPECT_EQ(th->getKeyframe2(), 0);
  EXPECT_NEAR(th->getKeyPos(), 0.5f, 1e-5);
  // Not cyclic, so 0.5 x 9 = 4.5: half way between keyframes 4 and 5.
  p.si->setSequence(th, p.shape->findSequence("once"), 0.5f);
  EXPECT_EQ(th->getKeyframe1(), 4);
  EXPECT_EQ(th->getKeyframe2(), 5);
  EXPECT_NEAR(th->getKeyPos(), 0.5f, 1e-5);
  // At the very end there is no next keyframe, so both indices are 9 and nothing past the last one
  // is read.
  p.si->setSequence(th, p.shape->findSequence("once"), 1.0f);
  EXPECT_EQ(th->getPos(), 1.0f);
  EXPECT_EQ(th->getKeyframe1(), 9);
  EXPECT_EQ(th->getKeyframe2(), 9);
  // A plain sequence clamps at its end instead of wrapping, and a clamped advance counts no cycle.
  th->advancePos(0.5f);
  EXPECT_EQ(th->getPos(), 1.0f);
  EXPECT_EQ(th->getNumCycles(), 0);

  p.si->setSequence(th, p.shape->findSequence("cyc"), 0.9f);
  // 0.9 + 0.25 = 1.15, which wraps to 0.15 and counts one cycle.
  th->advancePos(0.25f);
  EXPECT_NEAR(th->getPos(), 0.15f, 1e-5);
  EXPECT_EQ(th->getNumCycles(), 1);
  p.si->setSequence(th, p.shape->findSequence("cyc"), 0.1f);
  // 0.1 - 0.25 = -0.15, which wraps up to 0.85. The count reads 1 again, neither 2 from the wrap
  // before nor -1 for the direction.
  th->advancePos(-0.25f);
  EXPECT_NEAR(th->getPos(), 0.85f, 1e-5);
  EXPECT_EQ(th->getNumCycles(), 1);

  // Indices from outside: a sequence out of range and a foreign thread are ignored.
  p.si->setSequence(th, 99, 0.0f);
  p.si->setSequence(th, -1, 0.0f);
  // The thread still plays what it had before the two bad indices.
  EXPECT_EQ(th->getSequenceIndex(), p.shape->findSequence("cyc"));
  Posed other(fromJson(kThreadShape));
  TSThread* foreign = other.play("cyc", 0.0f);
  p.si->destroyThread(foreign);
  // Sequence 1 exists in both shapes, so it is the thread's owner and not the index that makes
  // this call do nothing.
  p.si->setSequence(foreign, 1, 0.0f);
  EXPECT_EQ(other.si->threadCount(), 1);
  EXPECT_EQ(foreign->getSequenceIndex(), p.shape->findSequence("cyc"));
  // Triggers are numbered from 1 and kept as bits of a 32-bit word, so 0 and 33 lie just outside
  // on either side. Neither may touch the word.
  p.si->setTriggerState(0, true);
  p.si->setTriggerState(33, true);
  EXPECT_EQ(p.si->getTriggerStates(), 0u);
  EXPECT_FALSE(p.si->getTriggerState(0, false));
}

TEST_F(Shapes, PathModeLoopsTriggersAndGround) {
  Posed p(fromJson(kThreadShape));
  ASSERT_TRUE(p.si);
  // 0.9 + 2.3 = 3.2: three times past the end, with 0.2 left as the position. In path mode the
  // thread counts these passes as loops, for triggers and ground movement to work from.
  TSThread* th = p.play("path", 0.9f);
  p.si->advancePos(th, 2.3f);
  EXPECT_EQ(th->getPathLoops(), 3);
  EXPECT_NEAR(th->getPos(), 0.2f, 1e-5);
  // The last lap fires each trigger once, in order: 0.5 (on 2), 0.95 (off 1), then 0.1 (on 1).
  EXPECT_EQ(p.si->getTriggerStates(), 0x3u);

  // Two forward loops: the rest of the cycle, one whole cycle, then up to the path end.
  p.si->setSequence(th, p.shape->findSequence("path"), 0.25f);
  // 0.25 + 2.5 = 2.75, so two loops and position 0.75. The ground covered is 0.75 to the end of
  // the first cycle, 1 whole cycle and 0.75 of the last, 2.5 cycles in all and about 10 units of
  // y.
  th->advancePos(2.5f);
  ASSERT_EQ(th->getPathLoops(), 2);
  p.si->animateGround();
  const F32 k = 0.999999f * 4.0f;  // ground y is 4t, scaled so that t = 1 stays below frame 4
  EXPECT_NEAR(p.si->getGroundTransform().getPosition().y, k * (0.75f + 1.0f + 0.75f), 1e-4);
  // animateGround uses up the loop count, so the same laps are not added again by a later call.
  EXPECT_EQ(th->getPathLoops(), 0);

  MatrixF g;
  // The very end of the path must still lie between two ground frames: 0.999999 x 4 = 3.999996,
  // just short of frame 4.
  th->getGround(1.0f, &g);
  EXPECT_NEAR(g.getPosition().y, 3.999996f, 1e-5);  // frames 3 and 4 at 0.999996

  // deltaGround1 in transition is the identity.
  p.si->transitionToSequence(th, p.shape->findSequence("path"), 0.0f, 1.0f, true);
  MatrixF d;
  p.si->deltaGround1(th, 0.0f, 0.5f, d);
  EXPECT_TRUE(d.isAffine());
  EXPECT_EQ(d.getPosition().y, 0.0f);
  EXPECT_EQ(d(0, 0), 1.0f);
}

// Both sequences move back and forth over one trigger at 0.5. Their trigger states differ in a
// single bit, bit 30, set in "back" and clear in "backPlain"; it decides whether playing backward
// inverts the trigger.
TEST_F(Shapes, TriggersPlayedBackwards) {
  for (const char* seq : {"back", "backPlain"}) {
    Posed p(fromJson(kThreadShape));
    ASSERT_TRUE(p.si);
    TSThread* th = p.play(seq, 0.4f);
    th->advancePos(0.2f);
    EXPECT_TRUE(p.si->getTriggerState(3, true)) << seq << " forward sets trigger 3";
    // Set again by hand, so that the backward pass starts with the trigger on whatever the read
    // above did to it.
    p.si->setTriggerState(3, true);
    // From 0.6 back to 0.4, over the trigger again. The inverted one is switched off; the plain
    // one is found on.
    th->advancePos(-0.2f);
    const bool inverted = std::string(seq) == "back";
    EXPECT_EQ(p.si->getTriggerState(3, false), !inverted) << seq << " backward";
  }
}

// Follows one thread through a transition that is held, run backwards and finally interrupted by a
// transition on another thread.
TEST_F(Shapes, TransitionsHoldReverseAndRecapture) {
  Posed p(fromJson(kThreadShape));
  ASSERT_TRUE(p.si);
  const S32 cyc = p.shape->findSequence("cyc"), once = p.shape->findSequence("once");
  TSThread* th = p.play("cyc", 0.2f);
  // continuePlay false: the new sequence holds while the transition runs.
  p.si->transitionToSequence(th, once, 0.3f, 1.0f, false);
  // Half of the one-second transition. While it runs, getPos reports the transition's progress,
  // 0.5, and getPosition the position in the new sequence, still 0.3.
  p.si->advanceTime(0.5f);
  EXPECT_TRUE(th->isInTransition());
  EXPECT_NEAR(th->getPos(), 0.5f, 1e-5);
  EXPECT_NEAR(th->getPosition(), 0.3f, 1e-6);
  // A time scale turned negative runs the transition down; below 0 the old sequence is back.
  p.si->setTimeScale(th, -1.0f);
  // 0.5 - 0.75 falls below 0, which ends the transition at its starting side: the thread returns
  // to the sequence it was leaving.
  p.si->advanceTime(0.75f);
  EXPECT_FALSE(th->isInTransition());
  EXPECT_FALSE(p.si->inTransition());
  EXPECT_EQ(th->getSequenceIndex(), cyc);

  // A second transition re-captures the blended pose and shortens the running one.
  p.si->setTimeScale(th, 1.0f);
  p.si->setSequence(th, cyc, 0.0f);
  TSThread* second = p.si->addThread();
  p.si->setSequence(second, p.shape->findSequence("vis"), 0.0f);
  p.si->transitionToSequence(th, once, 0.5f, 1.0f, true);
  p.si->advanceTime(0.25f);
  // The blended pose has to be computed before the next transition starts, both to be captured by
  // it and to be read here for comparison.
  p.si->animate();
  const Point3F blended = p.si->mNodeTransforms[1].getPosition();
  p.si->transitionToSequence(second, p.shape->findSequence("fade"), 0.0f, 2.0f, true);
  // 0.25 of the one-second transition had passed, so the remaining 0.75 becomes its new length and
  // its position restarts at 0. Without the shortening, the restart would stretch the transition
  // to 1.25 seconds.
  EXPECT_NEAR(th->getDuration(), 0.75f, 1e-5);
  EXPECT_EQ(th->getPos(), 0.0f);
  EXPECT_NEAR(second->getDuration(), 2.0f, 1e-5);
  // Reference translations are local to the parent. They can be compared with the node's final
  // position here because the root adds no offset.
  const Point3F ref = p.si->mNodeReferenceTranslations[1];
  EXPECT_NEAR(ref.x, blended.x, 1e-5);
  EXPECT_NEAR(ref.y, blended.y, 1e-5);
  // At transition position 0 the pose is the captured one.
  p.si->animate();
  EXPECT_NEAR(p.si->mNodeTransforms[1].getPosition().y, blended.y, 1e-5);
  // Both threads are destroyed in the middle of a transition; the instance must forget those
  // transitions too, or it would go on reporting one.
  p.si->destroyThread(second);
  p.si->destroyThread(th);
  EXPECT_FALSE(p.si->inTransition());
}

// A change between 0 and 1 is not blended: 0.49 still shows the first keyframe and 0.51 the
// second. Other values are interpolated, so the fade at 0.25 gives 0.2 + 0.25 x 0.6 = 0.35.
TEST_F(Shapes, VisibilitySwitchesAtTheMiddleAndFadesInterpolate) {
  Posed p(fromJson(kThreadShape));
  ASSERT_TRUE(p.si);
  TSThread* th = p.play("vis", 0.49f);
  p.si->animate();
  EXPECT_EQ(p.si->mMeshObjects[0].visible, 0.0f);
  p.si->setPos(th, 0.51f);
  p.si->animate();
  EXPECT_EQ(p.si->mMeshObjects[0].visible, 1.0f);
  p.si->setSequence(th, p.shape->findSequence("fade"), 0.25f);
  p.si->animate();
  EXPECT_NEAR(p.si->mMeshObjects[0].visible, 0.35f, 1e-6);
  // With no thread left to drive it, the object has to return to its rest visibility instead of
  // keeping the faded 0.35.
  p.si->destroyThread(th);
  p.si->animate();
  EXPECT_EQ(p.si->mMeshObjects[0].visible, 1.0f);  // the rest state
}

// ---- detail selection ------------------------------------------------------------------------------

std::string detailShape(const std::string& details, const std::string& extra) {
  // details is the inside of the JSON array without its brackets. extra follows the closing
  // bracket, so it has to be empty or begin with a comma.
  return R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "grid", "size": [1, 1], "cells": 1, "material": 0}},
    "materials": [{"name": "skin", "flags": 3}], "details": [)" +
         details + "]" + extra + "}";
}

TEST_F(Shapes, SizeSchemeLevelsIntraDetailAndSkip) {
  Posed p(fromJson(detailShape(R"({"name": "a", "size": 200}, {"name": "b", "size": 100},
                         {"name": "c", "size": 50})",
                      R"(, "smallestVisibleSize": 10)")));
  ASSERT_TRUE(p.si);
  struct {
    F32 px;
    S32 level;
    F32 intra;
  } cases[] = {{150, 1, 0.5f}, {300, 0, 0.5f}, {20, 2, 0.0f}, {10, -1, 0.0f}};
  // 150 lies half way between b's 100 and a's 200, giving level 1 and 0.5. 20 is below c's 50 but
  // above the smallest visible size, so the last level holds with nothing left to blend; 10 does
  // not exceed that size and selects -1, not drawn.
  for (const auto& c : cases) {
    EXPECT_EQ(p.si->selectCurrentDetail(c.px), c.level) << c.px;
    EXPECT_EQ(p.si->getCurrentDetail(), c.level) << c.px;
    EXPECT_NEAR(p.si->getCurrentIntraDetail(), c.intra, 1e-6) << c.px;
  }

  Posed close(fromJson(detailShape(R"({"name": "a", "size": 100}, {"name": "b", "size": 99.995})",
                          R"(, "smallestVisibleSize": 10)")));
  ASSERT_TRUE(close.si);
  // Plain division would give 0.004 / 0.005 = 0.8. A gap this narrow is not divided by; the result
  // is a full 1.
  EXPECT_EQ(close.si->selectCurrentDetail(99.999f), 1);
  EXPECT_EQ(close.si->getCurrentIntraDetail(), 1.0f);

  Posed skip(fromJson(detailShape(R"({"name": "a", "size": 200}, {"name": "b", "size": 100})", "")));
  ASSERT_TRUE(skip.si);
  ASSERT_EQ(skip.shape->smallestVisibleDetail, 1);
  // Skipping 2 of 2 details would leave nothing to draw, so the skip stops at the smallest visible
  // detail, 1, and the blend is set to 1. A request for -1 stays -1.
  TSShapeInstance::smNumSkipRenderDetails = 2;
  skip.si->setCurrentDetail(0, 0.3f);
  EXPECT_EQ(skip.si->getCurrentDetail(), 1);
  EXPECT_EQ(skip.si->getCurrentIntraDetail(), 1.0f);
  skip.si->setCurrentDetail(-1, 0.0f);
  EXPECT_EQ(skip.si->getCurrentDetail(), -1);
  // A static shared by the whole process. The checks since it was set are EXPECTs, which do not
  // leave the test, so this reset is reached.
  TSShapeInstance::smNumSkipRenderDetails = 0;
}

TEST_F(Shapes, ErrorSchemeLevels) {
  Posed p(fromJson(detailShape(R"({"name": "a", "averageError": 0, "maxError": 0},
                         {"name": "b", "averageError": 0.1, "maxError": 0},
                         {"name": "c", "averageError": 0.4, "maxError": 0})",
                      R"(, "smallestVisibleDetail": 2)")));
  ASSERT_TRUE(p.si);
  // The average error counts ten times, so the levels have errors 0, 1 and 4. A tolerance of 2
  // accepts level 1 but not level 2, and the blend is 1 - (2 - 1) / (4 - 1) = 0.6667.
  EXPECT_EQ(p.si->selectCurrentDetailEx(2.0f), 1);
  EXPECT_NEAR(p.si->getCurrentIntraDetail(), 0.6667f, 1e-3);
  EXPECT_EQ(p.si->selectCurrentDetailEx(100.0f), 2);
  EXPECT_EQ(p.si->getCurrentIntraDetail(), 0.0f);

  // A one-detail shape whose detail 0 does not fit keeps that detail (it has no level 1).
  Posed one(fromJson(detailShape(R"({"name": "a", "averageError": 1, "maxError": 0})",
                        R"(, "smallestVisibleDetail": 0)")));
  ASSERT_TRUE(one.si);
  // Its error of 10 is far over the tolerance of 0.5, yet detail 0 is kept.
  EXPECT_EQ(one.si->selectCurrentDetailEx(0.5f), 0);

  Posed none(fromJson(detailShape(R"({"name": "a", "size": 100, "averageError": 1, "maxError": 0})",
                         R"(, "smallestVisibleDetail": -1)")));
  ASSERT_TRUE(none.si);
  // A smallest visible detail of -1 means that this scheme has no level to offer.
  EXPECT_EQ(none.si->selectCurrentDetailEx(0.5f), -1);
}

TEST_F(Shapes, PreferencesAreBoundToTheConsoleVariables) {
  // The variables are tied to the statics here, so init has to come before the first setVariable
  // for the values to arrive.
  TSShapeInstance::init();
  Con::setVariable("$pref::TS::detailAdjust", "0.5");
  Con::setVariable("$pref::TS::skipLoadDLs", "1");
  Con::setVariable("$pref::TS::skipRenderDLs", "2");
  Con::setVariable("$pref::TS::screenError", "3.5");
  Con::setVariable("$pref::TS::UseTriangles", "1");
  EXPECT_EQ(TSShapeInstance::smDetailAdjust, 0.5f);
  EXPECT_EQ(TSShape::smNumSkipLoadDetails, 1);
  EXPECT_EQ(TSShapeInstance::smNumSkipRenderDetails, 2);
  EXPECT_EQ(TSShapeInstance::smScreenError, 3.5f);
  EXPECT_TRUE(TSMesh::smUseTriangles);
  // Puts the statics back to working values, since they outlive this test. The distance test
  // below, for one, counts on a screen error of 5.
  Con::setVariable("$pref::TS::detailAdjust", "1");
  Con::setVariable("$pref::TS::screenError", "5");
  Con::setVariable("$pref::TS::skipLoadDLs", "0");
  Con::setVariable("$pref::TS::skipRenderDLs", "0");
  Con::setVariable("$pref::TS::UseTriangles", "0");
  EXPECT_EQ(TSShapeInstance::smDetailAdjust, 1.0f);
  EXPECT_EQ(TSShapeInstance::smScreenError, 5.0f);
  TSShapeInstance::destroy();
}

// ---- construction and materials -----------------------------------------------------------------

TEST_F(Shapes, CollisionDetailNamesAreChecked) {
  Posed p(fromJson(R"({"nodes": [{"name": "root", "parent": null}, {"name": "col", "parent": null},
                        {"name": "far", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["m"]},
                {"name": "LOSColumn", "node": "col", "meshes": ["m"]},
                {"name": "colBox", "node": "col", "meshes": ["m"]},
                {"name": "Box01", "node": "col", "meshes": ["m"]},
                {"name": "Rock", "node": "far", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "grid", "size": [1, 1], "cells": 1, "material": 0}},
    "materials": [{"name": "skin", "flags": 3}],
    "details": [{"name": "main", "subShape": 0, "size": 8},
                {"name": "Collision-3", "subShape": 1, "size": -1},
                {"name": "Collision-17", "subShape": 2, "size": -1}]})"));
  // Construction of a second instance over the same shape, with the tap on.
  ASSERT_TRUE(p.shape);
  tapOn();
  // Declared after p, so it is destroyed before p deletes the shape under it.
  TSShapeInstance si(p.shape, false, nullptr);
  tapOff();
  S32 errors = 0;
  for (const std::string& l : printed())
    if (l.find("Collision mesh names should start with Col or LOSCol") != std::string::npos) {
      errors++;
      EXPECT_EQ(l, ".dts - Collision mesh names should start with Col or LOSCol, encountered "
                   "'Box01' in detail level 1");
    }
  // One message for four names on collision details. LOSColumn and colBox begin with an accepted
  // prefix, whatever the case of the letters, and Rock under Collision-17 is not reported either.
  EXPECT_EQ(errors, 1);

  // loadMaterials false: no list, no IFL instances, no detail or light maps.
  EXPECT_EQ(si.getMaterialList(), nullptr);
  EXPECT_TRUE(si.mIflMaterialInstances.empty());
  EXPECT_EQ(si.getLastDetailMapDetail(), -1);
  EXPECT_EQ(si.getLastLightMapDetail(), -1);
  EXPECT_TRUE(si.instanceDataBuilt());

  // A value this close to 1 is taken as opaque: the override is switched off and the value stored
  // as 1.0.
  si.setAlphaAlways(0.99f);
  EXPECT_FALSE(si.getAlphaAlways());
  EXPECT_EQ(si.getAlphaAlwaysValue(), 1.0f);
  si.setAlphaAlways(0.5f);
  EXPECT_TRUE(si.getAlphaAlways());
  EXPECT_EQ(si.getAlphaAlwaysValue(), 0.5f);
  // The count is unsigned; lowering it at 0 has to leave 0 and not wrap to a huge number.
  si.decDebrisRefCount();
  EXPECT_EQ(si.getDebrisRefCount(), 0u);
}

// makeSkinPath replaces the skin word inside a material name, at the start or between dots, and
// puts the folder in front. It returns true when a word was replaced.
TEST_F(Shapes, SkinPaths) {
  char buf[256];
  EXPECT_TRUE(TSShapeInstance::makeSkinPath(buf, sizeof(buf), "shapes/player", "base.player.png",
                                            "base", "red"));
  EXPECT_STREQ(buf, "shapes/player/red.player.png");
  EXPECT_TRUE(TSShapeInstance::makeSkinPath(buf, sizeof(buf), "shapes/player", "player.base.hair",
                                            "base", "red"));
  EXPECT_STREQ(buf, "shapes/player/player.red.hair");
  // No skin word in the name: the result is false, but the buffer still holds the usable,
  // unchanged name.
  EXPECT_FALSE(TSShapeInstance::makeSkinPath(buf, sizeof(buf), nullptr, "wood", "base", "red"));
  EXPECT_STREQ(buf, "wood");
  // A path that does not fit is not cut into another name.
  bool fits = true;
  const std::string longName = "base." + std::string(300, 'x');
  // Over 300 characters against a buffer of 256. The buffer is left empty and fits turns false,
  // which tells this failure apart from a name without the skin word.
  EXPECT_FALSE(TSShapeInstance::makeSkinPath(buf, sizeof(buf), "dir", longName.c_str(), "base",
                                             "red", &fits));
  EXPECT_FALSE(fits);
  EXPECT_STREQ(buf, "");
}

// Adds textures and the resource manager to the base fixture: small pictures and two shapes are
// written once for the suite, while the texture manager and the string table are made anew for
// each test.
class ShapeSkins : public Shapes {
protected:
  static void SetUpTestSuite() {
    deviceStart();
    // The script keeps its real line breaks inside the quoted argument, as the loop body needs a
    // line of its own. There is a red picture but no blue one, which the fallback check relies on.
    std::string program = KALVO_TEST_PYTHON;
    program += " -c \"from PIL import Image\nfor n, c in (('base.player', (200, 0, 0, 255)), "
               "('red.player', (0, 200, 0, 255)), ('wood', (9, 9, 9, 255))):\n"
               "    Image.new('RGBA', (4, 4), c).save('";
    program += discPath("shapes/skins/");
    program += "' + n + '.png')\"";
    // The folder has to exist before the script runs; saving a picture does not create it.
    std::filesystem::create_directories(discPath("shapes/skins"));
    ASSERT_EQ(run(program), 0);
    for (const auto& [name, mats] :
         {std::pair<std::string, std::string>{"skinned", R"([{"name": "base.player", "flags": 3},
                                                           {"name": "wood", "flags": 3}])"},
          {"plain", R"([{"name": "wood", "flags": 3}])"}}) {
      const std::string bytes = bytesOf(R"({"nodes": [{"name": "root", "parent": null}],
        "objects": [{"name": "body", "node": "root", "meshes": ["m"]}],
        "meshes": {"m": {"generator": "grid", "size": [1, 1], "cells": 1, "material": 0}},
        "details": [{"name": "main", "subShape": 0, "size": 8}], "materials": )" +
                                        mats + "}");
      ASSERT_FALSE(bytes.empty());
      ShapeDisc::disc->write("shapes/skins/" + name + ".dts", bytes);
    }
    // After the last file is written, so that the scan finds the shapes for the loads in the
    // tests.
    hostDvdRescan();
  }
  void SetUp() override {
    Shapes::SetUp();
    TextureManager::create();
    NetStringTable::create();
  }
  // Undoes SetUp in reverse order. The instances and resource handles are locals of the test
  // bodies, so they are already gone when the managers are destroyed.
  void TearDown() override {
    NetStringTable::destroy();
    TextureManager::destroy();
    Shapes::TearDown();
  }
  static std::string textureName(TSShapeInstance& si, U32 i) {
    const char* n = si.getMaterialList()->getMaterial(i).getName();
    return n ? n : "";
  }
};

TEST_F(ShapeSkins, InstancesShareTheListUntilOneIsReskinned) {
  Resource<TSShape> shape = ResourceManager->load("shapes/skins/skinned.dts");
  ASSERT_TRUE(bool(shape));
  TSShapeInstance a(shape, true, nullptr), b(shape, true, nullptr);
  // The fog texture: an unnamed texture of the 8 x 8 bitmap, which the display-list
  // pre-compilation's fog set-up (amount 0, white) has rewritten.
  ASSERT_TRUE(a.getFogTexture() && a.getFogTexture()->isValid());
  EXPECT_EQ(a.getFogTexture()->getName(), nullptr);
  const U8* fog = a.getFogBitmap()->getBits();
  // 64 pixels of four bytes: colour bytes 255, and 0 in every fourth byte, the alpha.
  for (U32 i = 0; i < 256; i++)
    ASSERT_EQ(fog[i], i % 4 == 3 ? 0 : 255) << i;
  ASSERT_TRUE(a.getMaterialList());
  EXPECT_EQ(a.getMaterialList(), b.getMaterialList());
  EXPECT_TRUE(a.usesShapeMaterialList());
  EXPECT_FALSE(a.ownMaterialList());
  const std::string before = textureName(b, 0);
  EXPECT_NE(before.find("base.player"), std::string::npos) << before;

  // The first re-skin gives a its own copy of the list. Changing the shared one would have changed
  // b's textures as well.
  a.reSkin(StringHandle("red"));
  EXPECT_TRUE(a.ownMaterialList());
  EXPECT_FALSE(a.usesShapeMaterialList());
  EXPECT_NE(a.getMaterialList(), b.getMaterialList());
  EXPECT_NE(textureName(a, 0).find("red.player"), std::string::npos) << textureName(a, 0);
  EXPECT_NE(textureName(a, 1).find("wood"), std::string::npos);
  EXPECT_EQ(textureName(b, 0), before);
  // The list keeps the original name beside the new texture. The next re-skin starts from it, so
  // "base" can still be found after "red" has been applied.
  EXPECT_STREQ(a.getMaterialList()->getMaterialName(0), "base.player");

  // A skin without a texture falls back to the texture of the unchanged name.
  a.reSkin(StringHandle("blue"));
  EXPECT_EQ(textureName(a, 0), before);
  EXPECT_TRUE(a.getMaterialList()->getMaterial(0).isValid());
  // An empty handle means the skin "base".
  a.reSkin(StringHandle());
  EXPECT_EQ(textureName(a, 0), before);
}

TEST_F(ShapeSkins, ANameWithoutTheSkinWordKeepsItsTextureAndTheSharedFlag) {
  Resource<TSShape> shape = ResourceManager->load("shapes/skins/plain.dts");
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  const std::string before = textureName(si, 0);
  si.reSkin(StringHandle("red"));
  // The two answers are kept apart: the list has been copied, but as no name contained the skin
  // word, its materials still count as the shape's own.
  EXPECT_TRUE(si.ownMaterialList());
  EXPECT_TRUE(si.usesShapeMaterialList());
  EXPECT_EQ(textureName(si, 0), before);
  EXPECT_TRUE(si.getMaterialList()->getMaterial(0).isValid());
  EXPECT_TRUE(si.alphaIsReflectance());
}

TEST_F(ShapeSkins, IflFramesLoopAndAListWithoutFramesKeepsItsPlaceholder) {
  Resource<TSShape> shape = ResourceManager->load("shapes/ifl.dts");
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  ASSERT_EQ(si.mIflMaterialInstances.size(), 1u);
  // End times 0.1, 0.2, 0.3 over a sequence of one second.
  TSShape::IflMaterial& ifl = shape->iflMaterials[0];
  // Edits the loaded shape in place, replacing the times from the file so that the frames are
  // known. With the duration set to one second, a position is also a time in seconds.
  shape->iflFrameEndTimes.clear();
  for (F32 e : {0.1f, 0.2f, 0.3f})
    shape->iflFrameEndTimes.push_back(e);
  ifl.firstFrameTimeIndex = 0;
  ifl.numFrames = 3;
  shape->sequences[0].duration = 1.0f;
  TSThread* th = si.addThread();
  // The list lasts 0.3 seconds and repeats: 0.25 falls in frame 2, 0.65 leaves 0.05 after two
  // rounds and so frame 0, and 0.15 falls in frame 1.
  for (const auto& [pos, frame] : {std::pair<F32, S32>{0.25f, 2}, {0.65f, 0}, {0.15f, 1}}) {
    si.setSequence(th, 0, pos);
    si.animate();
    EXPECT_EQ(si.mIflMaterialInstances[0].frame, frame) << pos;
  }
  ifl.numFrames = 0;
  // The frame count was changed behind the instance's back, so it has to be told to work out the
  // frames again.
  si.setDirty(TSShapeInstance::DirtyIfl);
  si.animate();
  EXPECT_EQ(si.mIflMaterialInstances[0].frame, -1);
}

// Through the projection: 640 pixels over a frustum 2 wide at distance 1, so a radius r at
// distance d is 320 r / d pixels.
TEST_F(ShapeSkins, DistanceSelectionPicksTheSchemeAndDrivesTheSceneBudget) {
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100);
  // Left open after the last key: the two shapes below append a number and the closing brace. That
  // number is their one difference, and so it is what picks the scheme.
  const char* body = R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["m", "m"]}], "radius": 1,
    "meshes": {"m": {"generator": "grid", "size": [1, 1], "cells": 1, "material": 0}},
    "materials": [{"name": "skin", "flags": 3}],
    "details": [{"name": "a", "size": 100, "objectDetail": 0, "averageError": 0.01,
                 "maxError": 0},
                {"name": "b", "size": 50, "objectDetail": 1, "averageError": 0.1,
                 "maxError": 0}], "smallestVisibleDetail": )";
  TSShape* sizes = fromJson(std::string(body) + "-1}");
  TSShape* errors = fromJson(std::string(body) + "1}");
  ASSERT_TRUE(sizes && errors);
  {
    // In a block of their own, so that both instances are gone before the shapes are deleted.
    TSShapeInstance bySize(sizes, false, nullptr), byError(errors, false, nullptr);
    // Instances of bare shapes name their fog textures with a counter.
    S32 first = 0, second = 0;
    ASSERT_EQ(sscanf(bySize.getFogTexture()->getName(), "fog_texture%d", &first), 1);
    ASSERT_EQ(sscanf(byError.getFogTexture()->getName(), "fog_texture%d", &second), 1);
    // The numbers are compared with each other and not with fixed values, since earlier instances
    // in the process may have moved the counter.
    EXPECT_EQ(second, first + 1);
    // 10 pixels: the size scheme raises it to a visible size (level 1); the error scheme
    // tolerates 5 / 10 shape units, which detail 0 (error 0.1) meets.
    EXPECT_EQ(bySize.selectCurrentDetail2(32.0f), 1);
    EXPECT_EQ(byError.selectCurrentDetail2(32.0f), 0);
    // The errors are 0.1 and 1.0 and the tolerance is 0.5, so the blend is 1 - (0.5 - 0.1) / (1.0
    // - 0.1).
    EXPECT_NEAR(byError.getCurrentIntraDetail(), 1.0f - 0.4f / 0.9f, 1e-5);
    // The second argument divides: 320 x 1 / (3.2 x 0.5) = 200. Multiplying by it would give 50
    // pixels and the coarser level.
    EXPECT_EQ(bySize.selectCurrentDetail(Point3F(0, 3.2f, 0), 0.5f), 0);  // 200 pixels

    // The detail manager prepares the instance.
    DetailManager::init();
    TSShapeInstance::init();
    DetailManager::beginPrepRender();
    // Hands the instance its budget record, which selectCurrentDetail then settles into a level.
    // Both belong between beginPrepRender and endPrepRender.
    DetailManager::selectPotentialDetails(&bySize, 32.0f, 1.0f);
    EXPECT_NE(bySize.mDetailBudgetRecord, nullptr);
    EXPECT_TRUE(DetailManager::selectCurrentDetail(&bySize));
    // The same level that direct selection gave at distance 32.
    EXPECT_EQ(bySize.getCurrentDetail(), 1);
    DetailManager::endPrepRender();
    DetailManager::shutdown();
    TSShapeInstance::destroy();
  }
  delete sizes;
  delete errors;
}

}  // namespace
}  // namespace stest
