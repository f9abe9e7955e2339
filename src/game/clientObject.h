// The client copy of a server object over the local connection pair. Objects whose state exists
// only for drawing (paint, the viewport's camera) keep it on the client copy; server-side code
// reaches that copy here instead of sending the change over the connection.
#ifndef KALVO_GAME_CLIENTOBJECT_H
#define KALVO_GAME_CLIENTOBJECT_H

#include "net/netConnection.h"

// The object's ghost index on the server side of the local pair, resolved on the client's
// connection, as a T. Null when either connection is missing, the object is not ghosted (index
// -1) or the copy is not a T.
template <class T>
T* GetClientObject(NetObject* serverObject) {
  NetConnection* server = NetConnection::getLocalClientConnection();
  NetConnection* client = NetConnection::getConnectionToServer();
  if (!serverObject || !server || !client) return nullptr;
  const S32 index = server->getGhostIndex(serverObject);
  if (index < 0) return nullptr;
  return dynamic_cast<T*>(client->resolveGhost(index));
}

#endif
