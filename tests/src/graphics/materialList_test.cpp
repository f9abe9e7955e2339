// Material lists: both file forms, the ".dml" resource, texture loading and copies.
#include <string.h>

#include "core/memStream.h"
#include "textureFixture.h"

namespace {

using namespace ttest;

// A null name becomes "(null)", because building a std::string from a null pointer is undefined
// behaviour. A missing name then shows up as a plain mismatch in the comparison.
std::vector<std::string> namesOf(const MaterialList& list) {
  std::vector<std::string> out;
  for (U32 i = 0; i < list.size(); i++)
    out.push_back(list.getMaterialName(i) ? list.getMaterialName(i) : "(null)");
  return out;
}

// The stream is given a writable local copy, since `bytes` is const. The result is the list's own
// verdict, and names read before a failure stay in `list` for the caller to check.
bool readFrom(MaterialList& list, const std::string& bytes) {
  std::string copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return list.read(stream);
}

// Builds the binary form: a byte 1, a four-byte count, then each name behind a single length byte.
// `count` is passed apart from `names` so that a case can claim more names than it holds.
std::string binary(U32 count, const std::vector<std::string>& names) {
  std::string out(1, '\x01');
  out.append(reinterpret_cast<const char*>(&count), 4);  // little-endian host
  for (const std::string& n : names) {
    out += char(n.size());
    out += n;
  }
  return out;
}

TEST_F(Textures, MaterialListFormsReadAndWrite) {
  // Bytes 0 to 1499 are 'q', 1500 stays a line feed, "next" fills 1501 to 1504 and 1505 ends it.
  // The read must keep 1023 characters and drop the other 477, not return them as a second name.
  std::string longLine(1506, '\n');
  memset(longLine.data(), 'q', 1500);
  memcpy(longLine.data() + 1501, "next", 4);
  const std::string cut(1023, 'q');
  // A bare line feed is a legal name in the binary form, where lengths and not line ends divide
  // the names. The cut count needs an explicit length of 3, as its last byte is a NUL that would
  // end a plain literal.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::vector<std::string> names;
  } cases[] = {
      {"text to the empty line", "sky_fr\nsky_bk\n\nignored\n", true, {"sky_fr", "sky_bk"}},
      {"CR ignored, no last LF", "a\r\nb\r\nc", true, {"a", "b", "c"}},
      {"path components", "textures/rock.png\r\nx\\y\\grass.jpg\n", true,
       {"rock.png", "grass.jpg"}},
      {"empty text", std::string(1, '\0'), true, {}},
      {"long line cut", longLine, true, {cut, "next"}},
      {"binary", binary(2, {"textures/rock.png", "\x0a"}), true, {"rock.png", "\n"}},
      {"binary count past the end", binary(1000000, {"one", "two"}), false, {"one", "two"}},
      {"binary cut in its count", std::string("\x01\x02\x00", 3), false, {}},
      {"binary empty name", binary(2, {"one", ""}), false, {"one"}},
  };
  for (const Case& k : cases) {
    MaterialList list;
    EXPECT_EQ(readFrom(list, k.bytes), k.ok) << k.what;
    // Names are compared after failed reads too: whatever was read before the fault must remain in
    // the list.
    EXPECT_EQ(namesOf(list), k.names) << k.what;
  }

  // 300 characters do not fit a one-byte length, so the binary writer must cut the name to 255.
  const std::string longName(300, 'n');
  const char* names[] = {"rock.png", longName.c_str()};
  MaterialList list(2, names);
  const std::string bin = btest::writeBytes([&](Stream& s) { return list.write(s); });
  MaterialList back;
  ASSERT_TRUE(readFrom(back, bin));
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"rock.png", std::string(255, 'n')}));
  const std::string text = btest::writeBytes([&](Stream& s) { return back.writeText(s); });
  EXPECT_EQ(text, "rock.png\r\n" + std::string(255, 'n') + "\r\n\r\n");
  MaterialList again;
  // The text form ends with an empty line, so reading it back must give the same two names and no
  // empty third.
  ASSERT_TRUE(readFrom(again, text));
  EXPECT_EQ(namesOf(again), namesOf(back));
}

TEST_F(Textures, MaterialListResourceAndTextures) {
  Resource<MaterialList> sky = ResourceManager->load("tm/sky.dml");
  ASSERT_TRUE(bool(sky));
  EXPECT_EQ(namesOf(*sky), (std::vector<std::string>{"sky_fr", "sky_bk"}));

  MaterialList list;
  ASSERT_TRUE(readFrom(list, "textures/rock.png\n\n"));
  list.push_back("");
  EXPECT_TRUE(list.load("tm/data/shapes")) << "an empty name needs no texture";
  ASSERT_TRUE(list.getMaterial(0).isValid());
  // Reading had already dropped "textures/", so the folder given to load is the only path in front
  // of the file name.
  EXPECT_STREQ(list.getMaterial(0).getName(), "tm/data/shapes/rock.png");

  tapOn();
  list.push_back("missing");
  EXPECT_FALSE(list.load("tm/data/shapes"));
  EXPECT_TRUE(printedLine("Could not locate texture: tm/data/shapes/missing"));
  const std::string deep(600, 'd');
  MaterialList far;
  far.push_back("rock.png");
  // Clears the earlier messages, so the check after the refused load can only be met by that
  // load's own output.
  printed().clear();
  EXPECT_FALSE(far.load(deep.c_str())) << "a file name past 511 characters is refused";
  EXPECT_FALSE(printed().empty());
  EXPECT_TRUE(far.load("tm/data/shapes"));

  // Copies share the texture records and own their names.
  TextureObject* rock = list.getMaterial(0).getObject();
  // The count is taken as a baseline, not assumed to be 1; the inner scope then destroys the copy,
  // which must give back its one reference.
  const S32 refs = rock->refCount;
  {
    MaterialList copy(&list);
    EXPECT_EQ(copy.getMaterial(0).getObject(), rock);
    EXPECT_EQ(rock->refCount, refs + 1);
    // This compares addresses, not text: the copy must hold its own string, while the next check
    // shows the text is equal.
    EXPECT_NE(copy.getMaterialName(0), list.getMaterialName(0));
    EXPECT_EQ(namesOf(copy), namesOf(list));
  }
  EXPECT_EQ(rock->refCount, refs);
  list.unload();
  EXPECT_FALSE(list.getMaterial(0).isValid());
  // Unloading drops the textures but keeps all three entries: "rock.png", the empty name and
  // "missing".
  EXPECT_EQ(list.size(), 3u);
  const U32 i = list.push_back("kept", filled(4, 4, 7), 1, false);
  ASSERT_NE(list.getMaterial(i).getBitmap(), nullptr);
  list.load(i, "tm/data/shapes");  // a record keeping its bitmap is not reloaded
  EXPECT_STREQ(list.getMaterial(i).getName(), "kept");
}

}  // namespace
