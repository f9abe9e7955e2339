// One fuzz input into the server browser (serverQueryFuzzDriver.h).
#include "serverQueryFuzzDriver.h"

#include <stdlib.h>
#include <string.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "net/netInterface.h"
#include "net/serverQuery.h"
#include "netFuzzDriver.h"
#include "netTestSupport.h"
#include "platform/platform.h"

namespace {

const char* const kServer = "IP:10.0.0.20:28000";
const char* const kMaster = "IP:10.0.0.5:28002";
U32 gRecordsSeen = 0;

// The destination and key field of the last datagram sent, from the double's capture.
struct LastSend {
  std::string to;
  U32 keyField = 0;
};

LastSend lastSend() {
  LastSend last;
  for (const NetDouble::Datagram& d : NetDouble::takeDatagrams())
    if (d.bytes.size() >= 6) {
      last.to = d.to;
      memcpy(&last.keyField, &d.bytes[2], 4);  // little-endian, as on the wire
    }
  return last;
}

void postBytes(const char* from, const std::vector<U8>& bytes) {
  NetAddress a;
  NetDouble::parseAddress(from, &a);
  NetDouble::postPacket(&a, bytes.data(), U32(bytes.size()));
}

std::vector<U8> pingAnswer(U32 key) {
  U8 buf[512];
  BitStream s(buf, sizeof(buf));
  s.write(U8(16));
  s.write(U8(0));
  s.write(key);
  s.writeString("VER1");
  s.write(U32(12));
  s.write(U32(12));
  s.write(U32(1500));
  s.writeString("Fuzz server");
  return std::vector<U8>(buf, buf + s.getPosition());
}

void listPacket(BitStream& s, U32 key, U8 index, U8 total) {
  s.write(U8(8));
  s.write(U8(0));
  s.write(key);
  s.write(index);
  s.write(total);
  s.write(U16(1));
  const U8 entry[] = {10, 0, 0, 20};
  s._write(4, entry);
  s.write(U16(28000));
}

// Brings the browser into `state`; the last request's destination and key field.
LastSend enterState(U32 state) {
  cancelServerQuery();
  clearServerList();
  NetDouble::takeSent();
  Con::setVariable("Pref::Master0", "1:IP:10.0.0.5:28002");
  Con::setVariable("$pref::Net::RegionMask", "1");
  NetAddress server;
  NetDouble::parseAddress(kServer, &server);
  switch (state) {
  case 1: queryLanServers(28000, 0, "", "", 0, 255, 16, ~0u, 0, 0, 0); break;
  case 2:
  case 3:
    querySingleServer(&server, 0);
    if (state == 3) {
      postBytes(kServer, pingAnswer(lastSend().keyField));
      netStep(8);
    }
    break;
  case 4:
  case 5:
    queryMasterServer(0, "Any", "Any", 0, 255, 16, ~0u, 0, 0, 0, 0, nullptr);
    if (state == 5) {
      U8 buf[64];
      BitStream s(buf, sizeof(buf));
      listPacket(s, lastSend().keyField, 1, 4);
      postBytes(kMaster, std::vector<U8>(buf, buf + s.getPosition()));
      netStep(1100);  // the missing packets asked for again: fresh keys to answer
    }
    break;
  default: break;
  }
  return lastSend();
}

}  // namespace

namespace ServerQueryFuzzDriver {

void start() {
  static bool started = false;
  if (started)
    return;
  started = true;
  NetFuzzDriver::start();
  // Past the first retry times, which count from 0.
  Platform::advanceTime(3000);
}

bool feed(const U8* data, size_t size, std::string* why) {
  if (size < 3)
    return true;
  start();
  NetDouble::install();
  const LastSend last = enterState(data[0] % 6);
  std::vector<U8> packet;
  packet.push_back(U8(data[2] % 12 * 2));
  packet.insert(packet.end(), data + 3, data + size);
  if ((data[1] & 2) && packet.size() >= 6)
    memcpy(&packet[2], &last.keyField, 4);  // host order is little-endian here, as on the wire
  const bool known = (data[1] & 1) && !last.to.empty();
  postBytes(known ? last.to.c_str() : "IP:10.9.9.9:1", packet);
  netStep(1000);
  bool ok = true;
  if (getServerCount())
    gRecordsSeen++;
  for (U32 i = 0; i < getServerCount(); i++) {
    const ServerInfo* info = getServerInfo(i);
    if (info->name && strlen(info->name) > 255) {
      ok = false;
      if (why)
        *why = "a server name longer than a packet string";
    }
  }
  cancelServerQuery();
  clearServerList();
  NetDouble::takeSent();
  NetDouble::remove();
  return ok;
}

U32 recordsSeen() { return gRecordsSeen; }

std::vector<std::vector<U8>> seeds() {
  std::vector<std::vector<U8>> out;
  auto add = [&](U8 state, U8 type, const std::vector<U8>& packet) {
    std::vector<U8> in = {state, 3, U8(type / 2)};
    in.insert(in.end(), packet.begin() + 1, packet.end());
    out.push_back(in);
  };
  U8 buf[2048];
  // Ping answers to the broadcast and to a server's ping.
  add(1, 16, pingAnswer(0));
  add(2, 16, pingAnswer(0));
  // An info answer.
  {
    BitStream s(buf, sizeof(buf));
    s.write(U8(20));
    s.write(U8(0));
    s.write(U32(0));
    s.writeString("CTF");
    s.writeString("Flag");
    s.writeString("lake.mis");
    const U8 fields[] = {1, 3, 8, 0, 0x5e, 0x01};
    s._write(sizeof(fields), fields);
    s.writeString("info");
    s.write(U16(5));
    s._write(5, "state");
    add(3, 20, std::vector<U8>(buf, buf + s.getPosition()));
  }
  // List packets: the first, and a missing one.
  for (U8 state : {U8(4), U8(5)}) {
    BitStream s(buf, sizeof(buf));
    listPacket(s, 0, state == 4 ? 1 : 0, 4);
    add(state, 8, std::vector<U8>(buf, buf + s.getPosition()));
  }
  // Game and mission types.
  add(0, 4,
      {4, 0, 0, 0, 0, 0, 2, 3, 'C', 'T', 'F', 4, 'R', 'a', 'c', 'e', 1, 4, 'L', 'a', 'k', 'e'});
  // Requests a game server answers.
  for (U8 type : {U8(10), U8(14), U8(18)})
    add(0, type, {type, 2, 1, 2, 3, 4});
  return out;
}

}  // namespace ServerQueryFuzzDriver
