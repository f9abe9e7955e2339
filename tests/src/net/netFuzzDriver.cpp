// One fuzz input into the network layer (netFuzzDriver.h).
#include "netFuzzDriver.h"

#include <string.h>

#include <sstream>

#include "console/console.h"
#include "net/netInterface.h"
#include "netTestSupport.h"

namespace {

U32 gErrors = 0;
U32 gHandled = 0;

// The local pair of one input: the client half (the server half is its remote connection).
TestConnection* makeLocalPair() {
  TestConnection* c = new TestConnection;
  c->registerObject();
  Sim::getRootGroup()->addObject(c);
  const U32 id = c->getId();
  c->connectLocal();
  return dynamic_cast<TestConnection*>(Sim::findObject(id));
}

// Objects the warm-up ghosts; deleted with the input.
std::vector<U32> gWarmObjects;

// A little traffic first, so the receiver has sequences, strings, events and ghosts in flight:
// ghosting runs with a ghost-always object and three TestGhosts (the first is the scope object),
// and the client half waits for a file. The captured seeds are the packets of the tick after
// the same warm-up, so they fit its state.
void warmUp(TestConnection* client) {
  NetConnection* server = client ? client->getRemoteConnection() : nullptr;
  if (server) {
    if (SimObject* always = dynamic_cast<SimObject*>(ConsoleObject::create("SimpleNetObject"))) {
      always->registerObject();
      gWarmObjects.push_back(always->getId());
    }
    TestGhost* scope = nullptr;
    for (U32 i = 0; i < 3; i++) {
      TestGhost* g = new TestGhost;
      g->registerObject();
      Sim::getRootGroup()->addObject(g);  // the base scope query walks the root group
      g->setValue("warm");
      gWarmObjects.push_back(g->getId());
      if (!scope)
        scope = g;
    }
    server->setScopeObject(scope);
    server->activateGhosting();
    client->addMissingFile("fuzz/wanted.dat");
  }
  Con::evaluate("commandToServer('FuzzHello', 1, \"two\");", false, nullptr);
  netStep(24);
}

void deleteWarmObjects() {
  for (U32 id : gWarmObjects)
    if (SimObject* obj = Sim::findObject(id))
      obj->deleteObject();
  gWarmObjects.clear();
}

// The engine's refusals of a damaged packet all start "Invalid packet" (some name the reader:
// "Invalid packet GameBase::unpackUpdate()", "Invalid packet (mounted images).").
bool acceptable(const std::string& error) {
  return error.empty() || error.rfind("Invalid packet", 0) == 0 ||
         error.rfind("Invalid Packet", 0) == 0 ||
         error == "Invalid file chunk from server." ||
         error == "Couldn't open file downloaded by server.";
}

void deleteAllConnections() {
  while (NetConnection* c = NetConnection::getConnectionList())
    c->deleteObject();
}

// Delivers captured datagrams between the two addresses until nothing more is sent.
void pump(const NetAddress& a, const char* aText, const NetAddress& b) {
  for (int round = 0; round < 20; round++) {
    std::istringstream in(NetDouble::takeSent());
    std::string to, hex;
    bool any = false;
    while (in >> to >> hex) {
      any = true;
      std::vector<U8> bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(U8(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
      NetDouble::postPacket(to == aText ? &b : &a, bytes.data(), U32(bytes.size()));
    }
    if (!any)
      return;
  }
}

}  // namespace

namespace NetFuzzDriver {

void start() {
  static bool started = false;
  if (started)
    return;
  started = true;
  NetStringTable::create();
  netInit();
  if (!GNet)
    new DemoNetInterface;
}

bool feed(const U8* data, size_t size, std::string* why) {
  if (size == 0)
    return true;
  start();
  const U32 mode = data[0] % 4;
  std::vector<U8> packet(data + 1, data + size);
  NetDouble::install();
  TestConnection* target = nullptr;
  NetAddress known, other;
  NetDouble::parseAddress("IP:10.0.0.2:28000", &known);
  NetDouble::parseAddress("IP:10.0.0.1:28001", &other);
  if (mode < 2) {
    TestConnection* c = makeLocalPair();
    target = mode == 0 ? static_cast<TestConnection*>(c->getRemoteConnection()) : c;
    warmUp(c);
  } else {
    TestConnection* c = new TestConnection;
    c->registerObject();
    Sim::getRootGroup()->addObject(c);
    c->connect(&known);
    pump(known, "IP:10.0.0.2:28000", other);
    target = c;
  }
  const U32 targetId = target ? target->getId() : 0;
  U32 lastSeq = 0;
  if (target) {
    target->lastError.clear();
    lastSeq = target->getLastSeqRecvd();
  }

  if (mode < 2 && target) {
    BitStream stream(packet.data(), S32(packet.size()));
    target->processRawPacket(&stream);
  } else {
    NetDouble::postPacket(mode == 2 ? &known : &other, packet.data(), U32(packet.size()));
  }
  NetDouble::takeSent();

  bool ok = true;
  if (TestConnection* t = dynamic_cast<TestConnection*>(Sim::findObject(targetId))) {
    if (!t->lastError.empty())
      gErrors++;
    if (t->getLastSeqRecvd() != lastSeq)
      gHandled++;
    if (!acceptable(t->lastError)) {
      ok = false;
      if (why)
        *why = "connectionError with \"" + t->lastError + "\"";
    }
  }
  netStep(16);  // whatever the packet left queued runs
  NetDouble::takeSent();
  deleteAllConnections();
  deleteWarmObjects();
  if (GNet->getPendingCount()) {
    ok = false;
    if (why)
      *why = "a pending connection left behind";
  }
  NetDouble::remove();
  return ok;
}

U32 errorsSeen() { return gErrors; }
U32 handledSeen() { return gHandled; }

namespace {

constexpr U32 kGhostTraffic = 4;

// Ghost and download traffic of the server half: changed and new ghosts with a kill, the
// ghost-always event, a file's size and chunks, and a request.
void ghostTraffic(U32 which, NetConnection* server) {
  switch (which) {
  case 0: {
    for (U32 id : gWarmObjects)
      if (TestGhost* g = dynamic_cast<TestGhost*>(Sim::findObject(id)))
        g->setA(S32(id));
    TestGhost* g = new TestGhost;
    g->registerObject();
    Sim::getRootGroup()->addObject(g);
    g->setValue("fresh");
    gWarmObjects.push_back(g->getId());
    break;
  }
  case 1:
    if (!gWarmObjects.empty())
      if (SimObject* obj = Sim::findObject(gWarmObjects.back()))
        obj->deleteObject();
    break;
  case 2:
    if (NetEvent* e = dynamic_cast<NetEvent*>(ConsoleObject::create("GhostAlwaysObjectEvent")))
      server->postNetEvent(e);
    server->sendConnectionMessage(NetConnection::GhostAlwaysBegin, 9, 2);
    break;
  default:
    server->sendConnectionMessage(NetConnection::DownloadSize, 100, 0);
    for (U32 i = 0; i < 2; i++)
      if (NetEvent* e = dynamic_cast<NetEvent*>(ConsoleObject::create("FileChunkEvent")))
        server->postNetEvent(e);
    server->sendConnectionMessage(NetConnection::RequestNextDownload, 0, 0);
    break;
  }
}

}  // namespace

std::vector<std::vector<U8>> capturePackets() {
  start();
  static const char* const kTraffic[] = {
      "",
      "commandToServer('FuzzSeed', 12, -40000, \"text\", 'tagged %1', 'x');",
      "commandToClient(LocalClientConnection, 'FuzzBack', 'a', 'b', 200);",
      "for (%i = 0; %i < 40; %i++) commandToServer('FuzzMany', %i, 'tag' @ %i);",
      "for (%i = 0; %i < 40; %i++) commandToClient(LocalClientConnection, 'M', %i);",
      "commandToServer('FuzzHello', 'fmt %1 %2', 'a', 'b');",
  };
  std::vector<std::vector<U8>> packets;
  for (U32 k = 0; k < sizeof(kTraffic) / sizeof(kTraffic[0]) + kGhostTraffic; k++) {
    TestConnection* c = makeLocalPair();
    if (!c)
      continue;
    warmUp(c);
    NetConnection* server = c->getRemoteConnection();
    if (k < sizeof(kTraffic) / sizeof(kTraffic[0])) {
      Con::evaluate(kTraffic[k], false, nullptr);
      c->sendConnectionMessage(3, 77, 100);
    } else {
      ghostTraffic(k - U32(sizeof(kTraffic) / sizeof(kTraffic[0])), server);
    }
    TestConnection::capture = &packets;
    netStep(8);
    TestConnection::capture = nullptr;
    deleteAllConnections();
    deleteWarmObjects();
  }
  return packets;
}

}  // namespace NetFuzzDriver
