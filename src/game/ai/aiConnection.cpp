// The AI connection (aiConnection.h): the single script-set move and its script interface.
#include "game/ai/aiConnection.h"

#include "console/console.h"
#include "console/simBase.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"

// Keeps a single stored move and hands out its address whenever the move list is asked for, so a
// script's edit counts from the next request on. The console methods at the end reach that move by
// field name, by trigger index or, for free look, by copying and replacing it whole. aiConnect
// goes through connect, which registers the connection before it joins the client group and before
// the script's onConnect runs.
IMPLEMENT_CONOBJECT(AIConnection);

AIConnection::AIConnection() : mMove(NullMove) { mAIControlled = true; }

AIConnection::~AIConnection() = default;

void AIConnection::getMoveList(Move** moves, U32* count) {
  *moves = &mMove;
  *count = 1;
}

// The move is never consumed: it stays until a script changes it.
void AIConnection::clearMoves(U32) {}

namespace {

// The float field of `move` that `name` names, or null.
F32* moveField(Move& move, const char* name, bool* angle) {
  static const char* const kNames[] = {"x", "y", "z", "yaw", "pitch", "roll"};
  F32* const fields[] = {&move.x, &move.y, &move.z, &move.yaw, &move.pitch, &move.roll};
  for (U32 i = 0; i < 6; i++)
    if (dStricmp(name, kNames[i]) == 0) {
      *angle = i >= 3;
      return fields[i];
    }
  return nullptr;
}

}  // namespace

bool AIConnection::setMoveField(const char* name, F32 value) {
  bool angle = false;
  F32* field = moveField(mMove, name, &angle);
  if (!field)
    return false;
  if (!angle) {
    *field = mClampF(value, -1.0f, 1.0f);
    return true;
  }
  // Clamped, not wrapped: any angle above pi is stored as pi.
  F32 a = mClampF(value, -M_PI_F, M_PI_F);
  // A yaw of -1.5 is stored as about 4.783, and reads back as that. The sum is taken in double and
  // rounded once, on the store.
  if (a < 0)
    a = F32(F64(a) + M_2PI_D);
  *field = a;
  return true;
}

F32 AIConnection::getMoveField(const char* name) const {
  bool angle = false;
  // The cast is sound because the pointer is only read here. An unknown name reads as 0, the same
  // as a field that holds 0.
  F32* field = moveField(const_cast<Move&>(mMove), name, &angle);
  return field ? *field : 0.0f;
}

void AIConnection::setMoveTrigger(S32 index, bool down) {
  if (index >= 0 && index < S32(Move::MaxTriggerKeys))
    mMove.trigger[index] = down;
}

bool AIConnection::getMoveTrigger(S32 index) const {
  return index >= 0 && index < S32(Move::MaxTriggerKeys) && mMove.trigger[index];
}

AIConnection* AIConnection::connect(S32 count, const char** values) {
  // argv below has room for 19 values and the two leading entries, so a larger count would write
  // past its end.
  if (count > MaxAIConnectArgs)
    count = MaxAIConnectArgs;
  AIConnection* conn = new AIConnection;
  if (!conn->registerObject()) {
    // A connection that failed to register is still owned here and has to be deleted by hand.
    delete conn;
    return nullptr;
  }
  if (Sim::gClientGroup)
    Sim::gClientGroup->addObject(conn);
  // Entry 1 is the connection's id, filled by execute.
  const char* argv[MaxAIConnectArgs + 2];
  argv[0] = "onConnect";
  argv[1] = "";
  for (S32 i = 0; i < count; i++)
    argv[2 + i] = values[i];
  // onConnect may delete the connection. The pointer object then turns null, connect returns null
  // and aiConnect answers 0.
  SimObjectPtr<AIConnection> alive(conn);
  Con::execute(conn, count + 2, argv);
  return alive;
}

// ---- Script interface ---------------------------------------------------------------------------

ConsoleFunction(aiConnect, S32, 2, 20, "(value, ...)") {
  AIConnection* conn = AIConnection::connect(argc - 1, argv + 1);
  return conn ? S32(conn->getId()) : 0;
}

ConsoleMethod(AIConnection, setMove, void, 4, 4, "(field, value)") {
  object->setMoveField(argv[2], dAtof(argv[3]));
}

ConsoleMethod(AIConnection, getMove, F32, 3, 3, "(field)") { return object->getMoveField(argv[2]); }

ConsoleMethod(AIConnection, setFreeLook, void, 3, 3, "(bool)") {
  // getMove gives a const reference, so a copy is changed and written back with the other fields
  // intact.
  Move move = object->getMove();
  move.freeLook = dAtob(argv[2]);
  object->setMove(&move);
}

ConsoleMethod(AIConnection, getFreeLook, bool, 2, 2, "()") { return object->getMove().freeLook; }

ConsoleMethod(AIConnection, setTrigger, void, 4, 4, "(index, bool)") {
  object->setMoveTrigger(dAtoi(argv[2]), dAtob(argv[3]));
}

ConsoleMethod(AIConnection, getTrigger, bool, 3, 3, "(index)") {
  return object->getMoveTrigger(dAtoi(argv[2]));
}

ConsoleMethod(AIConnection, getAddress, const char*, 2, 2, "()") { return "ai:local"; }
