// ShapeBase: the four script animation threads, the four sound slots, the node transform and
// their script methods (shapeBase.h). Positions are fractions of the sequence, 0 to 1.
#include "console/console.h"
#include "console/simBase.h"
#include "game/objects/shapeBase.h"
#include "math/mQuat.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// ---- threads -----------------------------------------------------------------------------------

// A step from the thread's current position (triggers and dirty marks as for any advance). The
// thread is one of this object's handles, so a live thread of the instance (Thread::thread).
void ShapeBase::moveThreadTo(TSThread* thread, F32 pos) { thread->setPos(pos); }

// Puts a sequence on the slot's record and, when a shape instance exists, on its thread. Without
// an instance only the record changes and the call still succeeds. Asking again for the sequence
// that a live thread is already playing returns true at once, with no restart and no dirty mark.
bool ShapeBase::setThreadSequence(U32 slot, S32 seq, bool reset) {
  Thread& st = mScriptThread[slot];
  if (st.thread && st.sequence == seq && st.state == Thread::Play)
    return true;
  // The wire carries 6 bits, and the shape must have the sequence.
  if (seq < 0 || seq >= S32(MaxSequenceIndex))
    return false;
  TSShape* shape = getShape();
  if (shape && U32(seq) >= shape->sequences.size())
    return false;
  // Each slot has its own mask bit, found by shifting: slot 2 marks ThreadMaskN << 2. It is set
  // after the range checks, so a refused sequence marks nothing.
  setMaskBits(ThreadMaskN << slot);
  st.sequence = seq;
  // A reset must clear atEnd, or updateThread would hold the new sequence at an end instead of
  // running it.
  if (reset) {
    st.state = Thread::Play;
    st.atEnd = false;
    st.forward = true;
  }
  if (mShapeInstance) {
    if (!st.thread)
      st.thread = mShapeInstance->addThread();
    mShapeInstance->setSequence(st.thread, seq, 0);
    updateThread(st);
  }
  return true;
}

// Carries the slot's record over to the live thread; the setters call it after changing the
// record. A stopped thread sits at the end its direction leads to, a paused one stays where it is,
// and a playing one runs at its signed speed. With no thread yet nothing is lost, since
// setThreadSequence applies the record when it adds one.
void ShapeBase::updateThread(Thread& st) {
  if (!st.thread)
    return;
  switch (st.state) {
    case Thread::Stop:
      st.thread->setTimeScale(1);
      // With startPos 0.2 and endPos 0.8, a forward thread stops at 0.8 and a backward one at 0.2.
      moveThreadTo(st.thread, st.forward ? st.endPos : st.startPos);
      st.thread->setTimeScale(0);
      break;
    case Thread::Pause:
      st.thread->setTimeScale(0);
      break;
    case Thread::Play:
      if (st.atEnd) {
        st.thread->setTimeScale(1);
        moveThreadTo(st.thread, st.forward ? st.endPos : st.startPos);
        st.thread->setTimeScale(0);
      } else {
        // The sign carries the direction: speed 2 with forward false gives a time scale of -2.
        st.thread->setTimeScale(st.forward ? st.speed : -st.speed);
        // A negative pendingPos means that no position is waiting. It is not cleared here, so
        // further updates in Play move to it again until a setter puts -1 back.
        if (st.pendingPos >= 0)
          moveThreadTo(st.thread, st.pendingPos);
      }
      break;
    default:
      break;
  }
}

// Shared by stop, pause and plain play. False means that the slot has no sequence or is already in
// that state, so a second stop in a row returns false. atEnd is left alone: Play on a thread that
// ran to its end holds it there until setThreadDir, replayThread or a reset in setThreadSequence
// clears the mark.
bool ShapeBase::setThreadState(U32 slot, U32 state) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1 || st.state == state)
    return false;
  st.state = state;
  setMaskBits(ThreadMaskN << slot);
  updateThread(st);
  return true;
}

bool ShapeBase::stopThread(U32 slot) { return setThreadState(slot, Thread::Stop); }
bool ShapeBase::pauseThread(U32 slot) { return setThreadState(slot, Thread::Pause); }
bool ShapeBase::playThread(U32 slot) { return setThreadState(slot, Thread::Play); }

// Position and range go into the record first, because setThreadSequence ends in updateThread,
// which reads them. A pos of 0.25 is kept as pendingPos, so the thread is put at 0 and then moved
// to 0.25. Unlike setThreadSequence, this needs a shape instance.
bool ShapeBase::playThread(U32 slot, const char* name, F32 pos, bool loop) {
  if (!mShapeInstance || !getShape())
    return false;
  Thread& st = mScriptThread[slot];
  st.pendingPos = pos;
  // Position 0, or -1 on a stopped slot, starts afresh over the whole range 0 to 1. With -1 on a
  // playing or paused slot the earlier startPos and endPos stay in force.
  if ((pos == -1 && st.state == Thread::Stop) || pos == 0) {
    st.startPos = 0;
    st.endPos = 1;
    st.pendingPos = st.forward ? 0.0f : 1.0f;
    st.posChanged = true;
  }
  st.loop = loop;
  const S32 seq = getShape()->findSequence(name);
  if (seq == -1)
    return false;
  return setThreadSequence(slot, seq, true);
}

// Turning round clears atEnd, so a thread held at one end may move again. A stopped thread jumps
// to the other end of its range, because updateThread picks the end by direction. Setting the
// direction it already has changes nothing and still returns true.
bool ShapeBase::setThreadDir(U32 slot, bool forward) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  if (st.forward != forward) {
    setMaskBits(ThreadMaskN << slot);
    st.forward = forward;
    st.atEnd = false;
    updateThread(st);
  }
  return true;
}

bool ShapeBase::setThreadSpeed(U32 slot, F32 speed) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  if (st.speed != speed) {
    setMaskBits(ThreadMaskN << slot);
    st.speed = speed;
    // Without this, updateThread would throw a playing thread back to its old pending position on
    // a mere change of speed.
    st.pendingPos = -1;
    updateThread(st);
  }
  return true;
}

// Moves the thread and leaves the slot paused, even if it was playing; playThread is needed to go
// on. The position is held within 0 to 1, so 1.5 becomes 1.
bool ShapeBase::setThreadPos(U32 slot, F32 pos) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  pos = mClampF(pos, 0, 1);
  // A pending start position would otherwise win over the requested one when the record is
  // applied below.
  st.pendingPos = -1;
  if (st.thread && mShapeInstance && pos != mShapeInstance->getPos(st.thread)) {
    setMaskBits(ThreadMaskN << slot);
    st.posChanged = true;
    moveThreadTo(st.thread, pos);
    updateThread(st);
  }
  // The result is ignored: false here just means that the slot was already paused.
  pauseThread(slot);
  return true;
}

// Restarts the slot's sequence in its present direction. A negative pos stands for the end that
// direction starts from: with the range 0.2 to 0.8, a forward thread begins at 0.2 and a backward
// one at 0.8.
bool ShapeBase::replayThread(U32 slot, F32 pos) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  setMaskBits(ThreadMaskN << slot);
  st.state = Thread::Play;
  st.atEnd = false;
  const F32 from = pos >= 0 ? pos : st.forward ? st.startPos : st.endPos;
  st.pendingPos = from;
  if (st.thread && mShapeInstance)
    mShapeInstance->setSequence(st.thread, st.sequence, from);
  updateThread(st);
  return true;
}

// A new start is also the new pendingPos, so a thread that is playing and not at its end jumps to
// it at once.
bool ShapeBase::setThreadStartPos(U32 slot, F32 pos) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  pos = mClampF(pos, 0, 1);
  if (st.startPos != pos) {
    setMaskBits(ThreadMaskN << slot);
    st.startPos = pos;
    st.pendingPos = pos;
    st.posChanged = true;
    updateThread(st);
  }
  return true;
}

// A forward thread that is stopped or held at its end moves to the new end at once through
// updateThread.
bool ShapeBase::setThreadStopPos(U32 slot, F32 pos) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  pos = mClampF(pos, 0, 1);
  if (st.endPos != pos) {
    setMaskBits(ThreadMaskN << slot);
    st.endPos = pos;
    updateThread(st);
  }
  return true;
}

bool ShapeBase::setThreadEase(U32 slot, const EaseF& ease) {
  Thread& st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  // Compared field by field so that an unchanged ease marks nothing dirty. updateThread does not
  // read the ease.
  if (st.ease.direction != ease.direction || st.ease.type != ease.type ||
      st.ease.params[0] != ease.params[0] || st.ease.params[1] != ease.params[1]) {
    setMaskBits(ThreadMaskN << slot);
    st.ease = ease;
    updateThread(st);
  }
  return true;
}

// Checks each live thread for its end, then advances it by dt. As the check comes first, a thread
// that passes its end in one call is handled in the next. Cyclic sequences skip the check, so the
// loop flag has no effect on them here.
void ShapeBase::advanceThreads(F32 dt) {
  if (!mShapeInstance)
    return;
  TSShape* shape = getShape();
  for (U32 i = 0; i < MaxScriptThreads; i++) {
    Thread& st = mScriptThread[i];
    if (!st.thread)
      continue;
    const TSShape::Sequence& seq = shape->sequences[U32(st.sequence)];
    if (!seq.isCyclic() && !st.atEnd) {
      const F32 pos = mShapeInstance->getPos(st.thread);
      // With the range 0.2 to 0.8, position 0.85 ends a forward thread and 0.15 a backward one.
      if (st.forward ? pos >= st.endPos : pos <= st.startPos) {
        if (st.loop) {
          // Each lap goes through replayThread and so marks the slot dirty again.
          replayThread(i);
        } else {
          // Must be set before updateThread, which then puts the thread exactly on the end with
          // time scale 0. It also keeps later calls from ending the same run twice.
          st.atEnd = true;
          updateThread(st);
          if (!isGhost())
            onEndSequence(i);
        }
      }
    }
    mShapeInstance->advanceTime(dt, st.thread);
  }
}

// The slot is stopped before the script is called, so a callback that starts another sequence on
// it is not undone on return.
void ShapeBase::onEndSequence(U32 slot) {
  stopThread(slot);
  if (!mDataBlock)
    return;
  char text[16];
  dSprintf(text, sizeof(text), "%d", S32(slot));
  Con::executef(mDataBlock, 3, "onEndSequence", scriptThis(), text);
}

// ---- sound slots -------------------------------------------------------------------------------

void ShapeBase::playAudio(U32 slot, AudioProfile* profile) {
  Sound& s = mSoundThread[slot];
  // The same profile already playing is left to run on. A different one takes over the slot, since
  // updateAudioState stops the old sound first.
  if (!profile || (s.play && s.profile == profile))
    return;
  setMaskBits(SoundMaskN << slot);
  s.play = true;
  s.profile = profile;
  updateAudioState(s);
}

void ShapeBase::stopAudio(U32 slot) {
  Sound& s = mSoundThread[slot];
  if (!s.play)
    return;
  // Cleared before the update, because updateAudioState would start the sound again while play is
  // true.
  s.play = false;
  setMaskBits(SoundMaskN << slot);
  updateAudioState(s);
}

// Stops the sound the slot holds, then starts again from the record. A ghost plays the sound
// itself; the server only works out when it will be over.
void ShapeBase::updateAudioState(Sound& s) {
  if (s.sound) {
    alxStop(s.sound);
    s.sound = 0;
  }
  if (s.play && s.profile) {
    if (isGhost()) {
      // A client copy holds the profile's id until the sound starts.
      AudioProfile* profile =
          dynamic_cast<AudioProfile*>(Sim::findObject(SimObjectId(uintptr_t(s.profile))));
      if (profile) {
        s.profile = profile;
        s.sound = alxPlay(profile, &getTransform());
      } else {
        s.play = false;
      }
    } else {
      // A timeout of 0 means no limit and is used for looping sounds. A profile without a
      // description is timed like a one-shot.
      const Audio::Description* d = s.profile->getDescription();
      s.timeout = d && d->isLooping ? 0 : Sim::getCurrentTime() + sAudioTimeout;
    }
  } else {
    s.play = false;
  }
}

// Looping sounds have timeout 0 and are passed over here; they run until stopAudio.
void ShapeBase::updateServerAudio() {
  for (U32 i = 0; i < MaxSoundThreads; i++) {
    Sound& s = mSoundThread[i];
    if (s.play && s.timeout && s.timeout < Sim::getCurrentTime()) {
      // Expired silently: a one-shot sound is never sent as stopped.
      clearMaskBits(SoundMaskN << i);
      s.play = false;
    }
  }
}

void ShapeBase::updateAudioPos() {
  for (U32 i = 0; i < MaxSoundThreads; i++)
    if (mSoundThread[i].sound)
      alxSourceMatrixF(mSoundThread[i].sound, &getTransform());
}

// ---- node transform ----------------------------------------------------------------------------

bool ShapeBase::getNodeTransformText(const char* name, char* buffer, U32 size) {
  // Emptied first, so a failed lookup leaves an empty string, which getNodeTransform then returns
  // to the script.
  buffer[0] = 0;
  TSShape* shape = getShape();
  const S32 node = shape ? shape->findNode(name) : -1;
  if (node == -1 || U32(node) >= mShapeInstance->mNodeTransforms.size())
    return false;
  // Only the server object animates before the read; a client copy's node transforms are used as
  // they stand.
  if (isServerObject())
    mShapeInstance->animate();
  const MatrixF& local = mShapeInstance->mNodeTransforms[U32(node)];
  const Point3F pos = getPosition() + local.getPosition();
  const AngAxisF aa(local);
  dSprintf(buffer, size, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y,
           aa.axis.z, aa.angle);
  return true;
}

// ---- script methods ----------------------------------------------------------------------------

namespace {

// Ample for the seven %g numbers of a node transform: at most 13 characters each, so 91, plus 6
// spaces and the terminator make 98.
constexpr U32 kTextSize = 256;

// The slot argument, or -1 when it names no slot (above 3).
S32 slotOf(const char* text, U32 count) {
  // Reading as unsigned puts negative numbers out of range too: -1 becomes 4294967295, which is
  // not below the count.
  const U32 slot = U32(dAtoi(text));
  return slot < count ? S32(slot) : -1;
}

}  // namespace

ConsoleMethod(ShapeBase, getNodeTransform, const char*, 3, 3, "(nodeName)") {
  char* buffer = Con::getReturnBuffer(kTextSize);
  object->getNodeTransformText(argv[2], buffer, kTextSize);
  return buffer;
}

ConsoleMethod(ShapeBase, setHidden, void, 3, 3, "(bool hidden)") { object->setHidden(dAtob(argv[2])); }

ConsoleMethod(ShapeBase, isHidden, bool, 2, 2, "()") { return object->isHidden(); }

ConsoleMethod(ShapeBase, playAudio, bool, 4, 4, "(slot, profile)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxSoundThreads);
  AudioProfile* profile = nullptr;
  if (slot < 0 || !Sim::findObject(argv[3], profile))
    return false;
  object->playAudio(U32(slot), profile);
  return true;
}

ConsoleMethod(ShapeBase, stopAudio, bool, 3, 3, "(slot)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxSoundThreads);
  if (slot < 0)
    return false;
  object->stopAudio(U32(slot));
  return true;
}

// Poses the shape rather than playing it: the sequence is started without looping, then
// setThreadPos moves it to the position, 0 by default, and leaves it paused.
ConsoleMethod(ShapeBase, setThread, bool, 4, 5, "(slot, sequence [, position])") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  if (slot < 0 || !object->playThread(U32(slot), argv[3], -1, false))
    return false;
  object->setThreadPos(U32(slot), argc > 4 ? mClampF(dAtof(argv[4]), 0, 1) : 0.0f);
  return true;
}

ConsoleMethod(ShapeBase, playThread, bool, 3, 6, "(slot [, sequence [, position [, loop]]])") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  if (slot < 0)
    return false;
  // argv begins with the method name and the object, so a count of 3 means that only the slot was
  // given: the slot's present sequence goes on.
  if (argc == 3)
    return object->playThread(U32(slot));
  TSShape* shape = object->getShape();
  const S32 seq = shape ? shape->findSequence(argv[3]) : -1;
  if (seq == -1)
    return false;
  const bool cyclic = shape->sequences[U32(seq)].isCyclic();
  const F32 pos = argc > 4 ? dAtof(argv[4]) : -1.0f;
  // Without a loop argument the sequence's own cyclic flag decides.
  const bool loop = argc > 5 ? dAtob(argv[5]) : cyclic;
  return object->playThread(U32(slot), argv[3], pos, loop);
}

ConsoleMethod(ShapeBase, setThreadDir, bool, 4, 4, "(slot, forward)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->setThreadDir(U32(slot), dAtob(argv[3]));
}

ConsoleMethod(ShapeBase, stopThread, bool, 3, 3, "(slot)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->stopThread(U32(slot));
}

ConsoleMethod(ShapeBase, pauseThread, bool, 3, 3, "(slot)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->pauseThread(U32(slot));
}

namespace {

// The script thread of the slot when it has a sequence, else null.
const ShapeBase::Thread* scriptThread(ShapeBase* object, const char* slotText) {
  const S32 slot = slotOf(slotText, ShapeBase::MaxScriptThreads);
  if (slot < 0)
    return nullptr;
  const ShapeBase::Thread& st = object->getScriptThread(U32(slot));
  return st.sequence != -1 ? &st : nullptr;
}

}  // namespace

ConsoleMethod(ShapeBase, getThreadSpeed, F32, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st ? st->speed : 0.0f;
}

// A slot can have a sequence but no thread while there is no shape instance, so both are checked.
ConsoleMethod(ShapeBase, getThreadPos, F32, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st && st->thread ? object->getShapeInstance()->getPos(st->thread) : 0.0f;
}

ConsoleMethod(ShapeBase, getThreadDir, bool, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st && st->forward;
}

ConsoleMethod(ShapeBase, getThreadStartPos, F32, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st ? st->startPos : 0.0f;
}

// Without a sequence the answer is 1, the end of a whole sequence, where the other getters give 0
// or false.
ConsoleMethod(ShapeBase, getStopThreadPos, F32, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st ? st->endPos : 1.0f;
}

ConsoleMethod(ShapeBase, getThreadNumCycles, S32, 3, 3, "(slot)") {
  const ShapeBase::Thread* st = scriptThread(object, argv[2]);
  return st && st->thread ? st->thread->getNumCycles() : 0;
}

ConsoleMethod(ShapeBase, setThreadPos, bool, 4, 4, "(slot, position)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->setThreadPos(U32(slot), dAtof(argv[3]));
}

ConsoleMethod(ShapeBase, setThreadSpeed, bool, 4, 4, "(slot, speed)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->setThreadSpeed(U32(slot), dAtof(argv[3]));
}

// Without a position, -1 makes replayThread begin at the end its direction starts from.
ConsoleMethod(ShapeBase, replayThread, bool, 3, 4, "(slot [, position])") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->replayThread(U32(slot), argc > 3 ? dAtof(argv[3]) : -1.0f);
}

ConsoleMethod(ShapeBase, setThreadStartPos, bool, 4, 4, "(slot, position)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->setThreadStartPos(U32(slot), dAtof(argv[3]));
}

ConsoleMethod(ShapeBase, setThreadStopPos, bool, 4, 4, "(slot, position)") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  return slot >= 0 && object->setThreadStopPos(U32(slot), dAtof(argv[3]));
}

ConsoleMethod(ShapeBase, setEase, bool, 4, 4, "(slot, \"direction type param0 param1\")") {
  const S32 slot = slotOf(argv[2], ShapeBase::MaxScriptThreads);
  if (slot < 0)
    return false;
  EaseF ease;
  // The text "1 2 0.5 0" gives direction 1, type 2 and the parameters 0.5 and 0.
  dSscanf(argv[3], "%d %d %f %f", &ease.direction, &ease.type, &ease.params[0], &ease.params[1]);
  return object->setThreadEase(U32(slot), ease);
}
