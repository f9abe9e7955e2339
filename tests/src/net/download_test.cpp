// File download over the local pair, on a temporary disc: chunking, files the server lacks, the
// two switches, the failing save (the disc cannot be written, as on the console), refused sizes
// and chunks, names outside the resource paths, and ghost-always loading that waits for files.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/resManager.h"
#include "netTestEnv.h"

// Console classes are registered by name for the whole program, so they stay outside the
// unnamed namespace (their class representatives' unused accessors would warn there).

// Ghost-always: while armed (only by its test), registers only once its file is there.
class WaitsForFile : public NetObject {
  typedef NetObject Parent;

public:
  // The scope-always flag puts the object among those activateGhosting hands over, so the last
  // test needs no scope object.
  WaitsForFile() { mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag; }
  DECLARE_CONOBJECT(WaitsForFile);
  bool onAdd() override {
    // isGhost() exempts the server's own object: the last test adopts it with armed set and the
    // file absent, and only the client's copy may fail here.
    if (armed && isGhost() && !ResourceManager->find("base/needed.dat")) {
      // The name reported here ends up in the client's list of missing files, and the false return
      // keeps the ghost unregistered until a later try finds the file.
      ResourceManager->fileIsMissing("base/needed.dat");
      NetConnection::setLastError("WaitsForFile: no base/needed.dat");
      return false;
    }
    return Parent::onAdd();
  }
  // Static, so one setting governs the server's object and its ghost, which live in the same
  // process. The test that sets it must clear it again.
  static bool armed;
};
bool WaitsForFile::armed = false;

IMPLEMENT_CO_NETOBJECT_V1(WaitsForFile);

namespace {

class Download : public NetDiscTest {
protected:
  void SetUp() override {
    NetDiscTest::SetUp();
    client = makePair();
    server = serverOf(client);
    // A callback appends one entry such as "base/f100.dat:63/100 ", trailing space included, so
    // $chunks records both the calls and their order. Console variables outlive a test, so the
    // record and both switches are reset here.
    Con::evaluate("function onFileChunkReceived(%f, %got, %all)"
                  "{ $chunks = $chunks @ %f @ \":\" @ %got @ \"/\" @ %all @ \" \"; }"
                  "$chunks = \"\";"
                  "$NetConnection::neverUploadFiles = false;"
                  "$NetConnection::neverDownloadFiles = false;",
                  false, nullptr);
  }
  std::string chunks() { return Con::getVariable("$chunks"); }
  static bool has(const PrintCapture& cap, const std::string& line) {
    // Whole lines are compared, so an expected text needs its exact quotes and full stop; a match
    // on part of a printed line does not count.
    for (const std::string& l : cap.lines)
      if (l == line)
        return true;
    return false;
  }

  ProbeConnection* client = nullptr;
  ProbeConnection* server = nullptr;
};

TEST_F(Download, HundredBytesGoAsSixtyThreeAndThirtySeven) {
  PrintCapture cap;
  client->addMissingFile("base/f100.dat");
  client->sendNextFileDownloadRequest();
  disc->add("base/f100.dat", std::string(100, 'x'));  // only after the request left
  netStep(200);
  EXPECT_TRUE(has(cap, "Sending request for file base/f100.dat"));
  EXPECT_TRUE(has(cap, "Sending file 'base/f100.dat'."));
  // 100 bytes travel as 63 and 37. The first chunk calls the script with 63/100; the second
  // completes the file and leads to the save instead.
  EXPECT_EQ(chunks(), "base/f100.dat:63/100 ") << "no call for the completing chunk";
  EXPECT_TRUE(has(cap, "Saving file base/f100.dat."));
  EXPECT_EQ(client->lastError, "Couldn't open file downloaded by server.")
      << "the save fails and with it the connection, as on the console";
}

TEST_F(Download, FilesTheServerLacksGiveEmptyChunks) {
  PrintCapture cap;
  client->addMissingFile("base/a.dat");
  client->addMissingFile("base/b.dat");
  client->addMissingFile("base/c.dat");
  client->sendNextFileDownloadRequest();
  // 70 bytes make chunks of 63 and 7, so exactly one callback is due. The other two names stay
  // absent from the disc.
  disc->add("base/c.dat", std::string(70, 'c'));
  netStep(200);
  EXPECT_TRUE(has(cap, "No such file 'base/a.dat'."));
  EXPECT_TRUE(has(cap, "No such file 'base/b.dat'."));
  EXPECT_TRUE(has(cap, "Sending file 'base/c.dat'."));
  EXPECT_EQ(chunks(), "base/c.dat:63/70 ") << "the first two names were dropped";
  // A name leaves the list when the server lacks the file, but c.dat stays because its save
  // failed.
  ASSERT_EQ(client->getMissingFiles().size(), 1u);
  EXPECT_STREQ(client->getMissingFiles()[0], "base/c.dat");
  EXPECT_EQ(client->lastError, "Couldn't open file downloaded by server.");
}

TEST_F(Download, TheTwoSwitches) {
  {
    PrintCapture cap;
    Con::setVariable("$NetConnection::neverDownloadFiles", "1");
    client->addMissingFile("base/a.dat");
    client->addMissingFile("base/b.dat");
    client->sendNextFileDownloadRequest();
    // No netStep precedes this check: the list must be emptied within the request call itself,
    // with no answer from the server.
    EXPECT_EQ(client->getMissingFiles().size(), 0u) << "every name dropped";
    EXPECT_FALSE(has(cap, "Sending request for file base/a.dat"));
    Con::setVariable("$NetConnection::neverDownloadFiles", "0");
  }
  PrintCapture cap;
  Con::setVariable("$NetConnection::neverUploadFiles", "1");
  disc->add("base/a.dat", "abc");
  client->addMissingFile("base/z.dat");
  client->sendNextFileDownloadRequest();
  netStep(64);
  EXPECT_FALSE(has(cap, "Sending file 'base/z.dat'.")) << "the server sends nothing";
  EXPECT_EQ(chunks(), "");
  EXPECT_EQ(client->getMissingFiles().size(), 1u) << "the client is told to go on and asks again";
  EXPECT_EQ(client->lastError, "");
}

// With a size of zero there are no bytes to wait for, so the size message alone must lead to the
// save. The save's usual failure shows that it was reached.
TEST_F(Download, AZeroByteFileIsCompleteOnItsSize) {
  PrintCapture cap;
  client->addMissingFile("base/empty.dat");
  client->sendNextFileDownloadRequest();
  disc->add("base/empty.dat", "");
  netStep(200);
  EXPECT_TRUE(has(cap, "Saving file base/empty.dat."));
  EXPECT_EQ(client->lastError, "Couldn't open file downloaded by server.");
}

TEST_F(Download, RefusedSizesAndChunks) {
  struct Case {
    const char* name;
    bool awaiting;
    U32 size;      // message 5 first when not 0xFFFFFFFF
    U32 chunk;     // then a chunk of this length when not 0
  };
  // Only the last row offers an acceptable size: 5 is taken, then a chunk of 10 overruns it. The
  // row before it still has no size to go by, since the sizes in earlier rows were refused.
  const Case cases[] = {
      {"size above 16 MiB", true, (16u << 20) + 1, 0},
      {"size with no file awaited", false, 10, 0},
      {"chunk with no file awaited", false, 0xFFFFFFFFu, 10},
      {"chunk before any size", true, 0xFFFFFFFFu, 10},
      {"chunk beyond the size", true, 5, 10},
  };
  U8 data[63] = {};
  for (const Case& c : cases) {
    client->clearMissingFiles();
    if (c.awaiting)
      client->addMissingFile("base/x.dat");
    // The error text is shared by all connections. Without this reset, a row that raised no error
    // would pass on the text left by the row before.
    NetConnection::setLastError("%s", "");
    if (c.size != 0xFFFFFFFFu)
      client->handleConnectionMessage(NetConnection::DownloadSize, c.size, 0);
    if (c.chunk)
      client->chunkReceived(data, c.chunk);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid file chunk from server.") << c.name;
  }
  NetConnection::setLastError("%s", "");
  client->clearMissingFiles();
}

TEST_F(Download, NamesOutsideTheResourcePathsAreNotOpened) {
  // The last name is well formed but absent. It gets the same answer as the others, so the printed
  // line does not tell a refused path from a missing file.
  const char* names[] = {"../etc/passwd", "/etc/passwd", "base/../../etc/passwd", "c:/x",
                         "base/nothing.dat"};
  for (const char* name : names) {
    PrintCapture cap;
    EXPECT_FALSE(server->startSendingFile(name)) << name;
    EXPECT_TRUE(has(cap, std::string("No such file '") + name + "'.")) << name;
  }
  // The counter-check: refusing everything would satisfy the loop above, so one existing file must
  // open.
  EXPECT_TRUE(server->startSendingFile("base/present.txt"));
}

TEST_F(Download, GhostAlwaysObjectWaitsForItsFileThenTheNextFollows) {
  // With uploads off the file cannot come from the server. Only the disc->add below supplies it,
  // which tests the waiting apart from the download.
  Con::setVariable("$NetConnection::neverUploadFiles", "1");
  NetObject* simple = dynamic_cast<NetObject*>(ConsoleObject::create("SimpleNetObject"));
  adopt(simple);
  WaitsForFile::armed = true;
  NetObject* waits = new WaitsForFile;  // last in set order: handed over first
  adopt(waits);
  server->activateGhosting();
  EXPECT_EQ(client->lastError, "");
  ASSERT_EQ(client->getMissingFiles().size(), 1u) << "the missing file is requested";
  EXPECT_STREQ(client->getMissingFiles()[0], "base/needed.dat");
  // Ghost indices are given out from the top of the 4096 entries: the waiting object has 4095 and
  // the simple one 4094.
  EXPECT_EQ(client->resolveGhost(4095), nullptr) << "not registered yet";
  // Both halves look at the same disc, so the file now exists for the client too, and a retry
  // during the next steps can register the ghost.
  disc->add("base/needed.dat", "data");
  netStep(128);
  EXPECT_EQ(client->lastError, "");
  EXPECT_NE(client->resolveGhost(4095), nullptr) << "registered after the retry";
  EXPECT_NE(client->resolveGhost(4094), nullptr) << "and the next one followed";
  EXPECT_TRUE(server->isGhosting());
  WaitsForFile::armed = false;
}

}  // namespace
