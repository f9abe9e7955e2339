// Internal to src/console: the socket steps the telnet console and the debugger share.
#ifndef KALVO_CONSOLE_TELNET_LOCAL_H
#define KALVO_CONSOLE_TELNET_LOCAL_H

#include "platform/platformNet.h"

// Closes an open socket and marks it -1.
inline void telnetCloseSocket(NetSocket* socket) {
  if (*socket != InvalidSocket)
    Net::closeSocket(*socket);
  *socket = InvalidSocket;
}

// A non-blocking listener with a backlog of 4 on port; -1 for port 0 or -1, or when a step fails
// (a listener that cannot be set up listens on nothing rather than half).
inline NetSocket telnetOpenListener(S32 port) {
  if (port == -1 || port == 0)
    return InvalidSocket;
  NetSocket socket = Net::openSocket();
  if (socket != InvalidSocket &&
      (Net::bind(socket, U16(port)) != Net::NoError || Net::listen(socket, 4) != Net::NoError ||
       Net::setBlocking(socket, false) != Net::NoError))
    telnetCloseSocket(&socket);
  return socket;
}

#endif
