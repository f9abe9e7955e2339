// The game connection's move queue (gameConnection.h, moveManager.h).
//
// All indexes count in one sequence from 0 at the start of the connection.
// Client: mFirstMoveIndex is the index of mMoveList[0], mLastClientMove the first move the
// control object has not run yet, mLastMoveAck the server's last acknowledgement.
// Server: mLastMoveAck is the number of moves received (the index the next new move gets); the
// list holds the received moves the control object has not run, oldest first.
#include "core/bitStream.h"
#include "game/gameConnection.h"

bool GameConnection::getNextMove(Move& move) {
  if (mMoveList.size() > MaxMoveQueueSize)
    return false;
  const F32 pitch = MoveManager::mPitch + MoveManager::mPitchUpSpeed - MoveManager::mPitchDownSpeed;
  const F32 yaw = MoveManager::mYaw + MoveManager::mYawLeftSpeed - MoveManager::mYawRightSpeed;
  const F32 roll = MoveManager::mRoll + MoveManager::mRollRightSpeed - MoveManager::mRollLeftSpeed;
  MoveManager::mPitch = MoveManager::mYaw = MoveManager::mRoll = 0;
  move.pitch = pitch;
  move.yaw = yaw;
  move.roll = roll;
  move.x = MoveManager::mRightAction - MoveManager::mLeftAction;
  move.y = MoveManager::mForwardAction - MoveManager::mBackwardAction;
  move.z = MoveManager::mUpAction - MoveManager::mDownAction;
  move.freeLook = MoveManager::mFreeLook;
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++) {
    const S32 count = MoveManager::mTriggerCount[i];
    const S32 prev = MoveManager::mPrevTriggerCount[i];
    // Held (odd), or pressed and released since the last move.
    move.trigger[i] = (count & 1) != 0 || ((prev & 1) == 0 && prev != count);
    MoveManager::mPrevTriggerCount[i] = count;
  }
  move.clamp();
  return true;
}

void GameConnection::pushMove(const Move& move) {
  const U32 id = mFirstMoveIndex + mMoveList.size();
  mMoveList.push_back(move);
  Move& added = mMoveList.last();
  added.id = id;
  added.sendCount = 0;
}

void GameConnection::collectMove(U32) {
  if (isPlayingBack())
    return;
  Move move;
  if (!getNextMove(move))
    return;
  pushMove(move);
  if (isRecording()) {
    U8 block[DemoMoveBlockSize];
    encodeDemoMove(mMoveList.last(), block);
    recordBlock(DemoMoveBlock, DemoMoveBlockSize, block);
  }
}

void GameConnection::getMoveList(Move** moves, U32* count) {
  if (isConnectionToServer()) {
    // Each new move runs once, right after it was collected.
    const U32 start = mLastClientMove - mFirstMoveIndex;
    *moves = mMoveList.address() + start;
    *count = mMoveList.size() - start;
    return;
  }
  // The server runs at most its credit; the moves beyond it are dropped.
  U32 n = mMoveList.size();
  if (n > mMoveCredit)
    n = mMoveCredit;
  mMoveCredit -= n;
  mMoveList.decrement(mMoveList.size() - n);
  *moves = mMoveList.address();
  *count = n;
}

void GameConnection::clearMoves(U32 count) {
  if (isConnectionToServer()) {
    mLastClientMove += count;
    return;
  }
  if (count > mMoveList.size())
    count = mMoveList.size();
  if (count == mMoveList.size())
    mMoveList.clear();
  else
    while (count--)
      mMoveList.pop_front();
}

bool GameConnection::areMovesPending() {
  if (isConnectionToServer())
    return mFirstMoveIndex + mMoveList.size() != mLastClientMove;
  return !mMoveList.empty();
}

void GameConnection::incMoveCredit(U32 ticks) {
  mMoveCredit += ticks;
  if (mMoveCredit > MaxMoveCredit)
    mMoveCredit = MaxMoveCredit;
  if (mControlObject.isNull())
    mMoveList.clear();
}

bool GameConnection::isBacklogged() {
  if (!isConnectionToServer())
    return false;
  return mLastClientMove - mFirstMoveIndex == mMoveList.size() &&
         mMoveList.size() >= BackloggedMoves;
}

void GameConnection::moveWritePacket(BitStream* stream) {
  const U32 size = mMoveList.size();
  U32 skip = 0;
  while (skip < size && mMoveList[skip].sendCount >= MaxMoveSends)
    skip++;
  if (size != 0 && skip == size)
    skip = size - 1;  // the newest move always goes out
  U32 count = size - skip;
  if (count > MaxMoveCount)
    count = MaxMoveCount;
  const U32 start = mLastMoveAck + skip;
  stream->writeInt(S32(start), 32);
  stream->writeInt(S32(count), 5);
  for (U32 i = 0; i < count; i++) {
    Move& move = mMoveList[skip + i];
    move.sendCount++;
    move.pack(stream);
  }
}

void GameConnection::moveReadPacket(BitStream* stream) {
  U32 start = U32(stream->readInt(32));
  U32 count = U32(stream->readInt(5));
  const S32 skip = S32(mLastMoveAck - start);
  if (skip < 0) {
    // Moves were lost on the way: continue from the new index.
    mLastMoveAck = start;
  } else {
    const U32 dup = U32(skip) > count ? count : U32(skip);
    Move ignored;
    for (U32 i = 0; i < dup; i++)
      ignored.unpack(stream);
    start += dup;
    count -= dup;
  }
  for (U32 i = 0; i < count && !stream->getError(); i++) {
    Move move;
    move.unpack(stream);
    move.id = start + i;
    move.sendCount = 0;
    mMoveList.push_back(move);
  }
  mLastMoveAck += count;
}

void GameConnection::ackMoves(U32 ackIndex) {
  if (ackIndex < mFirstMoveIndex)
    ackIndex = mFirstMoveIndex;
  if (mLastClientMove < ackIndex)
    mLastClientMove = ackIndex;
  mLastMoveAck = ackIndex;
  while (mFirstMoveIndex < ackIndex) {
    if (mMoveList.empty()) {
      // The server acknowledged moves this side never made (a corrupt packet): keep counting.
      mFirstMoveIndex = ackIndex;
      break;
    }
    mMoveList.pop_front();
    mFirstMoveIndex++;
  }
}
