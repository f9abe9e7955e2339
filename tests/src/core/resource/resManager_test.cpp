// The resource manager on a disc tree with folders and zip volumes made by Debian's zip:
// lookups, precedence, sharing and purging, in-memory resources, streams, CRCs, mod paths,
// missing files, wildcard queries and the console functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/crc.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "../zip/zipFixture.h"

namespace {

// A loaded text file; counts how many were made.
struct TextRes : ResourceInstance {
  // Counts only instances made by createText, so a test can tell a fresh load from a shared one.
  // Instances a test makes itself and passes to add do not change it.
  static int created;
  // Follows every instance through constructor and destructor, whoever made it, so a leak or a
  // missing delete shows up in TearDown.
  static int alive;
  std::string text;
  TextRes() { alive++; }
  ~TextRes() override { alive--; }
};
int TextRes::created = 0;
int TextRes::alive = 0;

// The create function registered for .txt. It reads the whole stream into the instance and hands
// the instance to the manager, which must delete it; TearDown checks that through the alive count.
ResourceInstance* createText(Stream& s) {
  TextRes* t = new TextRes;
  TextRes::created++;
  t->text = ztest::readAll(s, s.getStreamSize());
  return t;
}

// A create function that fails. It lets a test reach the path where a loader exists for the
// extension but yields no instance.
ResourceInstance* createNothing(Stream&) { return nullptr; }

// The shared disc, made once: folders, a stored and a deflated volume, and files that shadow
// members.
class ResourceDisc : public ::testing::Environment {
public:
  static ztest::TempDisc* disc;
  void SetUp() override {
    ztest::startEngineBasics();
    disc = new ztest::TempDisc;
    ztest::TempDisc& d = *disc;
    d.write("base/readme.txt", "disc readme");
    d.write("base/Folder/notes.txt", "notes on the disc");
    d.write("base/data/art/x.txt", "x from the disc");  // shadows member art/x.txt of data.zip
    d.write("srcx/y.txt", "y from x.zip");
    d.write("base/noloader.bin", "no create function");
    d.write("mod/only.txt", "mod file");
    d.write("CVS/hidden.txt", "excluded");
    d.write("src/art/x.txt", "x from the volume");
    d.write("src/x/y.txt", "y from data.zip");
    d.write("src/stored/plain.txt", std::string(5000, 's'));
    d.write("src/packed/big.txt", ztest::pattern(200000, 7));
    d.write("src/empty.txt", "");
    // Members are named relative to src, and the volume's name without .zip acts as a folder:
    // art/x.txt in base/data.zip is found as base/data/art/x.txt. The second zip call adds to the
    // same archive, with -0 so that the members of stored stay uncompressed.
    EXPECT_EQ(d.run("cd src && zip -q -r ../base/data.zip art x packed empty.txt && "
                    "zip -q -r -0 ../base/data.zip stored"),
              0);
    // Member y.txt of base/data/x.zip has the same resource path as member x/y.txt of
    // base/data.zip: base/data/x/y.txt.
    EXPECT_EQ(d.run("cd srcx && zip -q ../base/data/x.zip y.txt"), 0);
    d.mount();
    Con::init();
  }
  void TearDown() override {
    delete disc;
    Con::shutdown();
  }
};
ztest::TempDisc* ResourceDisc::disc = nullptr;
// Googletest takes ownership of the environment and runs its SetUp once, before the first test.
// The variable exists only so that the registration happens during static initialisation.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ResourceDisc);

// Each test gets a new manager over the one shared disc, so records, locks and loaded instances
// never carry over from one test to the next.
class ResManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResManager::create();
    ResourceManager->registerExtension(".txt", createText);
    ResourceManager->searchPath("base");
    // Only created starts again at zero. alive is left alone because the previous TearDown already
    // expects it to be zero.
    TextRes::created = 0;
  }
  void TearDown() override {
    // Handles local to a test body are gone by now, so the instances still alive are those the
    // manager holds, locked or not.
    ResManager::destroy();
    EXPECT_EQ(TextRes::alive, 0) << "shutdown deletes every instance";
  }
  static std::string textOf(ResourceObject* obj) {
    return obj && obj->instance ? static_cast<TextRes*>(obj->instance)->text : "<none>";
  }
  // Takes the length from the manager and not from the stream, so getSize is tested along with
  // openStream. An unknown path gives "<no stream>", which differs from the empty text of an empty
  // file.
  static std::string streamText(const char* path) {
    Stream* s = ResourceManager->openStream(path);
    if (!s) return "<no stream>";
    std::string out = ztest::readAll(*s, ResourceManager->getSize(path), 777);
    ResourceManager->closeStream(s);
    return out;
  }
};

TEST_F(ResManagerTest, PathsIgnoreLetterCaseAndMeetInOneRecord) {
  ResourceObject* a = ResourceManager->find("base/Folder/notes.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ResourceManager->find("BASE/folder/NOTES.TXT"), a);
  // Letter case is folded, but the path is not normalised in other ways.
  EXPECT_NE(ResourceManager->find("base//Folder/notes.txt"), a) << "a doubled / is another record";
  Resource<TextRes> h1 = ResourceManager->load("base/folder/notes.txt");
  Resource<TextRes> h2 = ResourceManager->load("Base/FOLDER/Notes.txt");
  ASSERT_TRUE(bool(h1));
  EXPECT_EQ(static_cast<TextRes*>(h1), static_cast<TextRes*>(h2));
  EXPECT_EQ(h1->text, "notes on the disc");
  EXPECT_EQ(TextRes::created, 1);
  // Each of the two handles holds one lock. The calls to find that returned the same record added
  // none.
  EXPECT_EQ(a->lockCount, 2);
  // The result leaves off the file name and keeps the record's spelling, not the lower-case
  // spelling used for this load.
  EXPECT_STREQ(h1.getFilePath(), "base/Folder");
}

TEST_F(ResManagerTest, DiscFilesWinOverMembersAndTheLastVolumeScannedWins) {
  // data.zip's art/x.txt and the disc file base/data/art/x.txt: the disc file, in either order.
  EXPECT_EQ(streamText("base/data/art/x.txt"), "x from the disc");
  ResourceManager->searchPath("base/data");  // the disc file scanned again, after the member
  EXPECT_EQ(streamText("base/data/art/x.txt"), "x from the disc");
  // A new manager forgets all records, so the scan order can be turned round: this time the disc
  // file is known before data.zip is read.
  ResManager::destroy();
  ResManager::create();
  ResourceManager->searchPath("base/data/art");  // the disc file first
  ResourceManager->searchPath("base");
  EXPECT_EQ(streamText("base/data/art/x.txt"), "x from the disc");
  // The comparison is for equality, so the later scan of data.zip must not have added the
  // ZipMember flag to the disc file's record.
  EXPECT_EQ(ResourceManager->find("base/data/art/x.txt")->flags, U32(ResourceObject::DiscFile));

  // base/data/x/y.txt is a member of both volumes: the one scanned last wins. Listing base scans
  // base/data/x.zip (inside the folder data) before base/data.zip.
  ResourceManager->searchPath("base");
  EXPECT_EQ(streamText("base/data/x/y.txt"), "y from data.zip");
  // This folder holds x.zip but not data.zip, which lies one level up. Only x.zip is scanned
  // again, so it becomes the last volume and its member takes over the path.
  ResourceManager->searchPath("base/data");
  EXPECT_EQ(streamText("base/data/x/y.txt"), "y from x.zip");
}

// Follows one record through its life: loaded once, shared by several handles, released but kept,
// purged, and read again. The disc read count and TextRes::created show when real work was done.
TEST_F(ResManagerTest, LoadOnceShareAndPurge) {
  const U64 readsBefore = hostDvdGetReadCount();
  TextRes* first;
  {
    Resource<TextRes> h = ResourceManager->load("base/readme.txt");
    ASSERT_TRUE(bool(h));
    // A plain pointer takes no lock. It is kept to check later that a second load returns this
    // same instance.
    first = h;
    Resource<TextRes> copy = h;
    Resource<TextRes> assigned;
    assigned = copy;
    Resource<TextRes>& self = assigned;  // a self-assignment, through a name the compiler accepts
    assigned = self;
    // h, copy and assigned hold one lock each. Assigning a handle to itself must leave the count
    // at 3, neither dropping the lock nor adding another.
    EXPECT_EQ(h.getObject()->lockCount, 3);
  }
  ResourceObject* obj = ResourceManager->find("base/readme.txt");
  EXPECT_EQ(obj->lockCount, 0);
  EXPECT_TRUE(obj->isLoaded()) << "released, kept until a purge";
  const U64 readsAfterFirst = hostDvdGetReadCount();
  EXPECT_GT(readsAfterFirst, readsBefore);
  {
    Resource<TextRes> again = ResourceManager->load("base/readme.txt");
    EXPECT_EQ(static_cast<TextRes*>(again), first);
  }
  EXPECT_EQ(hostDvdGetReadCount(), readsAfterFirst) << "no disc access for a kept resource";
  EXPECT_EQ(TextRes::created, 1);

  ResourceManager->purge();
  // obj may still be used here, because purging a disc file deletes its instance and keeps its
  // record.
  EXPECT_FALSE(obj->isLoaded());
  EXPECT_EQ(ResourceManager->find("base/readme.txt"), obj) << "the record stays known";
  Resource<TextRes> reread = ResourceManager->load("base/readme.txt");
  // The count proves the new read. Comparing pointers would not, since the allocator may hand out
  // the old address again.
  EXPECT_EQ(TextRes::created, 2);
  EXPECT_EQ(reread->text, "disc readme");
}

TEST_F(ResManagerTest, LockedResourcesSurvivePurges) {
  Resource<TextRes> h = ResourceManager->load("base/readme.txt");
  ResourceObject* obj = h.getObject();
  ResourceManager->purge();
  EXPECT_TRUE(obj->isLoaded());
  EXPECT_FALSE(ResourceManager->purge(obj)) << "a locked record is not purged";
  EXPECT_EQ(h->text, "disc readme") << "the handle still reaches its instance";
  U32 crc = 0;
  // getCrc unloads the instance of the path it is asked about, which would leave this handle
  // without its object, so it refuses while a lock is held.
  EXPECT_FALSE(ResourceManager->getCrc("base/readme.txt", crc)) << "locked";
  // Gives up the only lock before the handle goes out of scope, taking the count from 1 to 0, so
  // the same purge call that failed above now succeeds.
  h.unlock();
  EXPECT_TRUE(ResourceManager->purge(obj));
  EXPECT_FALSE(obj->isLoaded());
}

// The last argument of add decides whether the resource starts out locked. An unlocked one has no
// file to be read from again, so a purge removes it for good.
TEST_F(ResManagerTest, AddWithAndWithoutLock) {
  TextRes* kept = new TextRes;
  TextRes* temp = new TextRes;
  EXPECT_TRUE(ResourceManager->add("mem/kept.txt", kept, true));
  EXPECT_TRUE(ResourceManager->add("mem/temp.txt", temp, false));
  TextRes* duplicate = new TextRes;
  EXPECT_FALSE(ResourceManager->add("mem/kept.txt", duplicate, false)) << "already has one";
  // A refused add leaves the instance with the caller. Without this delete, TearDown would find
  // one instance alive.
  delete duplicate;
  // add also links the instance back to its record.
  EXPECT_EQ(kept->sourceResource, ResourceManager->find("mem/kept.txt"));
  ResourceManager->purge();
  EXPECT_EQ(ResourceManager->find("mem/temp.txt"), nullptr) << "record and all gone";
  ResourceObject* k = ResourceManager->find("mem/kept.txt");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->getInstance(), kept);
  EXPECT_EQ(k->flags, U32(ResourceObject::Added));
  EXPECT_EQ(ResourceManager->openStream("mem/kept.txt"), nullptr) << "in-memory: no stream";

  // An added resource never shadows the file of its path.
  EXPECT_TRUE(ResourceManager->add("base/readme.txt", new TextRes, false));
  // The add succeeded although the path names a disc file, yet a stream for that path still
  // delivers the file's bytes.
  EXPECT_EQ(streamText("base/readme.txt"), "disc readme");
}

// Reads the same way from a plain file, a stored member and a deflated member; the caller need not
// know which one a path leads to.
TEST_F(ResManagerTest, StreamsForFilesStoredAndDeflatedMembers) {
  EXPECT_EQ(streamText("base/readme.txt"), "disc readme");
  EXPECT_EQ(streamText("base/data/stored/plain.txt"), std::string(5000, 's'));
  EXPECT_EQ(streamText("base/data/packed/big.txt"), ztest::pattern(200000, 7));
  // An empty member still opens a stream, so the result is "" and not "<no stream>".
  EXPECT_EQ(streamText("base/data/empty.txt"), "");
  // The size is that of the unpacked data, which is what a reader needs for its buffer.
  EXPECT_EQ(ResourceManager->getSize("base/data/packed/big.txt"), 200000u);
  EXPECT_EQ(ResourceManager->openStream("base/nothing.txt"), nullptr);
  Resource<TextRes> member = ResourceManager->load("base/data/packed/big.txt");
  ASSERT_TRUE(bool(member));
  EXPECT_EQ(member->text, ztest::pattern(200000, 7));
}

// Compares getCrc with a CRC worked out here from the bytes of the stream, once for a disc file
// and once for a deflated member, so the checksum covers unpacked data.
TEST_F(ResManagerTest, CrcOfFilesAndMembers) {
  for (const char* path : {"base/readme.txt", "base/data/packed/big.txt"}) {
    Stream* s = ResourceManager->openStream(path);
    ASSERT_NE(s, nullptr);
    const std::string data = ztest::readAll(*s, ResourceManager->getSize(path));
    ResourceManager->closeStream(s);
    {
      // The handle dies at the closing brace, which releases the lock but leaves the instance
      // loaded. That is the state needed to see getCrc unload it.
      Resource<TextRes> h = ResourceManager->load(path);
    }
    ResourceObject* obj = ResourceManager->find(path);
    EXPECT_TRUE(obj->isLoaded());
    U32 crc = 0;
    EXPECT_TRUE(ResourceManager->getCrc(path, crc, 0xFFFFFFFFu)) << path;
    EXPECT_EQ(crc, calculateCRC(data.data(), S32(data.size()), 0xFFFFFFFFu)) << path;
    EXPECT_FALSE(obj->isLoaded()) << "unloaded by getCrc";
    // The computed value comes back only through the parameter; the record's own field reads
    // 0xFFFFFFFF afterwards.
    EXPECT_EQ(obj->crc, 0xFFFFFFFFu);
  }
  // The value 7 is a marker: the failing calls below must leave the caller's variable as it was.
  U32 crc = 7;
  ResourceManager->add("mem/a.txt", new TextRes, true);
  EXPECT_FALSE(ResourceManager->getCrc("mem/a.txt", crc)) << "in-memory";
  EXPECT_FALSE(ResourceManager->getCrc("base/none.txt", crc));
  EXPECT_EQ(crc, 7u);
}

// A load locks its record before it creates the instance, so each failure has to take that lock
// back. A count left above zero would keep the record from ever being purged.
TEST_F(ResManagerTest, LoadFailuresUndoTheLock) {
  // The file is on the disc, but no create function is registered for .bin yet.
  EXPECT_EQ(ResourceManager->load("base/noloader.bin"), nullptr);
  EXPECT_EQ(ResourceManager->find("base/noloader.bin")->lockCount, 0);
  // With a function registered, the next load gets further and fails only when that function
  // returns null.
  ResourceManager->registerExtension(".bin", createNothing);
  EXPECT_EQ(ResourceManager->load("base/noloader.bin"), nullptr);
  EXPECT_EQ(ResourceManager->find("base/noloader.bin")->lockCount, 0);
  EXPECT_EQ(ResourceManager->load("base/missing.txt"), nullptr);
  // Extensions are matched without regard to letter case.
  EXPECT_EQ(ResourceManager->getCreateFunction("X.TXT"), &createText);
  EXPECT_EQ(ResourceManager->getCreateFunction("noextension"), nullptr);
}

TEST_F(ResManagerTest, ModPaths) {
  const char* both[] = {"mod", "base"};
  ResourceManager->setModPaths(2, both);
  EXPECT_STREQ(ResourceManager->getModPaths(), "mod;base");
  // In this list the base path is the last entry.
  EXPECT_STREQ(ResourceManager->getBasePath(), "base");
  EXPECT_STREQ(ResourceManager->getModPathOf("base/Folder/notes.txt"), "base");
  EXPECT_STREQ(ResourceManager->getModPathOf("mod/only.txt"), "mod");
  EXPECT_EQ(streamText("mod/only.txt"), "mod file");
  EXPECT_EQ(streamText("base/data/packed/big.txt"), ztest::pattern(200000, 7));

  // Only invalid paths: the previous paths and records stay usable.
  const char* bad[] = {"nowhere", "CVS"};
  // nowhere does not exist, and CVS exists but is an excluded directory. With no valid entry left,
  // the call must change nothing.
  ResourceManager->setModPaths(2, bad);
  EXPECT_STREQ(ResourceManager->getModPaths(), "mod;base");
  EXPECT_EQ(streamText("mod/only.txt"), "mod file");
  EXPECT_EQ(streamText("base/data/packed/big.txt"), ztest::pattern(200000, 7));

  // One valid path: records of the others without an instance are dropped.
  const char* one[] = {"mod"};
  ResourceManager->setModPaths(1, one);
  EXPECT_STREQ(ResourceManager->getModPaths(), "mod");
  // Passing ZipMember asks for a record with that flag, so null means the member's record was
  // dropped with the base path.
  EXPECT_EQ(ResourceManager->find("base/data/packed/big.txt", U32(ResourceObject::ZipMember)), nullptr);
}

TEST_F(ResManagerTest, ExcludedDirectoriesAreNotScanned) {
  ResourceManager->searchPath("/");
  // SetUp wrote this file to the disc, so a null result comes from the scan skipping CVS. The
  // lookup after it shows that the same scan did reach other folders.
  EXPECT_EQ(ResourceManager->find("/CVS/hidden.txt", U32(ResourceObject::DiscFile)), nullptr);
  EXPECT_NE(ResourceManager->find("/mod/only.txt", U32(ResourceObject::DiscFile)), nullptr);
}

TEST_F(ResManagerTest, MissingFileList) {
  // Logging is still off, so this miss is not listed. It must not stop the same path from being
  // listed once logging is on.
  ResourceManager->find("base/gone.txt");
  ResourceManager->setMissingFileLogging(true);
  ResourceManager->find("base/gone.txt");
  ResourceManager->find("base/gone.txt");
  ResourceManager->find("base/other.txt");
  Vector<char*> out;
  ASSERT_TRUE(ResourceManager->getMissingFileList(out));
  ASSERT_EQ(out.size(), 2u) << "the duplicate is freed";
  EXPECT_STREQ(out[0], "base/gone.txt");
  EXPECT_STREQ(out[1], "base/other.txt");
  EXPECT_FALSE(ResourceManager->getMissingFileList(out)) << "emptied";
  // The strings now belong to the caller and are released with dFree.
  for (char* p : out) dFree(p);
  ResourceManager->setMissingFileLogging(false);
}

TEST_F(ResManagerTest, WildcardQueriesNewestFirst) {
  // Replaces the fixture's manager, which has already scanned base, so that exactly three .txt
  // records exist and their order is known.
  ResManager::destroy();
  ResManager::create();
  ResourceManager->searchPath("base/Folder");
  ResourceManager->searchPath("mod");
  ResourceManager->add("mem/z.txt", new TextRes, true);
  std::vector<std::string> seen;
  const char* out = nullptr;
  // The first call starts at the newest record. Passing the last match back in continues after it,
  // until null ends the loop. The upper-case pattern matches lower-case names.
  for (ResourceObject* o = ResourceManager->findMatch("*.TXT", &out); o;
       o = ResourceManager->findMatch("*.TXT", &out, o))
    seen.push_back(out);
  const std::vector<std::string> expected = {"mem/z.txt", "mod/only.txt", "base/Folder/notes.txt"};
  EXPECT_EQ(seen, expected);
  // A tab separates the expressions. No record matches *.png, so the result comes from the second
  // one.
  ResourceObject* o = ResourceManager->findMatchMultiExprs("*.png\t*/only.*", &out);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(out, "mod/only.txt");

  // Three records match, but the list has room for two, so the oldest, base/Folder/notes.txt, is
  // left out.
  FindMatch fm("*.txt", 2);
  EXPECT_EQ(ResourceManager->findMatches(&fm), 2);
  EXPECT_STREQ(fm.matchList[0], "mem/z.txt");
  EXPECT_STREQ(fm.matchList[1], "mod/only.txt");

  ResourceManager->removePath("mod/*");
  EXPECT_EQ(ResourceManager->find("mod/only.txt", U32(ResourceObject::DiscFile)), nullptr);
}

// Adds enough records to make the hash table grow, then looks up a sample of them. A record left
// in the wrong bucket by a resize would no longer be found.
TEST_F(ResManagerTest, DictionaryGrowsAndKeepsEveryRecord) {
  std::vector<ResourceObject*> objs;
  for (int i = 0; i < 4000; i++) {
    const std::string p = "grow/dir" + std::to_string(i % 10) + "/r" + std::to_string(i) + ".txt";
    ASSERT_TRUE(ResourceManager->add(p.c_str(), new TextRes, true));
  }
  EXPECT_EQ(ResourceManager->dictionary.hashTableSize, 7141);
  for (int i = 0; i < 4000; i += 37) {
    // The names are asked for in another letter case than they were added in, so hashing must
    // ignore case after the growth too.
    const std::string p = "GROW/dir" + std::to_string(i % 10) + "/R" + std::to_string(i) + ".TXT";
    ResourceObject* o = ResourceManager->find(p.c_str());
    ASSERT_NE(o, nullptr) << p;
    EXPECT_NE(o->instance, nullptr);
  }
}

// With no writeable path set, relative names pass, with or without an extension, while absolute
// and drive names fail. Once a list is set, a name must lie under one of its entries and have an
// extension.
TEST_F(ResManagerTest, WriteNamesAndWriting) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {{"/abs/x.txt", false}, {"c:x.txt", false}, {"dir/x.txt", true},
               {"x", true}, {"dir/noext", true}};
  for (const Case& c : cases) EXPECT_EQ(ResourceManager->isValidWriteFileName(c.path), c.ok) << c.path;
  ResourceManager->setWriteablePath("saves;Prefs");
  // Matches the entry Prefs, since letter case does not count.
  EXPECT_TRUE(ResourceManager->isValidWriteFileName("prefs/a.cs"));
  EXPECT_FALSE(ResourceManager->isValidWriteFileName("prefs/noext"));
  EXPECT_FALSE(ResourceManager->isValidWriteFileName("other/a.cs"));
  FileStream fs;
  // A name that passes the check is still not opened for writing.
  EXPECT_FALSE(ResourceManager->openFileForWrite(fs, "saves/a.cs"));
  EXPECT_FALSE(ResourceManager->isValidWriteFileName(nullptr));
}

int gPurgeHookRuns = 0;
// Constructing the object registers the hook, and being static it stays registered for all tests
// here. A test must therefore set the counter to zero just before the purge it measures.
ResourcePurgeHook gTestHook([] { gPurgeHookRuns++; });

// Calls each function as a script would: the first argument is its name, the count includes that
// name, and results come back as text.
TEST_F(ResManagerTest, ConsoleFunctions) {
  const char* addArgs[] = {"addResPath", "mod", "1"};
  Con::execute(3, addArgs);
  EXPECT_NE(ResourceManager->find("mod/only.txt", U32(ResourceObject::DiscFile)), nullptr);

  // Empty entries, from the doubled and the closing semicolon, are dropped.
  const char* setArgs[] = {"setModPaths", "mod;;base;"};
  Con::execute(2, setArgs);
  const char* getArgs[] = {"getModPaths"};
  EXPECT_STREQ(Con::execute(1, getArgs), "mod;base");

  ResourceManager->add("mem/t.txt", new TextRes, false);
  gPurgeHookRuns = 0;
  const char* purgeArgs[] = {"purgeResources"};
  Con::execute(1, purgeArgs);
  EXPECT_EQ(gPurgeHookRuns, 1) << "the scratch lists are emptied first";
  EXPECT_EQ(ResourceManager->find("mem/t.txt"), nullptr);

  const char* removeArgs[] = {"removeResPath", "mod/*"};
  Con::execute(2, removeArgs);
  EXPECT_EQ(ResourceManager->find("mod/only.txt", U32(ResourceObject::DiscFile)), nullptr);

  const char* traceArgs[] = {"traceResources", "true"};
  Con::execute(2, traceArgs);
  EXPECT_TRUE(gTraceResources);
  const char* dumpArgs[] = {"dumpResourceStats"};
  // Only checks that the call runs; its output is not compared.
  Con::execute(1, dumpArgs);
}

}  // namespace
