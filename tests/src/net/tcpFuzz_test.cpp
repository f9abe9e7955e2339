// Fuzz tests with fixed seeds of the script TCP and HTTP objects' parse states: random socket
// records (random sizes, including records shorter than their head or longer than the data a
// record holds) fed to a TCPObject and to HTTPObjects driven into each parse state first. No
// crash or sanitizer report; the partial line stays within its cap.
#include <gtest/gtest.h>

#include "math/mRandom.h"
#include "net/httpObject.h"
#include "netTestEnv.h"
#include "tcpFuzzDriver.h"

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

// One driver input: the object and parse state, then n records of noise.
std::vector<U8> input(MRandomLCG& r, U32 kind, S32 records, S32 maxLength) {
  std::vector<U8> in{U8(kind)};
  for (S32 n = records; n > 0; n--) {
    const std::string bytes = noise(r, maxLength);
    in.push_back(U8(bytes.size()));
    in.push_back(U8(bytes.size() >> 8));
    in.insert(in.end(), bytes.begin(), bytes.end());
  }
  if (r.randI(0, 1))
    in.push_back(0);  // disconnect at the end
  return in;
}

TEST_F(NetFuzzTcp, RandomRecordsInEveryParseState) {
  NetDouble::install();
  MRandomLCG r{4242};
  std::string why;
  for (U32 round = 0; round < 600; round++) {
    const std::vector<U8> in = input(r, round % TcpFuzzDriver::HttpStates, r.randI(1, 8), 300);
    ASSERT_TRUE(TcpFuzzDriver::feed(in.data(), in.size(), &why)) << "round " << round << ": " << why;
  }
  for (U32 round = 0; round < 40; round++) {
    const std::vector<U8> in = input(r, TcpFuzzDriver::HttpStates, 10, 1500);
    ASSERT_TRUE(TcpFuzzDriver::feed(in.data(), in.size(), &why)) << "tcp " << round << ": " << why;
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
