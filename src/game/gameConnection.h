// The game's connection: one end of a client-server `NetConnection` that adds the connect
// handshake of the game, the player's moves, the control and camera objects with the camera
// queries of the client's view, the game part of every packet, the black-out fade, lag
// detection, sounds and the datablock transmission.
//
// Sides: the client keeps one connection, the connection to the server; the server keeps one
// for every client, each a member of the client group. On this console both ends live in the
// same program (the local pair), but every exchange still runs through the handshake, packets
// and events.
//
// Connect request, after the connection layer's class group and class CRC (strings at most 255
// characters, 32-bit values as four little-endian bytes):
//   string game string | u32 current protocol | u32 minimum protocol | string join password |
//   u32 argument count n (at most 16) | n strings
// Connect accept: u32 the protocol version the server chose.
//
// Game part of a packet (ahead of the connection layer's events and ghosts):
//   client -> server: flag view blend is 0 | u32 control checksum | move block (moveManager.h) |
//     flag first person changed [+ flag] | flag fov changed [+ int(8) fov, 1..179]
//   server -> client: int(32) move acknowledgement | flag flashes [flag + float(7) damage flash,
//     flag + float(7) white-out / 1.5] | flag control [flag full state: int(12) ghost index +
//     object data | else three 32-bit floats, the control position and compression point] |
//     flag camera [int(12) ghost index + object data] | flag first person changed [+ flag] |
//     flag fov changed [+ int(8)]
//
// Events (server to client only, gameConnectionEvents.cpp): one datablock, a 2D sound, a 3D
// sound and the mission CRC. Connection messages 6 (datablocks sent) and 7 (datablocks loaded)
// carry the transmission's sequence.
//
// Main thread only.
#ifndef KALVO_GAME_GAMECONNECTION_H
#define KALVO_GAME_GAMECONNECTION_H

#include "core/tVector.h"
#include "game/moveManager.h"
#include "game/objects/shapeBase.h"
#include "math/mMatrix.h"
#include "net/netConnection.h"

class AudioProfile;
class SimDataBlock;

// The record stored by setAuthInfo: one byte, then 32 bytes.
struct AuthInfo {
  U8 kind;
  U8 data[32];
};

class GameConnection : public NetConnection {
  typedef NetConnection Parent;

public:
  enum : U32 {
    CurrentProtocolVersion = 12,
    MinRequiredProtocolVersion = 12,
    MaxConnectArgs = 16,
    DisconnectReasonSize = 256,
    DataBlockWindow = 16,  // datablock events outstanding at most
    DataBlocksDoneMessage = 6,
    DataBlocksDownloadDoneMessage = 7,
  };

  // The per-packet record: the camera field of view written in that packet, -1 when none, and
  // whether it carried a new control object's full state.
  struct GamePacketNotify : public NetConnection::PacketNotify {
    S32 cameraFov = 0;
    bool newControl = false;
  };

  GameConnection();
  ~GameConnection() override;
  DECLARE_CONOBJECT(GameConnection);
  static void consoleInit();

  // ---- Handshake and connection life ------------------------------------------------------
  // Copies of the first min(argc, 16) arguments; earlier ones are freed.
  void setConnectArgs(U32 argc, const char** argv);
  // A copy, never printed or logged; an earlier one is freed.
  void setJoinPassword(const char* password);
  U32 getConnectArgCount() const { return mConnectArgc; }
  const char* getConnectArg(U32 i) const { return i < mConnectArgc ? mConnectArgv[i] : nullptr; }
  void setDisconnectReason(const char* reason);
  const char* getDisconnectReason() const { return mDisconnectReason; }

  bool onAdd() override;
  void onRemove() override;
  bool canRemoteCreate() override { return true; }
  void onTimedOut() override;
  void onConnectTimedOut() override;
  void onDisconnect(const char* reason) override;
  void onConnectionRejected(const char* reason) override;
  void onConnectionEstablished(bool initiated) override;
  void handleStartupError(const char* reason) override;
  void writeConnectRequest(BitStream* stream) override;
  bool readConnectRequest(BitStream* stream, const char** rejectReason) override;
  void writeConnectAccept(BitStream* stream) override;
  bool readConnectAccept(BitStream* stream, const char** rejectReason) override;
  void connectionError(const char* message) override;
  void doneScopingScene() override {}

  // ---- Control and camera -------------------------------------------------------------------
  void setControlObject(ShapeBase* obj);
  ShapeBase* getControlObject() const { return mControlObject; }
  void setCameraObject(ShapeBase* obj);
  // The control object when there is one and either no camera object or first person is set;
  // otherwise the camera object (possibly none).
  ShapeBase* getCameraObject();
  // dt in seconds: 0 leaves the view blend and the chase queue where they are.
  bool getControlCameraTransform(F32 dt, MatrixF* mat);
  // Degrees.
  bool getControlCameraFov(F32* fov);
  bool isValidControlCameraFov(F32 fov);
  bool setControlCameraFov(F32 fov);
  bool getControlCameraVelocity(Point3F* vel);
  void setFirstPerson(bool firstPerson);
  // True when the view blend is exactly 0.
  bool isFirstPerson() const { return mCameraPos == 0; }
  F32 getViewBlend() const { return mCameraPos; }
  bool getFirstPersonFlag() const { return mFirstPerson; }
  // Sets the chase queue's size (shared by all connections); false when unchanged or 0. The
  // queue delays the view by one entry per frame, so a size is clamped to MaxChaseQueueSize.
  static bool setChaseQueueSize(S32 size);
  // About 17 s of frames at 60 Hz, 64 KiB of matrices.
  static constexpr S32 MaxChaseQueueSize = 1024;
  static S32 getChaseQueueSize() { return sChaseQueueSize; }

  void setBlackOut(bool toBlack, S32 durationMs);
  F32 getBlackOut();
  F32 getDamageFlash() const { return mDamageFlash; }
  F32 getWhiteOut() const { return mWhiteOut; }

  void play2D(const AudioProfile* profile);
  void play3D(const AudioProfile* profile, const MatrixF* transform);

  // Once per frame on the connection to the server.
  void detectLag();
  bool isLagIconShown() const { return mLagIconShown; }
  U32 getLastAckTime() const { return mLastAckTime; }
  static S32 smLagThresholdMS;

  // The connection to the server when it is a game connection, else null.
  static GameConnection* getConnectionToServer();
  // The same under the name the script function and the client's views use.
  static GameConnection* getServerConnection() { return getConnectionToServer(); }
  // True when obj is the control object of the connection to the server, or the object that
  // control object is mounted on: the shapes a client draws at its finest detail.
  static bool isLocalControlOrCarrier(const ShapeBase* obj);
  // Gives the 3D view the connection to the server's control camera transform.
  static void installViewServices();
  // The server-side end of the local pair when it is a game connection, else null.
  static GameConnection* getLocalClientConnection();

  bool isAIControlled() const { return mAIControlled; }
  U32 getDataBlockSequence() const { return mDataBlockSequence; }
  void setDataBlockSequence(U32 seq) { mDataBlockSequence = seq; }
  S32 getDataBlockModifiedKey() const { return mDataBlockModifiedKey; }
  void setDataBlockModifiedKey(S32 key) { mDataBlockModifiedKey = key; }
  S32 getMaxDataBlockModifiedKey() const { return mMaxDataBlockModifiedKey; }
  void setMaxDataBlockModifiedKey(S32 key) { mMaxDataBlockModifiedKey = key; }
  void setMissionCRC(U32 crc) { mMissionCRC = crc; }
  U32 getMissionCRC() const { return mMissionCRC; }
  const AuthInfo* getAuthInfo() const { return mAuthInfo; }
  void setAuthInfo(const AuthInfo* info);

  // ---- Moves (gameConnectionMoves.cpp) --------------------------------------------------------
  enum : U32 {
    MaxMoveQueueSize = 45,  // a longer queue takes no new move
    MaxMoveCredit = 30,
    MaxMoveCount = 30,      // moves in one packet
    BackloggedMoves = 30,
    MaxMoveSends = 4,       // a move sent this often is skipped, unless it is the newest
  };
  void collectMove(U32 time);
  bool getNextMove(Move& move);
  void pushMove(const Move& move);
  virtual void getMoveList(Move** moves, U32* count);
  virtual void clearMoves(U32 count);
  virtual bool areMovesPending();
  void incMoveCredit(U32 ticks);
  bool isBacklogged();
  void moveWritePacket(BitStream* stream);
  void moveReadPacket(BitStream* stream);
  // The server's acknowledgement as the client reads it: drops the moves it covers.
  void ackMoves(U32 ackIndex);
  // The first move index the server has not run yet (server side).
  U32 getMoveAckIndex() const { return mLastMoveAck - mMoveList.size(); }
  const Vector<Move>& getMoves() const { return mMoveList; }
  U32 getMoveCredit() const { return mMoveCredit; }
  U32 getLastMoveAck() const { return mLastMoveAck; }
  U32 getFirstMoveIndex() const { return mFirstMoveIndex; }
  U32 getLastClientMove() const { return mLastClientMove; }

  // ---- Packets (gameConnectionPackets.cpp) ----------------------------------------------------
  PacketNotify* allocNotify() override;
  void writePacket(BitStream* stream, PacketNotify* note) override;
  void readPacket(BitStream* stream) override;
  void packetReceived(PacketNotify* note) override;
  void packetDropped(PacketNotify* note) override;
  U32 getLastControlChecksum() const { return mLastControlObjectChecksum; }
  bool isFovChanged() const { return mUpdateCameraFov; }
  bool isFirstPersonChanged() const { return mUpdateFirstPerson; }
  F32 getCameraFovSetting() const { return mCameraFov; }

  // ---- Events and datablocks (gameConnectionEvents.cpp) ---------------------------------------
  void handleConnectionMessage(U32 message, U32 sequence, U32 count) override;
  void fileDownloadSegmentComplete() override;
  // Starts a transmission of the datablock group under `sequence`.
  void transmitDataBlocks(U32 sequence);
  void preloadDataBlock(SimDataBlock* block);
  // Takes a datablock about to be deleted out of the preload list.
  void forgetPendingDataBlock(SimDataBlock* block);
  void preloadNextDataBlock(bool mayDownload);
  U32 getPendingPreloadCount() const { return mDataBlockLoadList.size(); }

  // ---- Demos (gameConnectionDemo.cpp) ---------------------------------------------------------
  // Start block after the connection layer's framing: the datablocks (flag + datablock event
  // each, clear flag), first person (byte), view blend and blend speed (F32), acknowledged index,
  // next move to run, list base index (U32 each), "$Client::MissionFile" (string), the move count
  // (U32) and the moves, the "demo" fields (flag + rest of the name + value each, clear flag), the
  // connection layer's block, the control object's ghost index (S32, -1 none) and full state, the
  // camera object's ghost index and full state (not repeated when it is the control object).
  void writeDemoStartBlock(ResizeBitStream* stream) override;
  bool readDemoStartBlock(BitStream* stream) override;
  void handleRecordedBlock(U32 type, U32 size, void* data) override;
  void demoPlaybackComplete() override;
  // Move block (type 2): the move record in 64 bytes, big-endian, as the console lays it out:
  // px py pz (S32) pyaw ppitch proll (U32) x y z yaw pitch roll (F32) id sendCount (U32)
  // freeLook, trigger 0-5 (one byte each) and a pad byte.
  enum : U32 { DemoMoveBlock = 2, DemoMoveBlockSize = 64 };
  static void encodeDemoMove(const Move& move, U8 out[DemoMoveBlockSize]);
  static void decodeDemoMove(const U8 in[DemoMoveBlockSize], Move* move);
  // Whether the last recorded block handled was a move (the client tick's demo step).
  bool takeDemoMoveHandled() {
    const bool handled = mDemoMoveHandled;
    mDemoMoveHandled = false;
    return handled;
  }
  // playDemo: the connection becomes the connection to the server and plays the file; false
  // (the connection deleted, "Unable to open demo file %s.") when it cannot be played.
  bool playDemo(const char* fileName);

  // Posts the mission's CRC to the client.
  void postMissionCRC(U32 crc);
  // The connection layer's error buffer (ErrorBufferSize characters), for preloads.
  static char* getErrorBuffer() { return mErrorBuffer; }

protected:
  // Makes the control or the camera object (`slot`) obj, with the taking-away rules.
  void setObjectSlot(SimObjectPtr<ShapeBase>& slot, SimObjectPtr<ShapeBase>& other,
                     ShapeBase* obj);
  void updateScopeObject();
  void freeConnectArgs();
  // The last shape of the camera object's control chain (null without a camera object).
  ShapeBase* getCameraChainEnd();

  SimObjectPtr<ShapeBase> mControlObject;
  SimObjectPtr<ShapeBase> mCameraObject;
  U32 mDataBlockSequence = 0;
  char mDisconnectReason[DisconnectReasonSize] = {};
  U32 mMissionCRC = 0xFFFFFFFFu;
  U32 mLastClientChecksumReset = 0;
  S32 mDataBlockModifiedKey = 0;
  S32 mMaxDataBlockModifiedKey = 0;
  bool mFirstPerson = true;
  bool mUpdateFirstPerson = false;
  bool mUpdateCameraFov = false;
  F32 mCameraFov = 90.0f;
  F32 mCameraPos = 0.0f;  // view blend, 0 first person .. 1 third person
  F32 mCameraSpeed = 10.0f;
  U32 mConnectArgc = 0;
  char* mConnectArgv[MaxConnectArgs] = {};
  char* mJoinPassword = nullptr;
  U32 mLastMoveAck = 0;
  U32 mLastClientMove = 0;
  U32 mFirstMoveIndex = 0;
  U32 mMoveCredit = MaxMoveCredit;
  U32 mLastControlObjectChecksum = 0;
  // On the server, the control object whose full state was last sent: another one is sent in
  // full even when its checksum equals the client's (two objects may write equal data).
  SimObjectPtr<ShapeBase> mControlSent;
  Vector<SimDataBlock*> mDataBlockLoadList;
  Vector<Move> mMoveList;
  bool mAIControlled = false;
  bool mDemoMoveHandled = false;
  AuthInfo* mAuthInfo = nullptr;
  U32 mLastAckTime = 0;
  bool mLagIconShown = false;
  F32 mDamageFlash = 0;
  F32 mWhiteOut = 0;
  F32 mBlackOut = 0;
  S32 mBlackOutTimeMS = 0;
  U32 mBlackOutStartTimeMS = 0;
  bool mFadeToBlack = false;

  static S32 sChaseQueueSize;
  static MatrixF* sChaseQueue;
  static S32 sChaseQueueHead;
  static S32 sChaseQueueTail;
};

#endif
