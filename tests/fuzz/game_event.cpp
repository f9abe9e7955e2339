// The game connection's events as a client receives them: the first byte picks the event, the
// rest is its body, in a block of its own so that a read past it is seen by the address
// sanitizer. Read by `unpack` on a client connection and, when that leaves no error, run by
// `process`.
//   0 a datablock event as it stands (flag, id, class id, index, total, data)
//   1 a datablock event of the class the second byte picks from kClasses (every datablock
//     class of the datablock fuzz table and the sound ones), the third byte its id; the rest is
//     the datablock's data
//   2 a 2D sound   3 a 3D sound   4 the mission CRC
//   5 a lightning strike   6 a weather lightning strike (the client has no ghosts: every
//     storm and target index is refused, and nothing is struck)
// Oracles: no crash; unpack's error is empty or starts "Invalid packet" (the event's own
// "Invalid packet in SimDataBlockEvent::unpack()", after which it holds no object, or its
// datablock's); a received datablock is registered inside the
// datablock ids and belongs to the connection; any error text stays terminated in its buffer;
// a strike event resolves no storm and no target.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "game/gameConnection.h"
#include "fx/lightning.h"
#include "fx/weatherLightning.h"
#include "game/gameConnectionEvents.h"
#include "tests/src/net/netTestSupport.h"

namespace {

const char* const kClasses[] = {"ShapeBaseData", "StaticShapeData", "GameBaseData",
                                "AudioDescription", "AudioProfile", "ShapeBaseImageData"};
constexpr U32 kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

void fail(const char* what) {
  fprintf(stderr, "fuzz: game_event: %s\n", what);
  abort();
}

void checkError() {
  if (strnlen(NetConnection::getLastError(), NetConnection::ErrorBufferSize) >=
      NetConnection::ErrorBufferSize)
    fail("an unterminated error text");
}

void runDataBlock(GameConnection* client, BitStream* stream) {
  SimDataBlockEvent* event = new SimDataBlockEvent;
  event->unpack(client, stream);
  const char* error = NetConnection::getLastError();
  if (error[0]) {
    // The event's own refusal of a bad class keeps no object; a datablock's own refusal of its
    // data ("Invalid packet (ParticleEmitterData).") leaves it to the event, which frees it.
    if (strncmp(error, "Invalid packet", 14) != 0)
      fail(error);
    if (!strcmp(error, "Invalid packet in SimDataBlockEvent::unpack()") && event->mObj)
      fail("an object kept after a bad class");
  } else if (event->mObj) {
    const U32 id = event->mObjId;
    if (id < FirstDataBlockId || id > LastDataBlockId)
      fail("a datablock id outside 3..1026");
    event->process(client);
    checkError();
    if (SimObject* object = Sim::findObject(id)) {
      if (!dynamic_cast<SimDataBlock*>(object))
        fail("something else than a datablock under a datablock id");
    }
  }
  delete event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  netTestStartOnce();
  Sim::init();
  // Ids 3 and 4: a datablock of each shape class, for the in-place updates.
  Con::evaluate("datablock ShapeBaseData(FuzzEventShape) { mass = 1; };"
                "datablock StaticShapeData(FuzzEventStatic) { mass = 1; };",
                false, nullptr);
  GameConnection* client = new GameConnection;
  client->registerObject();
  client->setIsConnectionToServer();
  NetConnection::setLastError("%s", "");
  const U32 mode = data[0] % 7;
  std::vector<U8> bytes;
  if (mode == 1) {
    // The event's own fields, then the rest of the input as the datablock's data.
    const U8 pick = size > 1 ? data[1] : 0;
    const U8 id = size > 2 ? data[2] : 0;
    const size_t skip = size > 3 ? 3 : size;
    U8 head[16] = {};
    BitStream w(head, sizeof(head));
    w.writeFlag(true);
    w.writeInt(id, DataBlockObjectIdBitSize);
    const AbstractClassRep* rep = AbstractClassRep::findClassRep(kClasses[pick % kClassCount]);
    w.writeClassId(rep ? U32(rep->getClassId(0)) : 0, NetClassTypeDataBlock, 0);
    w.writeInt(0, 10);
    w.writeInt(1, 11);
    const U32 headBits = w.getBitPosition();
    bytes.resize((headBits + 7) / 8 + (size - skip) + 1);
    BitStream all(bytes.data(), S32(bytes.size()));
    all.writeBits(S32(headBits), head);
    all.writeBits(S32((size - skip) * 8), data + skip);
    bytes.resize((all.getBitPosition() + 7) / 8);
  } else {
    bytes.assign(data + 1, data + size);
  }
  BitStream stream(bytes.data(), S32(bytes.size()));
  switch (mode) {
  case 0:
  case 1:
    runDataBlock(client, &stream);
    break;
  case 2: {
    Sim2DAudioEvent event;
    event.unpack(client, &stream);
    event.process(client);
    break;
  }
  case 3: {
    Sim3DAudioEvent event;
    event.unpack(client, &stream);
    event.process(client);
    break;
  }
  case 5: {
    LightningStrikeEvent event;
    event.unpack(client, &stream);
    if (event.lightning || event.target)
      fail("a strike resolved a ghost the client does not have");
    event.process(client);
    break;
  }
  case 6: {
    WeatherLightningStrikeEvent event;
    event.unpack(client, &stream);
    if (event.lightning)
      fail("a weather strike resolved a ghost the client does not have");
    event.process(client);
    break;
  }
  default: {
    SetMissionCRCEvent event;
    event.unpack(client, &stream);
    event.process(client);
    break;
  }
  }
  Sim::shutdown();
  return 0;
}
