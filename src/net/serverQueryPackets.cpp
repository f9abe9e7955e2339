// Server query packets: the string and header helpers, the dispatch of received query packets
// (DemoNetInterface::handleInfoPacket) and the game server's answers to pings, info requests and
// master info requests (serverQuery.h has the packet table).
#include <string.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "net/netInterface.h"
#include "net/serverQuery_local.h"
#include "platform/platform.h"

namespace ServerQueryLocal {

// Writes the 6-byte header and returns the shared stream with the body still to be added. As there
// is one packet stream, finish and send a packet before anything else starts another. The third
// argument is the complete 32-bit key field, already packed: session 5 with key 3 is 0x00050003.
BitStream* startPacket(U8 type, U8 flags, U32 keyFieldValue) {
  BitStream* stream = BitStream::getPacketStream();
  stream->write(type);
  stream->write(flags);
  stream->write(keyFieldValue);
  return stream;
}

// Sends a packet that is only a header, packing session and key itself. The answers below don't
// use it: they pass the received key field to startPacket unchanged, so the asker gets its own
// session and key back.
void sendPacket(U8 type, const NetAddress* address, U32 key, U32 session, U8 flags) {
  startPacket(type, flags, keyField(session, key));
  BitStream::sendPacketStream(address);
}

void writeCString(BitStream* stream, const char* text) {
  // The length byte carries at most 255: a longer text goes as its first 255 bytes.
  U32 len = text ? U32(strlen(text)) : 0;
  if (len > CStringBufferSize - 1)
    len = CStringBufferSize - 1;
  stream->write(U8(len));
  if (len)
    stream->_write(len, text);
}

// The caller can't tell a failed read from an empty text by the buffer, as both leave it empty;
// the stream's error state tells them apart.
void readCString(BitStream* stream, char buffer[CStringBufferSize]) {
  U8 len = 0;
  stream->read(&len);
  // The zero fill supplies the terminator: at most 255 bytes are read into 256, so the last one
  // stays 0.
  memset(buffer, 0, CStringBufferSize);
  if (len)
    stream->_read(len, buffer);
  if (stream->getError())
    buffer[0] = 0;
}

// Can use up all the space left in the packet, so it belongs last in a body. With 100 bytes left,
// 2 go to the length and a 300-byte text is cut to 98. A null text is sent as length 0.
void writeLongCString(BitStream* stream, const char* text) {
  U32 len = text ? U32(strlen(text)) : 0;
  // A text the packet cannot hold goes as much of it as fits, so the packet stays whole.
  const S32 room = S32(BitStream::PacketBufferSize) - S32(stream->getPosition()) - 2;
  // The comparison is signed because room goes negative when fewer than 2 bytes are left;
  // unsigned, it would look huge and nothing would be cut.
  if (S32(len) > room)
    len = room > 0 ? U32(room) : 0;
  // Keeps the cast to 16 bits from wrapping: a length of 65,536 would otherwise be written as 0.
  if (len > 0xFFFF)
    len = 0xFFFF;
  stream->write(U16(len));
  if (len)
    stream->_write(len, text);
}

void readLongCString(BitStream* stream, char buffer[LongCStringBufferSize]) {
  U16 len = 0;
  stream->read(&len);
  memset(buffer, 0, LongCStringBufferSize);
  const U32 keep = len < LongCStringBufferSize - 1 ? len : LongCStringBufferSize - 1;
  if (keep)
    stream->_read(keep, buffer);
  // The rest of a longer text is skipped.
  char scratch[256];
  // Reading past the excess leaves the stream at the next field. For a length of 3,000, 2,047
  // bytes are kept and 953 skipped in reads of 256, 256, 256 and 185. A stream error ends the loop
  // early, so a length larger than the packet doesn't keep it running.
  for (U32 left = len - keep; left && !stream->getError();) {
    const U32 n = left < sizeof(scratch) ? left : U32(sizeof(scratch));
    stream->_read(n, scratch);
    left -= n;
  }
  if (stream->getError())
    buffer[0] = 0;
}

void addressText(const NetAddress* address, char text[256]) {
  memset(text, 0, 256);
  Net::addressToString(address, text);
  text[255] = 0;
}

bool parseAddress(const char* text, NetAddress* address) {
  memset(address, 0, sizeof(*address));
  return Net::stringToAddress(text, address);
}

bool sameAddress(const NetAddress* a, const NetAddress* b) { return Net::compareAddresses(a, b); }

// The count of 4 covers the script function's name and its three arguments.
void queryStatus(const char* state, const char* text, const char* progress) {
  Con::executef(4, "onServerQueryStatus", state, text, progress);
}

}  // namespace ServerQueryLocal

using namespace ServerQueryLocal;

namespace {

const char* const kVersionString = "VER1";

// A string of an answer: counted when the request asked for it (flags bit 1), else coded.
void writeAnswerString(BitStream* stream, const char* text, U8 flags) {
  // startPacket copies the request's flags into the answer's header, so the answer itself shows
  // which string form it uses.
  if (flags & 2)
    writeCString(stream, text);
  else
    stream->writeString(text, BitStream::MaxStringLength);
}

// The bits match StatusDedicated and StatusPassworded in ServerInfo; a dedicated server with a
// password gives 3. Only the presence of a password is reported.
U8 serverStatusFlags() {
  U8 status = 0;
  if (Con::getBoolVariable("Server::Dedicated", false))
    status |= 1;
  if (Con::getVariable("Pref::Server::Password")[0])
    status |= 2;
  return status;
}

void handleGamePingRequest(const NetAddress* address, U32 key, U8 flags) {
  // A request gets no answer at all when connections are off, when flags bit 0 is set, or when the
  // server type is "SinglePlayer" in any letter case.
  if (!GNet->doesAllowConnections() || (flags & 1) ||
      dStricmp(Con::getVariable("Server::ServerType"), "SinglePlayer") == 0)
    return;
  BitStream* out = startPacket(GamePingResponse, flags, key);
  writeAnswerString(out, kVersionString, flags);
  out->write(getServerQueryCurrentProtocol());
  out->write(getServerQueryMinRequiredProtocol());
  out->write(U32(kServerQueryProgramVersion));
  char name[ServerNameLength + 1];
  dStrncpy(name, Con::getVariable("Pref::Server::Name"), ServerNameLength);
  // A name that fills all ServerNameLength characters is copied without a terminator, so it is
  // added here.
  name[ServerNameLength] = 0;
  writeAnswerString(out, name, flags);
  BitStream::sendPacketStream(address);
}

void handleGameInfoRequest(const NetAddress* address, U32 key, U8 flags) {
  if (!GNet->doesAllowConnections() || (flags & 1))
    return;
  // The state text comes first: the script it runs may itself write into the packet stream.
  static char state[BitStream::PacketBufferSize];
  const char* result = Con::evaluate("onServerInfoQuery();", false, nullptr);
  dStrncpy(state, result ? result : "", sizeof(state) - 1);
  state[sizeof(state) - 1] = 0;

  BitStream* out = startPacket(GameInfoResponse, flags, key);
  writeAnswerString(out, Con::getVariable("Server::GameType"), flags);
  writeAnswerString(out, Con::getVariable("Server::MissionType"), flags);
  writeAnswerString(out, Con::getVariable("Server::MissionName"), flags);
  out->write(serverStatusFlags());
  out->write(U8(Con::getIntVariable("Server::PlayerCount", 0)));
  out->write(U8(Con::getIntVariable("Pref::Server::MaxPlayers", 0)));
  out->write(U8(Con::getIntVariable("Server::BotCount", 0)));
  // The clock speed takes 16 bits here but 32 in the master info answer; the two layouts are not
  // interchangeable.
  out->write(U16(Platform::SystemInfo.processor.speed));
  writeAnswerString(out, Con::getVariable("Pref::Server::Info"), flags);
  writeLongCString(out, state);
  BitStream::sendPacketStream(address);
}

void handleGameMasterInfoRequest(const NetAddress* address, U32 key, U8 flags) {
  if (!GNet->doesAllowConnections())
    return;
  bool fromMaster = false;
  Vector<MasterInfo>* masters = getMasterServerList();
  // Compares just the four address bytes, not the port. The result only selects the wording of the
  // log line; the answer is sent either way.
  for (U32 i = 0; i < masters->size(); i++)
    if (memcmp((*masters)[i].address.netNum, address->netNum, 4) == 0)
      fromMaster = true;
  char text[256];
  addressText(address, text);
  Con::printf("Received info request from %s [%s].", text,
              fromMaster ? "a master server" : "a machine");

  BitStream* out = startPacket(GameMasterInfoResponse, flags, key);
  // Strings in this answer are counted whatever flags bit 1 says, unlike those of the ping and
  // info answers.
  writeCString(out, Con::getVariable("Server::GameType"));
  writeCString(out, Con::getVariable("Server::MissionType"));
  out->write(U8(Con::getIntVariable("Pref::Server::MaxPlayers", 0)));
  out->write(U32(Con::getIntVariable("Pref::Server::RegionMask", 0)));
  out->write(U32(kServerQueryProgramVersion));
  out->write(serverStatusFlags());
  out->write(U8(Con::getIntVariable("Server::BotCount", 0)));
  out->write(U32(Platform::SystemInfo.processor.speed));
  // The same 8-bit value is written as the count and bounds the loop below, so the number of
  // identifiers matches the count sent.
  const U8 players = U8(Con::getIntVariable("Server::PlayerCount", 0));
  out->write(players);
  // Identifiers from the tab-separated "Server::GuidList"; 0 for each one missing.
  const char* list = Con::getVariable("Server::GuidList");
  // Runs of tabs are skipped as one separator, so an empty entry doesn't produce a 0 in its place.
  // With 3 players, "12", two tabs and "34" send 12, 34, 0.
  for (U32 i = 0; i < players; i++) {
    U32 guid = 0;
    while (list && *list == '\t')
      list++;
    if (list && *list) {
      guid = U32(dAtoi(list));
      const char* tab = strchr(list, '\t');
      // After the last entry the list becomes null, and the remaining rounds write 0.
      list = tab ? tab + 1 : nullptr;
    } else {
      list = nullptr;
    }
    out->write(guid);
  }
  BitStream::sendPacketStream(address);
}

}  // namespace

// Expects the type byte to have been read already. Requests are answered from the header alone,
// while response handlers get the stream positioned at the body.
void DemoNetInterface::handleInfoPacket(const NetAddress* address, U8 packetType,
                                        BitStream* stream) {
  U8 flags = 0;
  U32 key = 0;
  stream->read(&flags);
  stream->read(&key);
  if (stream->getError())
    return;
  switch (packetType) {
  case GamePingRequest: handleGamePingRequest(address, key, flags); break;
  case GamePingResponse: handleGamePingResponse(address, stream, key, flags); break;
  case GameInfoRequest: handleGameInfoRequest(address, key, flags); break;
  case GameInfoResponse: handleGameInfoResponse(address, stream, key, flags); break;
  case MasterServerGameTypesResponse:
    handleMasterServerGameTypesResponse(stream, key, flags);
    break;
  case MasterServerListResponse: handleMasterServerListResponse(stream, key, flags); break;
  case GameMasterInfoRequest: handleGameMasterInfoRequest(address, key, flags); break;
  // Types that are addressed to a master server, such as the list request and the heartbeat, end
  // up here and are dropped.
  default: break;
  }
}

// ---- Protocol numbers ------------------------------------------------------------------------

namespace {
U32 sCurrentProtocol = 0;
U32 sMinRequiredProtocol = 0;
}  // namespace

// The ping answer reads both numbers anew for each request, so a change shows from the next answer
// on.
void setServerQueryProtocols(U32 current, U32 minRequired) {
  sCurrentProtocol = current;
  sMinRequiredProtocol = minRequired;
}

U32 getServerQueryCurrentProtocol() { return sCurrentProtocol; }
U32 getServerQueryMinRequiredProtocol() { return sMinRequiredProtocol; }
