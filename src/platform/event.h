// The engine's event records: what the platform, the input layer and the network and console
// services post to the game object (GameInterface::postEvent).
//
// Every record starts with the 4-byte header (type, size) and is copied whole: size is the record's
// length in bytes, header included, and may be shorter than the struct when the tail is unused
// (a console line, a packet). Records are plain data in host memory order; the journal stores them
// exactly as they lie in memory (docs/decisions-journal.md fixes that order as little-endian).
#ifndef KALVO_PLATFORM_EVENT_H
#define KALVO_PLATFORM_EVENT_H

#include "platform/platformNet.h"
#include "platform/types.h"

enum EventConstants : U16 {
  InputEventType = 0,
  MouseMoveEventType = 1,
  PacketReceiveEventType = 2,
  TimeEventType = 3,
  QuitEventType = 4,
  ConsoleEventType = 5,
  ConnectedReceiveEventType = 6,
  ConnectedAcceptEventType = 7,
  ConnectedNotifyEventType = 8,
  MaxEventType = 8,  // a type above this is queued and released but reaches no handler
};

// Bytes of a received datagram or socket chunk that a record carries; a console command line.
static constexpr U32 MaxPacketDataSize = 1500;
static constexpr U32 MaxConsoleLineSize = 512;

struct Event {
  U16 type;
  U16 size;  // of the whole record, header included
  Event() : type(0), size(sizeof(Event)) {}
};
static_assert(sizeof(Event) == 4, "the event header is 4 bytes");

// Actions of an InputEvent.
enum InputAction : U8 {
  SI_MAKE = 1,
  SI_BREAK = 2,
  SI_MOVE = 3,
  SI_CONNECTED = 5,
  SI_DISCONNECTED = 6,
};

// Controller input (type 0, 24 bytes). The input layer fills it (device type 4 is the remote).
struct InputEvent : public Event {
  U32 deviceInst;  // the remote's channel
  F32 fValue;
  U16 deviceType;
  U16 objType;
  U16 ascii;
  U16 objInst;  // the object code
  U8 action;    // InputAction
  U8 modifier;
  InputEvent()
      : deviceInst(0), fValue(0), deviceType(0), objType(0), ascii(0), objInst(0), action(0),
        modifier(0) {
    type = InputEventType;
    size = sizeof(InputEvent);
  }
};
static_assert(sizeof(InputEvent) == 24, "InputEvent is 24 bytes");

// The pointer of a remote (type 1, 28 bytes): position in pixels of the picture (640 wide, the
// TV mode's lines high) and horizon vector.
struct MouseMoveEvent : public Event {
  U32 deviceInst;
  S32 xPos;
  S32 yPos;
  U8 modifier;
  F32 horizonX;
  F32 horizonY;
  MouseMoveEvent() : deviceInst(0), xPos(0), yPos(0), modifier(0), horizonX(0), horizonY(0) {
    type = MouseMoveEventType;
    size = sizeof(MouseMoveEvent);
  }
};
static_assert(sizeof(MouseMoveEvent) == 28, "MouseMoveEvent is 28 bytes");

// A received datagram (type 2): size = 20 + the data's length.
struct PacketReceiveEvent : public Event {
  NetAddress sourceAddress;
  U8 data[MaxPacketDataSize];
  PacketReceiveEvent() : sourceAddress() {
    type = PacketReceiveEventType;
    size = sizeof(Event) + sizeof(NetAddress);
  }
};
static_assert(sizeof(NetAddress) == 16, "the packet data starts at byte 20");

// Elapsed real milliseconds (type 3, 8 bytes), posted by the time manager.
struct TimeEvent : public Event {
  U32 elapsedTime;
  TimeEvent() : elapsedTime(0) {
    type = TimeEventType;
    size = sizeof(TimeEvent);
  }
};
static_assert(sizeof(TimeEvent) == 8, "TimeEvent is 8 bytes");

// Quit (type 4, header only). Its handler is called without the record.
struct QuitEvent : public Event {
  QuitEvent() {
    type = QuitEventType;
    size = sizeof(Event);
  }
};

// A console command line (type 5), NUL-terminated: size = 4 + its length + 1.
struct ConsoleEvent : public Event {
  char data[MaxConsoleLineSize];
  ConsoleEvent() : data() {
    type = ConsoleEventType;
    size = sizeof(Event) + 1;
  }
};

// Data on a connected socket (type 6): size = 8 + the data's length.
struct ConnectedReceiveEvent : public Event {
  U32 tag;
  U8 data[MaxPacketDataSize];
  ConnectedReceiveEvent() : tag(0) {
    type = ConnectedReceiveEventType;
    size = sizeof(Event) + sizeof(U32);
  }
};

// An accepted connection (type 7).
struct ConnectedAcceptEvent : public Event {
  U32 portTag;
  U32 connectionTag;
  NetAddress address;
  ConnectedAcceptEvent() : portTag(0), connectionTag(0), address() {
    type = ConnectedAcceptEventType;
    size = sizeof(ConnectedAcceptEvent);
  }
};

// A socket state change (type 8).
struct ConnectedNotifyEvent : public Event {
  enum State : U32 {
    DNSResolved = 0,
    DNSFailed = 1,
    Connected = 2,
    ConnectFailed = 3,
    Disconnected = 4,
  };
  U32 state;
  U32 tag;
  ConnectedNotifyEvent() : state(0), tag(0) {
    type = ConnectedNotifyEventType;
    size = sizeof(ConnectedNotifyEvent);
  }
};

#endif
