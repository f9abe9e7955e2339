// TCPObject: a stream socket for scripts ("TCPObject"). A script connects it to an address or
// makes it listen on a port, sends text with `send`, and receives the incoming bytes cut into
// lines, each handed to the script method "onLine" of the object. State changes arrive as the
// script callbacks "onDNSResolved", "onDNSFailed", "onConnected", "onConnectFailed",
// "onDisconnect" and "onConnectRequest" (peer address text, new tag).
//
// Sockets are named by the platform's integer tags (Net::openConnectTo, Net::openListenPort).
// An object registered under a tag sits in bucket (tag AND 255) of the class-wide table; `find`
// gives the first object of the bucket with that tag. The platform reports socket activity as
// event records (connected-receive, -accept, -notify) which the game object hands to the three
// `dispatch...` functions below on the main thread.
//
// Lines end at a line feed or a zero byte; one carriage return before the end is removed, a
// carriage return elsewhere stays. Bytes of a line whose end has not arrived are held as the
// partial line, at most `MaxPartialLine` bytes: a longer line reaches "onLine" in pieces of
// that size (memory stays bounded and no byte is lost).
//
// A script callback may delete the object: every path that runs one touches the object
// afterwards only when it still exists (`processLineChecked`).
//
// On this console the socket functions are stubs: every open gives tag 0 and no record ever
// arrives, so no callback fires. Main thread only.
#ifndef KALVO_NET_TCPOBJECT_H
#define KALVO_NET_TCPOBJECT_H

#include "console/simBase.h"
#include "platform/event.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class TCPObject : public SimObject {
  typedef SimObject Parent;

public:
  enum State : S32 { Disconnected = 0, DNSResolved = 1, Connected = 2, Listening = 3 };
  enum { TableSize = 256, MaxPartialLine = 65536 };

  TCPObject();
  ~TCPObject() override;
  DECLARE_CONOBJECT(TCPObject);

  // 0 arguments, or exactly 1: a socket tag as text, taken with addToTable (a script adopts a
  // connection announced by "onConnectRequest"). More arguments make creation fail.
  bool processArguments(S32 argc, const char** argv) override;
  // The SimObject behaviour; a named object gets its own namespace below the class's; the object
  // joins "TCPGroup".
  bool onAdd() override;

  // Parses one line from the front of the block; returns the bytes consumed (at least 1 for a
  // non-empty block).
  virtual U32 onReceive(U8* buffer, U32 size);
  // Hands the line to "onLine"; true.
  virtual bool processLine(U8* line);
  virtual void onDNSResolved();
  virtual void onDNSFailed();
  virtual void onConnected();
  virtual void onConnectFailed();
  virtual void onConnectionRequest(const NetAddress* address, U32 tag);
  // Delivers a held partial line first, then state 0 and "onDisconnect".
  virtual void onDisconnect();

  static TCPObject* find(S32 tag);
  void addToTable(S32 tag);
  // Leaves the bucket; the tag itself is kept.
  void removeFromTable();

  // State 3 and the tag of Net::openListenPort(port).
  void listen(U16 port);
  // The tag of Net::openConnectTo(address); the state is not changed.
  void connect(const char* address);
  // Closes the socket (tag not -1) and leaves the table; no callback, the state is not changed.
  void disconnect();
  Net::Error send(const U8* buffer, U32 size);

  S32 getTag() const { return mTag; }
  S32 getState() const { return mState; }
  U32 getPartialLength() const { return mPartialLength; }

  // The game object's handlers of the three socket records. A receive record shorter than its
  // 8-byte head or longer than head + MaxPacketDataSize is dropped; an unknown tag logs
  // "Got bad connected receive event."; the block is fed to onReceive until it is used up, the
  // object goes, or onReceive consumes nothing. Accept and notify records for unknown tags, and
  // notify states other than 0 to 4, do nothing.
  static void dispatchReceive(ConnectedReceiveEvent* event);
  static void dispatchAccept(const ConnectedAcceptEvent* event);
  static void dispatchNotify(const ConnectedNotifyEvent* event);

protected:
  // One line from buffer[*start..size): processed in place when complete and nothing is held,
  // otherwise appended to the partial line; *start moves past what was used. False when a
  // callback deleted the object (then nothing of it may be touched).
  bool parseLine(U8* buffer, U32* start, U32 size);
  // Delivers a held partial line, if any. False when a callback deleted the object.
  bool finishLastLine();
  // processLine that reports whether the object survived it.
  bool processLineChecked(U8* line);
  // Takes the held partial line out of the object (null when none): the caller owns it.
  U8* takePartialLine(U32* length);
  // Makes text (dMalloc'd, zero-terminated, or null) the held partial line, freeing any held.
  void setPartialLine(U8* text, U32 length);

private:
  // Appends bytes to the partial line, delivering a full MaxPartialLine piece before it would
  // grow past the cap. False when a callback deleted the object.
  bool appendPartial(const U8* bytes, U32 count);

  S32 mTag;
  TCPObject* mNext;
  S32 mState;
  U8* mPartialLine;  // dMalloc'd, mPartialLength + 1 bytes (zero-terminated when handed on)
  U32 mPartialLength;
  bool mInTable;

  static TCPObject* smTable[TableSize];
};

#endif
