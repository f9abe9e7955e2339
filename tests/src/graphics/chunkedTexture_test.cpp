// Chunked textures: the cut into 256 x 256 pieces, shared records and rebuilding after a flush.
#include <string.h>

#include "textureFixture.h"

namespace {

using namespace ttest;

// Loads pictures through ChunkedTextureHandle and checks the pieces as the device holds them.
// Handles with the same name share one record, which counts them and cuts its picture into a grid
// of textures; getSubTexture gives out a piece by column and row. Direct calls to
// ChunkedTextureManager cover pictures registered from memory, where a record is freed by hand.
// The fixture supplies the files, the device lookup and the record count.
TEST_F(Textures, ChunkedPiecesCoverThePicture) {
  struct Case {
    const char* name;
    U32 columns, rows;
    std::vector<U32> widths, heights;  // per column, per row
  } cases[] = {
      {"tm/chunk/wide", 3, 2, {256, 256, 128}, {256, 224}},
      {"tm/chunk/square", 1, 1, {256}, {256}},
      {"tm/chunk/thin", 2, 1, {256, 1}, {1}},
  };
  // Full pieces come first and the remainder last: 640 x 480 splits into 256 + 256 + 128 by 256 +
  // 224, and a width of 257 leaves a piece one pixel wide.
  for (const Case& k : cases) {
    ChunkedTextureHandle h(k.name);
    ASSERT_TRUE(h.isValid()) << k.name;
    EXPECT_EQ(h.getTextureCountWidth(), k.columns) << k.name;
    EXPECT_EQ(h.getTextureCountHeight(), k.rows) << k.name;
    for (U32 r = 0; r < k.rows; r++)
      for (U32 c = 0; c < k.columns; c++) {
        TextureHandle piece = h.getSubTexture(c, r);
        ASSERT_TRUE(piece.isValid()) << k.name << " " << c << "," << r;
        EXPECT_EQ(piece.getName(), nullptr);
        EXPECT_EQ(piece.getBitmap(), nullptr) << "kind 0: released after the upload";
        const TWiiglTexture* d = dev(piece.getGLName());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->width, k.widths[c]) << k.name << " column " << c;
        EXPECT_EQ(d->height, k.heights[r]) << k.name << " row " << r;
        // Clamping keeps filtering at a piece's edge from blending in its opposite side.
        EXPECT_EQ(d->wrapS, U32(GX_CLAMP));
      }
    EXPECT_FALSE(h.getSubTexture(k.columns, 0).isValid());
  }
  ChunkedTextureHandle none("tm/chunk/missing");
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(none.getWidth(), 0u);
  EXPECT_FALSE(none.getSubTexture(0, 0).isValid());
}

TEST_F(Textures, ChunkedRecordsAreSharedAndRebuilt) {
  ChunkedTextureObject* record;
  std::vector<U16> before;
  {
    ChunkedTextureHandle a("tm/chunk/wide");
    ChunkedTextureHandle b("TM/chunk/WIDE");
    record = a.getObject();
    EXPECT_EQ(b.getObject(), record);
    EXPECT_EQ(record->refCount, 2);
    EXPECT_EQ(a.getWidth(), 640u);
    EXPECT_EQ(a.getHeight(), 480u);
    EXPECT_EQ(record->bitmap, nullptr) << "the picture is not kept";
    // Assigning an empty handle gives up one of the two references.
    b = ChunkedTextureHandle();
    EXPECT_TRUE(a.getSubTexture(2, 1).isValid()) << "one handle keeps the pieces";

    const TWiiglTexture* d = dev(a.getSubTexture(2, 1).getGLName());
    // The pixels are copied out, since the flush below frees the texture that d points to.
    // dataSize counts bytes, hence the division by 2.
    before.assign(reinterpret_cast<const U16*>(d->data),
                  reinterpret_cast<const U16*>(d->data) + d->dataSize / 2);
    ASSERT_FALSE(before.empty());
    const U32 records = recordCount();
    Con::evaluate("flushTextureCache();");
    // The picture itself was not kept, so the pieces have to be made anew.
    TextureHandle piece = a.getSubTexture(2, 1);
    ASSERT_TRUE(piece.isValid());
    EXPECT_EQ(recordCount(), records) << "the old pieces were freed";
    const TWiiglTexture* e = dev(piece.getGLName());
    ASSERT_NE(e, nullptr);
    std::vector<U16> after(reinterpret_cast<const U16*>(e->data),
                           reinterpret_cast<const U16*>(e->data) + e->dataSize / 2);
    EXPECT_EQ(after, before) << "the same pixels";
  }
  EXPECT_EQ(gChunkedTextureList, nullptr) << "the last handle removes the record";
  EXPECT_EQ(recordCount(), 0u);
  ChunkedTextureHandle again("tm/chunk/wide");
  EXPECT_TRUE(again.getSubTexture(0, 0).isValid()) << "read from the file again";
}

TEST_F(Textures, ChunkedRegistrationUnderANameReusesItsRecord) {
  // 300 x 10 needs two columns and one row. The second picture, 100 x 300, replaces that grid with
  // one column and two rows in the same record.
  ChunkedTextureObject* first =
      ChunkedTextureManager::registerTexture("pic", filled(300, 10, 1), false);
  ChunkedTextureObject* second =
      ChunkedTextureManager::registerTexture("pic", filled(100, 300, 2, GBitmap::Palettized), true);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->columns, 1u);
  EXPECT_EQ(second->rows, 2u);
  ASSERT_NE(second->bitmap, nullptr) << "kept";
  // Both registrations returned one record and no handle counts it, so a single call frees it.
  ChunkedTextureManager::freeTexture(second);
  EXPECT_EQ(gChunkedTextureList, nullptr);
}

}  // namespace
