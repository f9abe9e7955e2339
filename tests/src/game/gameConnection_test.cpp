// The game connection: moves and their block, the handshake, control and camera objects and
// their queries, the game part of packets (bits read back by the test's own reader), events and
// the datablock transmission. Pairs are real local pairs pumped by gameStep; shapes are static
// shapes on the crate that shapeBase_test.cpp's disc environment provides.
#include <math.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/moveManager.h"
#include "game/objects/staticShape.h"
#include "bitReader.h"
#include "connectionTestWorld.h"
#include "gameTestEnv.h"
#include "math/mQuat.h"
#include "net/netInterface.h"
#include "../net/netTestSupport.h"
#include "shapes/tsShape.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

namespace {

// Reaches the move counters a test sets up directly.
class ProbeConnection : public GameConnection {
public:
  // The credit is the number of queued moves the server end may still run. getMoveList on that end
  // hands out at most this many and uses the credit up.
  void setCredit(U32 credit) { mMoveCredit = credit; }
  // Sets the move index the connection counts from. On a client the next pushed move takes this
  // index; on a server it is the index expected next, so blocks below it count as duplicates.
  void setAck(U32 ack) { mLastMoveAck = ack; }
  // Records into a stream of the test's (owned by the connection from now on).
  void recordInto(Stream* stream) { beginDemoRecord(stream); }
};

// A client connection that is not connected: the move queue and the client's packet writer.
ProbeConnection* clientSide() {
  // The role decides which packet format writePacket and the move functions use, so it is set
  // before anything is written. The caller owns the result; tests that don't register it delete it
  // themselves.
  ProbeConnection* c = new ProbeConnection;
  c->setIsConnectionToServer();
  return c;
}

// Fixture for the tests that need a simulation, a disc with the crate shape and, through
// connect(), a joined pair of connections. The class is befitting both unconnected ends, where
// bytes are checked directly, and whole pairs that are pumped by gameStep.
class GameConnTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    // The chase queue size, lag threshold and flash decay are statics that outlive a test, so each
    // test starts from fixed values. Zero decay keeps a white-out at its level while gameStep
    // runs, which the packet test needs to find exactly 0.75 later.
    GameConnection::setChaseQueueSize(0);
    GameConnection::smLagThresholdMS = 0;
    ShapeBase::sWhiteoutDec = 0;
    ShapeBase::sDamageFlashDec = 0;
    Con::setVariable("Pref::Server::Password", "");
    // The wide limits of 1 and 179 degrees are what the field-of-view tests clamp against: 200
    // becomes 179 and 0 becomes 1, while 45.7 passes through.
    Con::evaluate("datablock StaticShapeData(ConnCrate) { shapeFile = \"base/world/crate.dts\"; "
                  "cameraMinFov = 1; cameraMaxFov = 179; };");
    ASSERT_TRUE(Sim::findObject("ConnCrate", crate));
  }
  void TearDown() override {
    // The tap writes into a vector local to the sound test, which is already gone here. It is
    // removed first so that nothing played during the teardown reaches that vector.
    alxSetCallTap(nullptr);
    GameConnection::setChaseQueueSize(0);
    GameTest::TearDown();
    ResManager::destroy();
    // Puts back the decay that SetUp set to zero, since the statics are shared with the other
    // tests in the same program.
    ShapeBase::sWhiteoutDec = 0.007f;
    ShapeBase::sDamageFlashDec = 0.007f;
  }
  // Makes a server-side crate at the given position. The datablock is assigned before adopt()
  // takes the object over.
  StaticShape* shape(const Point3F& pos = Point3F(0, 0, 0)) {
    StaticShape* s = new StaticShape;
    s->setDataBlock(crate);
    MatrixF m(true);
    m.setPosition(pos);
    s->setTransform(m);
    adopt(s);
    return s;
  }
  // The local pair; server is the server's end.
  GameConnection* connect() {
    client = new GameConnection;
    client->registerObject();
    // connectLocal returns an empty string when the join succeeds and the refusal reason
    // otherwise, so comparing with "" also prints the reason on a failure.
    EXPECT_STREQ(client->connectLocal(), "");
    server = GameConnection::getLocalClientConnection();
    EXPECT_NE(server, nullptr);
    return client;
  }
  // The pair with a control object ghosted to the client.
  StaticShape* connectWithControl() {
    connect();
    StaticShape* s = shape(Point3F(1, 2, 3));
    // The control object is set first and ghosting switched on after it. The client can name its
    // control object only once a ghost of it exists, so the 400 ms of stepping must cover both.
    // The returned shape is the server's; the client's copy is client->getControlObject().
    server->setControlObject(s);
    server->activateGhosting();
    gameStep(400);
    EXPECT_NE(client->getControlObject(), nullptr);
    return s;
  }
  // One server packet's bytes (a fresh notify record, kept in `note`).
  void writeServerPacket() {
    // The packet is written but never delivered, so the client doesn't see it. Writing still
    // changes the server's state, for example it clears the pending field-of-view and new-control
    // flags, and tests rely on that between two calls.
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    // The connection only allocates the record here; as the packet is never sent, the fixture
    // stays its owner. Each call frees the previous one, so a test must not keep a pointer to an
    // older note.
    delete note;
    note = static_cast<GameConnection::GamePacketNotify*>(server->allocNotify());
    server->writePacket(&out, note);
  }

  StaticShapeData* crate = nullptr;
  GameConnection* client = nullptr;
  GameConnection* server = nullptr;
  // Holds what the last packet from writeServerPacket carried, for checks on what a loss would
  // have to resend. Null until the first call.
  GameConnection::GamePacketNotify* note = nullptr;
  U8 buf[1500];

public:
  ~GameConnTest() override { delete note; }
};

// ---- Moves ---------------------------------------------------------------------------------------

TEST(Move, QuantisesAnglesAndTranslations) {
  // An angle is stored as a 16-bit fraction of a full turn, one step being 2 pi / 65536, or about
  // 0.0000959. 1.0 gives 10430.38 steps, cut to 10430. The upper half reads back as negative, so
  // pi, at 32768, returns as -pi, and -0.0001, at -1.04 steps, wraps to 0xFFFF.
  struct AngleCase {
    F32 angle;
    U32 packed;
    F32 back;
  } angles[] = {
      {3.14159265f, 32768, -3.14159265f},
      {-0.0001f, 0xFFFF, -9.587379924285257e-05f},
      {0.0f, 0, 0.0f},
      {1.0f, 10430, F32(10430 * 9.587379924285257e-05)},
  };
  for (const AngleCase& c : angles) {
    Move m;
    m.yaw = c.angle;
    m.clamp();
    EXPECT_EQ(m.pyaw, c.packed) << c.angle;
    EXPECT_FLOAT_EQ(m.yaw, c.back) << c.angle;
  }
  // A translation is limited to -1..1 and stored as (v + 1) * 16, cut to a whole number from 0 to
  // 32. So 0.99 gives 31.84, stored as 31, and reads back as 31 / 16 - 1 = 0.9375. 1.5 is limited
  // to 1 first and gives 32.
  struct TransCase {
    F32 v;
    S32 packed;
    F32 back;
  } trans[] = {{0, 16, 0}, {1, 32, 1}, {1.5f, 32, 1}, {-1, 0, -1}, {0.99f, 31, 0.9375f},
               {-1.5f, 0, -1}};
  for (const TransCase& c : trans) {
    Move m;
    m.x = c.v;
    m.clamp();
    EXPECT_EQ(m.px, c.packed) << c.v;
    EXPECT_FLOAT_EQ(m.x, c.back) << c.v;
  }
}

TEST(Move, PacksInTwentyEightBitsWithoutRotationAndRoundTrips) {
  U8 data[64] = {};
  BitStream out(data, sizeof(data));
  NullMove.pack(&out);
  // The 28 bits are one "is not zero" flag for each of the three angles, three translations of six
  // bits, and seven bits for free look and the triggers.
  EXPECT_EQ(out.getBitPosition(), 28u);

  Move m;
  m.yaw = -0.5f;
  m.pitch = 0.25f;
  m.x = 0.5f;
  m.y = -1;
  m.z = 1;
  m.freeLook = true;
  m.trigger[3] = true;
  // clamp() fills the packed integers that pack() sends and rounds the floats to the same steps.
  // Without it the comparison of r.yaw with m.yaw would fail by the rounding.
  m.clamp();
  BitStream out2(data, sizeof(data));
  m.pack(&out2);
  // Yaw and pitch add 16 bits each. Roll is zero and costs only its flag, which is already in the
  // 28.
  EXPECT_EQ(out2.getBitPosition(), 28u + 32u);
  BitStream in(data, sizeof(data));
  Move r;
  r.unpack(&in);
  EXPECT_EQ(r.pyaw, m.pyaw);
  EXPECT_FLOAT_EQ(r.yaw, m.yaw);
  EXPECT_FLOAT_EQ(r.pitch, m.pitch);
  EXPECT_EQ(r.proll, 0u);
  EXPECT_FLOAT_EQ(r.x, 0.5f);
  EXPECT_FLOAT_EQ(r.y, -1);
  EXPECT_TRUE(r.freeLook);
  EXPECT_TRUE(r.trigger[3]);
  EXPECT_FALSE(r.trigger[0]);

  // A reader maps any six-bit value, also those the packer never writes.
  U8 raw[8] = {};
  BitStream w(raw, sizeof(raw));
  w.writeFlag(false);
  w.writeFlag(false);
  w.writeFlag(false);
  w.writeInt(63, 6);
  BitStream rd(raw, sizeof(raw));
  r.unpack(&rd);
  // 63 reads as 2.9375, well outside the -1..1 that clamp() produces, so code that uses an
  // unpacked move can't take that range from the wire format.
  EXPECT_FLOAT_EQ(r.x, (63 - 16) * 0.0625f);
}

// A trigger's count rises on each press and each release, so an odd count means held. A count that
// changed since the last move also sets the trigger, which is how a quick press and release, going
// from 0 to 2, still reaches one move.
TEST_F(GameConnTest, TriggersAndRotationOfBuiltMoves) {
  ProbeConnection* c = clientSide();
  Move m;
  MoveManager::mTriggerCount[0] = 2;  // pressed and released between two moves
  MoveManager::mTriggerCount[1] = 1;  // held
  MoveManager::mYaw = 0.5f;
  MoveManager::mYawLeftSpeed = 0.25f;
  MoveManager::mForwardAction = 1;
  ASSERT_TRUE(c->getNextMove(m));
  EXPECT_TRUE(m.trigger[0]);
  EXPECT_TRUE(m.trigger[1]);
  // The one-move yaw and the turning speed add up: 0.5 + 0.25 = 0.75, which is 7822 steps. In the
  // next move only the speed is left, and 0.25 gives 2607.
  EXPECT_EQ(m.pyaw, U32(S64(0.75 * 65536.0 / (2 * M_PI))));
  EXPECT_FLOAT_EQ(m.y, 1);
  EXPECT_EQ(MoveManager::mYaw, 0.0f) << "the one-move value is used once";
  ASSERT_TRUE(c->getNextMove(m));
  EXPECT_FALSE(m.trigger[0]) << "a press and release sets the trigger in one move only";
  EXPECT_TRUE(m.trigger[1]) << "a held trigger is set in every move";
  EXPECT_EQ(m.pyaw, U32(S64(0.25 * 65536.0 / (2 * M_PI))));

  // A full queue takes no new move.
  for (U32 i = 0; i < 46; i++)
    c->pushMove(NullMove);
  EXPECT_FALSE(c->getNextMove(m));
  c->collectMove(0);
  EXPECT_EQ(c->getMoves().size(), 46u);
  delete c;
}

// Writes a client's move block and reads it on a fresh server queue.
struct BlockRun {
  // start and count are the header as written in the packet; ids lists only the moves the server
  // really added, so duplicates show up as a count without matching ids.
  U32 start, count;
  std::vector<U32> ids;
};

BlockRun sendBlock(ProbeConnection* c, ProbeConnection* s) {
  U8 data[1500] = {};
  BitStream out(data, sizeof(data));
  // Each write counts as one more sending of every move in the block, so calling sendBlock
  // repeatedly is what ages the moves in the client's queue.
  c->moveWritePacket(&out);
  // The header is read twice from the same bytes: here by the test's own reader, to check the
  // format, and below by the server through moveReadPacket. The count has five bits, which is
  // enough for a block of 30.
  BitReader r{data};
  BlockRun run;
  run.start = r.bits(32);
  run.count = r.bits(5);
  BitStream in(data, sizeof(data));
  const U32 before = s->getMoves().size();
  s->moveReadPacket(&in);
  EXPECT_FALSE(in.getError());
  // The server appends new moves at the end of its queue, so what lies beyond the earlier size
  // came from this block.
  for (U32 i = before; i < s->getMoves().size(); i++)
    run.ids.push_back(s->getMoves()[i].id);
  return run;
}

TEST_F(GameConnTest, MoveBlockSkipsMovesSentFourTimesAndKeepsTheNewest) {
  ProbeConnection* c = clientSide();
  ProbeConnection* s = new ProbeConnection;
  // The 31 moves get the indices 0 to 30. One more than fits in a block leaves exactly move 30
  // waiting, so the later blocks show when the older ones stop being sent.
  for (U32 i = 0; i < 31; i++)
    c->pushMove(NullMove);
  BlockRun first = sendBlock(c, s);
  EXPECT_EQ(first.start, 0u);
  EXPECT_EQ(first.count, 30u) << "the oldest 30 of 31";
  ASSERT_EQ(first.ids.size(), 30u);
  EXPECT_EQ(first.ids.back(), 29u);

  // Three more sends: the first 30 have gone out 4 times and are skipped.
  for (U32 i = 0; i < 3; i++)
    sendBlock(c, s);
  BlockRun later = sendBlock(c, s);
  EXPECT_EQ(later.start, 30u);
  EXPECT_EQ(later.count, 1u);
  EXPECT_EQ(s->getLastMoveAck(), 31u) << "duplicates are recognised by index";
  EXPECT_EQ(s->getMoves().size(), 31u);

  // Every move sent 4 times: only the newest goes out.
  for (U32 i = 0; i < 3; i++)
    sendBlock(c, s);
  BlockRun newest = sendBlock(c, s);
  EXPECT_EQ(newest.start, 30u);
  EXPECT_EQ(newest.count, 1u);
  delete c;
  delete s;
}

TEST_F(GameConnTest, ServerRunsItsCreditDropsTheRestAndFollowsLostPackets) {
  ProbeConnection* c = clientSide();
  ProbeConnection* s = new ProbeConnection;
  for (U32 i = 0; i < 5; i++)
    c->pushMove(NullMove);
  sendBlock(c, s);
  s->setCredit(3);
  Move* moves = nullptr;
  U32 count = 0;
  s->getMoveList(&moves, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(s->getMoveCredit(), 0u);
  EXPECT_EQ(s->getMoves().size(), 3u) << "moves beyond the credit are dropped";
  // clearMoves takes away the moves that were run. The acknowledged index then reaches 5 and not
  // 3: the two dropped moves count as dealt with, so the client doesn't keep them waiting.
  s->clearMoves(count);
  EXPECT_FALSE(s->areMovesPending());
  EXPECT_EQ(s->getMoveAckIndex(), 5u);

  // A grant without a control object empties the queue; the credit is capped at 30.
  sendBlock(c, s);
  s->incMoveCredit(2);
  EXPECT_EQ(s->getMoveCredit(), 2u);
  EXPECT_TRUE(s->getMoves().empty());
  s->incMoveCredit(100);
  EXPECT_EQ(s->getMoveCredit(), 30u);

  // Lost packets: a block starting beyond the count is taken whole and the count jumps.
  ProbeConnection* late = clientSide();
  // With the client's index at 40 its pushed moves become 40, 41 and 42. The server expects 10, so
  // to it the moves 10 to 39 were lost on the way, and its count goes straight from 10 to 43.
  late->setAck(40);
  for (U32 i = 0; i < 3; i++)
    late->pushMove(NullMove);
  ProbeConnection* s2 = new ProbeConnection;
  s2->setAck(10);
  BlockRun run = sendBlock(late, s2);
  EXPECT_EQ(run.start, 40u);
  EXPECT_EQ(run.ids, (std::vector<U32>{40, 41, 42}));
  EXPECT_EQ(s2->getLastMoveAck(), 43u);
  delete late;
  delete s2;
  delete c;
  delete s;
}

// On a client, clearMoves marks moves as run but keeps them queued until the server acknowledges
// them. The backlog therefore depends on moves that are both run and unacknowledged: 29 are not
// enough, and the thirtieth counts only after its own clearMoves.
TEST_F(GameConnTest, ClientRunsEachMoveOnceAndIsBackloggedAtThirtyUnacknowledged) {
  ProbeConnection* c = clientSide();
  for (U32 i = 0; i < 29; i++)
    c->pushMove(NullMove);
  Move* moves = nullptr;
  U32 count = 0;
  c->getMoveList(&moves, &count);
  EXPECT_EQ(count, 29u);
  c->clearMoves(count);
  EXPECT_FALSE(c->areMovesPending());
  EXPECT_FALSE(c->isBacklogged());
  c->pushMove(NullMove);
  EXPECT_FALSE(c->isBacklogged()) << "a move not yet run";
  c->getMoveList(&moves, &count);
  EXPECT_EQ(count, 1u);
  c->clearMoves(1);
  EXPECT_TRUE(c->isBacklogged());
  // Acknowledging up to 5 drops the moves 0 to 4, so 25 of 30 stay and the first one left has id
  // 5.
  c->ackMoves(5);
  EXPECT_FALSE(c->isBacklogged());
  EXPECT_EQ(c->getFirstMoveIndex(), 5u);
  EXPECT_EQ(c->getMoves().size(), 25u);
  EXPECT_EQ(c->getMoves()[0].id, 5u);
  // An acknowledgement below what was already dropped is raised to it.
  c->ackMoves(2);
  EXPECT_EQ(c->getFirstMoveIndex(), 5u);
  delete c;
}

// ---- Handshake ------------------------------------------------------------------------------------

struct Request {
  // The defaults form a request the server accepts when it has no password, so each case below
  // names only the field it changes.
  const char* game = "Pelzor Game Engine Demo";
  U32 current = 12;
  U32 minimum = 12;
  const char* password = "";
  U32 argc = 0;
};

const char* readRequest(GameConnection* server, const Request& r) {
  U8 data[4096] = {};
  BitStream out(data, sizeof(data));
  // The fields must be written in exactly the order readConnectRequest takes them: first the class
  // group and its checksum, then the game name, the current and minimum protocol, the password and
  // the arguments. A wrong checksum would be refused before the game's own checks are reached.
  out.write(U32(0));
  out.write(U32(AbstractClassRep::getClassCRC(0)));
  out.writeString(r.game, 255);
  out.write(r.current);
  out.write(r.minimum);
  out.writeString(r.password, 255);
  out.write(r.argc);
  for (U32 i = 0; i < r.argc; i++)
    out.writeString(("arg" + std::to_string(i)).c_str(), 255);
  BitStream in(data, sizeof(data));
  const char* reason = nullptr;
  // An accepted request gives "", a refused one the reason, so one string comparison covers both
  // results.
  return server->readConnectRequest(&in, &reason) ? "" : reason;
}

TEST_F(GameConnTest, ConnectRequestChecksInOrder) {
  // The script refuses only when there are exactly two arguments, as %a2 is then empty. The case
  // with 16 arguments starts with the same two but passes, and its last one, kept in $reqLast,
  // proves that all 16 arrive.
  Con::evaluate("function GameConnection::onConnectRequest(%c, %addr, %a0, %a1, %a2, %a3, %a4,"
                "%a5, %a6, %a7, %a8, %a9, %a10, %a11, %a12, %a13, %a14, %a15) {"
                "  $reqAddr = %addr; $reqLast = %a15;"
                "  if (%a0 $= \"arg0\" && %a1 $= \"arg1\" && %a2 $= \"\") return \"SCRIPT_NO\";"
                "  return \"\"; }");
  GameConnection* s = new GameConnection;
  s->registerObject();
  // The server speaks protocol 12. A client whose current protocol is 11 is too old, and one whose
  // minimum is 13 is too new, but current 13 with minimum 12 still overlaps and is accepted. The
  // password is compared by case, and a server without one ignores what the client sends.
  struct Case {
    Request r;
    const char* password;
    const char* expect;
  } cases[] = {
      {{.argc = 16}, "", ""},
      {{.argc = 17}, "", "CR_INVALID_ARGS"},
      {{.game = "pelzor game engine demo"}, "", "CHR_GAME"},
      {{.current = 11}, "", "CHR_PROTOCOL_LESS"},
      {{.minimum = 13}, "", "CHR_PROTOCOL_GREATER"},
      {{.current = 13}, "", ""},
      {{.password = "anything"}, "", ""},
      {{.password = "Secret"}, "secret", "CHR_PASSWORD"},
      {{.password = "secret"}, "secret", ""},
      {{.argc = 2}, "", "SCRIPT_NO"},
  };
  for (const Case& c : cases) {
    Con::setVariable("Pref::Server::Password", c.password);
    EXPECT_STREQ(readRequest(s, c.r), c.expect) << c.r.game << " " << c.r.current << " "
                                                << c.r.minimum << " " << c.r.argc;
  }
  readRequest(s, {.current = 13, .argc = 16});
  // Both ends settle on the lower of the two current protocols: the client offers 13, the server
  // has 12.
  EXPECT_EQ(s->getProtocolVersion(), 12u);
  EXPECT_STREQ(Con::getVariable("$reqLast"), "arg15");
  EXPECT_EQ(s->getConnectArgCount(), 16u);
  readRequest(s, {.argc = 17});
  EXPECT_EQ(s->getConnectArgCount(), 0u) << "a refused count keeps no arguments";

  // The accept: only protocol 12.
  for (U32 v : {11u, 12u, 13u}) {
    U8 data[16] = {};
    BitStream out(data, sizeof(data));
    out.write(v);
    BitStream in(data, sizeof(data));
    const char* reason = "";
    GameConnection c;
    EXPECT_EQ(c.readConnectAccept(&in, &reason), v == 12) << v;
    if (v != 12) {
      EXPECT_STREQ(reason, "CHR_PROTOCOL");
    }
  }
}

TEST_F(GameConnTest, ConnectArgumentsKeepSixteenAndTheScriptMethodFifteen) {
  GameConnection* c = new GameConnection;
  c->registerObject("ArgConn");
  std::vector<std::string> texts;
  std::vector<const char*> argv;
  for (U32 i = 0; i < 20; i++)
    texts.push_back("a" + std::to_string(i));
  // The pointers are taken only after all the strings are in the vector. A push_back that
  // reallocates can move short strings, and pointers taken earlier would then dangle.
  for (const std::string& t : texts)
    argv.push_back(t.c_str());
  c->setConnectArgs(20, argv.data());
  EXPECT_EQ(c->getConnectArgCount(), 16u);
  EXPECT_STREQ(c->getConnectArg(15), "a15");
  c->setConnectArgs(2, argv.data());  // the earlier copies are freed (ASan would tell)
  EXPECT_EQ(c->getConnectArgCount(), 2u);
  // The script method accepts 15 arguments at most. A call with 16 is refused before it runs, so
  // the arguments from this call stay in place.
  Con::evaluate("ArgConn.setConnectArgs(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);");
  EXPECT_EQ(c->getConnectArgCount(), 15u);
  Con::evaluate("ArgConn.setConnectArgs(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16);");
  EXPECT_EQ(c->getConnectArgCount(), 15u) << "16 through the method is refused by its count";
  c->setJoinPassword("one");
  c->setJoinPassword("two");
}

std::vector<std::string> gPrinted;
// The tap gets only a level and a line and no pointer to a test's data, so the lines are collected
// in a global vector that the test has to clear first.
void recordPrinted(ConsoleLogEntry::Level, const char* line) { gPrinted.push_back(line); }

// The join password goes into the connect request and nowhere else: a refused and an accepted
// join over the local pair, with script tracing on (every callback printed with its arguments)
// and both ends dumped, print no line and leave no log entry holding it.
TEST_F(GameConnTest, TheJoinPasswordIsNeverPrintedOrLogged) {
  const char* const secret = "Qx7-joinword";
  Con::evaluate("function GameConnection::onConnectRequest(%c, %addr, %a0) { return \"\"; }"
                "function GameConnection::onConnect(%c, %a0) { %c.dump(); }"
                "function GameConnection::onConnectionAccepted(%c) { %c.dump(); }");
  gPrinted.clear();
  // The tap is global, so the previous one is saved here and restored once the joins are over. The
  // tap is set before tracing is switched on so that the first traced callback is caught.
  const Con::PrintTap saved = Con::getPrintTap();
  Con::setPrintTap(recordPrinted);
  Con::evaluate("trace(1);");
  const char* argv[] = {"player"};
  // The first join fails on the password check and the second passes it, so both the path that
  // reports a refusal and the one that runs the connect callbacks are covered.
  struct Case {
    const char* serverPassword;
    const char* reason;
  } cases[] = {{"another", "CHR_PASSWORD"}, {secret, ""}};
  for (const Case& c : cases) {
    Con::setVariable("Pref::Server::Password", c.serverPassword);
    GameConnection* joining = new GameConnection;
    joining->registerObject();
    joining->setConnectArgs(1, argv);
    joining->setJoinPassword(secret);
    EXPECT_STREQ(joining->connectLocal(), c.reason);
    // Gives the callbacks time to run, so that the dumps of both ends happen while the tap still
    // records.
    gameStep(100);
  }
  Con::evaluate("trace(0);");
  Con::setPrintTap(saved);
  Con::setVariable("Pref::Server::Password", "");

  // Without this check the test would also pass if tracing or the tap recorded nothing at all.
  bool traced = false;
  for (const std::string& line : gPrinted) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    traced = traced || line.find("onConnectRequest") != std::string::npos;
  }
  EXPECT_TRUE(traced) << "the tap saw the handshake's callbacks";
  ConsoleLogEntry* entries = nullptr;
  U32 count = 0;
  // The log stays locked until unlockLog. The loop uses EXPECT because a failing ASSERT would
  // leave the function with the log still locked.
  Con::getLockLog(entries, count);
  for (U32 i = 0; i < count; i++)
    EXPECT_EQ(std::string(entries[i].mString).find(secret), std::string::npos) << entries[i].mString;
  Con::unlockLog();
}

TEST_F(GameConnTest, OnDropGetsTheReasonOnlyForAnEstablishedClient) {
  // The request callback returns the client's first argument as the reason. "NOPE" therefore
  // refuses the join, while the connection made by connect(), which sets no arguments, is
  // accepted.
  Con::evaluate("function GameConnection::onDrop(%c, %reason) { $drops = $drops @ %reason @ \",\"; }"
                "function GameConnection::onConnectRequest(%c, %addr, %a0) { return %a0; }");
  Con::setVariable("$drops", "");
  GameConnection* refused = new GameConnection;
  refused->registerObject();
  const char* argv[] = {"NOPE"};
  refused->setConnectArgs(1, argv);
  EXPECT_STREQ(refused->connectLocal(), "NOPE");
  EXPECT_STREQ(Con::getVariable("$drops"), "") << "a refused end had no onConnect";
  connect();
  // Deletes the server's end with a reason text that holds spaces, which must reach onDrop whole.
  // The fixture's server pointer is invalid from here on.
  Con::evaluatef("%d.delete(\"Kicked for a long reason\");", S32(server->getId()));
  EXPECT_STREQ(Con::getVariable("$drops"), "Kicked for a long reason,");
  EXPECT_EQ(GameConnection::getLocalClientConnection(), nullptr);
}

// ---- Control and camera ------------------------------------------------------------------------

TEST_F(GameConnTest, ControlAndCameraAreTakenFromAnotherConnection) {
  GameConnection* a = new GameConnection;
  GameConnection* b = new GameConnection;
  a->registerObject();
  b->registerObject();
  StaticShape* s = shape();
  StaticShape* t = shape();
  a->setControlObject(s);
  EXPECT_EQ(s->getControllingClient(), a);
  EXPECT_EQ(a->getScopeObject(), s);
  b->setControlObject(s);
  EXPECT_EQ(a->getControlObject(), nullptr);
  EXPECT_EQ(b->getControlObject(), s);
  EXPECT_EQ(s->getControllingClient(), b);

  a->setCameraObject(t);
  EXPECT_EQ(a->getScopeObject(), t);
  b->setCameraObject(t);
  EXPECT_EQ(a->getCameraObject(), nullptr) << "a has neither camera nor control object";
  EXPECT_EQ(t->getControllingClient(), b);

  // First person: the control object; otherwise the camera object.
  EXPECT_EQ(b->getCameraObject(), s);
  b->setFirstPerson(false);
  EXPECT_EQ(b->getCameraObject(), t);
  b->setCameraObject(nullptr);
  EXPECT_EQ(b->getCameraObject(), s) << "no camera object: the control object";
  EXPECT_EQ(t->getControllingClient(), nullptr);
  EXPECT_EQ(b->getScopeObject(), s);

  // Deleting the control object clears the pointer.
  s->deleteObject();
  EXPECT_EQ(b->getControlObject(), nullptr);
  EXPECT_EQ(b->getCameraObject(), nullptr);
  MatrixF m;
  EXPECT_FALSE(b->getControlCameraTransform(0.032f, &m));
}

TEST_F(GameConnTest, ChaseQueueLagsBehindAndDtZeroDoesNotAdvance) {
  GameConnection* c = new GameConnection;
  c->registerObject();
  StaticShape* s = shape();
  c->setControlObject(s);
  c->setFirstPerson(false);
  // Moves the object only; the connection notices the new place at its next camera query.
  auto at = [&](F32 x) {
    MatrixF m(true);
    m.setPosition(Point3F(x, 0, 0));
    s->setTransform(m);
  };
  // Each query with a dt above zero moves the chase queue on by one entry, so the number of calls
  // matters and not only the time passed.
  auto viewX = [&](F32 dt) {
    MatrixF m;
    EXPECT_TRUE(c->getControlCameraTransform(dt, &m));
    return m.getPosition().x;
  };
  // The object's own camera at the connection's present view blend, without the queue. It must be
  // called after viewX, because that query moves the blend and both values have to use the same
  // one. The blend is copied to a local so that the call can't change the connection's.
  auto ownX = [&]() {
    MatrixF m;
    F32 pos = c->getViewBlend();
    s->getCameraTransform(&pos, &m);
    return m.getPosition().x;
  };
  // Size 1: the object's current transform.
  EXPECT_TRUE(GameConnection::setChaseQueueSize(1));
  EXPECT_FALSE(GameConnection::setChaseQueueSize(1)) << "same size: no change";
  for (F32 x : {1.0f, 2.0f}) {
    at(x);
    const F32 got = viewX(0.5f);
    EXPECT_FLOAT_EQ(got, ownX());
  }
  // Size 3: two calls behind once filled.
  EXPECT_TRUE(GameConnection::setChaseQueueSize(3));
  std::vector<F32> own;
  std::vector<F32> seen;
  for (F32 x : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f}) {
    at(x);
    seen.push_back(viewX(0.5f));
    own.push_back(ownX());
  }
  // With three entries the answer is the transform from two calls before: the fourth call, with
  // the object at 40, shows the view from 20. The first two calls only fill the queue and aren't
  // checked.
  EXPECT_FLOAT_EQ(seen[3], own[1]);
  EXPECT_FLOAT_EQ(seen[4], own[2]);
  // dt 0 refreshes the head but does not advance: the same answer twice.
  at(60);
  const F32 a = viewX(0);
  const F32 b = viewX(0);
  EXPECT_FLOAT_EQ(a, b);
  // 60 is the sixth position, at index 5, so two behind it is own[3], the view from 40. The second
  // query with dt 0 gives the same, where an advancing queue would have gone on.
  EXPECT_FLOAT_EQ(a, own[3]);
  // A huge size from a script is clamped to what the delay can use.
  EXPECT_TRUE(GameConnection::setChaseQueueSize(S32(0x7FFFFFFF)));
  EXPECT_EQ(GameConnection::getChaseQueueSize(), GameConnection::MaxChaseQueueSize);
  EXPECT_FALSE(GameConnection::setChaseQueueSize(GameConnection::MaxChaseQueueSize + 1))
      << "clamped to the same size: no change";
  // The result is false although zero differs from the current size, so false doesn't only mean
  // that nothing changed.
  EXPECT_FALSE(GameConnection::setChaseQueueSize(0));
}

TEST_F(GameConnTest, FieldOfViewBlackOutAndLag) {
  GameConnection* c = new GameConnection;
  c->registerObject("FovConn");
  F32 fov = 0;
  EXPECT_FALSE(c->setControlCameraFov(60)) << "no camera object";
  EXPECT_FALSE(c->getControlCameraFov(&fov));
  StaticShape* s = shape();
  c->setControlObject(s);
  // The connection applies the value through the control object, whose datablock limits it, and
  // reads back what was really set.
  struct Case {
    F32 set;
    F32 applied;
  } cases[] = {{200, 179}, {0, 1}, {45.7f, 45.7f}};
  for (const Case& k : cases) {
    EXPECT_TRUE(c->setControlCameraFov(k.set));
    ASSERT_TRUE(c->getControlCameraFov(&fov));
    EXPECT_FLOAT_EQ(fov, k.applied) << k.set;
  }
  // A value the object refuses reads back unchanged: nothing to send.
  Con::evaluate("datablock StaticShapeData(FixedFov) { shapeFile = \"base/world/crate.dts\"; "
                "cameraMinFov = 90; cameraMaxFov = 90; };");
  StaticShapeData* fixed = nullptr;
  ASSERT_TRUE(Sim::findObject("FixedFov", fixed));
  StaticShape* f = new StaticShape;
  f->setDataBlock(fixed);
  adopt(f);
  GameConnection* d = new GameConnection;
  d->registerObject();
  d->setControlObject(f);
  // Both limits are 90, so asking for 50 leaves 90. The changed flag follows the value read back
  // and not the value asked for, which saves a field in the packet.
  d->setControlCameraFov(50);
  EXPECT_FALSE(d->isFovChanged());
  EXPECT_STREQ(Con::executef(c, 1, "getControlCameraFov"), "45.7");

  // Black-out on sim time.
  c->setBlackOut(true, 0);
  EXPECT_EQ(c->getBlackOut(), 1.0f);
  // Fading back takes 1000 ms of simulation time and falls evenly: 1 at the start, 0.75 after 250
  // ms and 0 at the end.
  c->setBlackOut(false, 1000);
  EXPECT_FLOAT_EQ(c->getBlackOut(), 1.0f);
  Sim::advanceTime(250);
  EXPECT_FLOAT_EQ(c->getBlackOut(), 0.75f);
  Sim::advanceTime(750);
  EXPECT_FLOAT_EQ(c->getBlackOut(), 0.0f);

  // Lag icon with a threshold of 0: up on any later frame, down only on the same time.
  Con::evaluate("function GameConnection::setLagIcon(%c, %on) { $lag = $lag @ %on @ \",\"; }");
  Con::setVariable("$lag", "");
  GameConnection::GamePacketNotify acked;
  // The time of this packet is what detectLag measures from. The first check has 0 ms elapsed and
  // does nothing; 1 ms later the icon goes on. The check after that makes no callback, since only
  // changes are reported, and a new packet at the same time turns it off.
  c->packetReceived(&acked);
  c->detectLag();
  Sim::advanceTime(1);
  c->detectLag();
  c->detectLag();
  c->packetReceived(&acked);
  c->detectLag();
  EXPECT_STREQ(Con::getVariable("$lag"), "true,false,");
}

TEST_F(GameConnTest, ClientCopyIsInFirstPersonWithItsConnection) {
  StaticShape* s = connectWithControl();
  EXPECT_TRUE(s->isFirstPerson()) << "server object";
  ShapeBase* ghost = client->getControlObject();
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->isFirstPerson());
  client->setFirstPerson(false);
  MatrixF m;
  // Asking for the camera transform is what moves the view blend. setFirstPerson alone changes the
  // flag, and the ghost goes by the blend.
  client->getControlCameraTransform(0.032f, &m);
  EXPECT_FALSE(ghost->isFirstPerson()) << "the view blend has moved";
  EXPECT_FALSE(client->isFirstPerson());
  EXPECT_TRUE(GameConnection::isLocalControlOrCarrier(ghost));
  EXPECT_FALSE(GameConnection::isLocalControlOrCarrier(s)) << "the server object";
  // The drawing's question (its detail error) is the connection's.
  EXPECT_TRUE(ghost->isClientControlOrCarrier());
  EXPECT_FALSE(s->isClientControlOrCarrier());
  gameStep(200);
  EXPECT_FALSE(server->getFirstPersonFlag()) << "the client's first-person change reached it";
  // Only the flag travels to the server. The blend belongs to the end that draws the view, so the
  // server's stays at 1.
  EXPECT_EQ(server->getViewBlend(), 1.0f);
}

// ---- Packets ---------------------------------------------------------------------------------------

TEST_F(GameConnTest, PacketsWithoutControlObject) {
  ProbeConnection* c = clientSide();
  U8 data[256] = {};
  BitStream out(data, sizeof(data));
  NetConnection::PacketNotify* n = c->allocNotify();
  c->writePacket(&out, n);
  BitReader r{data};
  EXPECT_EQ(r.bit(), 1u) << "view blend 0";
  EXPECT_EQ(r.bits(32), 0u) << "checksum 0 without a control object";
  delete n;
  delete c;

  connect();
  writeServerPacket();
  BitReader s{buf};
  // The first 32 bits of a server packet come before the flags and are passed over here, as in the
  // other packet tests.
  s.bits(32);
  EXPECT_EQ(s.bit(), 0u) << "no flashes";
  EXPECT_EQ(s.bit(), 0u) << "no control object";
  EXPECT_EQ(s.bit(), 0u) << "no camera object";
}

TEST_F(GameConnTest, RecordingSendsAZeroChecksumEveryFiveSeconds) {
  ProbeConnection* c = clientSide();
  c->registerObject();
  c->setControlObject(shape());
  // Writes a packet and returns the control checksum from it, which follows a single view bit.
  // Every call counts as a sent packet, so a call that returns zero also restarts the five-second
  // interval.
  auto checksum = [&]() {
    U8 data[256] = {};
    BitStream out(data, sizeof(data));
    GameConnection::GamePacketNotify n;
    c->writePacket(&out, &n);
    BitReader r{data};
    r.bit();
    return r.bits(32);
  };
  const U32 real = checksum();
  ASSERT_NE(real, 0u);
  // The connection takes ownership of the stream but not of this memory, so the buffer is static
  // and outlives both.
  static U8 demo[8192];
  c->recordInto(new MemStream(sizeof(demo), demo));
  // The first packet of a recording (its reset time is 0) or the next is the zero one.
  if (checksum() != 0) {
    // Whether the first recorded packet is zero depends on how far the platform clock has come. If
    // it wasn't, going 5001 ms further makes the next one zero for certain, and either way the
    // interval starts at a known moment.
    Platform::advanceTime(5001);
    EXPECT_EQ(checksum(), 0u);
  }
  Platform::advanceTime(5000);
  EXPECT_EQ(checksum(), real) << "5,000 ms after the reset";
  Platform::advanceTime(1);
  EXPECT_EQ(checksum(), 0u) << "5,001 ms after the reset";
  EXPECT_EQ(checksum(), real) << "and the next one is real again";
  c->stopRecording();
}

TEST_F(GameConnTest, WhiteOutRawPositionAndCameraSentOnce) {
  StaticShape* s = connectWithControl();
  s->setWhiteOut(0.75f);
  server->setCameraObject(s);  // also the control object
  gameStep(200);
  // 0.75 of a maximum of 1.5 is 0.5, which seven bits store as 63 of 127. The client therefore
  // gets back about 0.744 and not 0.75.
  EXPECT_NEAR(client->getWhiteOut(), 63.0f / 127.0f * 1.5f, 1e-5);
  EXPECT_EQ(client->getDamageFlash(), 0.0f);
  EXPECT_EQ(client->getCameraObject(), client->getControlObject());

  writeServerPacket();
  BitReader r{buf};
  r.bits(32);
  EXPECT_EQ(r.bit(), 1u) << "flashes";
  EXPECT_EQ(r.bit(), 0u) << "no damage flash";
  EXPECT_EQ(r.bit(), 1u) << "white-out";
  EXPECT_EQ(r.bits(7), 63u) << "0.75 / 1.5 as float(7)";
  EXPECT_EQ(r.bit(), 1u) << "control object";
  // The client reports the checksum of its copy in its own packets. When it matches the server's,
  // only the position is sent, as three raw floats. If this bit were set the fields below would be
  // others, so the test stops here on a failure.
  ASSERT_EQ(r.bit(), 0u) << "equal checksums: no full state";
  EXPECT_EQ(r.f32(), 1.0f);
  EXPECT_EQ(r.f32(), 2.0f);
  EXPECT_EQ(r.f32(), 3.0f);
  EXPECT_EQ(r.bit(), 0u) << "the camera is the control object: sent once";
}

// Two shapes of one datablock write equal packet data, so their checksums match: a change of
// control object from one to the other must still reach the client, and again after a loss.
TEST_F(GameConnTest, ANewControlObjectIsSentInFullEvenWithAnEqualChecksum) {
  StaticShape* first = connectWithControl();
  StaticShape* second = shape(Point3F(5, 6, 7));
  gameStep(200);
  // These two checks make the test meaningful: with both shapes and the client's last report
  // giving the same checksum, comparing checksums alone would find nothing to send after the
  // change.
  ASSERT_EQ(first->getPacketDataChecksum(server), second->getPacketDataChecksum(server));
  ASSERT_EQ(server->getLastControlChecksum(), first->getPacketDataChecksum(server));
  server->setControlObject(second);
  gameStep(200);
  ShapeBase* control = client->getControlObject();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->getPosition(), Point3F(5, 6, 7)) << "the client controls the second shape";

  // Back to the first: its full state once, and again only when that packet is lost.
  server->setControlObject(first);
  writeServerPacket();
  BitReader r{buf};
  r.bits(32);
  EXPECT_EQ(r.bit(), 0u) << "no flashes";
  EXPECT_EQ(r.bit(), 1u) << "control object";
  EXPECT_EQ(r.bit(), 1u) << "a new control object: full state";
  EXPECT_TRUE(note->newControl);
  // A record of a packet that carried neither a field of view, which -1 stands for, nor a new
  // control object. Losing it must not send the full state again.
  GameConnection::GamePacketNotify plain;
  plain.cameraFov = -1;
  server->packetDropped(&plain);
  writeServerPacket();
  BitReader again{buf};
  // Skips the leading 32 bits, the flash flag and the control flag, and so lands on the full-state
  // flag.
  again.skip(34);
  EXPECT_EQ(again.bit(), 0u) << "sent once; another lost packet sends nothing again";
  EXPECT_FALSE(note->newControl);
  GameConnection::GamePacketNotify lost;
  lost.cameraFov = -1;
  // The record remembers that its packet carried the new control object. packetDropped uses that
  // to make the next packet carry the full state again.
  lost.newControl = true;
  server->packetDropped(&lost);
  writeServerPacket();
  BitReader resent{buf};
  resent.skip(34);
  EXPECT_EQ(resent.bit(), 1u) << "the lost full state is sent again";
}

TEST_F(GameConnTest, FieldOfViewSendsClampedAndLossReArms) {
  connect();
  // Ghosting isn't active here, so the client has no ghost that the packet could name. The control
  // flag stays clear even though a control object is set.
  StaticShape* s = shape();
  server->setControlObject(s);
  server->setControlCameraFov(200);
  EXPECT_TRUE(server->isFovChanged());
  writeServerPacket();
  BitReader r{buf};
  r.bits(32);
  EXPECT_EQ(r.bit(), 0u);  // flashes
  EXPECT_EQ(r.bit(), 0u);  // the control object has no ghost yet
  EXPECT_EQ(r.bit(), 0u);  // camera
  EXPECT_EQ(r.bit(), 0u);  // first person
  ASSERT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.bits(8), 179u);
  EXPECT_EQ(note->cameraFov, 179);
  // Writing the packet clears the flag. From then on only the notify record knows that 179 is on
  // its way, and a loss sets the flag again from it.
  EXPECT_FALSE(server->isFovChanged());

  GameConnection::GamePacketNotify lost;
  lost.cameraFov = 179;
  server->packetDropped(&lost);
  EXPECT_TRUE(server->isFovChanged()) << "a lost packet with a field of view";
  // Clears the flag that the loss just set, so the next check shows that a record without a field
  // of view doesn't set it.
  writeServerPacket();
  GameConnection::GamePacketNotify none;
  none.cameraFov = -1;
  server->packetDropped(&none);
  EXPECT_FALSE(server->isFovChanged()) << "a lost packet without one";
  GameConnection::GamePacketNotify clientNote;
  client->packetDropped(&clientNote);
  EXPECT_TRUE(client->isFovChanged()) << "every lost client packet re-arms";

  // A received 0 is applied as 1.
  U8 data[64] = {};
  BitStream out(data, sizeof(data));
  // A client packet by hand: the view bit, the control checksum, the move block with its start and
  // a count of zero, the first-person flag, and the field-of-view flag with its eight bits.
  out.writeFlag(true);
  out.write(U32(0));
  out.writeInt(0, 32);
  out.writeInt(0, 5);
  out.writeFlag(false);
  out.writeFlag(true);
  out.writeInt(0, 8);
  BitStream in(data, sizeof(data));
  server->readPacket(&in);
  F32 fov = 0;
  ASSERT_TRUE(server->getControlCameraFov(&fov));
  EXPECT_EQ(fov, 1.0f);
}

TEST_F(GameConnTest, MovesTravelAndDriveTheControlObject) {
  connectWithControl();
  Con::evaluate("function ConnCrate::onTrigger(%db, %obj, %i, %v) {"
                "  $trig = $trig @ %i @ \":\" @ %v @ \",\"; }");
  Con::setVariable("$trig", "");
  // Trigger 2 is pressed by an odd count and released by an even one. The callback runs on the
  // server object only when the state changes, so many moves with the trigger held still give one
  // entry for each change.
  MoveManager::mTriggerCount[2] = 1;
  gameStep(200);
  MoveManager::mTriggerCount[2] = 2;
  gameStep(200);
  EXPECT_STREQ(Con::getVariable("$trig"), "2:1,2:0,");
  EXPECT_LT(client->getMoves().size(), 30u) << "the server acknowledges what it runs";
  EXPECT_FALSE(client->isBacklogged());
}

TEST_F(GameConnTest, AControlGhostIndexNamingNoShapeFailsTheConnection) {
  connectWithControl();
  U8 data[64] = {};
  BitStream out(data, sizeof(data));
  // The start of a server packet by hand: the leading 32 bits, no flashes, a control object with
  // full state, and then its ghost index in 12 bits. 4000 fits the field but has no ghost behind
  // it.
  out.writeInt(0, 32);
  out.writeFlag(false);
  out.writeFlag(true);
  out.writeFlag(true);
  out.writeInt(4000, 12);  // no ghost there
  BitStream in(data, sizeof(data));
  NetConnection::setLastError("%s", "");
  client->readPacket(&in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
}

// ---- Events and the transmission -----------------------------------------------------------------

TEST_F(GameConnTest, SoundEventsCarrySignedRotationAndSkipTheConeless) {
  // The two sounds differ only in the inside cone angle. A sound without a cone is the same in all
  // directions, so its event leaves the rotation out. With preload off the profiles need no sound
  // file.
  Con::evaluate("datablock AudioDescription(Cone) { is3D = true; coneInsideAngle = 90; "
                "coneOutsideAngle = 0; "
                "maxDistance = 10; };"
                "datablock AudioDescription(Plain) { is3D = true; coneInsideAngle = 0; "
                "coneOutsideAngle = 0; maxDistance = 10; };"
                "datablock AudioProfile(ConeSound) { description = Cone; preload = false; };"
                "datablock AudioProfile(PlainSound) { description = Plain; preload = false; };");
  AudioProfile* cone = nullptr;
  AudioProfile* plain = nullptr;
  ASSERT_TRUE(Sim::findObject("ConeSound", cone));
  ASSERT_TRUE(Sim::findObject("PlainSound", plain));
  connect();
  MatrixF t;
  QuatF q(-0.5f, -0.5f, 0.5f, -0.5f);
  // setMatrix writes the rotation first and the position is added after it. All the quaternion's
  // parts are 0.5 in size with mixed signs, so a lost sign would change the rotation clearly.
  q.setMatrix(&t);
  t.setPosition(Point3F(4, -8, 2));
  struct Case {
    AudioProfile* profile;
    bool oriented;
  } cases[] = {{cone, true}, {plain, false}};
  for (const Case& c : cases) {
    U8 data[128] = {};
    BitStream out(data, sizeof(data));
    Sim3DAudioEvent sent(c.profile, &t);
    sent.pack(server, &out);
    BitReader r{data};
    // Datablock ids start at 3, and the packet carries the distance from there in ten bits.
    EXPECT_EQ(r.bits(10), c.profile->getId() - 3);
    EXPECT_EQ(r.bit(), c.oriented ? 1u : 0u);
    BitStream in(data, sizeof(data));
    Sim3DAudioEvent got;
    got.unpack(client, &in);
    EXPECT_EQ(got.mProfile, c.profile);
    // The position is sent in a compressed form, so it returns close to the original and not
    // exactly equal.
    EXPECT_TRUE((got.mTransform.getPosition() - Point3F(4, -8, 2)).len() <= 0.5f);
    QuatF back(got.mTransform);
    if (c.oriented) {
      // The same rotation (q and -q are one), negative components included.
      const F32 dot = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w;
      EXPECT_GT(fabsf(dot), 0.98f);
    } else {
      EXPECT_NEAR(fabsf(back.w), 1.0f, 1e-5) << "identity rotation";
    }
  }

  // play3D: the control object's distance decides, exactly maxDistance is not sent.
  static std::vector<const AudioProfile*>* sPlayed;
  std::vector<const AudioProfile*> played;
  sPlayed = &played;
  alxSetCallTap([](const AudioProfile* p, U32, bool) {
    if (p)
      sPlayed->push_back(p);
  });
  StaticShape* s = shape();
  server->setControlObject(s);
  MatrixF at(true);
  at.setPosition(Point3F(10, 0, 0));
  // The control object is at the origin and the sounds reach 10 units. At exactly 10 nothing is
  // sent and at 9.9 the cone sound is. The plain sound in the expected list comes from play2D,
  // which has no distance to check.
  server->play3D(plain, &at);
  at.setPosition(Point3F(9.9f, 0, 0));
  server->play3D(cone, &at);
  server->play2D(plain);
  gameStep(100);
  EXPECT_EQ(played, (std::vector<const AudioProfile*>{cone, plain}));

  // The mission CRC, 0 included.
  U8 data[16] = {};
  BitStream out(data, sizeof(data));
  SetMissionCRCEvent(0).pack(server, &out);
  BitStream in(data, sizeof(data));
  SetMissionCRCEvent got;
  got.unpack(client, &in);
  got.process(client);
  EXPECT_EQ(client->getMissionCRC(), 0u);
}

TEST_F(GameConnTest, DataBlockEventUpdatesInPlaceClobbersAndRefusesBadClasses) {
  connect();
  // No shape: the test disc holds the crate without its texture, which a client preload
  // would ask the server for.
  Con::evaluate("datablock StaticShapeData(Wire) { dynamicType = 256; };");
  StaticShapeData* wire = nullptr;
  ASSERT_TRUE(Sim::findObject("Wire", wire));
  const U32 id = wire->getId();
  U8 data[1500] = {};
  BitStream out(data, sizeof(data));
  SimDataBlockEvent(wire, 4, 9, 1).pack(server, &out);
  ASSERT_FALSE(out.getError());

  // Same class under the id: the registered object stays and takes the sent values.
  wire->dynamicType = 0;
  {
    BitStream in(data, sizeof(data));
    SimDataBlockEvent got;
    got.unpack(client, &in);
    got.process(client);
  }
  EXPECT_EQ(Sim::findObject(id), wire);
  EXPECT_EQ(wire->dynamicType, 256);

  // Another class under the id is replaced and the new one belongs to the client's connection.
  wire->deleteObject();
  // Takes the id that deleting the first datablock freed. Processing the event deletes this
  // object, so the pointer must not be used afterwards.
  GameBaseData* other = new GameBaseData;
  ASSERT_TRUE(other->registerObject(id));
  {
    BitStream in(data, sizeof(data));
    SimDataBlockEvent got;
    got.unpack(client, &in);
    got.process(client);
  }
  SimObject* now = Sim::findObject(id);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(now->getClassName(), "StaticShapeData");
  EXPECT_EQ(now->getGroup(), static_cast<SimGroup*>(client));
  EXPECT_EQ(client->getPendingPreloadCount(), 0u)
      << "preloaded at once: " << NetConnection::getLastError();

  // A datablock gone since the event was posted: the clear flag alone.
  BitStream gone(data, sizeof(data));
  SimDataBlockEvent(static_cast<SimDataBlock*>(nullptr)).pack(server, &gone);
  EXPECT_EQ(gone.getBitPosition(), 1u);
  EXPECT_EQ(data[0] & 1, 0);

  // A class id that makes no datablock.
  U8 bad[64] = {};
  // A well-formed event up to the class id: the flag, an id offset of 7 and then a class number
  // with no datablock class behind it. The error has to come from unpack itself, before there is
  // an object to process.
  BitStream w(bad, sizeof(bad));
  w.writeFlag(true);
  w.writeInt(7, 10);
  w.writeClassId(0x3FF, NetClassTypeDataBlock, 0);
  BitStream in(bad, sizeof(bad));
  NetConnection::setLastError("%s", "");
  SimDataBlockEvent got;
  got.unpack(client, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet in SimDataBlockEvent::unpack()");
}


}  // namespace

// A datablock whose client preload fails while `failing` is set, and whose data is `size`
// bytes of a counting pattern (read back into `got`).
class FlakyData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  DECLARE_CONOBJECT(FlakyData);
  // The length goes first so that the reader knows how much follows. The bytes count up and start
  // again after 255, so a shifted or missing part no longer fits the pattern.
  void packData(BitStream* stream) override {
    stream->write(size);
    for (U32 i = 0; i < size; i++)
      stream->write(U8(i));
  }
  void unpackData(BitStream* stream) override {
    U32 n = 0;
    stream->read(&n);
    // The length comes from the stream, so it is limited before it drives the loop.
    size = n < 100000 ? n : 100000;
    got = 0;
    for (U32 i = 0; i < size; i++) {
      U8 b = 0;
      stream->read(&b);
      // Counts the bytes that fit the pattern and were read without a stream error. got equals
      // size only when everything arrived whole and in order.
      got += b == U8(i) && !stream->getError();
    }
  }
  U32 size = 0;
  U32 got = 0;
  // The size parameter is the length of the error buffer and hides the field of the same name. A
  // preload on the server side succeeds even while failing is set.
  bool preload(bool server, char* error, U32 size) override {
    if (!server && failing) {
      dSprintf(error, size, "flaky");
      return false;
    }
    return true;
  }
  // Shared by all objects of the class and by all tests, so a test that sets it has to clear it
  // again.
  static bool failing;
};
bool FlakyData::failing = false;
IMPLEMENT_CO_DATABLOCK_V1(FlakyData);

namespace {

TEST_F(GameConnTest, LoadedMessageWaitsForEveryPreload) {
  ProbeConnection* c = clientSide();
  c->registerObject();
  FlakyData* a = new FlakyData;
  FlakyData* b = new FlakyData;
  a->registerObject();
  b->registerObject();
  FlakyData::failing = true;
  NetConnection::setLastError("%s", "");
  c->preloadDataBlock(a);
  EXPECT_STREQ(NetConnection::getLastError(), "flaky");
  c->preloadDataBlock(b);
  // The done message joins the queue as an entry of its own behind a and b, hence three. This
  // keeps the reply to the server from overtaking a datablock that isn't loaded yet.
  c->handleConnectionMessage(GameConnection::DataBlocksDoneMessage, 5, 0);
  EXPECT_EQ(c->getPendingPreloadCount(), 3u) << "a failed preload holds the queue";
  FlakyData::failing = false;
  NetConnection::setLastError("%s", "");
  // Tries the first entry again. Now that it succeeds, the queue runs on through b to the end
  // marker in one call, which also takes over the sequence 5.
  c->preloadNextDataBlock(false);
  EXPECT_EQ(c->getPendingPreloadCount(), 0u) << "both loaded, the end marker sent message 7";
  EXPECT_EQ(c->getDataBlockSequence(), 5u);
  EXPECT_STREQ(NetConnection::getLastError(), "");
}

// A datablock event's bytes for a fresh StaticShapeData: its id, and the datablock deleted.
U32 packWire(GameConnection* server, U8* data, U32 size) {
  Con::evaluate("datablock StaticShapeData(Wire) { dynamicType = 256; };");
  StaticShapeData* wire = nullptr;
  Sim::findObject("Wire", wire);
  if (!wire)
    return 0;
  // The id is read before the datablock is deleted. The deletion frees it, so the caller can
  // register another object there before processing the event. Zero tells the caller that nothing
  // was packed.
  const U32 id = wire->getId();
  BitStream out(data, S32(size));
  SimDataBlockEvent(wire, 0, 1, 1).pack(server, &out);
  wire->deleteObject();
  return out.getError() ? 0 : id;
}

// The event read and processed by the client, with the error cleared first.
void processWire(GameConnection* client, U8* data, U32 size) {
  BitStream in(data, S32(size));
  SimDataBlockEvent got;
  got.unpack(client, &in);
  // On a failure this returns only from the helper, and the calling test goes on. The error is
  // cleared after it, so what a test finds later comes from process and not from unpack.
  ASSERT_TRUE(got.mProcess && got.mObj) << NetConnection::getLastError();
  NetConnection::setLastError("%s", "");
  got.process(client);
}

// An id from the server or a demo names a datablock's slot: a plain object there is refused and
// kept, neither replaced nor used as a datablock.
TEST_F(GameConnTest, DataBlockEventsRefuseAnIdOfAnObjectThatIsNoDataBlock) {
  connect();
  U8 data[1500] = {};
  const U32 id = packWire(server, data, sizeof(data));
  ASSERT_NE(id, 0u);
  SimObject* plain = new SimObject;
  // Takes the id the event names, so that process finds an object there which is no datablock at
  // all.
  ASSERT_TRUE(plain->registerObject(id));
  processWire(client, data, sizeof(data));
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  EXPECT_EQ(Sim::findObject(id), plain);
  EXPECT_EQ(client->getPendingPreloadCount(), 0u);
  plain->deleteObject();
}

// A datablock still waiting to preload that one of another class replaces leaves the queue:
// nothing later preloads the deleted object.
TEST_F(GameConnTest, DataBlockEventsDropAReplacedPendingDataBlock) {
  connect();
  U8 data[1500] = {};
  const U32 id = packWire(server, data, sizeof(data));
  ASSERT_NE(id, 0u);
  FlakyData* waiting = new FlakyData;
  ASSERT_TRUE(waiting->registerObject(id));
  FlakyData::failing = true;
  // The preload fails, so the datablock stays at the head of the queue. Processing the event
  // deletes it, and the pointer must not be used after that.
  client->preloadDataBlock(waiting);
  EXPECT_EQ(client->getPendingPreloadCount(), 1u) << "a failed preload holds the queue";
  FlakyData::failing = false;
  processWire(client, data, sizeof(data));
  SimObject* now = Sim::findObject(id);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(now->getClassName(), "StaticShapeData");
  EXPECT_EQ(client->getPendingPreloadCount(), 0u)
      << "the replaced datablock left the queue, the new one preloaded: "
      << NetConnection::getLastError();
}

TEST_F(GameConnTest, ALargeDataBlockUpdatesInPlaceWhole) {
  connect();
  // Made by script, so it takes a datablock id.
  Con::evaluate("datablock FlakyData(BigData) { note = 1; };");
  FlakyData* big = nullptr;
  ASSERT_TRUE(Sim::findObject("BigData", big));
  // Set directly, as the script only creates the object. big->got is still zero here, so the final
  // 2500 can come only from processing the event.
  big->size = 2500;  // more than the 1,500 bytes of a packet
  std::vector<U8> data(4096);
  BitStream out(data.data(), S32(data.size()));
  SimDataBlockEvent(big, 0, 1, 1).pack(server, &out);
  ASSERT_FALSE(out.getError());
  BitStream in(data.data(), S32(data.size()));
  SimDataBlockEvent got;
  got.unpack(client, &in);
  ASSERT_TRUE(got.mProcess);
  ASSERT_NE(got.mObj, nullptr) << NetConnection::getLastError();
  // unpack fills a new object and leaves the registered one alone. process then carries the data
  // over to the one under the id, which is why the count is checked on both.
  EXPECT_EQ(static_cast<FlakyData*>(got.mObj)->got, 2500u) << "unpacked whole";
  got.process(client);
  EXPECT_EQ(Sim::findObject(big->getId()), big);
  EXPECT_EQ(big->got, 2500u) << "every byte through the growing scratch stream";
}

TEST_F(GameConnTest, TransmissionWindowStaleSequencesAndAClientHoldingAll) {
  for (U32 i = 0; i < 20; i++)
    Con::evaluatef("datablock StaticShapeData(Many%u) { shapeFile = \"base/world/crate.dts\"; };",
                   i);
  const U32 total = Sim::getDataBlockGroup()->size();
  // The server sends at most 16 datablock events ahead. With fewer datablocks than that, the test
  // couldn't tell a stopped transmission from a finished one.
  ASSERT_GT(total, 16u);
  Con::evaluate("function onDataBlockObjectReceived(%i, %n) { $got++; $lastTotal = %n; }"
                "function GameConnection::onDataBlocksDone(%c, %s) { $done = $done @ %s @ \",\"; }");
  Con::setVariable("$got", "0");
  Con::setVariable("$done", "");
  connect();
  // A newer transmission replaces the first before anything is delivered: the first's 16
  // events arrive but post nothing further.
  server->transmitDataBlocks(1);
  server->transmitDataBlocks(2);
  gameStep(3000);
  // The first transmission's 16 events still arrive and are counted, but as its sequence is old
  // they don't ask for more. The second one delivers all of them. Only sequence 2 reaches its end,
  // so the done callback runs once.
  EXPECT_EQ(U32(dAtoi(Con::getVariable("$got"))), 16u + total);
  EXPECT_EQ(U32(dAtoi(Con::getVariable("$lastTotal"))), total);
  EXPECT_STREQ(Con::getVariable("$done"), "2,");

  // The client now holds everything: only message 6 goes.
  Con::setVariable("$got", "0");
  server->transmitDataBlocks(3);
  gameStep(500);
  EXPECT_STREQ(Con::getVariable("$got"), "0");
  EXPECT_STREQ(Con::getVariable("$done"), "2,3,");
}

}  // namespace
