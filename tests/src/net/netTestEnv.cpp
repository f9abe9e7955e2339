/*
 * Gives each network test a clean sim, net interface and local connection pair, and records what
 * its events did. SetUp starts the process-wide layers once, then builds the sim and the
 * interface; TearDown ends the sim first, while the interface still exists. Probe events write to
 * the connection that runs them and to static members, which outlive a test and so are reset in
 * SetUp. The disc variant adds a temporary folder and its own resource manager, released only
 * after the sim has gone.
 */
#include "netTestEnv.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/resManager.h"
#include "net/serverQuery.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"

IMPLEMENT_CONOBJECT(ProbeConnection);
IMPLEMENT_CO_NETEVENT_V1(ProbeEvent);
IMPLEMENT_CO_CLIENTEVENT_V1(ClientOnlyEvent);

std::vector<std::string> ProbeEvent::delivered;
U32 ProbeEvent::deleteOnProcess = 0;
U32 ClientOnlyEvent::runs = 0;

void ProbeEvent::process(NetConnection* connection) {
  if (ProbeConnection* p = dynamic_cast<ProbeConnection*>(connection))
    p->processed.push_back(std::to_string(mGuaranteeType) + ":" + std::to_string(mNumber));
  if (deleteOnProcess) {
    SimObject* victim = Sim::findObject(deleteOnProcess);
    // Cleared before the deletion, so one setting deletes at most one object however many events
    // follow.
    deleteOnProcess = 0;
    if (victim)
      victim->deleteObject();
  }
}

void ProbeEvent::notifyDelivered(NetConnection*, bool madeIt) {
  delivered.push_back(std::to_string(mGuaranteeType) + ":" + std::to_string(mNumber) + ":" +
                      (madeIt ? "1" : "0"));
}

void NetTest::SetUp() {
  netTestStartOnce();
  Sim::init();
  NetDouble::remove();
  mNet = new DemoNetInterface;
  ProbeEvent::delivered.clear();
  ProbeEvent::deleteOnProcess = 0;
  ClientOnlyEvent::runs = 0;
  ConnectionProtocol::smLogging = false;
  // The game connection's protocol numbers, which the program hands to the server query.
  setServerQueryProtocols(12, 12);
}

void NetTest::TearDown() {
  Sim::shutdown();
  delete mNet;
  mNet = nullptr;
  NetDouble::remove();
  EXPECT_EQ(NetConnection::getEventNotesInUse(), 0u) << "event notes left after the sim went";
}

ProbeConnection* NetTest::makePair() {
  ProbeConnection* client = new ProbeConnection;
  EXPECT_TRUE(client->registerObject());
  Sim::getRootGroup()->addObject(client);
  const U32 id = client->getId();
  const char* result = client->connectLocal();
  EXPECT_STREQ(result, "");
  // Looked up again by id, because the object may be gone after connectLocal; the caller then gets
  // null.
  return dynamic_cast<ProbeConnection*>(Sim::findObject(id));
}

std::string bitText(const U8* data, U32 bits) {
  std::string s;
  // The low bit of each byte comes first: bit 10 is data[1] shifted right by 2.
  for (U32 i = 0; i < bits; i++)
    s += (data[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
  return s;
}

TempDisc::TempDisc() {
  char tmpl[] = "/tmp/kalvo_net_XXXXXX";
  root = mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/base");
  std::ofstream(root + "/base/present.txt") << "here";
  HostSettings s = *hostSettings();
  saved = s;
  snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
}

TempDisc::~TempDisc() {
  hostSetSettings(&saved);
  hostDvdRescan();
  // With the error_code overload a failed removal is reported in ec instead of being thrown out of
  // the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

void TempDisc::add(const std::string& rel, const std::string& data) const {
  // rel starts at the disc root and its folder must exist already: "base/a.txt" lands beside
  // present.txt.
  std::ofstream(root + "/" + rel, std::ios::binary) << data;
  hostDvdRescan();
  ResourceManager->searchPath("base");
}

void NetDiscTest::SetUp() {
  NetTest::SetUp();
  disc = new TempDisc;
  ResManager::create();
  ResourceManager->searchPath("base");
}

void NetDiscTest::TearDown() {
  NetTest::TearDown();
  ResManager::destroy();
  delete disc;
  disc = nullptr;
}
