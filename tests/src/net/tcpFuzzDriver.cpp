// One fuzz input into the script TCP and HTTP objects (tcpFuzzDriver.h).
#include "tcpFuzzDriver.h"

#include <string.h>

#include "net/httpObject.h"
#include "net/tcpObject.h"
#include "netTestSupport.h"

namespace TcpFuzzDriver {

namespace {

// Answers that leave a fresh HTTP object in each parse state.
const char* const kPrefixes[HttpStates] = {
    "",                                                             // status line
    "HTTP/1.1 200 OK\r\n",                                          // headers
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",        // chunk size line
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",  // chunk data
    "HTTP/1.1 200 OK\r\n\r\n",                                      // plain body
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",   // finished
};

// The tag picks the object that receives the state change, so the same helper serves both the
// opening connect and the closing disconnect.
void notify(U32 tag, U32 state) {
  ConnectedNotifyEvent event;
  event.tag = tag;
  event.state = state;
  NetDouble::dispatch(&event);
}

}  // namespace

// Returns false, with the reason in why, only when the partial line exceeds its cap. Empty input
// counts as a pass and leaves why untouched.
bool feed(const U8* data, size_t size, std::string* why) {
  if (size == 0)
    return true;
  const U32 kind = data[0];
  TCPObject* object;
  if (kind < HttpStates) {
    HTTPObject* http = new HTTPObject;
    object = http;
    http->registerObject();
    // The request is set up before the connect notice, and the answer prefix follows both, so the
    // parser meets it as the reply to a sent GET.
    http->get("fuzz.test:80", "/f", "q");
    notify(U32(http->getTag()), ConnectedNotifyEvent::Connected);
    const char* prefix = kPrefixes[kind];
    NetDouble::postSocketData(U32(http->getTag()), reinterpret_cast<const U8*>(prefix),
                              U32(strlen(prefix)));
  } else {
    object = new TCPObject;
    object->registerObject();
    object->connect("IP:1.2.3.4:5");
  }
  const U32 tag = U32(object->getTag());
  SimObjectPtr<TCPObject> alive = object;  // a callback may delete the object
  size_t at = 1;
  static ConnectedReceiveEvent raw;
  while (at + 2 <= size && !alive.isNull()) {
    // Low byte first: 2C 01 gives 300 and posts up to 300 bytes, while 07 80 gives 0x8007 and
    // dispatches a record with size field 7.
    const U32 word = U32(data[at]) | U32(data[at + 1]) << 8;
    at += 2;
    if (word >= 0x8000) {
      raw = ConnectedReceiveEvent();
      raw.tag = tag;
      raw.size = U16(word - 0x8000);
      NetDouble::dispatch(&raw);
    } else {
      size_t n = word < MaxPacketDataSize ? word : MaxPacketDataSize;
      // A second cut, to what the input still holds: a word of 2000 with 50 bytes left becomes
      // 1500, then 50.
      if (n > size - at)
        n = size - at;
      NetDouble::postSocketData(tag, data + at, U32(n));
      at += n;
    }
    if (!alive.isNull() && alive->getPartialLength() > U32(TCPObject::MaxPartialLine)) {
      *why = "the partial line grew past its cap";
      return false;
    }
  }
  // With the object alive, the loop ends with at most one byte unread.
  if (!alive.isNull() && at < size && data[at] == 0)
    notify(tag, ConnectedNotifyEvent::Disconnected);
  if (!alive.isNull())
    alive->deleteObject();
  return true;
}

}  // namespace TcpFuzzDriver
