// Moves and the move manager (moveManager.h).
#include "game/moveManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "platform/platform.h"

namespace {

// 65,536 steps per turn, and back; both in double precision.
constexpr F64 kAngleToPacked = 65536.0 / (2.0 * 3.14159265358979323846);
constexpr F64 kPackedToAngle = (2.0 * 3.14159265358979323846) / 65536.0;

// Going through S64 keeps the conversion of negative angles defined, and the mask then drops whole
// turns: -1.0 gives -10430, stored as 55106.
U32 packAngle(F32 angle) { return U32(S64(F64(angle) * kAngleToPacked)) & 0xFFFFu; }
// Read as signed 16 bits, 55106 is -10430 again, about -0.99996 radians.
F32 unpackAngle(U32 packed) { return F32(F64(S16(U16(packed))) * kPackedToAngle); }

// Inputs beyond the range stick at its ends. As 1 is added before the cut, truncation goes toward
// -1, not toward zero: 0.3 gives 20 and returns as 0.25, -0.3 gives 11 and returns as -0.3125.
S32 packTranslation(F32 v) {
  if (v < -1.0f)
    return 0;
  if (v > 1.0f)
    return 32;
  return S32((v + 1.0f) * 16.0f);
}

// Sixteenths are exact in an F32, so a value made here packs to the same p again.
F32 unpackTranslation(S32 p) { return F32(p - 16) * 0.0625f; }

}  // namespace

// Built by code that runs at start-up, so static initialisers in other source files must not count
// on it being ready.
const Move NullMove = [] {
  Move m;
  m.clamp();
  return m;
}();

// The packed fields are taken from the floats first and the floats rebuilt from them after; the
// other order would throw the new input away.
void Move::clamp() {
  pyaw = packAngle(yaw);
  ppitch = packAngle(pitch);
  proll = packAngle(roll);
  px = packTranslation(x);
  py = packTranslation(y);
  pz = packTranslation(z);
  unclamp();
}

void Move::unclamp() {
  yaw = unpackAngle(pyaw);
  pitch = unpackAngle(ppitch);
  roll = unpackAngle(proll);
  x = unpackTranslation(px);
  y = unpackTranslation(py);
  z = unpackTranslation(pz);
}

// Sends the packed fields, not the floats, so a move whose floats were changed must go through
// clamp first.
void Move::pack(BitStream* stream) const {
  // The fields are gathered least significant bit first into one accumulator and written 32
  // bits at a time: the same bits as one write per field, in a third of the calls.
  U64 acc = 0;
  U32 n = 0;
  // The value is ORed in unmasked and so must have no bits above `bits`. At most 31 bits wait
  // between calls and a call adds at most 16, so the accumulator never holds more than 47.
  auto put = [&](U32 value, U32 bits) {
    acc |= U64(value) << n;
    n += bits;
    if (n >= 32) {
      stream->writeInt(S32(U32(acc)), 32);
      acc >>= 32;
      n -= 32;
    }
  };
  put(pyaw != 0, 1);
  if (pyaw != 0)
    put(pyaw & 0xFFFFu, 16);
  put(ppitch != 0, 1);
  if (ppitch != 0)
    put(ppitch & 0xFFFFu, 16);
  put(proll != 0, 1);
  if (proll != 0)
    put(proll & 0xFFFFu, 16);
  put(U32(px) & 63u, 6);
  put(U32(py) & 63u, 6);
  put(U32(pz) & 63u, 6);
  // Bit 0 is free look and key i is bit i + 1: free look with key 2 held gives 1 + 8 = 9.
  U32 flags = freeLook ? 1u : 0u;
  for (U32 i = 0; i < MaxTriggerKeys; i++)
    flags |= (trigger[i] ? 1u : 0u) << (i + 1);
  put(flags, 7);
  // With all three angles a move is 76 bits: two full words have gone out by now and 12 bits
  // remain.
  if (n != 0)
    stream->writeInt(S32(U32(acc)), S32(n));
}

void Move::unpack(BitStream* stream) {
  // The floats are computed from the values as read (what unclamp does), angles that did not
  // travel without the double-precision step.
  pyaw = stream->readFlag() ? U32(stream->readInt(16)) : 0;
  yaw = pyaw ? unpackAngle(pyaw) : 0.0f;
  ppitch = stream->readFlag() ? U32(stream->readInt(16)) : 0;
  pitch = ppitch ? unpackAngle(ppitch) : 0.0f;
  proll = stream->readFlag() ? U32(stream->readInt(16)) : 0;
  roll = proll ? unpackAngle(proll) : 0.0f;
  // The fixed tail in one read, 18 bits of translation and 7 flags, in the order of the put calls
  // in pack.
  const U32 rest = U32(stream->readInt(25));
  px = S32(rest & 63u);
  py = S32((rest >> 6) & 63u);
  pz = S32((rest >> 12) & 63u);
  x = unpackTranslation(px);
  y = unpackTranslation(py);
  z = unpackTranslation(pz);
  freeLook = (rest >> 18) & 1u;
  for (U32 i = 0; i < MaxTriggerKeys; i++)
    trigger[i] = (rest >> (19 + i)) & 1u;
}

F32 MoveManager::mForwardAction = 0;
F32 MoveManager::mBackwardAction = 0;
F32 MoveManager::mUpAction = 0;
F32 MoveManager::mDownAction = 0;
F32 MoveManager::mLeftAction = 0;
F32 MoveManager::mRightAction = 0;
bool MoveManager::mFreeLook = false;
F32 MoveManager::mPitch = 0;
F32 MoveManager::mYaw = 0;
F32 MoveManager::mRoll = 0;
F32 MoveManager::mPitchUpSpeed = 0;
F32 MoveManager::mPitchDownSpeed = 0;
F32 MoveManager::mYawLeftSpeed = 0;
F32 MoveManager::mYawRightSpeed = 0;
F32 MoveManager::mRollLeftSpeed = 0;
F32 MoveManager::mRollRightSpeed = 0;
S32 MoveManager::mTriggerCount[Move::MaxTriggerKeys] = {};
S32 MoveManager::mPrevTriggerCount[Move::MaxTriggerKeys] = {};

void MoveManager::init() {
  Con::addVariable("mvForwardAction", TypeF32, &mForwardAction);
  Con::addVariable("mvBackwardAction", TypeF32, &mBackwardAction);
  Con::addVariable("mvUpAction", TypeF32, &mUpAction);
  Con::addVariable("mvDownAction", TypeF32, &mDownAction);
  Con::addVariable("mvLeftAction", TypeF32, &mLeftAction);
  Con::addVariable("mvRightAction", TypeF32, &mRightAction);
  Con::addVariable("mvFreeLook", TypeBool, &mFreeLook);
  Con::addVariable("mvPitch", TypeF32, &mPitch);
  Con::addVariable("mvYaw", TypeF32, &mYaw);
  Con::addVariable("mvRoll", TypeF32, &mRoll);
  Con::addVariable("mvPitchUpSpeed", TypeF32, &mPitchUpSpeed);
  Con::addVariable("mvPitchDownSpeed", TypeF32, &mPitchDownSpeed);
  Con::addVariable("mvYawLeftSpeed", TypeF32, &mYawLeftSpeed);
  Con::addVariable("mvYawRightSpeed", TypeF32, &mYawRightSpeed);
  Con::addVariable("mvRollLeftSpeed", TypeF32, &mRollLeftSpeed);
  Con::addVariable("mvRollRightSpeed", TypeF32, &mRollRightSpeed);
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++) {
    char name[32];
    dSprintf(name, sizeof(name), "mvTriggerCount%d", S32(i));
    Con::addVariable(name, TypeS32, &mTriggerCount[i]);
  }
}

// Only values are written, so the bindings made by init stay. Both trigger counts are cleared
// together, which leaves no difference between them.
void MoveManager::reset() {
  mForwardAction = mBackwardAction = mUpAction = mDownAction = mLeftAction = mRightAction = 0;
  mFreeLook = false;
  mPitch = mYaw = mRoll = 0;
  mPitchUpSpeed = mPitchDownSpeed = mYawLeftSpeed = mYawRightSpeed = 0;
  mRollLeftSpeed = mRollRightSpeed = 0;
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    mTriggerCount[i] = mPrevTriggerCount[i] = 0;
}
