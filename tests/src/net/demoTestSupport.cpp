// Demo test support (demoTestSupport.h).
#include "demoTestSupport.h"

#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "core/resManager.h"
#include "net/netInterface.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

IMPLEMENT_CONOBJECT(DemoConnection);
// These are static so that the results can still be read after playback has deleted its
// connection. They are also shared by both halves of a local pair and carry over until someone
// resets them.
std::vector<std::string> DemoConnection::blocks;
U32 DemoConnection::dropToClient = 0;
U32 DemoConnection::completed = 0;
std::vector<std::string> DemoConnection::finalGhosts;

// Writes go to the end of the vector, which is why its size serves as both position and stream
// size. The vector must outlive the stream.
bool VectorStream::_write(U32 size, const void* data) {
  const U8* b = static_cast<const U8*>(data);
  mOut->insert(mOut->end(), b, b + size);
  return true;
}

void DemoConnection::writePacket(BitStream* stream, PacketNotify* note) {
  recordBlock(MoveBlock, 0, nullptr);
  Parent::writePacket(stream, note);
}

// The packet is dropped after it was written, so the sender has already counted it as sent. The
// counter is shared by both halves; the direction check keeps client packets from using it up.
void DemoConnection::sendPacket(BitStream* stream) {
  if (!isConnectionToServer() && dropToClient) {
    dropToClient--;
    return;
  }
  Parent::sendPacket(stream);
}

// The block is logged before passBlocks is looked at, as "0:291" for type 0 with 291 bytes. Move
// blocks send a packet even when passBlocks is false.
void DemoConnection::handleRecordedBlock(U32 type, U32 size, void* data) {
  blocks.push_back(std::to_string(type) + ":" + std::to_string(size));
  if (type == MoveBlock)
    checkPacketSend(true);
  else if (passBlocks)
    Parent::handleRecordedBlock(type, size, data);
}

void DemoConnection::demoPlaybackComplete() {
  completed++;
  // The ghosts must be captured here, while the connection still exists.
  finalGhosts = ghostsOf(this);
}

std::vector<std::string> ghostsOf(NetConnection* c) {
  std::vector<std::string> out;
  // Empty indices are skipped but the index is part of each line, so two lists match only if the
  // ghosts sit at the same indices.
  for (S32 i = 0; i < NetConnection::MaxGhostCount; i++) {
    NetObject* g = c->resolveGhost(i);
    if (!g)
      continue;
    std::string line = std::to_string(i) + " " + g->getClassName();
    if (TestGhost* t = dynamic_cast<TestGhost*>(g))
      line += std::string(" ") + t->mValue + " " + std::to_string(t->mA) + " " +
              std::to_string(t->mB);
    out.push_back(line);
  }
  return out;
}

DemoConnection* startDemoSession(std::vector<TestGhost*>* objs) {
  DemoConnection* client = new DemoConnection;
  client->registerObject();
  Sim::getRootGroup()->addObject(client);
  // connectLocal returns an error text, empty on success. A refusal deletes the connection, so the
  // client pointer must not be used afterwards.
  if (client->connectLocal()[0])
    return nullptr;
  NetConnection* server = client->getRemoteConnection();
  Con::evaluate("$log = \"\"; function clientCmdLog(%a, %b) { $log = $log @ %a @ \"=\" @ %b @ \";\"; }");
  for (const char* v : {"one", "two", "three"}) {
    TestGhost* g = new TestGhost;
    adopt(g);
    g->setValue(v);
    objs->push_back(g);
  }
  Con::evaluate("new SimpleNetObject(DemoSimple);");
  server->activateGhosting();
  netStep(64);
  for (TestGhost* g : *objs)
    server->objectLocalScopeAlways(g);
  // This first command gets the tags across, so that repeating it below needs no mapping events.
  Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'early', 1);");
  netStep(64);
  (*objs)[1]->setA(5);
  netStep(32);

  // The lost event uses tags the client has, so it is one event: the waiting ones follow it
  // without a gap.
  Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'early', 2);");
  // Set just before the step, so the server's next packet, the one carrying 'early' = 2, is the
  // one lost.
  DemoConnection::dropToClient = 1;
  netStep(8);
  Con::evaluate("commandToClient(LocalClientConnection, 'Log', 'wait', 3);"
                "commandToClient(LocalClientConnection, 'Log', 'wait2', 4);");
  // Only the server runs in this tick. The client's half is left to finishDemoSession, so a
  // recording can start in between.
  Platform::advanceTime(8);
  GNet->processServer();
  // Forced sends that the server has not processed yet, which leaves three notifies outstanding.
  for (U32 i = 0; i < 3; i++)
    client->checkPacketSend(true);
  return client;
}

// Call this once, after startDemoSession and with the same client and list. Afterwards objs has
// four entries, and slot 1 is null because that object was deleted.
void finishDemoSession(DemoConnection* client, std::vector<TestGhost*>* objs) {
  NetConnection* server = client->getRemoteConnection();
  // The client's half of the tick that startDemoSession began.
  Sim::advanceTime(8);
  GNet->processClient();
  netStep(64);
  (*objs)[0]->setValue("changed");
  (*objs)[2]->setB(-9);
  Con::evaluate("DemoSimple.setMessage(\"late\");"
                "commandToClient(LocalClientConnection, 'Log', 'late', 5);");
  netStep(64);
  (*objs)[1]->deleteObject();
  (*objs)[1] = nullptr;
  TestGhost* added = new TestGhost;
  adopt(added);
  added->setValue("added");
  objs->push_back(added);
  server->objectLocalScopeAlways(added);
  netStep(128);
}

namespace DemoFuzzDriver {

bool feed(const U8* data, size_t size, std::string* why) {
  const std::filesystem::path dir = std::filesystem::path(hostSettings()->disc) / "demo";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // rescan.
  std::ofstream(dir / "fuzz.dem", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  hostDvdRescan();
  ResourceManager->searchPath("demo");

  DemoConnection* c = new DemoConnection;
  c->registerObject();
  Sim::getRootGroup()->addObject(c);
  c->setIsConnectionToServer();
  // Playback may delete the connection, so it is looked up by id later instead of through c.
  const U32 id = c->getId();
  // Refusing the input is a valid outcome and counts as success; the connection is then still ours
  // to delete.
  if (!c->replayDemoRecord("demo/fuzz.dem")) {
    c->deleteObject();
    return true;
  }
  // Every block takes at least its two-byte word.
  const size_t bound = size / 2 + 2;
  size_t calls = 0;
  // For 10 bytes the bound is 7, so an eighth block that reports more to come makes calls 8 and
  // fails the input.
  while (calls <= bound && c->processNextBlock())
    calls++;
  if (calls > bound) {
    *why = "playback did not end";
    c->deleteObject();
    return false;
  }
  if (Sim::findObject(id)) {
    *why = "the played-back connection was left behind";
    return false;
  }
  return true;
}

// Returns an empty vector if the session cannot start.
std::vector<U8> sampleDemo() {
  std::vector<TestGhost*> objs;
  std::vector<U8> file;
  DemoConnection* client = startDemoSession(&objs);
  if (!client)
    return file;
  // Recording begins between the two halves of the session, so the start block has to carry
  // existing ghosts, strings, waiting events and unacknowledged packets.
  client->recordInto(&file);
  finishDemoSession(client, &objs);
  client->stopRecording();
  return file;
}

}  // namespace DemoFuzzDriver
