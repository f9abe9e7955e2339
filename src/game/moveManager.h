// The player's input for one 8 ms tick (`Move`) and the global input state it is built from
// (`MoveManager`, bound to the "mv..." console variables).
//
// Quantisation: an angle (radians) packs to the low 16 bits of angle x 65536 / 2pi, truncated
// toward zero (double precision), and unpacks through its signed 16-bit value, so angles come
// back in [-pi, pi). A translation in [-1, 1] packs to 0..32 ((v + 1) x 16 truncated, 16 is
// zero) and unpacks as (p - 16) x 0.0625. clamp() replaces the floats by their quantised values,
// so that client and server compute with identical numbers.
//
// Move in a bit stream (index and send count do not travel):
//   flag yaw != 0 [+ 16 bits] | flag pitch != 0 [+ 16] | flag roll != 0 [+ 16] |
//   6 bits x | 6 bits y | 6 bits z | flag free look | 6 trigger flags
// A move without rotation takes 28 bits. A reader maps any 6-bit value p with (p - 16) x 0.0625.
//
// Main thread only.
#ifndef KALVO_GAME_MOVEMANAGER_H
#define KALVO_GAME_MOVEMANAGER_H

#include "platform/types.h"

class BitStream;

struct Move {
  enum : U32 { MaxTriggerKeys = 6 };

  S32 px = 16, py = 16, pz = 16;
  U32 pyaw = 0, ppitch = 0, proll = 0;
  F32 x = 0, y = 0, z = 0;
  F32 yaw = 0, pitch = 0, roll = 0;
  U32 id = 0;
  U32 sendCount = 0;
  bool freeLook = false;
  bool trigger[MaxTriggerKeys] = {};

  void pack(BitStream* stream) const;
  // Reads what pack wrote, then unclamps.
  void unpack(BitStream* stream);
  void clamp();
  void unclamp();
};

extern const Move NullMove;

class MoveManager {
public:
  static F32 mForwardAction;
  static F32 mBackwardAction;
  static F32 mUpAction;
  static F32 mDownAction;
  static F32 mLeftAction;
  static F32 mRightAction;
  static bool mFreeLook;
  static F32 mPitch;
  static F32 mYaw;
  static F32 mRoll;
  static F32 mPitchUpSpeed;
  static F32 mPitchDownSpeed;
  static F32 mYawLeftSpeed;
  static F32 mYawRightSpeed;
  static F32 mRollLeftSpeed;
  static F32 mRollRightSpeed;
  // A binding adds 1 on every press and every release: an odd count means held.
  static S32 mTriggerCount[Move::MaxTriggerKeys];
  static S32 mPrevTriggerCount[Move::MaxTriggerKeys];

  // Binds the console variables; once, from the game's set-up.
  static void init();
  // Every value back to 0 (tests).
  static void reset();
};

#endif
