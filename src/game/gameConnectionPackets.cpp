// The game part of every packet of a game connection and its notify record (gameConnection.h
// has the layout).
#include "console/console.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/objects/shapeBase.h"
#include "game/processList.h"
#include "platform/platform.h"

namespace {

// Demo recordings get the full control state at least this often (virtual ms).
constexpr U32 kChecksumResetMs = 5000;

// Whole degrees go on the wire: the cast drops the fraction and the clamp keeps the result within
// 1 to 179, which fits 8 bits. So 90.7 goes out as 90, 0.4 as 1 and 200 as 179.
U32 wireFov(F32 fov) {
  S32 v = S32(fov);
  return U32(v < 1 ? 1 : v > 179 ? 179 : v);
}

}  // namespace

// writePacket and packetDropped cast their note to GamePacketNotify without a check, which holds
// because the notes are created here.
NetConnection::PacketNotify* GameConnection::allocNotify() { return new GamePacketNotify; }

// The field order is a contract with readPacket, where the opposite branch reads what this one
// writes. A field added or moved here needs the same change there, or everything after it is read
// from the wrong bit.
void GameConnection::writePacket(BitStream* stream, PacketNotify* note) {
  char stringBuffer[BitStream::StringBufferSize];
  stringBuffer[0] = 0;
  stream->clearCompressionPoint();
  stream->setStringBuffer(stringBuffer);
  GamePacketNotify* notify = static_cast<GamePacketNotify*>(note);

  if (isConnectionToServer()) {
    stream->writeFlag(mCameraPos == 0);
    // Stays 0 without a control object, and once per reset interval while recording. The server
    // compares it with its own checksum and sends the full control state when the two differ.
    U32 checksum = 0;
    if (ShapeBase* control = mControlObject) {
      const U32 now = Platform::getVirtualMilliseconds();
      if (isRecording() && now - mLastClientChecksumReset > kChecksumResetMs) {
        mLastClientChecksumReset = now;
      } else {
        // The checksum is taken at interpolation 0, then the object is interpolated again from the
        // last client delta: a delta of 4 gives 0.5.
        control->interpolateTick(0);
        checksum = control->getPacketDataChecksum(this);
        control->interpolateTick(F32(gClientProcessList.getLastDelta()) * 0.125f);
      }
    }
    stream->write(checksum);
    moveWritePacket(stream);
    if (stream->writeFlag(mUpdateFirstPerson)) {
      stream->writeFlag(mFirstPerson);
      mUpdateFirstPerson = false;
    }
    if (stream->writeFlag(mUpdateCameraFov)) {
      stream->writeInt(S32(wireFov(mCameraFov)), 8);
      mUpdateCameraFov = false;
    }
  } else {
    stream->writeInt(S32(getMoveAckIndex()), 32);
    ShapeBase* control = mControlObject;
    const F32 flash = control ? control->getDamageFlash() : 0.0f;
    const F32 whiteOut = control ? control->getWhiteOut() : 0.0f;
    // With neither effect active this costs a single bit. White-out is divided by 1.5 to fit the
    // 7-bit fraction and multiplied back by the reader: 0.75 travels as about 0.5.
    if (stream->writeFlag(control && (flash != 0 || whiteOut != 0))) {
      if (stream->writeFlag(flash != 0))
        stream->writeFloat(flash, 7);
      if (stream->writeFlag(whiteOut != 0))
        stream->writeFloat(whiteOut / 1.5f, 7);
    }
    const S32 controlIndex = control ? getGhostIndex(control) : -1;
    if (stream->writeFlag(controlIndex != -1)) {
      // Full state goes out for an object this client was not sent last, or when the checksum the
      // client reported differs from the server's. Otherwise the position alone is enough.
      const bool newControl = mControlSent.getObject() != control;
      if (stream->writeFlag(newControl ||
                            control->getPacketDataChecksum(this) != mLastControlObjectChecksum)) {
        notify->newControl = newControl;
        mControlSent = control;
        stream->writeInt(controlIndex, GhostIdBitSize);
        control->writePacketData(this, stream);
      } else {
        const Point3F pos = control->getPosition();
        stream->write(pos.x);
        stream->write(pos.y);
        stream->write(pos.z);
        stream->setCompressionPoint(pos);
      }
    }
    ShapeBase* camera = mCameraObject;
    // A camera that is also the control object is left out, and the client then clears its camera
    // object.
    const S32 cameraIndex = camera && camera != control ? getGhostIndex(camera) : -1;
    if (stream->writeFlag(cameraIndex != -1)) {
      stream->writeInt(cameraIndex, GhostIdBitSize);
      camera->writePacketData(this, stream);
    }
    if (stream->writeFlag(mUpdateFirstPerson)) {
      stream->writeFlag(mFirstPerson);
      mUpdateFirstPerson = false;
    }
    // -1 records that this packet carries no field of view, so packetDropped has nothing to
    // repeat.
    notify->cameraFov = -1;
    if (stream->writeFlag(mUpdateCameraFov)) {
      notify->cameraFov = S32(wireFov(mCameraFov));
      stream->writeInt(notify->cameraFov, 8);
      mUpdateCameraFov = false;
    }
  }

  Parent::writePacket(stream, note);
  stream->clearCompressionPoint();
  // The string buffer lives on this function's stack, so the stream must let go of it before
  // returning, but not before the parent has written its part.
  stream->setStringBuffer(nullptr);
}

// A ghost index of the server's packet as a shape of this client; null (and the connection's
// error set) when it names none: the object data that follows cannot be skipped.
static ShapeBase* readShapeGhost(GameConnection* connection, BitStream* stream) {
  const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
  ShapeBase* shape = dynamic_cast<ShapeBase*>(connection->resolveGhost(index));
  if (!shape)
    NetConnection::setLastError("Invalid packet.");
  return shape;
}

void GameConnection::readPacket(BitStream* stream) {
  char stringBuffer[BitStream::StringBufferSize];
  stringBuffer[0] = 0;
  stream->clearCompressionPoint();
  stream->setStringBuffer(stringBuffer);
  // The script callback below may delete this connection; the guard tells whether members may
  // still be touched afterwards.
  LiveGuard live(getLiveToken());
  bool ok = true;

  if (isConnectionToServer()) {
    // This has to precede the control state, which rewinds mLastClientMove to the acknowledgement
    // set here. With an acknowledgement of 10 and mLastClientMove at 14, moves 10 to 13 run again.
    ackMoves(U32(stream->readInt(32)));
    mDamageFlash = mWhiteOut = 0;
    if (stream->readFlag()) {
      if (stream->readFlag())
        mDamageFlash = stream->readFloat(7);
      if (stream->readFlag())
        mWhiteOut = stream->readFloat(7) * 1.5f;
    }
    if (stream->readFlag()) {
      if (stream->readFlag()) {
        // The server's copy differs: the unacknowledged moves run again on the corrected state.
        mLastClientMove = mLastMoveAck;
        // Noted before setControlObject changes it, so that the callback runs only on going from
        // no control object to one, and after the object's state was read.
        const bool hadControl = !mControlObject.isNull();
        ShapeBase* shape = readShapeGhost(this, stream);
        ok = shape != nullptr;
        if (ok) {
          if (mControlObject.getObject() != shape)
            setControlObject(shape);
          shape->readPacketData(this, stream);
          if (!hadControl)
            Con::executef(this, 1, "initialControlSet");
          ok = live.alive();
        }
      } else {
        // The position is not applied to the object; it only gives the stream the same compression
        // point the server used for the rest of the packet.
        Point3F pos;
        stream->read(&pos.x);
        stream->read(&pos.y);
        stream->read(&pos.z);
        stream->setCompressionPoint(pos);
      }
    }
    if (ok) {
      if (stream->readFlag()) {
        ShapeBase* shape = readShapeGhost(this, stream);
        ok = shape != nullptr;
        if (ok) {
          setCameraObject(shape);
          shape->readPacketData(this, stream);
        }
      } else {
        setCameraObject(nullptr);
      }
    }
    if (ok) {
      if (stream->readFlag()) {
        mFirstPerson = stream->readFlag();
        mUpdateFirstPerson = false;
      }
      if (stream->readFlag()) {
        const S32 fov = stream->readInt(8);
        setControlCameraFov(F32(fov));
        F32 applied;
        // A pending update is dropped only if the control object took the received value, compared
        // in whole degrees. If it settled on another one, the flag stays as it was.
        if (getControlCameraFov(&applied) && S32(applied) == fov)
          mUpdateCameraFov = false;
        GameSetCameraFov(F32(fov));
      }
    }
  } else {
    mCameraPos = stream->readFlag() ? 0.0f : 1.0f;
    stream->read(&mLastControlObjectChecksum);
    moveReadPacket(stream);
    if (stream->readFlag()) {
      mFirstPerson = stream->readFlag();
      mUpdateFirstPerson = false;
    }
    if (stream->readFlag()) {
      // Eight bits can hold 0 to 255, so the value is brought back into 1 to 179 before use.
      S32 fov = stream->readInt(8);
      fov = fov < 1 ? 1 : fov > 179 ? 179 : fov;
      setControlCameraFov(F32(fov));
      F32 applied;
      if (getControlCameraFov(&applied) && S32(applied) == fov)
        mUpdateCameraFov = false;
    }
  }

  // After a failure the stream does not stand at the start of the parent's part, so that part is
  // not read at all.
  if (ok && live.alive() && !getLastError()[0] && !stream->getError())
    Parent::readPacket(stream);
  stream->clearCompressionPoint();
  stream->setStringBuffer(nullptr);
}

void GameConnection::packetReceived(PacketNotify* note) {
  mLastAckTime = Sim::getCurrentTime();
  Parent::packetReceived(note);
}

void GameConnection::packetDropped(PacketNotify* note) {
  LiveGuard live(getLiveToken());
  Parent::packetDropped(note);
  if (!live.alive())
    return;
  GamePacketNotify* notify = static_cast<GamePacketNotify*>(note);
  // Only the flag is raised again: the next packet carries the field of view current at that time,
  // not the lost one.
  if (notify->cameraFov != -1)
    mUpdateCameraFov = true;
  // The client may not know its new control object: send it in full again.
  if (notify->newControl)
    mControlSent = nullptr;
}
