// Fuzz tests with fixed seeds of the script TCP and HTTP objects' parse states: random socket
// records (random sizes, including records shorter than their head or longer than the data a
// record holds) fed to a TCPObject and to HTTPObjects driven into each parse state first. No
// crash or sanitizer report; the partial line stays within its cap.
#include <gtest/gtest.h>

#include "math/mRandom.h"
#include "net/httpObject.h"
#include "netTestEnv.h"

namespace {

class NetFuzzTcp : public NetTest {};

void post(U32 tag, const std::string& bytes) {
  NetDouble::postSocketData(tag, reinterpret_cast<const U8*>(bytes.data()), U32(bytes.size()));
}

std::string noise(MRandomLCG& r, S32 maxLength) {
  static const char pool[] = "\r\n\0 0123456789abcdefABCDEF;:xyzHTTP/1.1 200chunked";
  std::string s(size_t(r.randI(0, maxLength)), ' ');
  for (char& c : s)
    c = r.randI(0, 3) ? pool[r.randI(0, S32(sizeof(pool)) - 2)] : char(r.randI(0, 255));
  return s;
}

// Headers that leave a fresh answer in each parse state before the noise.
const char* const kPrefixes[] = {
    "",                                                          // status line
    "HTTP/1.1 200 OK\r\n",                                       // headers
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",     // chunk size line
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",  // chunk data
    "HTTP/1.1 200 OK\r\n\r\n",                                   // plain body
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",   // finished
};

TEST_F(NetFuzzTcp, RandomRecordsInEveryParseState) {
  NetDouble::install();
  MRandomLCG r{4242};
  for (U32 round = 0; round < 600; round++) {
    const U32 prefix = U32(round % 6);
    HTTPObject* http = new HTTPObject;
    ASSERT_TRUE(http->registerObject());
    http->get("host:80", "/f", "q");
    const S32 tag = http->getTag();
    ConnectedNotifyEvent connected;
    connected.tag = U32(tag);
    connected.state = ConnectedNotifyEvent::Connected;
    NetDouble::dispatch(&connected);
    post(U32(tag), kPrefixes[prefix]);
    for (S32 n = r.randI(1, 8); n > 0; n--)
      post(U32(tag), noise(r, 300));
    EXPECT_LE(http->getPartialLength(), U32(TCPObject::MaxPartialLine));
    if (r.randI(0, 1)) {
      connected.state = ConnectedNotifyEvent::Disconnected;
      NetDouble::dispatch(&connected);
    }
    http->deleteObject();
  }

  TCPObject* tcp = new TCPObject;
  ASSERT_TRUE(tcp->registerObject());
  tcp->connect("IP:1.2.3.4:5");
  for (U32 round = 0; round < 400; round++)
    post(U32(tcp->getTag()), noise(r, 1500));
  EXPECT_LE(tcp->getPartialLength(), U32(TCPObject::MaxPartialLine));

  // Records whose size field is below the head or beyond the data: dropped.
  static ConnectedReceiveEvent bad;
  bad = ConnectedReceiveEvent();
  bad.tag = U32(tcp->getTag());
  const U32 before = tcp->getPartialLength();
  for (U16 size : {U16(0), U16(4), U16(7), U16(8 + MaxPacketDataSize + 1), U16(65535)}) {
    bad.size = size;
    NetDouble::dispatch(&bad);
  }
  EXPECT_EQ(tcp->getPartialLength(), before) << "a record of a bad size was read";
  tcp->deleteObject();
}

}  // namespace
