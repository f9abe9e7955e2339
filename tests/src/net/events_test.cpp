// Net events over the local pair: the bits of the event section, the guarantees under loss,
// duplication and reordering, direction checks, posting while off, and what removal reports.
#include <gtest/gtest.h>

#include <map>

#include "netTestEnv.h"

namespace {

class Events : public NetTest {};

}  // namespace

TEST_F(Events, FirstThreeOrderedEventsBits) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  netStep(64);  // rates settled, nothing pending
  for (U32 i = 0; i < 3; i++)
    c->sendConnectionMessage(i, 100 + i, 8191);
  // Sends at once and leaves the packet's bytes in gPacketBuffer, where the checks below read
  // them. Another send before those checks would overwrite them.
  c->checkPacketSend(true);
  // After the header (25 + 8n bits) and two clear rate flags: the unordered part's closing 0,
  // then for each event a 1 and the sequence bits, the class id and 48 data bits.
  const U32 idBits = AbstractClassRep::getNetClassBitSize(0, NetClassTypeEvent);
  // The header's last 3 bits, 22 to 24, give the number of acknowledgement bytes that follow. With
  // one such byte the event section starts at 25 + 8 + 2 = bit 35.
  BitStream probe(gPacketBuffer, 16);
  probe.setBitPosition(22);
  const U32 ackBytes = U32(probe.readInt(3));
  const U32 start = 25 + 8 * ackBytes + 2;
  // Room for three events that all carry a 7-bit sequence, plus two bits. The second and third are
  // shorter, so the closing flag lies well inside.
  const std::string bits = bitText(gPacketBuffer, start + 3 * (2 + 7 + idBits + 48) + 2);
  std::string want = "0";
  U32 pos = start + 1;
  // Event present, not consecutive, then sequence 0 in seven bits. With the unordered part's
  // closing 0 in front, that is ten characters.
  want += "1" "0" "0000000";
  EXPECT_EQ(bits.substr(start, 10), want);
  // The first event takes 9 bits before its class id: two flags and seven sequence bits. A
  // consecutive event drops the sequence, so the later steps add only 2.
  pos += 9 + idBits + 48;
  EXPECT_EQ(bits.substr(pos, 2), "11") << "second: consecutive";
  pos += 2 + idBits + 48;
  EXPECT_EQ(bits.substr(pos, 2), "11") << "third: consecutive";
  pos += 2 + idBits + 48;
  EXPECT_EQ(bits.substr(pos, 1), "0") << "closing flag";
  (void)s;
}

TEST_F(Events, ConnectionMessageRoundTrip) {
  ProbeConnection* c = makePair();
  // The second event overflows its fields on purpose: 9 in 3 bits becomes 1, and 8193 in 13 bits
  // becomes 1. With the 32-bit sequence this gives the 48 data bits counted in the test above.
  ConnectionMessageEvent e(0xDEADBEEF, 7, 8191), big(1, 9, 8193), out, out2;
  U8 buffer[32] = {};
  BitStream s(buffer, sizeof(buffer));
  e.pack(c, &s);
  big.pack(c, &s);
  s.setBitPosition(0);
  out.unpack(c, &s);
  out2.unpack(c, &s);
  EXPECT_EQ(out.mSequence, 0xDEADBEEFu);
  EXPECT_EQ(out.mMessage, 7u);
  EXPECT_EQ(out.mGhostCount, 8191u);
  EXPECT_EQ(out2.mMessage, 1u) << "high bits lost";
  EXPECT_EQ(out2.mGhostCount, 1u);
}

// Hundreds of events of each guarantee through a lossy, duplicating, reordering link on both
// halves, plus simulated loss: ordered ones arrive exactly once in order, guaranteed ones exactly
// once, unguaranteed ones at most once; every event gets one delivery report (ordered ones in
// order) and every data packet one notify.
TEST_F(Events, GuaranteesUnderALossyLink) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  c->setSimulatedNetParams(0.3f, 0);
  s->setSimulatedNetParams(0.3f, 0);
  c->setTestLink(7, 0.2f, 0.2f, 3);
  s->setTestLink(11, 0.2f, 0.2f, 3);
  const U32 perKind = 300;
  // The kinds are 0 for guaranteed ordered, 1 for guaranteed and 2 for unguaranteed. Stepping only
  // after every tenth round mixes fresh posts with resends still under way.
  for (U32 i = 0; i < perKind; i++) {
    for (U32 g = 0; g < 3; g++)
      ASSERT_TRUE(c->postNetEvent(new ProbeEvent(g, i)));
    if (i % 10 == 0)
      netStep(8);
  }
  netStep(20000);
  // The links are made faultless before the last steps, so that outstanding resends and
  // acknowledgements get through and the exact counts below can hold.
  c->setSimulatedNetParams(0, 0);
  s->setSimulatedNetParams(0, 0);
  c->setTestLink(1, 0, 0, 0);
  s->setTestLink(1, 0, 0, 0);
  netStep(2000);

  std::vector<U32> ordered;
  std::map<std::string, U32> counts;
  // Entries read "kind:number", so the number starts at index 2: "0:17" gives 17.
  for (const std::string& p : s->processed) {
    counts[p]++;
    if (p[0] == '0')
      ordered.push_back(U32(std::stoul(p.substr(2))));
  }
  // The size check comes first because the loop indexes up to perKind. Together they rule out
  // gaps, repeats and swaps.
  ASSERT_EQ(ordered.size(), perKind);
  for (U32 i = 0; i < perKind; i++)
    ASSERT_EQ(ordered[i], i) << "ordered event " << i;
  U32 unguaranteed = 0;
  for (U32 i = 0; i < perKind; i++) {
    EXPECT_EQ(counts["1:" + std::to_string(i)], 1u) << "guaranteed " << i;
    // operator[] creates a zero entry for an event that never arrived, so a lost one counts as 0
    // here.
    const U32 u = counts["2:" + std::to_string(i)];
    EXPECT_LE(u, 1u) << "unguaranteed " << i;
    unguaranteed += u;
  }
  // The two bounds guard the test itself: some unguaranteed events must arrive and some must be
  // lost, or the link would have proved nothing.
  EXPECT_GT(unguaranteed, 0u);
  EXPECT_LT(unguaranteed, perKind) << "some were lost on this link";

  std::map<std::string, U32> reports;
  S32 lastOrdered = -1;
  for (const std::string& d : ProbeEvent::delivered) {
    // Delivery reports add a result to the name: "0:12:1" is ordered event 12, delivered. Cutting
    // at the last colon leaves the key "0:12".
    const std::string key = d.substr(0, d.rfind(':'));
    reports[key]++;
    if (d[0] == '0') {
      const S32 n = S32(std::stoul(key.substr(2)));
      EXPECT_EQ(n, lastOrdered + 1) << "ordered reports in order";
      lastOrdered = n;
      EXPECT_EQ(d.back(), '1');
    }
    if (d[0] == '1') {
      EXPECT_EQ(d.back(), '1') << "guaranteed events are reported delivered";
    }
  }
  for (U32 i = 0; i < perKind; i++)
    for (U32 g = 0; g < 3; g++)
      EXPECT_EQ((reports[std::to_string(g) + ":" + std::to_string(i)]), 1u)
          << "one report for " << g << ":" << i;
  // One notify per acknowledged data packet; at most the newest is still in flight.
  EXPECT_EQ(c->received + c->dropped, c->getHighestAckedSeq()) << "one notify per data packet";
  EXPECT_EQ(s->received + s->dropped, s->getHighestAckedSeq());
  EXPECT_LE(c->getLastSendSeq() - c->getHighestAckedSeq(), 1u);
}

TEST_F(Events, OrderedWindowHoldsTheHundredTwentySeventh) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  // This has to be set before the send below, so that the first window of events is lost as a
  // whole.
  c->setSimulatedNetParams(1.0f, 0);  // nothing arrives, nothing is acknowledged
  for (U32 i = 0; i < 130; i++)
    c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, i));
  c->checkPacketSend(true);
  c->setSimulatedNetParams(0, 0);
  // Only 126 went into that packet; the packet is lost; the next packets carry them again.
  netStep(400);
  // Numbers 0 to 125 filled the lost packet and 126 to 129 were still queued. All 130 arriving
  // shows that the window reopens once the loss is noticed.
  ASSERT_EQ(s->processed.size(), 130u);
  EXPECT_EQ(s->processed[129], "0:129");
}

TEST_F(Events, ServerToClientEventAtTheServerIsRefused) {
  ProbeConnection* c = makePair();
  c->postNetEvent(new ClientOnlyEvent);
  netStep(16);
  EXPECT_EQ(ClientOnlyEvent::runs, 0u);
  // This text has a capital P, unlike the "Invalid packet." of the malformed events below; the
  // comparison is exact.
  EXPECT_EQ(serverOf(c)->lastError, "Invalid Packet.");
  serverOf(c)->postNetEvent(new ClientOnlyEvent);
  netStep(16);
  EXPECT_EQ(ClientOnlyEvent::runs, 1u) << "the right way round it runs";
}

TEST_F(Events, PostingWhileOffQueuesNothing) {
  ProbeConnection* c = makePair();
  c->setSendingEvents(false);
  EXPECT_FALSE(c->postNetEvent(new ProbeEvent(NetEvent::Guaranteed, 1)));
  // The refused post must not keep a note either, so the count of notes in use stays at zero.
  EXPECT_EQ(NetConnection::getEventNotesInUse(), 0u);
}

TEST_F(Events, RemovalReportsUndeliveredAndAcknowledged) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  // 0 is lost; 1 and 2 arrive and are acknowledged but wait for 0 in the sender's notify list.
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 0));
  c->setSimulatedNetParams(1.0f, 0);
  c->checkPacketSend(true);
  c->setSimulatedNetParams(0, 0);
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 1));
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 2));
  c->checkPacketSend(true);
  s->checkPacketSend(true);  // acknowledges 2, reports 1 lost: 0 goes back to the queue
  c->postNetEvent(new ProbeEvent(NetEvent::Guaranteed, 3));
  c->postNetEvent(new ProbeEvent(NetEvent::Unguaranteed, 4));
  // Reports made before the removal are dropped, so what follows comes from deleteObject alone.
  ProbeEvent::delivered.clear();
  c->deleteObject();
  std::map<std::string, char> got;
  for (const std::string& d : ProbeEvent::delivered)
    got[d.substr(0, d.rfind(':'))] = d.back();
  // Event 0 was lost and is back in the queue, so it reports 0. Events 1 and 2 report 1 although
  // they were held behind it, and 3 and 4 were never sent.
  EXPECT_EQ(got["0:0"], '0');
  EXPECT_EQ(got["0:1"], '1');
  EXPECT_EQ(got["0:2"], '1');
  EXPECT_EQ(got["1:3"], '0');
  EXPECT_EQ(got["2:4"], '0');
  // Counted on the list, not on the map: a second report for the same event would overwrite its
  // map entry and go unnoticed there.
  EXPECT_EQ(ProbeEvent::delivered.size(), 5u);
}

namespace {

// A data packet from the client half carrying a hand-made event section: `body` writes it.
template <typename F> void sendCrafted(ProbeConnection* c, F body) {
  U8 buffer[512] = {};
  BitStream s(buffer, sizeof(buffer));
  // The connection's own header carries proper sequence numbers, so the peer takes the packet as
  // the next one and reads on into the crafted section.
  c->buildSendPacketHeader(&s, NetConnection::DataPacket);
  s.writeFlag(false);  // no rate blocks
  s.writeFlag(false);
  body(s);
  // The reader's size is the number of bytes written, not the whole buffer, so a section that
  // stops early really ends there.
  BitStream in(buffer, S32(s.getPosition()));
  static_cast<NetConnection*>(c->getRemoteConnection())->processRawPacket(&in);
}

// The name must belong to a registered class, since the result of the lookup is used without a
// check.
U32 eventId(const char* className) {
  return U32(AbstractClassRep::findClassRep(className)->getClassId(NetClassGroupGame));
}

}  // namespace

TEST_F(Events, MalformedEventsAreInvalidPackets) {
  // The handler leaves a trace in $crafted, so a command that ran in spite of its defect would
  // show.
  Con::evaluate("function serverCmdCrafted(%c, %a) { $crafted = %a; }", false, nullptr);
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the connection needed by
    // packString is passed as an argument.
    void (*body)(BitStream&, NetConnection*);
    const char* error;
  } cases[] = {
      {"command with no arguments",
       [](BitStream& s, NetConnection*) {
         // The first flag opens an event in the unordered part. The two clear flags at the end
         // close the unordered and the ordered part, in that order.
         s.writeFlag(true);
         s.writeClassId(eventId("RemoteCommandEvent"), NetClassTypeEvent, 0);
         s.writeInt(0, 5);
         s.writeFlag(false);
         s.writeFlag(false);
       },
       "Invalid packet."},
      {"command with 21 arguments",
       [](BitStream& s, NetConnection* c) {
         s.writeFlag(true);
         s.writeClassId(eventId("RemoteCommandEvent"), NetClassTypeEvent, 0);
         // The count field has 5 bits and could hold up to 31, so 21 arrives intact and must be
         // refused by the reader.
         s.writeInt(21, 5);
         for (int i = 0; i < 21; i++)
           c->packString(&s, "1");
         s.writeFlag(false);
         s.writeFlag(false);
       },
       "Invalid packet."},
      {"command that is not a tag",
       [](BitStream& s, NetConnection* c) {
         s.writeFlag(true);
         s.writeClassId(eventId("RemoteCommandEvent"), NetClassTypeEvent, 0);
         s.writeInt(2, 5);
         // The command name goes as plain text, not as a string tag, the form with a leading \x01
         // that the next test uses.
         c->packString(&s, "Crafted");
         c->packString(&s, "x");
         s.writeFlag(false);
         s.writeFlag(false);
       },
       "Invalid packet."},
      {"event cut short",
       [](BitStream& s, NetConnection*) {
         s.writeFlag(true);
         s.writeClassId(eventId("ConnectionMessageEvent"), NetClassTypeEvent, 0);
         // 41 bits are still owed, and rounding up to a whole byte adds at most 7, so the read
         // must run past the end.
         s.writeInt(5, 7);  // 7 of its 48 bits, then the packet ends
       },
       "Invalid packet."},
      {"unknown class id",
       [](BitStream& s, NetConnection*) {
         s.writeFlag(true);
         // Ids run from 0 to count - 1, so the count itself is the first one without a class.
         s.writeClassId(AbstractClassRep::getNetClassCount(0, NetClassTypeEvent),
                        NetClassTypeEvent, 0);
         s.writeFlag(false);
         s.writeFlag(false);
       },
       "Invalid packet."},
  };
  for (const Case& k : cases) {
    // A new pair for each row, because the error of the row before has already ended its
    // connection.
    ProbeConnection* c = makePair();
    Con::setVariable("$crafted", "");
    sendCrafted(c, [&](BitStream& s) { k.body(s, c); });
    EXPECT_EQ(serverOf(c)->lastError, k.error) << k.name;
    EXPECT_STREQ(Con::getVariable("$crafted"), "") << k.name << ": nothing ran";
  }
}

TEST_F(Events, UnknownTagIndexExpandsAsUnknown) {
  Con::evaluate("function serverCmdCrafted(%c, %a) { $crafted = %a; }", false, nullptr);
  ProbeConnection* c = makePair();
  c->checkString(StringHandle("Crafted"));  // index 0 on the peer after the announcement
  netStep(32);
  sendCrafted(c, [&](BitStream& s) {
    s.writeFlag(true);
    s.writeClassId(eventId("RemoteCommandEvent"), NetClassTypeEvent, 0);
    s.writeInt(2, 5);
    // The literal is split because a hex escape takes in all hex digits after it: written as one,
    // the 0 would become part of the escape.
    c->packString(&s, "\x01" "0");
    s.writeInt(1, 2);  // a text argument in tag form naming index 99
    s.writeString("\x01" "99");
    s.writeFlag(false);
    s.writeFlag(false);
  });
  EXPECT_EQ(serverOf(c)->lastError, "");
  const std::string got = Con::getVariable("$crafted");
  // Only the marker is looked for, so the test does not fix the text around it. The packet itself
  // is valid and lastError stays empty.
  EXPECT_NE(got.find("<NULL>"), std::string::npos) << "got \"" << got << "\"";
}

TEST_F(Events, OrderedCopyAlreadyWaitingIsDropped) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  // The server still expects sequence 0, so event 100 has to wait under sequence 1. Event 101 then
  // claims the same place and must not replace it or run.
  sendCrafted(c, [&](BitStream& b) {
    b.writeFlag(false);  // no unordered events
    for (U32 number : {100u, 101u}) {
      b.writeFlag(true);
      // Not consecutive, so the sequence follows in full as seven bits.
      b.writeFlag(false);
      b.writeInt(1, 7);  // both claim sequence 1
      b.writeClassId(eventId("ProbeEvent"), NetClassTypeEvent, 0);
      ProbeEvent e(NetEvent::GuaranteedOrdered, number);
      e.pack(c, &b);
    }
    b.writeFlag(false);
  });
  // The crafted packet bypassed the client's event queue, so this first real post gets sequence 0.
  // It fills the gap and releases 100 after it.
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 0));
  netStep(32);
  EXPECT_EQ(s->processed, (std::vector<std::string>{"0:0", "0:100"}));
}

TEST_F(Events, RateOfOnePerSecondSendsItsDelayAs1023) {
  // Set before makePair so that the new connection picks it up, and put back to 32 before the
  // checks so that later tests are not slowed.
  Con::setIntVariable("$pref::Net::PacketRateToClient", 1);
  ProbeConnection* c = makePair();
  c->checkPacketSend(true);
  Con::setIntVariable("$pref::Net::PacketRateToClient", 32);
  EXPECT_EQ(c->getMaxRate().updateDelay, 1024u);
  // The delay of 1024 does not fit in 10 bits, whose largest value is 1023, so ten ones go out. No
  // acknowledgement bytes are present, so the rate flags start at bit 25: first clear, second set.
  EXPECT_EQ(bitText(gPacketBuffer, 47).substr(25), "0" "1" "1111111111" "0100001110");
}

TEST_F(Events, WaitingEventsAndRemoteMapSurviveAStartBlock) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  c->checkString(StringHandle("mapped text"));
  netStep(32);
  // Events 1 and 2 wait on the server for 0, which is lost.
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 0));
  c->setSimulatedNetParams(1.0f, 0);
  c->checkPacketSend(true);
  c->setSimulatedNetParams(0, 0);
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 1));
  c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, 2));
  c->checkPacketSend(true);
  const size_t before = s->processed.size();

  ResizeBitStream block;
  // The block has two parts without labels, events first and string table second. The reads below
  // must keep this order.
  s->eventWriteStartBlock(&block);
  s->getStringTable()->writeDemoStartBlock(&block);
  const U32 bytes = block.getPosition();
  // Limited to the bytes written, so reading more than was saved shows up in getError().
  BitStream in(block.getBuffer(), S32(bytes));
  ProbeConnection* copy = makePair();
  ProbeConnection* copyServer = serverOf(copy);
  copyServer->eventReadStartBlock(&in);
  copyServer->getStringTable()->readDemoStartBlock(&in);
  EXPECT_FALSE(in.getError());
  // The new pair never exchanged this string, so the server half can know index 0 only from the
  // block.
  EXPECT_STREQ(copyServer->translateRemoteStringId(0).getString(), "mapped text");
  EXPECT_EQ(s->processed.size(), before) << "still waiting";
}
