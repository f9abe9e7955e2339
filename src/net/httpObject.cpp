// HTTPObject (httpObject.h): the request, the answer's parse states and chunked coding.
#include "net/httpObject.h"

#include "console/console.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Sends one request per connection and turns the answer into lines for the script. `get` and
// `post` store the texts first and connect last, because onConnected builds the request from the
// stored copies. Received bytes enter onReceive, which hands them to the base class line by line,
// and processLine moves mParseState on with each line until the body is reached. The two share
// mChunkBytesLeft: processLine sets it from a chunk-size line, and onReceive uses it to stop the
// line reader at the end of the chunk.
IMPLEMENT_CONOBJECT(HTTPObject);

namespace {

char* copyText(const char* text) { return text ? dStrdup(text) : nullptr; }

// Nulls the pointer as well, so a text freed when the connection ends is not freed again by
// freeTexts.
void freeText(char** text) {
  dFree(*text);
  *text = nullptr;
}

// A host text reaches the request's Host line: a control byte there could end the line and add
// header lines of its own.
bool hostIsClean(const char* host) {
  for (const U8* p = reinterpret_cast<const U8*>(host); *p; p++)
    if (*p < 32 || *p == 127)
      return false;
  return true;
}

}  // namespace

HTTPObject::HTTPObject()
    : mParseState(ParsingStatusLine), mChunked(false), mChunkBytesLeft(0), mHost(nullptr),
      mPath(nullptr), mQuery(nullptr), mPostData(nullptr), mSavedPartial(nullptr),
      mSavedPartialLength(0) {}

HTTPObject::~HTTPObject() { freeTexts(); }

void HTTPObject::freeTexts() {
  freeText(&mHost);
  freeText(&mPath);
  freeText(&mQuery);
  freeText(&mPostData);
  dFree(mSavedPartial);
  mSavedPartial = nullptr;
  mSavedPartialLength = 0;
}

// ---- Requests ----------------------------------------------------------------------------------

bool HTTPObject::prepare(const char* host, const char* path) {
  if (!host || !hostIsClean(host)) {
    Con::errorf("HTTPObject: refused host name holding a control character.");
    return false;
  }
  // Runs only after the host is accepted: a refused call leaves the texts of the earlier request
  // as they were.
  freeTexts();
  mHost = copyText(host);
  // A null path is stored as an empty text, since onConnected takes a null mPath to mean that no
  // request is held.
  mPath = copyText(path ? path : "");
  return true;
}

bool HTTPObject::get(const char* host, const char* path, const char* query) {
  if (!prepare(host, path))
    return false;
  mQuery = copyText(query);
  connect(host);
  return true;
}

bool HTTPObject::post(const char* host, const char* path, const char* query, const char* data) {
  if (!prepare(host, path))
    return false;
  // The console method passes a query argument every time, so an empty one has to stand for "no
  // query" here.
  if (query && query[0])
    mQuery = copyText(query);
  mPostData = copyText(data);
  connect(host);
  return true;
}

void HTTPObject::onConnected() {
  // The base class runs the script's "onConnected", which may delete this object; no member may be
  // touched before the check below.
  SimObjectPtr<HTTPObject> self(this);
  Parent::onConnected();
  if (self.isNull())
    return;
  mParseState = ParsingStatusLine;
  mChunked = false;
  // Connected without a request held (never asked, or the texts already freed): nothing to send.
  if (!mHost || !mPath)
    return;

  char target[BufferSize];
  if (mQuery)
    dSprintf(target, sizeof(target), "%s?%s", mPath, mQuery);
  else
    dSprintf(target, sizeof(target), "%s", mPath);
  // Path and query are escaped together. "?" and "=" pass unchanged, so path "/a b" with query
  // "x=1" becomes "/a%20b?x=1".
  char expanded[BufferSize];
  expandPath(expanded, target, sizeof(expanded));

  // The cut at the colon is made on a copy, so mHost keeps its port.
  char host[BufferSize];
  dSprintf(host, sizeof(host), "%s", mHost);
  for (char* p = host; *p; p++) {
    if (*p == ':') {
      *p = 0;
      break;
    }
  }
  char request[BufferSize];
  dSprintf(request, sizeof(request), "GET %s HTTP/1.1\r\nHost: %s\r\n\r\n", expanded, host);
  send(reinterpret_cast<const U8*>(request), U32(dStrlen(request)));
}

void HTTPObject::onConnectFailed() {
  freeText(&mHost);
  freeText(&mPath);
  freeText(&mQuery);
  Parent::onConnectFailed();
}

void HTTPObject::onDisconnect() {
  freeText(&mHost);
  freeText(&mPath);
  freeText(&mQuery);
  Parent::onDisconnect();
}

// ---- Escaping ----------------------------------------------------------------------------------

char HTTPObject::getHex(char value) { return value < 10 ? char('0' + value) : char('A' + value - 10); }

S32 HTTPObject::getHexVal(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  return -1;
}

void HTTPObject::expandPath(char* dest, const char* src, U32 size) {
  // The table is filled on the first call and only read afterwards.
  static bool escaped[256];
  static bool built = false;
  if (!built) {
    for (U32 i = 0; i < 256; i++)
      escaped[i] = i <= 32 || i >= 128;
    for (const char* c = "\"#$%&'+-_~"; *c; c++)
      escaped[U8(*c)] = true;
    built = true;
  }
  if (size == 0)
    return;
  // With size 4 one source byte is taken (0 + 3 < 4), at most three bytes are written and the
  // terminator lands on index 3. Sizes 1 to 3 give an empty text.
  U32 written = 0;
  // At most size - 3 bytes before the last step, which adds at most 3: the terminator fits.
  for (const U8* p = reinterpret_cast<const U8*>(src); *p && written + 3 < size; p++) {
    if (escaped[*p]) {
      dest[written++] = '%';
      dest[written++] = getHex(char(*p >> 4));
      dest[written++] = getHex(char(*p & 15));
    } else {
      dest[written++] = char(*p);
    }
  }
  dest[written] = 0;
}

// ---- Receiving ---------------------------------------------------------------------------------

U32 HTTPObject::onReceive(U8* buffer, U32 size) {
  if (mParseState == ProcessingDone)
    return size;
  if (mParseState != ProcessingBody)
    return Parent::onReceive(buffer, size);

  SimObjectPtr<HTTPObject> self(this);
  // Only the chunk's own bytes are offered, so the line reader cannot run into the next chunk-size
  // line. It may use fewer, when a line ends earlier; the state changes once none are left.
  if (mChunked && size >= mChunkBytesLeft) {
    const U32 used = onDataReceive(buffer, mChunkBytesLeft);
    if (self.isNull())
      return used;
    mChunkBytesLeft -= used;
    if (mChunkBytesLeft == 0) {
      // The chunk ends inside a line: its start waits while the chunk-size line is read.
      dFree(mSavedPartial);
      mSavedPartial = takePartialLine(&mSavedPartialLength);
      mParseState = ParsingChunkHeader;
    }
    return used;
  }
  const U32 used = onDataReceive(buffer, size);
  // Here size was below mChunkBytesLeft, so the count stays above zero.
  if (!self.isNull() && mChunked)
    mChunkBytesLeft -= used;
  return used;
}

// One line from the front, as a plain TCPObject reads it.
U32 HTTPObject::onDataReceive(U8* buffer, U32 size) { return Parent::onReceive(buffer, size); }

bool HTTPObject::processLine(U8* line) {
  const char* text = reinterpret_cast<const char*>(line);
  switch (mParseState) {
  case ParsingStatusLine:
    mParseState = ParsingHeader;
    break;
  case ParsingHeader:
    if (dStricmp(text, "transfer-encoding: chunked") == 0)
      mChunked = true;
    // A blank line ends the headers, so the coding must be known by now; it decides whether a
    // chunk-size line or body data comes next.
    if (text[0] == 0)
      mParseState = mChunked ? ParsingChunkHeader : ProcessingBody;
    break;
  case ParsingChunkHeader: {
    // The line end that follows a chunk's data shows up as a blank line before the next size.
    if (text[0] == 0)
      break;
    // Hexadecimal, read up to the first character getHexVal rejects: "1F" gives 1 * 16 + 15 = 31,
    // and "1F;x" gives the same.
    U32 size = 0;
    for (const char* p = text; getHexVal(*p) != -1; p++)
      size = size * 16 + U32(getHexVal(*p));
    // The cut line goes back before any body byte is read, so the next chunk continues it. The
    // pointer is dropped without dFree: this class no longer frees that buffer.
    if (mSavedPartial) {
      setPartialLine(mSavedPartial, mSavedPartialLength);
      mSavedPartial = nullptr;
      mSavedPartialLength = 0;
    }
    if (size) {
      mParseState = ProcessingBody;
      mChunkBytesLeft = size;
    } else {
      // A size of 0 ends the body. The partial line was put back above, so finishLastLine can
      // still deliver a last line that had no line end.
      mParseState = ProcessingDone;
      finishLastLine();
    }
    break;
  }
  default:
    return Parent::processLine(line);
  }
  return true;
}

// ---- Console methods ---------------------------------------------------------------------------

ConsoleMethod(HTTPObject, get, void, 4, 5, "(host, path, [query])") {
  // A missing query is passed as null, which leaves out the "?"; the result of `get` is not
  // reported to the script.
  object->get(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
}

ConsoleMethod(HTTPObject, post, void, 6, 6, "(host, path, query, data)") {
  object->post(argv[2], argv[3], argv[4], argv[5]);
}
