// Ghosting through the real local pair: convergence under loss, what a lost packet re-sends,
// priorities in a full packet, index widths, the reader's refusals, and ghost-always loading.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "math/mRandom.h"
#include "net/netObject.h"
#include "netTestEnv.h"
#include "platform/platform.h"

// Console classes are registered by name for the whole program, so they stay outside the
// unnamed namespace (their class representatives' unused accessors would warn there).

// A scope object that puts exactly the objects of its list in scope.
class ListScope : public NetObject {
  typedef NetObject Parent;

public:
  DECLARE_CONOBJECT(ListScope);
  // The list is resolved by id on each query, so an id whose object has since been deleted finds
  // nothing, the cast gives null and the entry is skipped.
  void onCameraScopeQuery(NetConnection* conn, CameraScopeQuery*) override {
    for (U32 id : ids)
      if (NetObject* obj = dynamic_cast<NetObject*>(Sim::findObject(id)))
        conn->objectInScope(obj);
  }
  std::set<U32> ids;
};

// A ghost whose unpackUpdate reads far more than anything writes.
class GreedyGhost : public NetObject {
  typedef NetObject Parent;

public:
  GreedyGhost() { mNetworkFlags |= GhostableFlag; }
  DECLARE_CONOBJECT(GreedyGhost);
  // Writes one byte and returns 0, so no state bits are left to send. The ghost's unpackUpdate
  // then asks for 4,096 bytes, which runs past the end of the 64-byte section that the refusal
  // test builds.
  U32 packUpdate(NetConnection*, U32, BitStream* stream) override {
    stream->writeInt(1, 8);
    return 0;
  }
  void unpackUpdate(NetConnection*, BitStream* stream) override {
    U8 junk[4096];
    stream->readBits(4096 * 8, junk);
  }
};

// A ghost-always object whose whole state is 6,000 bytes.
class BigStateObject : public NetObject {
  typedef NetObject Parent;

public:
  enum { Bytes = 6000 };
  BigStateObject() {
    mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
    // The pattern repeats after 256 bytes, since 7 is odd, so a shifted or cut copy differs from
    // the original. Byte 255, for example, is 1785 mod 256 = 249.
    for (U32 i = 0; i < Bytes; i++)
      data[i] = U8(i * 7);
  }
  DECLARE_CONOBJECT(BigStateObject);
  U32 packUpdate(NetConnection*, U32, BitStream* stream) override {
    stream->writeBits(Bytes * 8, data);
    return 0;
  }
  void unpackUpdate(NetConnection*, BitStream* stream) override {
    // The constructor has already filled the ghost with the same pattern as the source object.
    // Without this clearing, a read that stopped early could leave bytes that compare equal
    // without having been sent.
    dMemset(data, 0, sizeof(data));
    stream->readBits(Bytes * 8, data);
    // Kept because the stream is gone by the time the test looks at the ghost.
    readError = stream->getError();
  }
  U8 data[Bytes];
  bool readError = false;
};

// A ghost-always object that, while armed (only by its test), fails to register for want of a
// file, like a datablock that needs data.
class NeedsFileObject : public NetObject {
  typedef NetObject Parent;

public:
  NeedsFileObject() { mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag; }
  DECLARE_CONOBJECT(NeedsFileObject);
  // Refuses registration only for a ghost while armed and without the file. The source object is
  // no ghost, so it registers normally in the same process even though the test arms the class
  // first. The error text is set before returning false, for the connection to pick up.
  bool onAdd() override {
    if (armed && isGhost() && !available) {
      if (ResourceManager)
        ResourceManager->fileIsMissing("data/needed.dat");
      NetConnection::setLastError("needs data/needed.dat");
      attempts++;
      return false;
    }
    return Parent::onAdd();
  }
  // Static because the client's ghost is made inside the ghosting code, where the test has no
  // pointer to it beforehand. The value outlives a test, so whoever arms it must disarm it.
  static bool armed;
  static bool available;
  // Counts refused registrations, not successful ones.
  static U32 attempts;
};
bool NeedsFileObject::armed = false;
bool NeedsFileObject::available = false;
U32 NeedsFileObject::attempts = 0;

IMPLEMENT_CONOBJECT(ListScope);
// These three are ghosted, so they need a network class id for their creation records. ListScope
// stays on the server and does not.
IMPLEMENT_CO_NETOBJECT_V1(GreedyGhost);
IMPLEMENT_CO_NETOBJECT_V1(BigStateObject);
IMPLEMENT_CO_NETOBJECT_V1(NeedsFileObject);

namespace {

class Ghosting : public NetTest {
protected:
  // Builds the pair but leaves ghosting off, because several tests must adopt ghost-always objects
  // before the ghosting period starts.
  void SetUp() override {
    NetTest::SetUp();
    client = makePair();
    server = serverOf(client);
  }
  // Starts ghosting and lets the ready message come back.
  void start() {
    // A failed ASSERT in this helper leaves the helper, not the calling test, which then runs on
    // with the failure recorded.
    server->activateGhosting();
    netStep(64);
    ASSERT_TRUE(server->isGhosting());
  }
  // Goes from the object to the server's index for it and from there to the client's table. The
  // result is null while the creation is still unacknowledged (the index is -1), after a kill, or
  // when the table entry is empty.
  TestGhost* ghostOf(TestGhost* obj) {
    return dynamic_cast<TestGhost*>(client->resolveGhost(server->getGhostIndex(obj)));
  }
  // The object is not ghosted yet: the caller must put it in scope, through a scope object or
  // objectLocalScopeAlways.
  TestGhost* newGhost(const char* value) {
    TestGhost* g = new TestGhost;
    adopt(g);
    g->setValue(value);
    return g;
  }

  ProbeConnection* client = nullptr;
  ProbeConnection* server = nullptr;
};

// Indices written into a section, in order, by reading TestGhost records (class ids where the
// caller says they are new).
std::vector<U32> writtenIndices(U8* data, U32 bytes, const std::set<U32>& newOnes, U32* width,
                                U32 group, std::vector<bool>* kills = nullptr) {
  // Walks the section as the client would: a flag for "ghosts follow", four bits of index width
  // less 3, then per record a flag, the index, the kill flag, a class id for creations, and the
  // update. The records carry no lengths, so one wrong assumption about a record throws off all
  // that follow.
  std::vector<U32> out;
  BitStream s(data, S32(bytes));
  // With no ghost section the function returns before setting *width, so the caller keeps its
  // earlier value.
  if (!s.readFlag())
    return out;
  *width = U32(s.readInt(4)) + 3;
  while (s.readFlag() && !s.getError()) {
    const U32 index = U32(s.readInt(S32(*width)));
    const bool kill = s.readFlag();
    out.push_back(index);
    if (kills)
      kills->push_back(kill);
    // A kill record ends at its flag: neither class id nor update follows.
    if (kill)
      continue;
    // Nothing in the record tells a creation from an update; the client knows by its empty table
    // entry, this reader by the caller's set.
    if (newOnes.count(index)) {
      EXPECT_NE(s.readClassId(NetClassTypeObject, group), -1) << "class id of new ghost " << index;
    }
    // A throwaway object, never registered: its unpackUpdate is called to move the stream past
    // exactly one TestGhost update.
    TestGhost probe;
    probe.unpackUpdate(nullptr, &s);
  }
  EXPECT_FALSE(s.getError()) << "the section reads back whole";
  return out;
}

// Random changes, scope moves and deletions run over a lossy link in both directions. Then the
// link heals, and the client must hold exactly the scoped objects with their latest values,
// whatever was lost on the way.
TEST_F(Ghosting, TwoHundredGhostsConvergeUnderLoss) {
  start();
  ListScope* scope = new ListScope;
  adopt(scope);
  server->setScopeObject(scope);
  server->setSimulatedNetParams(0.3f, 0);
  client->setSimulatedNetParams(0.3f, 0);
  server->setTestLink(11, 0.2f, 0.1f, 3);
  client->setTestLink(12, 0.2f, 0.1f, 3);

  std::vector<TestGhost*> objs;
  for (U32 i = 0; i < 200; i++) {
    objs.push_back(newGhost(("start " + std::to_string(i)).c_str()));
    scope->ids.insert(objs.back()->getId());
  }
  // A fixed seed makes the same choices on each run, so a failure can be repeated.
  MRandomLCG r(7);
  std::vector<U32> killedGhosts;  // ids of ghosts whose objects were deleted
  for (U32 round = 0; round < 150; round++) {
    for (U32 k = 0; k < 40; k++) {
      TestGhost* g = objs[r.randI(0, S32(objs.size()) - 1)];
      switch (r.randI(0, 2)) {
      case 0:
        g->setValue(("v" + std::to_string(round) + "." + std::to_string(k)).c_str());
        break;
      case 1:
        g->setA(S32(r.randI(-100000, 100000)));
        break;
      default:
        g->setB(S32(round * 1000 + k));
        break;
      }
    }
    // Objects leave and enter scope, and a few are deleted.
    if (round % 10 == 5) {
      // Runs in rounds 5, 15, ... 145, so 15 times: 75 scope moves and 15 deletions, which leaves
      // 185 of the 200 objects.
      for (U32 k = 0; k < 5; k++) {
        TestGhost* g = objs[r.randI(0, S32(objs.size()) - 1)];
        if (scope->ids.count(g->getId())) {
          scope->ids.erase(g->getId());
          // Adding 1 makes sure that the value really differs. Without a change after leaving
          // scope the ghost would linger, and the exact counts at the end would not hold.
          g->setA(g->mA + 1);  // out-of-scope objects are killed at their next change
        } else {
          scope->ids.insert(g->getId());
        }
      }
      const U32 victim = U32(r.randI(0, S32(objs.size()) - 1));
      // The ghost's id must be taken before the deletion, while the server object still leads to
      // its index. A victim with no ghost at this moment is not recorded.
      if (NetObject* ghost = client->resolveGhost(server->getGhostIndex(objs[victim])))
        killedGhosts.push_back(ghost->getId());
      scope->ids.erase(objs[victim]->getId());
      objs[victim]->deleteObject();
      // Later rounds pick from this vector at random, so the deleted pointer must leave it.
      objs.erase(objs.begin() + victim);
    }
    netStep(32);
  }
  // The link heals and everything settles.
  server->setSimulatedNetParams(0, 0);
  client->setSimulatedNetParams(0, 0);
  server->setTestLink(11, 0, 0, 0);
  client->setTestLink(12, 0, 0, 0);
  // Long enough for lost packets to be noticed and their contents sent again now that nothing more
  // is dropped.
  netStep(3000);

  U32 scoped = 0;
  for (TestGhost* g : objs) {
    // Objects outside the scope are passed over here; the counts below prove that they left no
    // ghost behind.
    if (!scope->ids.count(g->getId()))
      continue;
    scoped++;
    TestGhost* ghost = ghostOf(g);
    ASSERT_NE(ghost, nullptr) << "object " << g->getId() << " in scope has a ghost";
    EXPECT_STREQ(ghost->mValue, g->mValue) << "value of " << g->getId();
    EXPECT_EQ(ghost->mA, g->mA) << "a of " << g->getId();
    EXPECT_EQ(ghost->mB, g->mB) << "b of " << g->getId();
    EXPECT_EQ(ghost->getServerObject(), g) << "the ghost's link to its object";
  }
  EXPECT_EQ(client->getGhostsActive(), S32(scoped)) << "active ghosts are exactly the scoped ones";
  // A second count, taken from the table itself over all 4,096 indices, so a counter that drifted
  // away from the table would show.
  U32 onClient = 0;
  for (S32 i = 0; i < 4096; i++)
    onClient += client->resolveGhost(i) != nullptr;
  EXPECT_EQ(onClient, scoped) << "ghost table entries";
  for (U32 dead : killedGhosts)
    EXPECT_EQ(Sim::findObject(dead), nullptr) << "the ghost of a deleted object went";
}

// Packets are written by hand into a buffer and the test decides the fate of each one, with no net
// steps in between. That fixes exactly which packets are in flight when a loss is reported.
TEST_F(Ghosting, LostPacketsResendOnlyWhatNoNewerPacketCarries) {
  start();
  TestGhost* obj = newGhost("x");
  server->objectLocalScopeAlways(obj);
  GhostInfo* rec = server->findGhostInfo(obj);
  ASSERT_NE(rec, nullptr);
  U8 buf[512];
  // Setters only mark the object dirty; collapseDirtyList moves the changed bits into the ghost
  // records. Without it first, ghostWritePacket would not see the latest changes. Returns the
  // section's length in bits.
  auto write = [&](NetConnection::PacketNotify* n) {
    NetObject::collapseDirtyList();
    BitStream s(buf, sizeof(buf));
    server->ghostWritePacket(&s, n);
    return s.getBitPosition();
  };

  // A lost creation is created again, with its class id and every bit.
  NetConnection::PacketNotify p1, p2;
  write(&p1);
  EXPECT_EQ(rec->flags & GhostInfo::GhostCreating, U32(GhostInfo::GhostCreating));
  EXPECT_EQ(server->getGhostIndex(obj), -1) << "no index while the creation travels";
  server->ghostPacketDropped(&p1);
  // The loss must undo the creating state, or the record would go on waiting for an
  // acknowledgement that cannot come.
  EXPECT_EQ(rec->flags & (GhostInfo::GhostNotSent | GhostInfo::GhostCreating),
            U32(GhostInfo::GhostNotSent));
  EXPECT_EQ(rec->pendingMask, 0xFFFFFFFFu);
  const S32 bits = write(&p2);
  // Rounds up to whole bytes: 41 bits, for example, need 6.
  BitStream in(buf, (bits + 7) / 8);
  client->ghostReadPacket(&in);
  EXPECT_STREQ(NetConnection::getLastError(), "");
  TestGhost* ghost = dynamic_cast<TestGhost*>(client->resolveGhost(S32(rec->ghostIndex)));
  ASSERT_NE(ghost, nullptr) << "the repeated creation carried the class id";
  EXPECT_STREQ(ghost->mValue, "x");
  // The acknowledgement ends the creating state, and from here getGhostIndex gives the index
  // instead of -1.
  server->ghostPacketReceived(&p2);
  EXPECT_EQ(server->getGhostIndex(obj), S32(rec->ghostIndex));

  struct Case {
    U32 first, second;  // bits of the lost packet, then of a newer one
    bool dropSecondToo;
    U32 expectPending;
  };
  // In the first row packet a carries A and B, and packet b a newer A. When a is lost, only B
  // needs sending again, as b holds the later A. In the second row b covers everything that a
  // carried, so nothing is pending. In the third both are lost: a gives back A, b gives back
  // Value.
  const Case cases[] = {
      {TestGhost::ABit | TestGhost::BBit, TestGhost::ABit, false, TestGhost::BBit},
      {TestGhost::ABit, TestGhost::ABit | TestGhost::ValueBit, false, 0},
      {TestGhost::ABit, TestGhost::ValueBit, true, TestGhost::ABit | TestGhost::ValueBit},
  };
  for (const Case& c : cases) {
    NetConnection::PacketNotify a, b;
    if (c.first & TestGhost::ABit) obj->setA(1);
    if (c.first & TestGhost::BBit) obj->setB(2);
    if (c.first & TestGhost::ValueBit) obj->setValue("y");
    write(&a);
    if (c.second & TestGhost::ABit) obj->setA(3);
    if (c.second & TestGhost::BBit) obj->setB(4);
    if (c.second & TestGhost::ValueBit) obj->setValue("z");
    write(&b);
    // Writing a packet takes the pending bits with it, so whatever is pending further down came
    // back from a loss.
    EXPECT_EQ(rec->pendingMask, 0u);
    // The loss of a is reported while b is still in flight, which is what lets b's bits count as
    // covering it.
    server->ghostPacketDropped(&a);
    if (c.dropSecondToo)
      server->ghostPacketDropped(&b);
    else
      server->ghostPacketReceived(&b);
    EXPECT_EQ(rec->pendingMask, c.expectPending)
        << "lost " << c.first << " then " << c.second << (c.dropSecondToo ? " (lost too)" : "");
    // Sends and acknowledges whatever is left, so the next case starts with nothing pending and
    // nothing in flight.
    NetConnection::PacketNotify flush;
    write(&flush);
    server->ghostPacketReceived(&flush);
  }
}

// A record can sit in the pending part of the list with an empty mask. A later change must then
// only add its bits; treating the empty mask as "not pending" would push the record a second time
// and spoil the counts.
TEST_F(Ghosting, AnEmptiedPendingRecordIsNotPushedTwice) {
  start();
  TestGhost* obj = newGhost("a");
  TestGhost* other = newGhost("b");
  server->objectLocalScopeAlways(obj);
  server->objectLocalScopeAlways(other);
  // Both creations must be acknowledged first, so that the pending count starts from 0.
  netStep(64);
  ASSERT_EQ(server->getPendingCount(), 0u);
  obj->setA(1);
  obj->setB(2);
  NetObject::collapseDirtyList();
  // The mask holds A and B here. This call leaves B and the next one leaves 0, yet the record
  // keeps its place among the pending ones.
  obj->clearMaskBits(TestGhost::ABit | TestGhost::ValueBit);  // leaves B
  obj->clearMaskBits(TestGhost::BBit | TestGhost::ValueBit);  // empty, still pending
  ASSERT_EQ(server->getPendingCount(), 1u);
  obj->setValue("c");
  NetObject::collapseDirtyList();
  EXPECT_EQ(server->getPendingCount(), 1u) << "the change joins the pending record";
  // Detaching makes the other record pending too, since its kill has to be sent: one changed
  // object plus one kill gives 2.
  server->detachObject(server->findGhostInfo(other));
  EXPECT_EQ(server->getPendingCount(), 2u);
  EXPECT_LE(server->getPendingCount(), server->getInUseCount());
  netStep(64);
  EXPECT_STREQ(ghostOf(obj)->mValue, "c");
  EXPECT_EQ(server->getPendingCount(), 0u);
  EXPECT_EQ(server->getInUseCount(), 1u) << "the detached record was freed by its kill";
}

// Objects enter scope in order, so object i has index i and priority i, and the indices read back
// from a packet show the order of priorities directly.
TEST_F(Ghosting, FullPacketSendsKillsAndHighPrioritiesFirst) {
  start();
  std::vector<TestGhost*> objs;
  for (U32 i = 0; i < 20; i++) {
    objs.push_back(newGhost("p"));
    objs.back()->setPriority(F32(i));
    server->objectLocalScopeAlways(objs.back());
  }
  const U32 group = server->getNetClassGroup();
  U8 buf[64];
  U32 width = 0;
  // Indices whose creation has not been read yet. Each is removed once read, because its class id
  // is expected once.
  std::set<U32> fresh;
  for (U32 i = 0; i < 20; i++)
    fresh.insert(i);

  // Creations: a 64-byte packet holds only some; the highest priorities go first, and the
  // records left behind wait with growing skip counts.
  const GhostInfo* last = server->findGhostInfo(objs[0]);
  std::set<U32> written;
  NetObject::collapseDirtyList();
  // Each packet must carry at least one record, so 20 packets are enough; the bound keeps a writer
  // that makes no progress from looping forever.
  for (U32 packet = 0; written.size() < 20 && packet < 20; packet++) {
    NetConnection::PacketNotify n;
    BitStream s(buf, sizeof(buf));
    server->ghostWritePacket(&s, &n);
    std::vector<U32> got = writtenIndices(buf, sizeof(buf), fresh, &width, group);
    ASSERT_FALSE(got.empty()) << "packet " << packet;
    if (packet == 0) {
      EXPECT_LT(got.size(), 20u) << "the packet is full before all records";
      // Index 19 lies between 16 and 31 and so takes 5 bits.
      EXPECT_EQ(width, 5u) << "indices up to 19";
    }
    for (U32 k = 0; k < got.size(); k++) {
      // Indices must run down from 19 without a gap across packets. If the first packet held 6
      // records, 19 to 14, the second would start at 19 - 6 - 0 = 13. The written set grows only
      // after this loop, so its size stays fixed meanwhile.
      EXPECT_EQ(got[k], 19 - written.size() - k) << "packet " << packet << " record " << k;
      fresh.erase(got[k]);
    }
    for (U32 k : got)
      written.insert(k);
    if (written.size() < 20) {
      // Object 0 has the lowest priority and is passed over by every packet until the last, so its
      // count is the number of packets written so far.
      EXPECT_EQ(last->skipCount, S32(packet + 1)) << "skips of the lowest priority";
    }
    // Acknowledged so that these ghosts count as created; the changes further down then travel as
    // plain updates.
    server->ghostPacketReceived(&n);
  }
  EXPECT_EQ(written.size(), 20u);
  EXPECT_EQ(last->skipCount, 0) << "written: skips reset";

  // A kill outranks every update and carries no class id; updates carry none either.
  for (TestGhost* g : objs)
    g->setA(5);
  // Object 3 has a low priority on purpose: its record can come before object 19's only because it
  // is a kill.
  objs[3]->deleteObject();
  NetConnection::PacketNotify n3;
  NetObject::collapseDirtyList();
  {
    BitStream s(buf, sizeof(buf));
    server->ghostWritePacket(&s, &n3);
  }
  std::vector<bool> kills;
  // The empty set says that no record is a creation. A class id written here would be read as
  // update data and upset the rest of the section.
  std::vector<U32> got = writtenIndices(buf, sizeof(buf), {}, &width, group, &kills);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], 3u);
  EXPECT_TRUE(kills[0]) << "the kill goes first";
  EXPECT_EQ(got[1], 19u);
  server->ghostPacketReceived(&n3);
}

TEST_F(Ghosting, IndexWidthFollowsTheLargestPendingIndex) {
  // A ghost-always object takes index 4095: its change needs 12 bits.
  NetObject* always = dynamic_cast<NetObject*>(ConsoleObject::create("SimpleNetObject"));
  ASSERT_NE(always, nullptr);
  // Adopted before start(), so that it belongs to the ghost-always objects sent at activation and
  // gets its index from the top of the table.
  adopt(always);
  start();
  TestGhost* low = newGhost("low");
  server->objectLocalScopeAlways(low);
  const U32 group = server->getNetClassGroup();
  U8 buf[256];
  U32 width = 0;
  NetConnection::PacketNotify a, b;
  NetObject::collapseDirtyList();
  {
    BitStream s(buf, sizeof(buf));
    server->ghostWritePacket(&s, &a);
  }
  // The ghost at 4095 is in use but has nothing pending, so it does not widen the indices. A width
  // field of 0 stands for 3 bits, the smallest width.
  writtenIndices(buf, sizeof(buf), {0}, &width, group);
  EXPECT_EQ(width, 3u) << "index 0 pending";
  server->ghostPacketReceived(&a);
  Con::executef(always, 2, "setMessage", "wide");
  NetObject::collapseDirtyList();
  {
    BitStream s(buf, sizeof(buf));
    server->ghostWritePacket(&s, &b);
    // Read by hand, since writtenIndices understands TestGhost updates and this object is of
    // another class. The field holds 9, and 9 + 3 = 12 bits are just enough for 4095.
    BitStream r(buf, sizeof(buf));
    EXPECT_TRUE(r.readFlag());
    EXPECT_EQ(r.readInt(4), 9) << "width 12 for index 4095";
    EXPECT_TRUE(r.readFlag());
    EXPECT_EQ(r.readInt(12), 4095);
  }
  server->ghostPacketReceived(&b);
}

// Reader refusals: each case is a hand-made section fed to the client half.
TEST_F(Ghosting, ReaderRefusesMalformedSections) {
  start();
  const U32 group = client->getNetClassGroup();
  // A real class id, so the ghost does get created and the failure comes later, inside its
  // unpackUpdate.
  const S32 greedyId = GreedyGhost::dynClassRep.getClassId(group);
  struct Case {
    const char* name;
    U32 widthField;
    U32 index;
    bool kill;
    S32 classId;  // -2: write nothing after the kill flag
  };
  // A field of 10 would mean 13 bits, above the 12 that the 4,096 indices need. The kill names an
  // entry that holds nothing. The id 1,000,000 still fits the 20 bits written below. The last row
  // fails only after a ghost exists, so that ghost has to be taken back.
  const Case cases[] = {
      {"width above 12", 10, 0, false, -2},
      {"kill of an empty entry", 0, 5, true, -2},
      {"class id out of range", 9, 100, false, 1000000},
      {"update read past the end", 9, 101, false, greedyId},
  };
  for (const Case& c : cases) {
    U8 buf[64] = {};
    BitStream s(buf, sizeof(buf));
    s.writeFlag(true);
    s.writeInt(S32(c.widthField), 4);
    s.writeFlag(true);
    // The written width is held to 12 bits even where the field claims 13.
    s.writeInt(S32(c.index), S32(c.widthField + 3 > 12 ? 12 : c.widthField + 3));
    s.writeFlag(c.kill);
    if (c.classId >= 0)
      s.writeInt(c.classId, 20);
    const U32 bytes = s.getPosition();
    // Clears the message of the previous case, which has the same text and would otherwise satisfy
    // the check.
    NetConnection::setLastError("%s", "");
    // The stream ends at the bytes really written, not at the end of the zeroed buffer.
    BitStream in(buf, S32(bytes));
    client->ghostReadPacket(&in);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << c.name;
    EXPECT_EQ(client->resolveGhost(S32(c.index)), nullptr) << c.name << ": no ghost kept";
  }
  EXPECT_EQ(client->getGhostsActive(), 0);
  // Valid indices are 0 to 4095; the values just outside must give null instead of reading beyond
  // the table.
  EXPECT_EQ(client->resolveGhost(4096), nullptr);
  EXPECT_EQ(client->resolveGhost(-1), nullptr);
  EXPECT_EQ(server->resolveGhost(0), nullptr) << "the sender has no ghost table";
  EXPECT_EQ(client->resolveObjectFromGhostIndex(0), nullptr) << "the receiver has no records";
}

TEST_F(Ghosting, AGhostDeletedOnTheClientLeavesNoDanglingEntry) {
  start();
  TestGhost* obj = newGhost("a");
  server->objectLocalScopeAlways(obj);
  netStep(64);
  TestGhost* ghost = ghostOf(obj);
  ASSERT_NE(ghost, nullptr);
  const S32 index = server->getGhostIndex(obj);
  // Only the client's copy goes. The server's record stays as it was, so the next change is still
  // sent as an update and not as a creation.
  ghost->deleteObject();
  EXPECT_EQ(client->resolveGhost(index), nullptr);
  obj->setValue("b");
  // The next update for the missing ghost reads as a creation with no class id: the packet is
  // refused and nothing is created.
  netStep(64);
  EXPECT_EQ(client->resolveGhost(index), nullptr);
  EXPECT_EQ(client->lastError, "Invalid packet.");
}

TEST_F(Ghosting, ActivateTwiceResetsFirst) {
  start();
  TestGhost* obj = newGhost("a");
  server->objectLocalScopeAlways(obj);
  netStep(64);
  ASSERT_NE(ghostOf(obj), nullptr);
  const U32 seq = server->getGhostingSeq();
  // Activating again resets the running period first. The sequence goes up once for the reset and
  // once for the new start, which makes messages of the old period distinguishable.
  server->activateGhosting();  // while records are in use
  EXPECT_EQ(server->getGhostingSeq(), seq + 2) << "a reset, then a new period";
  EXPECT_EQ(server->getInUseCount(), 0u);
  netStep(64);
  EXPECT_TRUE(server->isGhosting());
  EXPECT_EQ(client->resolveGhost(0), nullptr) << "the old ghost was deleted by the reset";
  // The reset freed the records, so the object must be put in scope again before it can be
  // ghosted.
  server->objectLocalScopeAlways(obj);
  netStep(64);
  ASSERT_NE(ghostOf(obj), nullptr);
  EXPECT_STREQ(ghostOf(obj)->mValue, "a");
}

TEST_F(Ghosting, LargeGhostAlwaysStateIsCopiedWhole) {
  BigStateObject* obj = new BigStateObject;
  adopt(obj);
  start();
  // The first ghost-always object takes the highest index, 4095.
  BigStateObject* ghost = dynamic_cast<BigStateObject*>(client->resolveGhost(4095));
  ASSERT_NE(ghost, nullptr);
  EXPECT_FALSE(ghost->readError);
  // Both objects live in this process, so their bytes can be compared directly.
  EXPECT_EQ(memcmp(ghost->data, obj->data, BigStateObject::Bytes), 0) << "6,000 bytes, not cut";
  EXPECT_EQ(ghost->getServerObject(), obj);
}

// Calls activateGhosting itself instead of start(), whose assertion that ghosting runs is not
// meant for a connection that fails.
TEST_F(Ghosting, GhostAlwaysObjectFailingWithoutFilesFailsTheConnection) {
  NeedsFileObject::armed = true;
  NeedsFileObject::available = false;
  NeedsFileObject::attempts = 0;
  NetObject* obj = new NeedsFileObject;
  adopt(obj);
  // Decides which message can be expected: with a resource manager the missing file is reported
  // there as well, so only the fact of a failure is checked then.
  const bool hadManager = ResourceManager != nullptr;
  server->activateGhosting();
  EXPECT_GE(NeedsFileObject::attempts, 1u);
  if (!hadManager) {
    EXPECT_EQ(client->lastError, "needs data/needed.dat") << "its own error stands";
  }
  EXPECT_FALSE(client->lastError.empty()) << "the connection failed";
  // The flag is shared by the whole program; disarming it keeps ghosts of this class in later
  // tests from failing.
  NeedsFileObject::armed = false;
}

}  // namespace
