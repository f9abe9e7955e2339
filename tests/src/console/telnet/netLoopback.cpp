// The loopback double of the Net socket functions (netLoopback.h).
#include "netLoopback.h"

#include <string.h>

#include <deque>
#include <map>
#include <vector>

namespace {

// The state both ends of a connection share. Sockets and peers hold its index in gLinks, not a
// pointer, because the vector may move its elements as it grows. Closing sets a flag and leaves
// the entry in place, so the indexes stay valid until install or remove clears the vector.
struct Link {
  std::deque<std::string> toEngine;  // packets; an empty string is a would-block gap
  std::string toPeer;
  bool peerClosed = false;
  bool engineClosed = false;
  NetAddress from = {};
};

struct Socket {
  bool bound = false;
  bool listening = false;
  U16 port = 0;
  int link = -1;                // a connection's link
  std::deque<int> pending;      // a listener's links not accepted yet
};

std::map<NetSocket, Socket> gSockets;
std::vector<Link> gLinks;
// Handles count up and a closed one is not given out again before the next install, so a stale
// handle is reported as unknown instead of reaching a newer socket.
NetSocket gNextSocket = 1;

Socket* findSocket(NetSocket s) {
  auto it = gSockets.find(s);
  return it == gSockets.end() ? nullptr : &it->second;
}

NetSocket loopOpenSocket() {
  gSockets[gNextSocket] = Socket{};
  return gNextSocket++;
}

Net::Error loopCloseSocket(NetSocket s) {
  Socket* socket = findSocket(s);
  if (!socket)
    return Net::NotASocket;
  if (socket->link >= 0)
    gLinks[size_t(socket->link)].engineClosed = true;
  // Peers still waiting for accept have to see the close too, since no socket of their own exists
  // yet that could report it.
  for (int pending : socket->pending)
    gLinks[size_t(pending)].engineClosed = true;
  gSockets.erase(s);
  return Net::NoError;
}

Net::Error loopBind(NetSocket s, U16 port) {
  Socket* socket = findSocket(s);
  if (!socket)
    return Net::NotASocket;
  for (auto& [id, other] : gSockets)
    if (other.bound && other.port == port && id != s)
      return Net::UnknownError;
  socket->bound = true;
  socket->port = port;
  return Net::NoError;
}

Net::Error loopListen(NetSocket s, S32) {
  Socket* socket = findSocket(s);
  if (!socket || !socket->bound)
    return Net::UnknownError;
  socket->listening = true;
  return Net::NoError;
}

Net::Error loopSetBlocking(NetSocket s, bool) {
  return findSocket(s) ? Net::NoError : Net::NotASocket;
}

NetSocket loopAccept(NetSocket s, NetAddress* address) {
  Socket* socket = findSocket(s);
  if (!socket || !socket->listening || socket->pending.empty())
    return InvalidSocket;
  const int link = socket->pending.front();
  socket->pending.pop_front();
  // The connection gets its own handle, so closing it leaves the listener and the remaining
  // pending links alone.
  const NetSocket id = gNextSocket++;
  Socket connection;
  connection.link = link;
  gSockets[id] = connection;
  if (address)
    *address = gLinks[size_t(link)].from;
  return id;
}

Net::Error loopSend(NetSocket s, const U8* buffer, S32 size) {
  Socket* socket = findSocket(s);
  if (!socket || socket->link < 0)
    return Net::NotASocket;
  Link& link = gLinks[size_t(socket->link)];
  if (link.peerClosed)
    return Net::UnknownError;
  link.toPeer.append(reinterpret_cast<const char*>(buffer), size_t(size));
  return Net::NoError;
}

Net::Error loopRecv(NetSocket s, U8* buffer, S32 size, S32* bytesRead) {
  Socket* socket = findSocket(s);
  if (!socket || socket->link < 0)
    return Net::NotASocket;
  Link& link = gLinks[size_t(socket->link)];
  // An empty entry at the front is used up by one would-block. After send("a", true) and
  // send("b"), three receives give "a", would-block, "b".
  if (!link.toEngine.empty() && link.toEngine.front().empty()) {
    link.toEngine.pop_front();
    *bytesRead = -1;
    return Net::WouldBlock;
  }
  // The close is looked at only when the queue is empty, so packets sent before the peer closed
  // are still delivered first.
  if (link.toEngine.empty()) {
    if (link.peerClosed) {
      *bytesRead = 0;
      return Net::NoError;
    }
    *bytesRead = -1;
    return Net::WouldBlock;
  }
  std::string& packet = link.toEngine.front();
  // A packet larger than the buffer is handed out in parts: 600 bytes read with a size of 256 come
  // as 256, 256 and 88. A used-up packet must leave the queue, because the empty string left
  // behind would read as a gap.
  const size_t n = packet.size() < size_t(size) ? packet.size() : size_t(size);
  memcpy(buffer, packet.data(), n);
  packet.erase(0, n);
  if (packet.empty())
    link.toEngine.pop_front();
  *bytesRead = S32(n);
  return Net::NoError;
}

}  // namespace

namespace NetLoopback {

void install() {
  gSockets.clear();
  gLinks.clear();
  gNextSocket = 1;
  Net::TestDouble table = {};
  table.openSocket = loopOpenSocket;
  table.closeSocket = loopCloseSocket;
  table.bind = loopBind;
  table.listen = loopListen;
  table.setBlocking = loopSetBlocking;
  table.accept = loopAccept;
  table.send = loopSend;
  table.recv = loopRecv;
  Net::setTestDouble(&table);
}

void remove() {
  Net::setTestDouble(nullptr);
  gSockets.clear();
  gLinks.clear();
}

int openSockets() { return int(gSockets.size()); }

}  // namespace NetLoopback

// The link only joins the listener's pending queue here. The peer therefore counts as connected,
// and may already send, before the engine calls accept. With no match mId stays -1.
LoopPeer::LoopPeer(U16 port, const U8 (&address)[4]) {
  for (auto& [id, socket] : gSockets) {
    if (socket.listening && socket.port == port) {
      Link link;
      link.from.type = NetAddress::IPAddress;
      memcpy(link.from.netNum, address, 4);
      link.from.port = 40000;
      gLinks.push_back(link);
      mId = int(gLinks.size() - 1);
      socket.pending.push_back(mId);
      return;
    }
  }
}

// A peer outlives a reinstall of the double: its link is then gone.
static Link* linkOf(int id) { return id >= 0 && size_t(id) < gLinks.size() ? &gLinks[size_t(id)] : nullptr; }

void LoopPeer::send(const std::string& bytes, bool gap) {
  Link* link = linkOf(mId);
  if (!link)
    return;
  // An empty packet is not queued, since an empty string in the queue means a gap.
  if (!bytes.empty())
    link->toEngine.push_back(bytes);
  if (gap)
    link->toEngine.push_back(std::string());
}

std::string LoopPeer::take() {
  std::string out;
  if (Link* link = linkOf(mId))
    out.swap(link->toPeer);
  return out;
}

void LoopPeer::close() {
  if (Link* link = linkOf(mId))
    link->peerClosed = true;
}

bool LoopPeer::closedByEngine() const {
  const Link* link = linkOf(mId);
  // A peer that never connected, or whose link was cleared by a reinstall, also reads as closed.
  return !link || link->engineClosed;
}
