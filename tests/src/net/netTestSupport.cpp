// Test support of the network layer (netTestSupport.h).
#include "netTestSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "net/httpObject.h"
#include "net/tcpObject.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "../console/printCapture.h"

IMPLEMENT_CONOBJECT(TestConnection);

// ---- TestConnection ----------------------------------------------------------------------------

void TestConnection::onConnectionEstablished(bool isInitiator) {
  if (isInitiator) {
    setIsConnectionToServer();
    NetConnection::setConnectionToServer(this);
    setGhostFrom(false);
    setGhostTo(true);
  } else {
    // Without a client group the server half stays in whatever group it is in.
    if (Sim::gClientGroup)
      Sim::gClientGroup->addObject(this);
    setGhostFrom(true);
    setGhostTo(false);
  }
  setSendingEvents(true);
  setTranslatesStrings(true);
  // The script callback comes last, so a script that sends commands from it finds the ghost
  // directions and event sending already set.
  Con::executef(this, 2, "onEstablished", isInitiator ? "1" : "0");
}

void TestConnection::connectionError(const char* error) {
  // Stored before the callback runs, so a script handler can already read the text through
  // getLastError.
  lastError = error;
  Con::executef(this, 2, "onConnectionError", error);
}

// The number passed to executef counts the callback name and its arguments but not the object: 1
// here, 2 where a reason follows.
void TestConnection::onTimedOut() { Con::executef(this, 1, "onTimedOut"); }
void TestConnection::onConnectTimedOut() { Con::executef(this, 1, "onConnectTimedOut"); }
void TestConnection::onConnectionRejected(const char* reason) {
  Con::executef(this, 2, "onConnectionRejected", reason);
}
void TestConnection::onDisconnect(const char* reason) {
  Con::executef(this, 2, "onDisconnect", reason);
}

void TestConnection::setTestLink(U32 seed, F32 loss, F32 duplicate, U32 reorderTicks) {
  mLinkOn = true;
  // Seed 0 is replaced by 1, so both give the same run of losses, copies and delays.
  mLinkRandom.setSeed(S32(seed ? seed : 1));
  mLinkLoss = loss;
  mLinkDuplicate = duplicate;
  mLinkReorder = reorderTicks;
}

namespace {

// A copy of a packet on its way to the peer, delivered when the sim reaches its time.
class LinkCopyEvent : public SimEvent {
public:
  // The event keeps its own copy of the bytes, since it runs after sendPacket has returned and its
  // buffers are gone.
  LinkCopyEvent(const U8* data, U32 size) : mBytes(data, data + size) {}
  void process(SimObject* object) override {
    BitStream stream(mBytes.data(), S32(mBytes.size()));
    // The cast holds because sendPacket posts this event only to a NetConnection.
    static_cast<NetConnection*>(object)->processRawPacket(&stream);
  }

private:
  std::vector<U8> mBytes;
};

}  // namespace

// Borrowed, not owned: capturePackets points it at its own vector and sets it back to null after
// stepping the network.
std::vector<std::vector<U8>>* TestConnection::capture = nullptr;

void TestConnection::sendPacket(BitStream* stream) {
  // Capture comes before the link's draws, so a packet that the link then loses is still recorded.
  if (capture)
    capture->emplace_back(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
  NetConnection* peer = getRemoteConnection();
  if (!mLinkOn || !peer) {
    Parent::sendPacket(stream);
    return;
  }
  gNetBitsSent = S32(stream->getStreamSize());
  const U32 size = stream->getPosition();
  const std::vector<U8> bytes(stream->getBuffer(), stream->getBuffer() + size);
  // Loss is drawn first, then duplication, then one delay for each copy. The generator is shared
  // by all three, so changing this order changes what a given seed produces. A loss of 0 drops
  // nothing, because a draw is never below 0.
  if (mLinkRandom.randF() < mLinkLoss)
    return;
  const U32 copies = mLinkRandom.randF() < mLinkDuplicate ? 2 : 1;
  // Delivering the first copy can delete the peer. The guarded pointer then turns null and the
  // loop ends before a second copy reaches it.
  SimObjectPtr<NetConnection> target = peer;
  for (U32 i = 0; i < copies && !target.isNull(); i++) {
    // A reorder of 3 gives 0 to 3 ticks, that is 0, 8, 16 or 24 ms. Each copy draws its own delay,
    // so a later packet can overtake an earlier one. With a reorder of 0 no number is drawn and
    // delivery is immediate.
    const U32 ticks = mLinkReorder ? mLinkRandom.randI(0, S32(mLinkReorder)) : 0;
    if (ticks == 0) {
      // Each immediate copy gets a fresh buffer, so whatever the receiver does to the first leaves
      // the second as it was sent.
      std::vector<U8> copy = bytes;
      BitStream in(copy.data(), S32(copy.size()));
      target->processRawPacket(&in);
    } else {
      // A tick is 8 ms, the step by which netStep advances the sim, so a delayed copy falls due on
      // a tick boundary of that loop.
      Sim::postEvent(target, new LinkCopyEvent(bytes.data(), U32(bytes.size())),
                     Sim::getCurrentTime() + ticks * 8);
    }
  }
}

ConsoleMethod(TestConnection, setTestLink, void, 6, 6, "(seed, loss, duplicate, reorderTicks)") {
  object->setTestLink(U32(dAtoi(argv[2])), dAtof(argv[3]), dAtof(argv[4]), U32(dAtoi(argv[5])));
}

ConsoleMethod(TestConnection, activateGhosting, void, 2, 2, "") { object->activateGhosting(); }
ConsoleMethod(TestConnection, resetGhosting, void, 2, 2, "") { object->resetGhosting(); }
ConsoleMethod(TestConnection, setScopeObject, void, 3, 3, "(object)") {
  // Stays null when the argument names no NetObject, and null is then passed on as the scope
  // object.
  NetObject* scope = nullptr;
  Sim::findObject(argv[2], scope);
  object->setScopeObject(scope);
}

// ---- TestGhost ---------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(TestGhost);

TestGhost::TestGhost() {
  mNetworkFlags |= GhostableFlag;
  // Interned from the start, so packUpdate has a string to write even if setValue was never
  // called.
  mValue = StringTable->insert("");
}

void TestGhost::initPersistFields() {
  Parent::initPersistFields();
  // These fields are tied to the members by offset, so assigning one does not pass through
  // setValue, setA or setB and their mask bits.
  addField("value", TypeString, Offset(mValue, TestGhost));
  addField("a", TypeS32, Offset(mA, TestGhost));
  addField("b", TypeS32, Offset(mB, TestGhost));
}

void TestGhost::setValue(const char* text) {
  mValue = StringTable->insert(text);
  // The mask bit is what makes packUpdate include the new text; changing mValue alone would send
  // nothing.
  setMaskBits(ValueBit);
}

void TestGhost::setA(S32 v) {
  mA = v;
  setMaskBits(ABit);
}

void TestGhost::setB(S32 v) {
  mB = v;
  setMaskBits(BBit);
}

F32 TestGhost::getUpdatePriority(CameraScopeQuery*, U32, S32 updateSkips) {
  // Skipped updates raise the score: with mPriority 0.5, five skips give 1.0. An object that keeps
  // being left out so climbs past others of equal base priority.
  return mPriority + F32(F64(F32(updateSkips)) * 0.1);
}

U32 TestGhost::packUpdate(NetConnection*, U32 mask, BitStream* stream) {
  // A flag is written for each of the three values, followed by the value only if its bit is set.
  // Mask 5 gives 1, the text, 0, 1, then mB. unpackUpdate reads in the same order, so a change
  // here needs the same change there.
  if (stream->writeFlag(mask & ValueBit))
    stream->writeString(mValue);
  if (stream->writeFlag(mask & ABit))
    stream->write(mA);
  if (stream->writeFlag(mask & BBit))
    stream->write(mB);
  // No bits are handed back, so nothing from this mask is asked to be sent again.
  return 0;
}

void TestGhost::unpackUpdate(NetConnection*, BitStream* stream) {
  char text[BitStream::StringBufferSize];
  if (stream->readFlag()) {
    stream->readString(text);
    // The text is interned because the local buffer ends with this call while mValue lives on.
    mValue = StringTable->insert(text);
  }
  if (stream->readFlag())
    stream->read(&mA);
  if (stream->readFlag())
    stream->read(&mB);
  // Counts the call even when all three flags were 0 and no value changed.
  updates++;
}

ConsoleMethod(TestGhost, setValue, void, 3, 3, "(text)") { object->setValue(argv[2]); }
ConsoleMethod(TestGhost, setA, void, 3, 3, "(n)") { object->setA(dAtoi(argv[2])); }
ConsoleMethod(TestGhost, setB, void, 3, 3, "(n)") { object->setB(dAtoi(argv[2])); }
ConsoleMethod(TestGhost, setPriority, void, 3, 3, "(f)") { object->setPriority(dAtof(argv[2])); }

ConsoleMethod(TestConnection, getLastError, const char*, 2, 2, "") {
  char* ret = Con::getReturnBuffer(U32(object->lastError.size() + 1));
  memcpy(ret, object->lastError.c_str(), object->lastError.size() + 1);
  return ret;
}

// ---- The Net double -----------------------------------------------------------------------------

namespace {

// Sends to addresses and to sockets share this one text, in the order they were made, until
// takeSent or the next install empties it.
std::string gSent;
S32 gNextTag = 1;
bool gInstalled = false;

void appendHex(const U8* data, S32 size) {
  static const char digits[] = "0123456789abcdef";
  for (S32 i = 0; i < size; i++) {
    // The high half of the byte comes first: 0x3f is written as "3f".
    gSent += digits[data[i] >> 4];
    gSent += digits[data[i] & 15];
  }
  gSent += '\n';
}

Net::Error doubleSendto(const NetAddress* address, const U8* data, S32 size) {
  char text[256];
  NetDouble::printAddress(address, text);
  gSent += text;
  gSent += ' ';
  appendHex(data, size);
  // The send is always reported as successful; lost packets are the business of the test link, not
  // of the double.
  return Net::NoError;
}

Net::Error doubleSendtoSocket(NetSocket tag, const U8* data, S32 size) {
  // The tag stands where a datagram has its address: the bytes 0x68 0x69 on socket 3 give the line
  // "3 6869".
  gSent += std::to_string(tag) + " ";
  appendHex(data, size);
  return Net::NoError;
}

// Listening and connecting sockets draw from one counter, so a tag names one socket within an
// install. The port and the address are ignored, and opening always succeeds.
NetSocket doubleOpenListenPort(U16) { return gNextTag++; }
NetSocket doubleOpenConnectTo(const char*) { return gNextTag++; }

bool doubleCompare(const NetAddress* a, const NetAddress* b) {
  return a->type == b->type && memcmp(a->netNum, b->netNum, 4) == 0 && a->port == b->port;
}

bool doubleStringToAddress(const char* text, NetAddress* address) {
  return NetDouble::parseAddress(text, address);
}

void doubleAddressToString(const NetAddress* address, char* text) {
  NetDouble::printAddress(address, text);
}

bool hexToBytes(const char* hex, std::vector<U8>* out) {
  const size_t n = strlen(hex);
  // Two digits make a byte, so an odd length is refused before anything is decoded. A bad pair
  // later on leaves the earlier bytes in out, which is why callers use it only when the result is
  // true.
  if (n % 2)
    return false;
  for (size_t i = 0; i < n; i += 2) {
    unsigned v;
    if (sscanf(hex + i, "%2x", &v) != 1)
      return false;
    out->push_back(U8(v));
  }
  return true;
}

}  // namespace

namespace NetDouble {

void install() {
  // Functions not filled in below stay null in the table.
  Net::TestDouble table = {};
  table.sendto = doubleSendto;
  table.sendtoSocket = doubleSendtoSocket;
  table.openListenPort = doubleOpenListenPort;
  table.openConnectTo = doubleOpenConnectTo;
  table.compareAddresses = doubleCompare;
  table.stringToAddress = doubleStringToAddress;
  table.addressToString = doubleAddressToString;
  Net::setTestDouble(&table);
  // Installing again starts over: captured text is dropped and tags count from 1, even if the
  // double was already in place.
  gSent.clear();
  gNextTag = 1;
  gInstalled = true;
}

void remove() {
  // Captured text is kept, so what was sent can still be taken after the removal.
  Net::setTestDouble(nullptr);
  gInstalled = false;
}

std::string takeSent() {
  std::string s;
  // Taking and clearing are one swap, so each send is returned once.
  s.swap(gSent);
  return s;
}

std::vector<Datagram> takeDatagrams() {
  std::vector<Datagram> out;
  std::istringstream in(takeSent());
  std::string to, hex;
  // Splitting at white space yields destination and hex in pairs. Socket sends come out as well,
  // with the tag as the destination.
  while (in >> to >> hex) {
    Datagram d{to, {}};
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      d.bytes.push_back(U8(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    out.push_back(d);
  }
  return out;
}

bool parseAddress(const char* text, NetAddress* address) {
  *address = NetAddress{};
  unsigned a, b, c, d, port;
  char tail;
  // The extra %c catches trailing characters: "IP:BROADCAST:28000x" fills two values instead of
  // one and is refused. The port limit keeps the U16 conversion from cutting off high bits.
  if (sscanf(text, "IP:BROADCAST:%u%c", &port, &tail) == 1 && port < 65536) {
    address->type = NetAddress::BroadcastAddress;
    memset(address->netNum, 255, 4);
    address->port = U16(port);
    return true;
  }
  // The bare "a.b.c.d:port" is what is left of a master preference after its first colon.
  const char* ip = strncmp(text, "IP:", 3) == 0 ? text + 3 : text;
  if (sscanf(ip, "%u.%u.%u.%u:%u%c", &a, &b, &c, &d, &port, &tail) == 5 && a < 256 &&
      b < 256 && c < 256 && d < 256 && port < 65536) {
    address->type = NetAddress::IPAddress;
    address->netNum[0] = U8(a);
    address->netNum[1] = U8(b);
    address->netNum[2] = U8(c);
    address->netNum[3] = U8(d);
    address->port = U16(port);
    return true;
  }
  return false;
}

void printAddress(const NetAddress* address, char* text) {
  // text must have room for 256 characters, as doubleSendto provides.
  if (address->type == NetAddress::BroadcastAddress)
    snprintf(text, 256, "IP:BROADCAST:%u", address->port);
  else
    snprintf(text, 256, "IP:%u.%u.%u.%u:%u", address->netNum[0], address->netNum[1],
             address->netNum[2], address->netNum[3], address->port);
}

void dispatch(Event* event) {
  // The game object, if there is one, takes every record; the switch below serves only tests that
  // run without it, and drops types it does not list.
  if (Game) {
    Game->processEvent(event);
    return;
  }
  // Without a game object: the handlers the game object calls.
  switch (event->type) {
  case PacketReceiveEventType:
    if (GNet)
      GNet->processPacketReceiveEvent(static_cast<PacketReceiveEvent*>(event));
    break;
  case ConnectedReceiveEventType:
    TCPObject::dispatchReceive(static_cast<ConnectedReceiveEvent*>(event));
    break;
  case ConnectedAcceptEventType:
    TCPObject::dispatchAccept(static_cast<ConnectedAcceptEvent*>(event));
    break;
  case ConnectedNotifyEventType:
    TCPObject::dispatchNotify(static_cast<ConnectedNotifyEvent*>(event));
    break;
  default:
    break;
  }
}

void postSocketData(U32 tag, const U8* data, U32 size) {
  static ConnectedReceiveEvent ev;
  ev = ConnectedReceiveEvent();
  ev.tag = tag;
  // Longer data is cut to the record's capacity rather than refused, and the size below then
  // counts only what was kept.
  if (size > MaxPacketDataSize)
    size = MaxPacketDataSize;
  // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size)
    memcpy(ev.data, data, size);
  // The size covers header, tag and payload but not the unused rest of the array: 5 bytes of data
  // give sizeof(Event) + 4 + 5.
  ev.size = U16(sizeof(Event) + sizeof(U32) + size);
  dispatch(&ev);
}

void postPacket(const NetAddress* from, const U8* data, U32 size) {
  static PacketReceiveEvent ev;
  ev = PacketReceiveEvent();
  ev.sourceAddress = *from;
  if (size > MaxPacketDataSize)
    size = MaxPacketDataSize;
  if (size)
    memcpy(ev.data, data, size);
  // Here the source address takes the place of the socket tag in the size.
  ev.size = U16(sizeof(Event) + sizeof(NetAddress) + size);
  dispatch(&ev);
}

}  // namespace NetDouble

ConsoleFunction(netDouble, void, 2, 2, "(on)") {
  if (dAtob(argv[1]))
    NetDouble::install();
  else
    NetDouble::remove();
}

ConsoleFunction(netDoubleSent, const char*, 1, 1, "()") {
  const std::string s = NetDouble::takeSent();
  // The local string ends with this call, so the text goes into the console's return buffer, with
  // one byte more for the terminator.
  char* ret = Con::getReturnBuffer(U32(s.size() + 1));
  memcpy(ret, s.c_str(), s.size() + 1);
  return ret;
}

ConsoleFunction(netDoublePost, void, 4, 5, "(type, ...)") {
  switch (dAtoi(argv[1])) {
  case PacketReceiveEventType: {
    NetAddress from;
    std::vector<U8> bytes;
    // A malformed address or hex text posts nothing and reports nothing to the script.
    if (NetDouble::parseAddress(argv[2], &from) && hexToBytes(argv[3], &bytes))
      NetDouble::postPacket(&from, bytes.data(), U32(bytes.size()));
    break;
  }
  case ConnectedReceiveEventType: {
    // A fourth argument "hex" reads the data as hex (for zero bytes).
    std::vector<U8> bytes;
    if (argc > 4 && strcmp(argv[4], "hex") == 0) {
      if (!hexToBytes(argv[3], &bytes))
        break;
    } else {
      bytes.assign(argv[3], argv[3] + strlen(argv[3]));
    }
    NetDouble::postSocketData(U32(dAtoi(argv[2])), bytes.data(), U32(bytes.size()));
    break;
  }
  case ConnectedAcceptEventType: {
    ConnectedAcceptEvent ev;
    ev.portTag = U32(dAtoi(argv[2]));
    ev.connectionTag = U32(dAtoi(argv[3]));
    // The address is optional; without a fourth argument the event keeps the one it was
    // constructed with.
    if (argc > 4)
      NetDouble::parseAddress(argv[4], &ev.address);
    NetDouble::dispatch(&ev);
    break;
  }
  case ConnectedNotifyEventType: {
    ConnectedNotifyEvent ev;
    ev.tag = U32(dAtoi(argv[2]));
    ev.state = U32(dAtoi(argv[3]));
    NetDouble::dispatch(&ev);
    break;
  }
  default:
    break;
  }
}

void adopt(SimObject* object) {
  object->registerObject();
  Sim::getRootGroup()->addObject(object);
}

// ---- The network step ----------------------------------------------------------------------------

void netStep(U32 ms) {
  // Each tick moves the platform clock, runs the server side, lets the sim run its due events,
  // then runs the client side and the timeouts. A partial tick counts as a whole one: netStep(20)
  // runs at 0, 8 and 16 and so advances 24 ms, while netStep(0) does nothing.
  for (U32 t = 0; t < ms; t += 8) {
    Platform::advanceTime(8);
    if (GNet)
      GNet->processServer();
    Sim::advanceTime(8);
    // Tested again because the sim events that just ran may have changed GNet.
    if (GNet) {
      GNet->processClient();
      GNet->checkTimeouts();
    }
  }
}

ConsoleFunction(netStep, void, 2, 2, "(ms)") { netStep(U32(dAtoi(argv[1]))); }

namespace {
PrintCapture* gCapture = nullptr;  // between captureStart and captured
}  // namespace

ConsoleFunction(captureStart, void, 1, 1, "()") {
  // Starting again without reading first discards the lines of the earlier capture.
  delete gCapture;
  gCapture = new PrintCapture;
}

ConsoleFunction(captured, const char*, 1, 1, "()") {
  std::string all;
  if (gCapture)
    for (const std::string& line : gCapture->lines)
      all += line + "\n";
  // The lines belong to the capture, so they are joined before it is deleted. Without a preceding
  // captureStart the result is empty.
  delete gCapture;
  gCapture = nullptr;
  char* ret = Con::getReturnBuffer(U32(all.size() + 1));
  memcpy(ret, all.c_str(), all.size() + 1);
  return ret;
}

void netTestStartOnce() {
  static bool started = false;
  if (started)
    return;
  started = true;
  // The string table comes first because the console interns its names in it.
  _StringTable::create();
  Con::init();
  NetStringTable::create();
  netInit();
}

// Read-outs of script TCP and HTTP objects for the script tests.
ConsoleMethod(TCPObject, getState, S32, 2, 2, "()") { return object->getState(); }
ConsoleMethod(TCPObject, getTag, S32, 2, 2, "()") { return object->getTag(); }
ConsoleMethod(HTTPObject, getParseState, S32, 2, 2, "()") { return object->getParseState(); }
