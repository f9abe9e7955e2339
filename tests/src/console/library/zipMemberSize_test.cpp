// Zip members whose directory declares more data than the member holds: the three readers of a
// whole member (getFileCRC, exec, FileObject) refuse them instead of allocating the declared size
// and using bytes never read. The volume is made by Python's zipfile and its sizes patched.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "console/fileObject.h"
#include "core/resManager.h"
#include "platform/memory.h"
#include "libraryTestEnv.h"
#include "sdk/dvd/dvd.h"

using libtest::call;

namespace {

// Makes dmg/sizes.zip with deflated members ok.cs (sizes right), short.cs (declared 100 bytes
// more than it inflates to) and huge.cs (declared 0xFFFFFFF0 bytes), the sizes patched in both
// the local header and the central directory.
void makeVolume() {
  const std::string root = libtest::discRoot();
  const std::string program =
      "import struct, zipfile\n"
      "body = b'$zs::ran = $zs::ran + 1;\\n' * 40\n"
      "with zipfile.ZipFile('dmg/sizes.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for n in ('ok.cs', 'short.cs', 'huge.cs'):\n"
      "        z.writestr(n, body)\n"
      "data = bytearray(open('dmg/sizes.zip', 'rb').read())\n"
      "z = zipfile.ZipFile('dmg/sizes.zip')\n"
      "sizes = {'short.cs': len(body) + 100, 'huge.cs': 0xFFFFFFF0}\n"
      "for i in z.infolist():\n"
      "    if i.filename in sizes:\n"
      "        struct.pack_into('<I', data, i.header_offset + 22, sizes[i.filename])\n"
      "cd = data.find(b'PK\\x01\\x02')\n"
      "while cd >= 0:\n"
      "    n = struct.unpack_from('<H', data, cd + 28)[0]\n"
      "    name = bytes(data[cd + 46:cd + 46 + n]).decode()\n"
      "    if name in sizes:\n"
      "        struct.pack_into('<I', data, cd + 24, sizes[name])\n"
      "    cd = data.find(b'PK\\x01\\x02', cd + 46)\n"
      "open('dmg/sizes.zip', 'wb').write(data)\n";
  std::ofstream(root + "/sizes.py") << program;
  const std::string cmd = "cd '" + root + "' && mkdir -p dmg && python3 sizes.py";
  ASSERT_EQ(system(cmd.c_str()), 0);
  hostDvdRescan();
  ResourceManager->searchPath("dmg");
}

TEST(ZipMemberSize, MembersShorterThanDeclaredAreFailedReads) {
  makeVolume();
  ASSERT_TRUE(ResourceManager->find("dmg/sizes/short.cs")) << "listed by the directory";
  struct Case {
    const char* member;
    bool whole;
  };
  for (const Case& c : {Case{"dmg/sizes/ok.cs", true}, Case{"dmg/sizes/short.cs", false},
                        Case{"dmg/sizes/huge.cs", false}}) {
    const std::string m = c.member;
    const std::string expected = c.whole ? "1" : "0";
    Con::setVariable("$zs::ran", "0");
    EXPECT_EQ(call({"exec", c.member}), expected) << "exec of " << m;
    EXPECT_EQ(std::string(Con::getVariable("$zs::ran")), c.whole ? "40" : "0")
        << "no part of " << m << " runs when it cannot be read whole";
    FileObject* file = new FileObject;
    EXPECT_EQ(file->readMemory(c.member), c.whole) << "FileObject on " << m;
    EXPECT_EQ(std::string(file->readLine()), c.whole ? "$zs::ran = $zs::ran + 1;" : "") << m;
    delete file;
    U32 crc = 0;
    EXPECT_EQ(ResourceManager->getCrc(c.member, crc), c.whole) << "getCrc of " << m;
    U32 size = 7;
    U8* data = ResourceManager->readWhole(c.member, size);
    EXPECT_EQ(data != nullptr, c.whole) << "readWhole of " << m;
    EXPECT_EQ(size, c.whole ? 40u * 25u : 0u) << m;
    if (data)
      dFree(data);
  }
}

}  // namespace
