// Chunk files in C++: saving to memory streams byte for byte, reading back, the placeholder for a
// non-chunk child, unknown chunks written back unchanged, write failures, and the damaged files
// of tests/fuzz/regressions/chunk refused without leftovers.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chunksTestEnv.h"
#include "console/chunkFile.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace {

// The file of one TextChunk "Hello", as tools/chunkWriter.py writes it: magic, version 2, header
// length 11, an 84-bit header, the 13-byte body.
const std::vector<U8> kHello = {
    0x50, 0x43, 0x48, 0x4b, 0x02, 0x00, 0x00, 0x00, 0x0b, 0x8a, 0x9d, 0x60, 0x1d, 0x97, 0xbb,
    0xee, 0x1b, 0x03, 0x6c, 0x09, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x48, 0x65,
    0x6c, 0x6c, 0x6f};

std::string saveToString(SimChunk* root) {
  ChunkFile file;
  file.setRoot(root);
  StringStream out;
  EXPECT_TRUE(file.save(out));
  return out.text;
}

// Loads bytes as a chunk file; the root, or null.
SimChunk* loadBytes(const std::string& bytes) {
  std::string copy = bytes;
  MemStream in(U32(copy.size()), copy.data(), true, false);
  ChunkFile file;
  return file.load(in) ? file.getRoot() : nullptr;
}

// A registered object in the root group, so the sim's shutdown deletes it.
template <class T> T* makeObject() {
  T* obj = new T;
  EXPECT_TRUE(obj->registerObject());
  Sim::getRootGroup()->addObject(obj);
  return obj;
}

TextChunk* makeText(const char* text) {
  TextChunk* t = makeObject<TextChunk>();
  t->mText = StringTable->insert(text);
  return t;
}

struct Header {
  U32 version, length, children, checksum;
  std::string code;
  U32 headerBytes;
};

// The record header at `offset` of a saved file.
Header readHeader(const std::string& file, U32 offset) {
  Header h{};
  h.headerBytes = U8(file[offset]);
  std::string bytes = file.substr(offset + 1, h.headerBytes);
  BitStream s(bytes.data(), S32(bytes.size()));
  h.version = s.readCussedU32();
  h.length = s.readCussedU32();
  char code[256];
  s.readString(code);
  h.code = code;
  h.children = s.readCussedU32();
  h.checksum = U32(s.readInt(32));
  EXPECT_FALSE(s.getError());
  return h;
}

// The bytes of a file of the source tree (tests run in it).
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string asString(const std::vector<U8>& v) { return std::string(v.begin(), v.end()); }

using ChunkFileTest = ChunkSimTest;

TEST_F(ChunkFileTest, TextChunkSavesTheThirtyThreeByteFile) {
  TextChunk* t = makeText("Hello");
  const std::string file = saveToString(t);
  EXPECT_EQ(file, asString(kHello)) << "the file of a TextChunk Hello";
  const Header h = readHeader(file, 8);
  EXPECT_EQ(h.headerBytes, 11u);
  EXPECT_EQ(h.version, 2u);
  EXPECT_EQ(h.length, 13u);
  EXPECT_EQ(h.code, "TEXT");
  EXPECT_EQ(h.children, 0u);
  t->deleteObject();

  // And the file reads back as that chunk.
  SimChunk* root = loadBytes(file);
  ASSERT_NE(root, nullptr);
  TextChunk* back = dynamic_cast<TextChunk*>(root);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->mText, "Hello");
  EXPECT_EQ(root->getGroup(), Sim::getChunkFileGroup());
}

TEST_F(ChunkFileTest, TreeSavesThreeRecordsInMemberOrder) {
  SimChunk* root = makeObject<SimChunk>();
  root->addObject(makeText("one"));
  root->addObject(makeText("two"));
  const std::string file = saveToString(root);

  const Header r = readHeader(file, 8);
  EXPECT_EQ(r.code, "SCHK");
  EXPECT_EQ(r.version, 1u);
  EXPECT_EQ(r.length, 0u);
  EXPECT_EQ(r.children, 2u);
  EXPECT_EQ(r.checksum, 0xFFFFFFFFu) << "the CRC of an empty body from the start value";
  U32 offset = 8 + 1 + r.headerBytes;
  for (const char* text : {"one", "two"}) {
    const Header c = readHeader(file, offset);
    EXPECT_EQ(c.code, "TEXT");
    EXPECT_EQ(c.length, 8 + std::strlen(text));
    EXPECT_EQ(file.substr(offset + 1 + c.headerBytes + 8, c.length - 8), text);
    offset += 1 + c.headerBytes + c.length;
  }
  EXPECT_EQ(offset, file.size()) << "three records and nothing after them";

  SimChunk* back = loadBytes(file);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_STREQ(static_cast<TextChunk*>((*back)[0])->mText, "one");
  EXPECT_STREQ(static_cast<TextChunk*>((*back)[1])->mText, "two");
}

TEST_F(ChunkFileTest, NonChunkChildWritesTheEmptyPlaceholder) {
  SimChunk* root = makeObject<SimChunk>();
  SimObject* plain = makeObject<SimObject>();
  root->addObject(plain);
  root->addObject(makeText("after"));
  PrintCapture capture;
  const std::string file = saveToString(root);
  char expected[128];
  snprintf(expected, sizeof(expected),
           "ChunkFile::saveInner - got unexpected class 'SimObject' as child of object %d!",
           S32(root->getId()));
  EXPECT_TRUE(capture.contains(expected)) << "expected the line: " << expected;

  const Header r = readHeader(file, 8);
  EXPECT_EQ(r.children, 2u);
  const U32 at = 8 + 1 + r.headerBytes;
  const Header p = readHeader(file, at);
  EXPECT_EQ(p.version, 0u);
  EXPECT_EQ(p.length, 0u);
  EXPECT_EQ(p.code, "");
  EXPECT_EQ(p.children, 0u);
  EXPECT_EQ(p.checksum, 0u);
  EXPECT_EQ(p.headerBytes, 6u) << "44 header bits";

  // The placeholder reads back as an unknown chunk of code 0, and the record after it is intact.
  SimChunk* back = loadBytes(file);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2u);
  UnknownChunk* u = dynamic_cast<UnknownChunk*>((*back)[0]);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->getFourCC(), 0u);
  EXPECT_STREQ(static_cast<TextChunk*>((*back)[1])->mText, "after");
}

TEST_F(ChunkFileTest, UnknownChunksAreWrittenBackUnchanged) {
  // Written by tools/chunkWriter.py: an ABCD record (version 1, body 01 02 03) with two TEXT
  // children, and a TEXT version 3 record with a TEXT child.
  for (const char* name : {"unknown-code", "text-v3"}) {
    const std::string file = readFile(std::string("tests/fuzz/corpus/chunk/") + name);
    ASSERT_FALSE(file.empty()) << name;
    PrintCapture capture;
    SimChunk* root = loadBytes(file);
    ASSERT_NE(root, nullptr) << name;
    UnknownChunk* u = dynamic_cast<UnknownChunk*>(root);
    ASSERT_NE(u, nullptr) << name;
    EXPECT_GT(root->size(), 0u) << name << " keeps its children";
    EXPECT_EQ(saveToString(root), file) << name << " saved again";
  }
  // What the unknown chunk reports.
  const std::string file = readFile("tests/fuzz/corpus/chunk/unknown-code");
  PrintCapture capture;
  UnknownChunk* u = dynamic_cast<UnknownChunk*>(loadBytes(file));
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(
      capture.contains("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"))
      << "the code is printed from its high byte down";
  EXPECT_EQ(u->getFourCC(), SimChunk::makeFourCC("ABCD"));
  EXPECT_STREQ(u->getFourCCString(), "ABCD");
  EXPECT_EQ(u->getChunkVersion(), 1u);
  EXPECT_EQ(u->mDataLength, 3u);
  EXPECT_EQ(u->getChunkCRC(), readHeader(file, 8).checksum);
}

TEST_F(ChunkFileTest, VersionTooNewWarnsAndKeepsTheBody) {
  const std::string file = readFile("tests/fuzz/corpus/chunk/text-v3");
  PrintCapture capture;
  UnknownChunk* u = dynamic_cast<UnknownChunk*>(loadBytes(file));
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(
      capture.contains("ChunkFile::loadInner - found a 'TEXT' chunk with version 3; highest "
                       "supported version is 2. Treating as unknown chunk..."));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(u->mData), u->mDataLength), "new body");
}

TEST_F(ChunkFileTest, FreshUnknownChunkHasCodeZeroAndIsRegisteredUnderIt) {
  UnknownChunk fresh;
  EXPECT_EQ(fresh.getFourCC(), 0u);
  EXPECT_EQ(fresh.getChunkVersion(), 0u);
  EXPECT_EQ(fresh.mDataLength, 0u);
  EXPECT_STREQ(fresh.getFourCCString(), "");
  struct Mapping {
    const char* code;
    const char* className;
  };
  for (const Mapping& m : {Mapping{"SCHK", "SimChunk"}, Mapping{"TEXT", "TextChunk"},
                           Mapping{"", "UnknownChunk"}}) {
    PrintCapture capture;
    SimChunk* c = SimChunk::createChunkFromFourCC(SimChunk::makeFourCC(m.code));
    EXPECT_STREQ(c->getClassName(), m.className) << "code '" << m.code << "'";
    EXPECT_TRUE(capture.lines.empty()) << "a registered code warns nothing";
    delete c;
  }
}

TEST_F(ChunkFileTest, FailedWritesMakeTheSaveFail) {
  TextChunk* t = makeText("Hello");
  ChunkFile file;
  file.setRoot(t);
  // Every stream too short for the 33 bytes refuses a write somewhere in the file.
  std::vector<U8> buffer(kHello.size());
  for (U32 size = 0; size <= kHello.size(); size++) {
    MemStream out(size, buffer.data(), false, true);
    EXPECT_EQ(file.save(out), size == kHello.size()) << "a stream of " << size << " bytes";
  }
  EXPECT_EQ(buffer, kHello);

  // A file without a root, and the file path on the read-only disc.
  ChunkFile empty;
  StringStream out;
  EXPECT_FALSE(empty.save(out));
  PrintCapture capture;
  EXPECT_FALSE(file.save("data/out.chunk"));
  EXPECT_TRUE(capture.contains("ChunkFile::save - cannot open 'data/out.chunk' for write."));
}

TEST_F(ChunkFileTest, DamagedFilesAreRefusedWithoutLeftovers) {
  const std::filesystem::path dir = "tests/fuzz/regressions/chunk";
  U32 seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = readFile(entry.path());
    const U32 firstId = Sim::gNextObjectId;
    PrintCapture capture;
    EXPECT_EQ(loadBytes(file), nullptr) << entry.path().filename();
    bool errorLine = false;
    for (const std::string& l : capture.lines)
      errorLine = errorLine || l.rfind("ChunkFile::", 0) == 0;
    EXPECT_TRUE(errorLine) << entry.path().filename() << " reports why";
    for (U32 id = firstId; id < Sim::gNextObjectId; id++)
      EXPECT_EQ(Sim::findObject(id), nullptr) << entry.path().filename() << " left object " << id;
    EXPECT_EQ(Sim::getChunkFileGroup()->size(), 0u);
    seen++;
  }
  EXPECT_GE(seen, 5u);

  // Bad magic and file versions, with their messages.
  struct Case {
    const char* head;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"PCHX\x02\x00\x00\x00", "ChunkFile::load - unexpected header value!"},
      {"PCHK\x01\x00\x00\x00", "ChunkFile::load - encountered file header version from the past!"},
      {"PCHK\x03\x00\x00\x00",
       "ChunkFile::load - encountered file header version from the future!"}};
  for (const Case& c : cases) {
    PrintCapture capture;
    EXPECT_EQ(loadBytes(std::string(c.head, 8) + asString(kHello).substr(8)), nullptr) << c.message;
    EXPECT_TRUE(capture.contains(c.message)) << c.message;
  }
}

TEST_F(ChunkFileTest, TextBodiesAreCutToTheBody) {
  // Version 2 with an inner length above the outer one reads the outer length; lengths beyond
  // the body read what the body holds.
  struct Case {
    U32 version;
    std::string body;
    const char* text;
  };
  const std::vector<Case> cases = {
      {2, std::string("\x03\0\0\0\x05\0\0\0Hello", 13), "Hel"},
      {2, std::string("\x09\0\0\0\x09\0\0\0Hello", 13), "Hello"},
      {2, std::string("\x05\0\0", 3), ""},
      {1, std::string("\x03Old", 4), "Old"},
      {1, std::string("\xFFOld", 4), "Old"},
      {0, std::string("ignored"), ""},
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    BitStream s(body.data(), S32(body.size()));
    TextChunk t;
    t.readChunk(s, U32(body.size()), c.version, 0, t.getFourCC());
    EXPECT_STREQ(t.mText, c.text) << "version " << c.version << " body of " << body.size()
                                  << " bytes";
  }
}

}  // namespace
