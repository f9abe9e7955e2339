// Zip volumes made by real tools: member lists, reading every member as `unzip -p` does, and the
// volumes and records that are refused or left out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/resManager.h"
#include "core/zipArchive.h"
#include "platform/fileStream.h"
#include "zipFixture.h"

namespace {

// Builds zip volumes with real tools in a temporary disc folder and looks at them in two ways:
// ZipAggregate gives the member list, and ResourceManager gives the bytes of a member. A test
// writes its files, mounts the folder and only then opens a volume, because mounting is what makes
// the folder the disc and rescans it. The resource manager is created and destroyed around each
// test, while the folder, a fixture member, outlives TearDown.
class ZipVolumeTest : public ::testing::Test {
protected:
  ztest::TempDisc disc;
  void SetUp() override {
    ztest::startEngineBasics();
    ResManager::create();
  }
  void TearDown() override { ResManager::destroy(); }

  // The member list of a volume: resource path -> (size, compressed flag).
  std::map<std::string, std::pair<U32, U32>> list(const char* volume) {
    std::map<std::string, std::pair<U32, U32>> out;
    ZipAggregate zip;
    // A refused volume gives an empty map, the same as one without usable members, so the tests of
    // damaged volumes simply expect a size of 0.
    if (!zip.openAggregate(volume)) return out;
    for (U32 i = 0; i < zip.numEntries(); i++)
      out[std::string(zip[i].path) + "/" + zip[i].name] = {zip[i].fileSize, zip[i].flags};
    return out;
  }
  std::string readMember(const std::string& resourcePath) {
    Stream* s = ResourceManager->openStream(resourcePath.c_str());
    // The marker differs from the empty string, so a member that cannot be opened is not mistaken
    // for an empty one such as empty.txt.
    if (!s) return "<no stream>";
    // Pieces of 1000 bytes make a large member cross many reads: big.bin with its 300000 bytes
    // takes 300 of them.
    const std::string data = ztest::readAll(*s, ResourceManager->getSize(resourcePath.c_str()), 1000);
    ResourceManager->closeStream(s);
    return data;
  }
};

TEST_F(ZipVolumeTest, VolumesMadeByZipListAndReadLikeUnzip) {
  disc.write("src/top.txt", "top level\n");
  disc.write("src/empty.txt", "");
  disc.write("src/art/deep/nested/pic.bin", ztest::pattern(70000, 1));
  disc.write("src/art/tiny.bin", "x");
  disc.write("src/big.bin", ztest::pattern(300000, 2));
  // Stored (-0) and deflated (default) volumes of the same tree, with directory entries.
  ASSERT_EQ(disc.run("mkdir -p base && cd src && zip -q -r -0 ../base/stored.zip . && zip -q -r ../base/packed.zip ."), 0);
  disc.mount();

  const char* names[] = {"top.txt", "empty.txt", "art/deep/nested/pic.bin", "art/tiny.bin", "big.bin"};
  for (const char* volume : {"base/stored.zip", "base/packed.zip"}) {
    // Dropping the four characters of ".zip" gives the folder the members appear under:
    // base/stored.zip holds base/stored/top.txt.
    const std::string prefix = std::string(volume).substr(0, std::string(volume).size() - 4);
    auto members = list(volume);
    EXPECT_EQ(members.size(), 5u) << volume << ": directory entries add nothing";
    ResourceManager->searchPath("base");
    for (const char* n : names) {
      const std::string rp = prefix + "/" + n;
      // The check has to stop the test here, because members[rp] below would quietly insert a
      // missing path with size 0.
      ASSERT_TRUE(members.count(rp)) << volume << " lacks " << rp;
      const std::string expected = disc.capture(std::string("unzip -p ") + volume + " " + n);
      EXPECT_EQ(readMember(rp), expected) << rp;
      // The listed size is the uncompressed one, so it matches unzip's output for the deflated
      // volume too.
      EXPECT_EQ(members[rp].first, expected.size()) << rp;
    }
  }
  // Indexing the map yields 0 for an absent path as well; the loop above has already shown that
  // this member is present.
  EXPECT_EQ(list("base/stored.zip")["base/stored/big.bin"].second, 0u);
  EXPECT_EQ(list("base/packed.zip")["base/packed/big.bin"].second, U32(ZipAggregate::Compressed));
}

TEST_F(ZipVolumeTest, BackslashNamesOtherMethodsAndLongNames) {
  // The backslashes pass through two languages: four in this literal are two in the Python text
  // and one in the stored name, a\b\c.txt. ZipInfo stores its data uncompressed unless told
  // otherwise.
  ASSERT_EQ(disc.python(
                "import zipfile\n"
                "z = zipfile.ZipFile('vol.zip', 'w')\n"
                "z.writestr(zipfile.ZipInfo('a\\\\b\\\\c.txt'), 'backslashed')\n"
                "z.writestr('plain/d.txt', 'plain', compress_type=zipfile.ZIP_DEFLATED)\n"
                "z.writestr('bz.txt', 'bzip2 data' * 20, compress_type=zipfile.ZIP_BZIP2)\n"
                "z.writestr('n' * 2000 + '.txt', 'long name')\n"
                "z.writestr('dir/', '')\n"
                "z.close()\n"),
            0);
  disc.mount();
  auto members = list("vol.zip");
  // Five entries are written and two remain: the bzip2 member, the name of 2004 characters and the
  // directory entry are dropped. The long name has no check of its own, so this count covers it.
  EXPECT_EQ(members.size(), 2u);
  EXPECT_TRUE(members.count("vol/a/b/c.txt")) << "backslashes become slashes";
  EXPECT_TRUE(members.count("vol/plain/d.txt"));
  EXPECT_FALSE(members.count("vol/bz.txt")) << "method 12 is left out";

  ResourceManager->searchPath("/");
  // The upper-case path must find the member listed in lower case, so the lookup ignores case.
  EXPECT_EQ(readMember("vol/A/B/C.TXT"), "backslashed");
  EXPECT_EQ(readMember("vol/plain/d.txt"), "plain");
}

// Python programs that damage a volume made by zip; each must be refused as a whole.
TEST_F(ZipVolumeTest, RefusedVolumes) {
  disc.write("src/a.txt", "alpha");
  disc.write("src/b.txt", ztest::pattern(5000, 4));
  ASSERT_EQ(disc.run("cd src && zip -q ../good.zip a.txt b.txt"), 0);
  // The slices count back from the end of the file, where a volume without a comment has its
  // 22-byte end record: -2 is the comment length, -6 the directory offset, -10 the directory size,
  // -14 and -12 the two entry counts, -18 the disk number.
  struct Case {
    const char* what;
    const char* program;  // changes d, the bytes of good.zip
  } cases[] = {
      {"archive comment", "d = d[:-2] + b'\\x05\\x00' + b'hello'"},
      {"split over disks", "d = d[:-18] + b'\\x01\\x00' + d[-16:]"},
      {"entries on this disk differ", "d = d[:-14] + b'\\x01\\x00' + d[-12:]"},
      {"directory offset beyond the volume", "d = d[:-6] + b'\\xff\\xff\\xff\\x00' + d[-2:]"},
      {"directory size beyond the volume", "d = d[:-10] + b'\\xff\\xff\\x00\\x00' + d[-6:]"},
      {"entry count beyond the directory", "d = d[:-14] + b'\\xff\\x00\\xff\\x00' + d[-10:]"},
      {"truncated", "d = d[:len(d)//2]"},
      {"tiny", "d = b'PK'"},
      {"broken record signature", "i = d.rfind(b'PK\\x01\\x02'); d = d[:i] + b'XX' + d[i+2:]"},
      {"name length beyond the directory",
       "i = d.rfind(b'PK\\x01\\x02'); d = d[:i+28] + b'\\xff\\xff' + d[i+30:]"},
  };
  // One Python run writes every damaged volume (bad0.zip, bad1.zip, ...).
  std::string program = "def damage(d, n, code):\n"
                        "    exec(code, {}, l := {'d': d})\n"
                        "    open('bad%d.zip' % n, 'wb').write(l['d'])\n"
                        "good = open('good.zip','rb').read()\n";
  int n = 0;
  for (const Case& c : cases)
    program += "damage(good, " + std::to_string(n++) + ", " + "r\"\"\"" + c.program + "\"\"\")\n";
  // Each case's code sits in a raw triple-quoted string, so its \x escapes stay text until exec
  // parses them. exec works on the dictionary l, from which the changed d is read back.
  ASSERT_EQ(disc.python(program), 0);
  disc.mount();
  // The undamaged volume must list both members, otherwise the zeros below would prove nothing
  // about the damage.
  EXPECT_EQ(list("good.zip").size(), 2u);
  // Counting again from 0 in the same order pairs each file with its case: bad3.zip belongs to the
  // fourth one.
  n = 0;
  for (const Case& c : cases)
    EXPECT_EQ(list(("bad" + std::to_string(n++) + ".zip").c_str()).size(), 0u) << c.what;
}

TEST_F(ZipVolumeTest, MembersWhoseDataLiesOutsideTheVolumeAreLeftOut) {
  disc.write("src/a.txt", "alpha");
  disc.write("src/b.txt", "bravo");
  ASSERT_EQ(disc.run("cd src && zip -q -0 ../good.zip a.txt b.txt"), 0);
  // Second directory record: local header offset far beyond the volume; first: a compressed
  // size that runs past the directory.
  ASSERT_EQ(disc.python("import struct\n"
                        "d = bytearray(open('good.zip','rb').read())\n"
                        "i = d.find(b'PK\\x01\\x02'); j = d.find(b'PK\\x01\\x02', i + 4)\n"
                        "struct.pack_into('<I', d, j + 42, 0x7fffffff)\n"
                        "struct.pack_into('<I', d, i + 20, 0x10000)\n"
                        "open('bad.zip','wb').write(d)\n"),
            0);
  disc.mount();
  EXPECT_EQ(list("bad.zip").size(), 0u);

  // A local header that does not match its directory record: opening the member fails cleanly.
  ASSERT_EQ(disc.python("d = bytearray(open('good.zip','rb').read())\n"
                        "d[0:4] = b'XXXX'\n"
                        "open('nolocal.zip','wb').write(d)\n"),
            0);
  // nolocal.zip was written after the first mount, so the disc has to be scanned again before it
  // can be found.
  disc.mount();
  ResourceManager->searchPath("/");
  // The directory record is intact, so the member is found; only opening it reaches the
  // overwritten signature. That signature belongs to a.txt, the first member in the file, which
  // leaves b.txt readable.
  EXPECT_TRUE(ResourceManager->findFile("nolocal/a.txt"));
  EXPECT_EQ(ResourceManager->openStream("nolocal/a.txt"), nullptr);
  EXPECT_EQ(readMember("nolocal/b.txt"), "bravo");
}

}  // namespace
