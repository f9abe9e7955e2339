// Network test objects for scripts: SimpleNetObject, a ghost-always object whose one piece of
// state is a message text, and SimpleMessageEvent, a guaranteed ordered event that carries a text;
// both log what they receive. `msg(connection, text)` posts the event.
#include "console/console.h"
#include "net/netConnection.h"
#include "net/netObject.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Two small network classes carry a text to the peer, one as object state and one as a single
// event. setMessage stores the text and marks the object changed; packUpdate then sends it and
// unpackUpdate stores and logs it on the other side. The event owns a heap copy of its text from
// construction or unpack until its destructor, and process logs it.
class SimpleNetObject : public NetObject {
  typedef NetObject Parent;

public:
  enum { MessageBit = 1, MaxMessage = 255 };
  SimpleNetObject() {
    mNetworkFlags |= ScopeAlwaysFlag | GhostableFlag;
    dStrcpy(mMessage, "Hello World!");
  }
  DECLARE_CONOBJECT(SimpleNetObject);

  void setMessage(const char* text) {
    setMaskBits(MessageBit);
    // The "%s" keeps percent signs in the text from being read as formats; a text over 255
    // characters is cut to fit.
    dSprintf(mMessage, sizeof(mMessage), "%s", text);
  }
  U32 packUpdate(NetConnection*, U32, BitStream* stream) override {
    stream->writeString(mMessage, MaxMessage);
    // The whole text is sent whatever the mask says, so no bits are left for a later update.
    return 0;
  }
  void unpackUpdate(NetConnection*, BitStream* stream) override {
    stream->readString(mMessage);
    Con::printf("Got message: %s", mMessage);
  }

  char mMessage[MaxMessage + 1];
};

IMPLEMENT_CO_NETOBJECT_V1(SimpleNetObject);

ConsoleMethod(SimpleNetObject, setMessage, void, 3, 3, "(text)") { object->setMessage(argv[2]); }

class SimpleMessageEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit SimpleMessageEvent(const char* text = nullptr) : mMessage(text ? dStrdup(text) : nullptr) {}
  ~SimpleMessageEvent() override { dFree(mMessage); }
  DECLARE_CONOBJECT(SimpleMessageEvent);

  void pack(NetConnection*, BitStream* stream) override {
    stream->writeString(mMessage, BitStream::MaxStringLength);
  }
  void write(NetConnection*, BitStream* stream) override {
    stream->writeString(mMessage, BitStream::MaxStringLength);
  }
  void unpack(NetConnection*, BitStream* stream) override {
    char buffer[BitStream::StringBufferSize];
    stream->readString(buffer);
    // Releases the text held so far before the pointer is replaced by the received copy.
    dFree(mMessage);
    mMessage = dStrdup(buffer);
  }
  void process(NetConnection*) override {
    Con::printf("RMSG %d  %s", S32(mSourceId), mMessage ? mMessage : "");
  }

  char* mMessage;
};

IMPLEMENT_CO_NETEVENT_V1(SimpleMessageEvent);

ConsoleFunction(msg, void, 3, 3, "(connection, text)") {
  NetConnection* conn;
  // When the first argument names no connection, nothing is posted or logged.
  if (Sim::findObject(argv[1], conn))
    conn->postNetEvent(new SimpleMessageEvent(argv[2]));
}
