// TCPObject (tcpObject.h): tag table, line assembly, notifications and the socket-record handlers.
#include "net/tcpObject.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Routes socket records to the objects registered under their tags and turns received bytes into
// script lines. Opening or adopting a socket files the object in smTable, where the dispatch
// functions find it and call its handlers. Received blocks pass through onReceive and parseLine;
// an unfinished line waits in mPartialLine for a later block or the disconnect. Script callbacks
// may delete the object, so the line helpers report whether it survived.
IMPLEMENT_CONOBJECT(TCPObject);

TCPObject* TCPObject::smTable[TCPObject::TableSize] = {};

namespace {

// The unsigned cast and the mask keep a negative tag in range: -1 gives bucket 255, 300 gives 44.
// The mask needs TableSize to be a power of two.
U32 bucketOf(S32 tag) { return U32(tag) & (TCPObject::TableSize - 1); }

}  // namespace

TCPObject::TCPObject()
    : mTag(-1), mNext(nullptr), mState(Disconnected), mPartialLine(nullptr), mPartialLength(0),
      mInTable(false) {}

TCPObject::~TCPObject() {
  if (mTag != -1)
    Net::closeConnectTo(mTag);
  // The bucket chain runs through the objects' own mNext, so an object left linked would send
  // `find` into freed memory.
  removeFromTable();
  dFree(mPartialLine);
}

bool TCPObject::processArguments(S32 argc, const char** argv) {
  if (argc == 0)
    return true;
  if (argc == 1) {
    addToTable(dAtoi(argv[0]));
    return true;
  }
  return false;
}

bool TCPObject::onAdd() {
  if (!Parent::onAdd())
    return false;
  StringTableEntry name = getName();
  // A name whose namespace already hangs below another class keeps the class's namespace.
  if (name && name[0] && getClassRep() && Con::linkNamespaces(getClassName(), name))
    setNamespace(Con::lookupNamespace(name));
  if (Sim::gTCPGroup)
    Sim::gTCPGroup->addObject(this);
  return true;
}

// ---- Tag table ---------------------------------------------------------------------------------

TCPObject* TCPObject::find(S32 tag) {
  // addToTable pushes at the head, so of two objects with the same tag the one registered last is
  // found.
  for (TCPObject* walk = smTable[bucketOf(tag)]; walk; walk = walk->mNext)
    if (walk->mTag == tag)
      return walk;
  return nullptr;
}

void TCPObject::addToTable(S32 tag) {
  // Must run before mTag changes: the removal derives the bucket from the old tag and would
  // otherwise search the wrong chain.
  removeFromTable();
  mTag = tag;
  TCPObject** head = &smTable[bucketOf(tag)];
  mNext = *head;
  *head = this;
  mInTable = true;
}

void TCPObject::removeFromTable() {
  if (!mInTable)
    return;
  // Walks the links rather than the objects, so removing the head of the bucket needs no special
  // case.
  for (TCPObject** link = &smTable[bucketOf(mTag)]; *link; link = &(*link)->mNext) {
    if (*link == this) {
      *link = mNext;
      break;
    }
  }
  mNext = nullptr;
  mInTable = false;
}

// ---- Socket calls ------------------------------------------------------------------------------

void TCPObject::listen(U16 port) {
  mState = Listening;
  addToTable(Net::openListenPort(port));
}

void TCPObject::connect(const char* address) { addToTable(Net::openConnectTo(address)); }

void TCPObject::disconnect() {
  if (mTag != -1)
    Net::closeConnectTo(mTag);
  removeFromTable();
}

Net::Error TCPObject::send(const U8* buffer, U32 size) {
  return Net::sendtoSocket(mTag, buffer, S32(size));
}

// ---- Lines -------------------------------------------------------------------------------------

U8* TCPObject::takePartialLine(U32* length) {
  U8* line = mPartialLine;
  *length = mPartialLength;
  // Cleared before the caller delivers the line, so a destructor run from the callback does not
  // free the same buffer.
  mPartialLine = nullptr;
  mPartialLength = 0;
  return line;
}

void TCPObject::setPartialLine(U8* text, U32 length) {
  // The old buffer is freed first, so `text` must not be the buffer already held.
  dFree(mPartialLine);
  mPartialLine = text;
  mPartialLength = text ? length : 0;
}

bool TCPObject::processLineChecked(U8* line) {
  SimObjectPtr<TCPObject> self(this);
  static U8 empty[1] = {0};
  // processLine's own result is ignored; only the survival of the object counts here.
  processLine(line ? line : empty);
  return !self.isNull();
}

bool TCPObject::appendPartial(const U8* bytes, U32 count) {
  // With 65,530 bytes held and 10 arriving, the first pass takes 6, the second delivers the full
  // piece and the third starts a new partial line with the last 4. A line that just fills the cap
  // stays held until more bytes or its end arrive.
  while (count) {
    if (mPartialLength >= MaxPartialLine) {
      // Full and more to come: the held bytes go on as one piece of the line.
      U32 length;
      U8* piece = takePartialLine(&length);
      const bool alive = processLineChecked(piece);
      dFree(piece);
      if (!alive)
        return false;
      continue;
    }
    U32 take = MaxPartialLine - mPartialLength;
    if (take > count)
      take = count;
    // The extra byte is for the zero written below, which the length does not count.
    mPartialLine = static_cast<U8*>(dRealloc(mPartialLine, mPartialLength + take + 1));
    dMemcpy(mPartialLine + mPartialLength, bytes, take);
    mPartialLength += take;
    mPartialLine[mPartialLength] = 0;
    bytes += take;
    count -= take;
  }
  return true;
}

bool TCPObject::parseLine(U8* buffer, U32* start, U32 size) {
  U32 end = *start;
  while (end < size && buffer[end] != '\n' && buffer[end] != 0)
    end++;
  // For "ab\r\ncd" the first call delivers "ab" and moves *start to 4; the second finds no end and
  // holds "cd".
  const bool found = end < size;

  if (!found || mPartialLine) {
    if (!appendPartial(buffer + *start, end - *start))
      return false;
    *start = end;
    if (!found)
      return true;
    U32 length;
    U8* line = takePartialLine(&length);
    // Tested after joining, so a carriage return that closed one block is still removed when the
    // line feed opens the next.
    if (line && length && line[length - 1] == '\r')
      line[length - 1] = 0;
    const bool alive = processLineChecked(line);
    dFree(line);
    *start = end + 1;
    return alive;
  }

  // The terminator is overwritten in the receive buffer itself, so the buffer must be writable.
  buffer[end] = 0;
  // The first test stops an empty line from looking at the byte before its start.
  if (end > *start && buffer[end - 1] == '\r')
    buffer[end - 1] = 0;
  U8* line = buffer + *start;
  *start = end + 1;
  return processLineChecked(line);
}

bool TCPObject::finishLastLine() {
  if (!mPartialLine)
    return true;
  U32 length;
  U8* line = takePartialLine(&length);
  const bool alive = processLineChecked(line);
  dFree(line);
  return alive;
}

U32 TCPObject::onReceive(U8* buffer, U32 size) {
  U32 start = 0;
  // The result can be ignored because only the local `start` is used afterwards. It stays 0 if the
  // object is deleted while a full piece is delivered, which ends the loop in dispatchReceive.
  parseLine(buffer, &start, size);
  return start;
}

bool TCPObject::processLine(U8* line) {
  Con::executef(this, 2, "onLine", reinterpret_cast<const char*>(line));
  return true;
}

// ---- Notifications -----------------------------------------------------------------------------

void TCPObject::onDNSResolved() {
  // Set before the script call, after which the object may be gone; the other notifications keep
  // this order.
  mState = DNSResolved;
  Con::executef(this, 1, "onDNSResolved");
}

void TCPObject::onDNSFailed() {
  mState = Disconnected;
  Con::executef(this, 1, "onDNSFailed");
}

void TCPObject::onConnected() {
  mState = Connected;
  Con::executef(this, 1, "onConnected");
}

void TCPObject::onConnectFailed() {
  mState = Disconnected;
  Con::executef(this, 1, "onConnectFailed");
}

void TCPObject::onConnectionRequest(const NetAddress* address, U32 tag) {
  char text[256] = {};  // the platform may write nothing
  Net::addressToString(address, text);
  text[sizeof(text) - 1] = 0;
  char tagText[16];
  // Written as signed decimal, the form processArguments reads back when a script adopts the
  // connection.
  dSprintf(tagText, sizeof(tagText), "%d", S32(tag));
  Con::executef(this, 3, "onConnectRequest", text, tagText);
}

void TCPObject::onDisconnect() {
  // If the last line's callback deletes the object, "onDisconnect" is not sent.
  if (!finishLastLine())
    return;
  mState = Disconnected;
  Con::executef(this, 1, "onDisconnect");
}

// ---- Socket records ----------------------------------------------------------------------------

void TCPObject::dispatchReceive(ConnectedReceiveEvent* event) {
  constexpr U32 head = sizeof(Event) + sizeof(U32);
  // Checked before the subtraction below, which is unsigned: a size of 6 with the 8-byte head
  // would leave 4,294,967,294 bytes.
  if (event->size < head || event->size > head + MaxPacketDataSize)
    return;
  TCPObject* found = find(S32(event->tag));
  if (!found) {
    Con::printf("Got bad connected receive event.");
    return;
  }
  SimObjectPtr<TCPObject> object(found);
  U8* data = event->data;
  U32 left = event->size - head;
  while (left && !object.isNull()) {
    const U32 used = object->onReceive(data, left);
    // onReceive is virtual, so its count is checked: 0 would loop forever and more than `left`
    // would wrap the subtraction.
    if (used == 0 || used > left)
      break;
    data += used;
    left -= used;
  }
}

void TCPObject::dispatchAccept(const ConnectedAcceptEvent* event) {
  // The listening object is found by the port's tag; the new connection's tag is only passed on
  // and has no object yet.
  if (TCPObject* object = find(S32(event->portTag)))
    object->onConnectionRequest(&event->address, event->connectionTag);
}

void TCPObject::dispatchNotify(const ConnectedNotifyEvent* event) {
  TCPObject* object = find(S32(event->tag));
  if (!object)
    return;
  switch (event->state) {
  case ConnectedNotifyEvent::DNSResolved:
    object->onDNSResolved();
    break;
  case ConnectedNotifyEvent::DNSFailed:
    object->onDNSFailed();
    break;
  case ConnectedNotifyEvent::Connected:
    object->onConnected();
    break;
  case ConnectedNotifyEvent::ConnectFailed:
    object->onConnectFailed();
    break;
  case ConnectedNotifyEvent::Disconnected:
    object->onDisconnect();
    break;
  default:
    break;
  }
}

// ---- Console methods ---------------------------------------------------------------------------

ConsoleMethod(TCPObject, send, void, 3, 0, "(text, ...) Sends each text's bytes in turn.") {
  // The texts start after the method name and the object. No terminator or line end is sent, so a
  // script must include its own "\n".
  for (S32 i = 2; i < argc; i++)
    object->send(reinterpret_cast<const U8*>(argv[i]), U32(dStrlen(argv[i])));
}

ConsoleMethod(TCPObject, listen, void, 3, 3, "(port)") { object->listen(U16(dAtoi(argv[2]))); }

ConsoleMethod(TCPObject, connect, void, 3, 3, "(address)") { object->connect(argv[2]); }

ConsoleMethod(TCPObject, disconnect, void, 2, 2, "()") { object->disconnect(); }
