// Moves on the wire: 10^6 moves (half of them without rotation) clamped, then packed into and
// unpacked from one bit stream, against the same fields written and read as raw writeFlag /
// writeInt calls in the same run; then 30-move blocks written by a client queue and read by a
// server queue. Each figure is the best of five runs. Prints `move clamp: <n> ns`,
// `move pack: <n> ns`, `move unpack: <n> ns` (per move), `raw pack: <n> ns`,
// `raw unpack: <n> ns`, `ratio move/raw pack: <r>`, `ratio move/raw unpack: <r>` (targets at
// most 1.25) and `move block 30: <n> ns` (per block written and read, target at most 2,000).
// No peer exists beyond the raw calls; the figures are the budget.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "../benchArenas.h"
#include "../benchClock.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "math/mRandom.h"

namespace {

constexpr U32 kMoves = 1000000;

// Reaches the server queue's counter between blocks.
class BenchConnection : public GameConnection {
public:
  void rewind() {
    mLastMoveAck = 0;
    mMoveList.clear();
  }
};

volatile U32 gSink;

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();

  std::vector<Move> moves(kMoves);
  MRandomLCG random(7);
  for (U32 i = 0; i < kMoves; i++) {
    Move& m = moves[i];
    m.x = random.randF() * 2 - 1;
    m.y = random.randF() * 2 - 1;
    m.z = random.randF() * 2 - 1;
    if (i & 1) {
      m.yaw = random.randF() * 6 - 3;
      m.pitch = random.randF() * 6 - 3;
      m.roll = random.randF() * 6 - 3;
    }
    m.freeLook = (i & 4) != 0;
    for (U32 t = 0; t < Move::MaxTriggerKeys; t++)
      m.trigger[t] = ((i >> t) & 3) == 0;
  }
  // At most 76 bits a move.
  std::vector<U8> buffer(size_t(kMoves) * 10 + 64);
  const S32 bytes = S32(buffer.size());
  std::vector<Move> back(kMoves);

  double clamp = 1e30, pack = 1e30, unpack = 1e30, rawPack = 1e30, rawUnpack = 1e30;
  for (int r = 0; r < 5; r++) {
    std::vector<Move> work = moves;
    double t0 = benchNow();
    for (Move& m : work)
      m.clamp();
    clamp = std::min(clamp, (benchNow() - t0) * 1e9 / kMoves);

    BitStream out(buffer.data(), bytes);
    t0 = benchNow();
    for (const Move& m : work)
      m.pack(&out);
    pack = std::min(pack, (benchNow() - t0) * 1e9 / kMoves);
    const S32 packedBits = S32(out.getBitPosition());

    BitStream in(buffer.data(), bytes);
    t0 = benchNow();
    for (Move& m : back)
      m.unpack(&in);
    unpack = std::min(unpack, (benchNow() - t0) * 1e9 / kMoves);
    if (S32(in.getBitPosition()) != packedBits || back[kMoves - 1].pyaw != work[kMoves - 1].pyaw)
      fprintf(stderr, "move: unpack does not read what pack wrote\n");

    BitStream rawOut(buffer.data(), bytes);
    t0 = benchNow();
    for (const Move& m : work) {
      if (rawOut.writeFlag(m.pyaw != 0))
        rawOut.writeInt(S32(m.pyaw), 16);
      if (rawOut.writeFlag(m.ppitch != 0))
        rawOut.writeInt(S32(m.ppitch), 16);
      if (rawOut.writeFlag(m.proll != 0))
        rawOut.writeInt(S32(m.proll), 16);
      rawOut.writeInt(m.px, 6);
      rawOut.writeInt(m.py, 6);
      rawOut.writeInt(m.pz, 6);
      rawOut.writeFlag(m.freeLook);
      for (U32 t = 0; t < Move::MaxTriggerKeys; t++)
        rawOut.writeFlag(m.trigger[t]);
    }
    rawPack = std::min(rawPack, (benchNow() - t0) * 1e9 / kMoves);

    BitStream rawIn(buffer.data(), bytes);
    U32 sum = 0;
    t0 = benchNow();
    for (U32 i = 0; i < kMoves; i++) {
      U32 v = 0;
      if (rawIn.readFlag())
        v += U32(rawIn.readInt(16));
      if (rawIn.readFlag())
        v += U32(rawIn.readInt(16));
      if (rawIn.readFlag())
        v += U32(rawIn.readInt(16));
      v += U32(rawIn.readInt(6));
      v += U32(rawIn.readInt(6));
      v += U32(rawIn.readInt(6));
      v += rawIn.readFlag();
      for (U32 t = 0; t < Move::MaxTriggerKeys; t++)
        v += rawIn.readFlag();
      sum += v;
    }
    rawUnpack = std::min(rawUnpack, (benchNow() - t0) * 1e9 / kMoves);
    gSink = sum;
  }

  // 30-move blocks: the client's queue keeps 30 unacknowledged moves (none sent 4 times: the
  // send counts are reset before each block), the server reads every block as new moves.
  BenchConnection* client = new BenchConnection;
  client->setIsConnectionToServer();
  BenchConnection* server = new BenchConnection;
  for (U32 i = 0; i < 30; i++) {
    Move m = moves[i];
    m.clamp();
    client->pushMove(m);
  }
  U8 block[512];
  const U32 blocks = 20000;
  double perBlock = 1e30;
  for (int r = 0; r < 5; r++) {
    const double t0 = benchNow();
    for (U32 i = 0; i < blocks; i++) {
      for (Move& m : const_cast<Vector<Move>&>(client->getMoves()))
        m.sendCount = 0;
      BitStream out(block, sizeof(block));
      client->moveWritePacket(&out);
      BitStream in(block, sizeof(block));
      server->rewind();
      server->moveReadPacket(&in);
    }
    perBlock = std::min(perBlock, (benchNow() - t0) * 1e9 / blocks);
  }
  if (server->getMoves().size() != 30)
    fprintf(stderr, "move block: the server did not read 30 moves\n");
  delete client;
  delete server;

  printf("move clamp: %.1f ns\n", clamp);
  printf("move pack: %.1f ns\n", pack);
  printf("move unpack: %.1f ns\n", unpack);
  printf("raw pack: %.1f ns\n", rawPack);
  printf("raw unpack: %.1f ns\n", rawUnpack);
  printf("ratio move/raw pack: %.2f\n", pack / rawPack);
  printf("ratio move/raw unpack: %.2f\n", unpack / rawUnpack);
  printf("move block 30: %.0f ns\n", perBlock);
  return 0;
}
