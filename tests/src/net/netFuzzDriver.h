// One fuzz input into the network layer, shared by the NetFuzz tests and the libFuzzer target
// tests/fuzz/net_packet.cpp. The first byte chooses where the rest goes:
//   0  processRawPacket of the server half of a fresh local pair
//   1  processRawPacket of its client half
//   2  the net interface, from the address of an established network connection
//   3  the net interface, from an unknown address
// An input either is ignored or ends in connectionError with one of the engine's texts; any
// other outcome (another text, a connection left behind) makes `feed` return false.
#ifndef KALVO_TESTS_NET_NETFUZZDRIVER_H
#define KALVO_TESTS_NET_NETFUZZDRIVER_H

#include <stddef.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace NetFuzzDriver {
// Brings the network layer up (once) with a net interface of its own.
void start();
bool feed(const U8* data, size_t size, std::string* why);
// Inputs so far that ended in connectionError, and that ran at least one event (a test that
// the inputs reach past the header).
U32 errorsSeen();
U32 handledSeen();
// Packets the local pair sends while it runs commands, events and tagged strings (the seeds of
// the mutations): each is a complete data packet as the receiver sees it.
std::vector<std::vector<U8>> capturePackets();
}  // namespace NetFuzzDriver

#endif
