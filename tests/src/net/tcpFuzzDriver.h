// One fuzz input into the script TCP and HTTP objects' parse states, shared by the NetFuzzTcp
// tests and the libFuzzer target tests/fuzz/tcp_http.cpp. Input layout:
//   byte 0      the object: 0..5 an HTTPObject whose GET went out, with the answer prefix of that
//               number posted first (status line, headers, chunk-size line, chunk data, plain
//               body, after the last chunk); 6 and above a connected TCPObject
//   then        records, each a 16-bit little-endian word w and data: w below 0x8000 posts the
//               next w bytes (at most 1,500, cut at the input's end) as one connected-receive
//               record; otherwise a record whose size field is w - 0x8000 (any size, the data
//               area untouched), which the dispatch must drop unless its size is sound
//   a last odd byte 0 disconnects the socket at the end.
// Oracle: the held partial line never exceeds TCPObject::MaxPartialLine, and the object is
// deleted cleanly. The Net double must be installed.
#ifndef KALVO_TESTS_NET_TCPFUZZDRIVER_H
#define KALVO_TESTS_NET_TCPFUZZDRIVER_H

#include <stddef.h>

#include <string>

#include "platform/types.h"

namespace TcpFuzzDriver {
enum { HttpStates = 6 };
bool feed(const U8* data, size_t size, std::string* why);
}  // namespace TcpFuzzDriver

#endif
