// The game connection's readers of outside input: the first byte picks the reader, the rest is
// its input, in a block of its own so that a read past it is seen by the address sanitizer.
//   0 connect request read by a fresh server end, after the connection layer's own fields
//     (class group and class CRC), which the target writes itself    1 connect accept
//   2 the server's packet read by the client of a local pair whose control object is ghosted
//   3 the client's packet read by the server end of that pair
//   (2 and 3: the control object is a static shape, an observer camera when the first byte
//   divided by 5 is odd, or a player on the demo player shape when it is 2 more than a multiple
//   of 4)
//   4 a move block read by a server queue
// Oracles: no crash; the connection's error is empty or one of the engine's texts; a refused
// request names its reason; a server queue never holds more moves than were read.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "game/gameConnection.h"
#include "game/camera.h"
#include "game/objects/staticShape.h"
#include "game/player/player.h"
#include "shapes/tsShape.h"
#include "net/netInterface.h"
#include "scene/sceneGraph.h"
#include "tests/src/net/netTestSupport.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: game_packet: %s\n", what);
  abort();
}

// The engine's texts for bad input: "Invalid Packet." (capital P) is the event reader's for an
// event class sent in the wrong direction, the file chunk text the download's.
bool acceptable(const char* error) {
  // The ghost records in a server packet refuse with their own "Invalid packet ..." texts
  // ("Invalid packet (polyhedron).", a player's "(player state).").
  return !error[0] || !strncmp(error, "Invalid packet", 14) || !strcmp(error, "Invalid Packet.") ||
         !strcmp(error, "Invalid file chunk from server.") ||
         !strcmp(error, "Invalid packet from server.") ||
         !strcmp(error, "Invalid packet GameBase::unpackUpdate()") ||
         !strcmp(error, "Invalid packet (mounted images).") ||
         !strcmp(error, "Invalid packet in SimDataBlockEvent::unpack()") ||
         !strcmp(error, "Invalid control object");
}

const char* const kReasons[] = {"CHR_INVALID", "CHR_GAME", "CHR_PROTOCOL_LESS",
                                "CHR_PROTOCOL_GREATER", "CHR_PASSWORD", "CR_INVALID_ARGS",
                                "CHR_PROTOCOL"};

bool knownReason(const char* reason) {
  if (!reason)
    return false;
  for (const char* r : kReasons)
    if (!strcmp(r, reason))
      return true;
  return false;
}

enum ControlKind { ControlShape, ControlCamera, ControlPlayer };

void readPair(bool serverSide, ControlKind kind, BitStream* stream) {
  if (!GNet)
    new DemoNetInterface;
  const bool ownGraphs = !gClientSceneGraph;
  if (ownGraphs)
    SceneGraph::createGraphs();
  Con::evaluate("datablock StaticShapeData(FuzzPacketData) { mass = 1; };"
                "datablock CameraData(FuzzCameraData) { mass = 1; };"
                "datablock PlayerData(FuzzPlayerData) { shapeFile = \"world/player.dts\"; };",
                false, nullptr);
  ShapeBaseData* data = nullptr;
  const char* const names[] = {"FuzzPacketData", "FuzzCameraData", "FuzzPlayerData"};
  Sim::findObject(names[kind], data);
  if (!data)
    fail("no datablock for the control object");
  GameConnection* client = new GameConnection;
  client->registerObject();
  if (client->connectLocal()[0] != 0)
    fail("no local pair");
  GameConnection* server = GameConnection::getLocalClientConnection();
  ShapeBase* shape = kind == ControlCamera   ? static_cast<ShapeBase*>(new Camera)
                     : kind == ControlPlayer ? static_cast<ShapeBase*>(new Player)
                                             : new StaticShape;
  shape->setDataBlock(data);
  shape->registerObject();
  const U32 shapeId = shape->getId();
  server->setControlObject(shape);
  server->activateGhosting();
  netStep(64);
  GameConnection* reader = serverSide ? server : client;
  const U32 readerId = reader->getId();
  NetConnection::setLastError("%s", "");
  reader->readPacket(stream);
  if (Sim::findObject(readerId) && !acceptable(NetConnection::getLastError()))
    fail(NetConnection::getLastError());
  // Connections (and with them the client's ghosts) and the shape go before the scene graphs.
  while (NetConnection* c = NetConnection::getConnectionList())
    c->deleteObject();
  if (SimObject* s = Sim::findObject(shapeId))
    s->deleteObject();
  SimDataBlock::deleteAll();
  if (ownGraphs)
    SceneGraph::destroyGraphs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // The player's datablock loads the demo player shape.
  static const bool shape = [] {
    registerShapeResourceConstructor();
    return fuzz::copyDemoDiscFile("disc/world/player.dts", "world/player.dts");
  }();
  (void)shape;
  if (size == 0)
    return 0;
  netTestStartOnce();
  Sim::init();
  std::vector<U8> bytes;
  if (data[0] % 5 == 0) {
    bytes.resize(8 + size);
    BitStream head(bytes.data(), S32(bytes.size()));
    head.write(U32(0));
    head.write(U32(AbstractClassRep::getClassCRC(0)));
    head.writeBits(S32((size - 1) * 8), data + 1);
    bytes.resize(8 + size - 1);
  } else {
    bytes.assign(data + 1, data + size);
  }
  BitStream stream(bytes.data(), S32(bytes.size()));
  switch (data[0] % 5) {
  case 0: {
    GameConnection* server = new GameConnection;
    server->registerObject();
    const char* reason = nullptr;
    if (!server->readConnectRequest(&stream, &reason) && !knownReason(reason))
      fail("a refused request without a known reason");
    if (server->getConnectArgCount() > GameConnection::MaxConnectArgs)
      fail("more than 16 connect arguments");
    break;
  }
  case 1: {
    GameConnection* client = new GameConnection;
    client->registerObject();
    const char* reason = nullptr;
    if (!client->readConnectAccept(&stream, &reason) && !knownReason(reason))
      fail("a refused accept without a known reason");
    break;
  }
  case 2:
  case 3:
    readPair(data[0] % 5 == 3,
             (data[0] / 5) % 2 == 1   ? ControlCamera
             : (data[0] / 5) % 4 == 2 ? ControlPlayer
                                      : ControlShape,
             &stream);
    break;
  default: {
    GameConnection* server = new GameConnection;
    server->registerObject();
    server->moveReadPacket(&stream);
    if (server->getMoves().size() > 31)
      fail("more moves queued than one block holds");
    break;
  }
  }
  Sim::shutdown();
  return 0;
}
