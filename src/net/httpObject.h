// HTTPObject: a TCPObject that fetches one document over HTTP/1.1 for a script ("HTTPObject").
// `get(host, path, query)` (or `post`) connects to host; once connected it sends one request,
//   "GET <escaped path[?query]> HTTP/1.1\r\nHost: <host before any colon>\r\n\r\n",
// skips the status line and the headers of the answer, follows chunked transfer coding when a
// header line is exactly "transfer-encoding: chunked" (any letter case), and hands every body
// line to "onLine" as a TCPObject does. `post` keeps its data but sends the same GET request.
//
// Parse states: 0 status line expected, 1 headers, 2 chunk-size line expected, 3 body data,
// 4 finished (the rest of the answer is ignored). A line cut by the end of a chunk is kept aside
// while the next chunk-size line is read, so it reaches "onLine" once, whole.
//
// A host text holding a control byte (below 32, or 127) is refused by `get` and `post`: nothing
// connects and nothing is sent, so no text can add header lines to the request.
//
// Request texts are built in 8,192-byte buffers; an over-long path or query is cut. Main thread
// only.
#ifndef KALVO_NET_HTTPOBJECT_H
#define KALVO_NET_HTTPOBJECT_H

#include "net/tcpObject.h"

class HTTPObject : public TCPObject {
  typedef TCPObject Parent;

public:
  enum ParseState : S32 {
    ParsingStatusLine = 0,
    ParsingHeader = 1,
    ParsingChunkHeader = 2,
    ProcessingBody = 3,
    ProcessingDone = 4,
  };
  enum { BufferSize = 8192 };

  HTTPObject();
  ~HTTPObject() override;
  DECLARE_CONOBJECT(HTTPObject);

  U32 onReceive(U8* buffer, U32 size) override;
  bool processLine(U8* line) override;
  // The TCPObject behaviour ("onConnected"), then the request is sent.
  void onConnected() override;
  void onConnectFailed() override;
  void onDisconnect() override;
  // Parses one line from the front of the buffer; returns the bytes consumed.
  virtual U32 onDataReceive(U8* buffer, U32 size);

  // Query null: none; an empty query is kept (the request then ends in "?"). False, with nothing
  // connected, when the host text holds a control byte.
  bool get(const char* host, const char* path, const char* query);
  // As get, but an empty query counts as none; the data is kept, not sent.
  bool post(const char* host, const char* path, const char* query, const char* data);

  // Escapes src into dest (size bytes, zero-terminated): bytes 0-32, 128-255 and
  // " # $ % & ' + - _ ~ become "%XX" (capital hex digits); copying stops at size - 3 bytes.
  static void expandPath(char* dest, const char* src, U32 size);
  // 0-15 as the digit or capital letter.
  static char getHex(char value);
  // Digits 0-9, letters A-Z and a-z as 10-35; -1 for anything else.
  static S32 getHexVal(char c);

  S32 getParseState() const { return mParseState; }

private:
  // Frees host, path, query, post data and the saved partial line.
  void freeTexts();
  bool prepare(const char* host, const char* path);

  S32 mParseState;
  bool mChunked;
  U32 mChunkBytesLeft;
  char* mHost;
  char* mPath;
  char* mQuery;
  char* mPostData;
  U8* mSavedPartial;
  U32 mSavedPartialLength;
};

#endif
