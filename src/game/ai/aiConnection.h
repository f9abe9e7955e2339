// A game connection with no remote end: scripts drive its control object on the server by
// setting one current move field by field. The server's process list asks every connection for
// its move list once a tick; this one always answers with its single current move and never
// consumes it, so the control object gets exactly one processTick per 8 ms tick with that move
// until a script changes it.
//
// Move fields as scripts set them: x, y, z clamped to [-1, 1]; yaw, pitch, roll clamped to
// [-pi, pi] and a negative angle stored plus 2 pi, so every angle lies in [0, 2 pi]. The packed
// fields keep NullMove's values. Triggers 0..5; any other index is ignored.
//
// Not a network class: created by `aiConnect` or by class name in script. Main thread only.
#ifndef KALVO_GAME_AI_AICONNECTION_H
#define KALVO_GAME_AI_AICONNECTION_H

#include "game/gameConnection.h"

class AIConnection : public GameConnection {
  typedef GameConnection Parent;

public:
  AIConnection();
  ~AIConnection() override;
  DECLARE_CONOBJECT(AIConnection);

  void getMoveList(Move** moves, U32* count) override;
  void clearMoves(U32 count) override;

  void setMove(const Move* move) { mMove = *move; }
  const Move& getMove() const { return mMove; }

  // One float field by name (ignoring case); false when the name is none of the six.
  bool setMoveField(const char* name, F32 value);
  F32 getMoveField(const char* name) const;
  // Index 0..5; others change nothing and read false.
  void setMoveTrigger(S32 index, bool down);
  bool getMoveTrigger(S32 index) const;

  // Creates, registers and adds a connection to the client group, then calls its "onConnect"
  // with the `count` values behind the connection (at most MaxAIConnectArgs).
  enum : S32 { MaxAIConnectArgs = 19 };
  static AIConnection* connect(S32 count, const char** values);

protected:
  Move mMove;
};

#endif
