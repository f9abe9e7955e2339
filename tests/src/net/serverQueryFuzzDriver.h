// One fuzz input into the server browser's packet readers, shared by the NetFuzzServerQuery
// tests and the libFuzzer target tests/fuzz/server_query.cpp. Input layout:
//   byte 0  the query state the packet meets: 0 none, 1 a LAN broadcast out, 2 a server's ping
//           out, 3 its info request out, 4 a master's list request out, 5 list packets missing
//   byte 1  bit 0: from the address the last request went to (else an unknown one); bit 1: the
//           key field replaced by that request's (so the packet passes the key checks)
//   byte 2  the packet type, as an even number 0 to 22 (value % 12 * 2)
//   rest    the packet after its type byte (flags, key field, body)
// The packet goes through the net interface as a received datagram; then the query runs on for
// a second of virtual time and is cancelled. Oracle: no crash or sanitizer report, and the
// server list holds only whole records.
#ifndef KALVO_TESTS_NET_SERVERQUERYFUZZDRIVER_H
#define KALVO_TESTS_NET_SERVERQUERYFUZZDRIVER_H

#include <stddef.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace ServerQueryFuzzDriver {
void start();
bool feed(const U8* data, size_t size, std::string* why);
// Inputs so far after which the server list held a record (a test that answers got through).
U32 recordsSeen();
// Valid inputs for every state and answer type (the seeds of the mutations and the corpus).
std::vector<std::vector<U8>> seeds();
}  // namespace ServerQueryFuzzDriver

#endif
