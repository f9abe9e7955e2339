// The decal manager on the real GL-like device with a recording tap on its draws: the queue's
// limit and eviction, the axes and corners of every form, ageing and fading on the virtual clock,
// the owner and datablock removals, the batches (datablock, blend mode, the 16,384-decal limit,
// corners and 16-bit indices), and the datablock's preload and wire form. Frames of real pixels
// are checked end to end by kalvo_decal_frame (tests/scene).
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "scene/decalManager.h"
#include "scene/sceneState.h"
#include "sceneTestEnv.h"
#include "../graphics/deviceStart.h"

namespace {

// One tapped draw. The vectors hold copies, so a test can read them after the draw call has
// returned; `data` stays a bare pointer and is usable while its datablock lives.
struct Batch {
  U32 decals;
  const DecalData* data;
  bool selfIlluminated;
  std::vector<DecalVert> verts;
  std::vector<U16> indices;
};
// Global because the tap is a plain function with no context argument. Batches pile up over
// successive draws, so tests clear it just before the renderDecal they inspect.
std::vector<Batch> gBatches;

// Relies on four vertices per decal to size the vertex copy; the index count is passed separately.
void recordBatch(U32 decals, const DecalData* data, bool selfIlluminated, const DecalVert* verts,
                 const U16* indices, U32 indexCount) {
  gBatches.push_back({decals, data, selfIlluminated,
                      std::vector<DecalVert>(verts, verts + 4 * decals),
                      std::vector<U16>(indices, indices + indexCount)});
}

// Fixture with a fresh manager for each test, a virtual clock and a default datablock of 5000 ms.
// The manager's limit, switch and tap are static and outlive a test, so both SetUp and TearDown
// put them back.
class Decals : public SceneTest {
protected:
  void SetUp() override {
    // The device is started once per process and shared by the tests that follow.
    static bool deviceUp = false;
    if (!deviceUp) {
      deviceStart();
      deviceUp = true;
    }
    SceneTest::SetUp();
    gBatches.clear();
    DecalManager::setBatchTap(recordBatch);
    DecalManager::smMaxNumDecals = 256;
    DecalManager::smDecalsOn = true;
    decalManagerCreate();
    mData = makeData(5000);
  }
  void TearDown() override {
    delete mState;
    // The manager goes before the datablocks, so the deletes below find no queue to clean.
    // TheManagerJoinsTheClientWorld has already destroyed it by now, so this call can be the
    // second one.
    decalManagerDestroy();
    for (DecalData* d : mOwned)
      delete d;
    DecalManager::setBatchTap(nullptr);
    DecalManager::smMaxNumDecals = 256;
    DecalManager::smDecalsOn = true;
    SceneTest::TearDown();
  }

  // An unregistered datablock (the manager needs only its fields).
  DecalData* makeData(S32 lifeSpan, bool selfIllum = false, F32 sx = 1, F32 sy = 1) {
    DecalData* d = new DecalData;
    d->lifeSpan = lifeSpan;
    d->selfIlluminated = selfIllum;
    d->sizeX = sx;
    d->sizeY = sy;
    // mOwned takes ownership and TearDown deletes the datablock; a test that wants to delete one
    // itself must allocate it directly, as DeletingTheDatablockRemovesItsDecals does.
    mOwned.push_back(d);
    return d;
  }

  void add(DecalData* d, const Point3F& at = Point3F(0, 0, 0)) {
    gDecalManager->addDecal(at, Point3F(0, 0, 1), d);
  }

  // One preparation as the traversal makes it (a new state key each time).
  bool prepare() {
    // Made on first use and kept for the rest of the test, so its images accumulate; that is why
    // the result below compares the count before and after.
    if (!mState) {
      MatrixF modelview(true);
      static FogVolume none[1] = {};
      mState = new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, 100, RectI(0, 0, 640, 480),
                              Point3F(0, 0, 0), modelview, 50, 100, ColorF{0, 0, 0, 1}, 0, none,
                              TextureHandle(), 1.0f);
    }
    const U32 before = mState->getNumImages();
    // The key must be new: with a repeated state and key the manager inserts no second image, and
    // the result would be false even with decals queued.
    gDecalManager->prepRenderImage(mState, ++mKey, 0, false);
    return mState->getNumImages() > before;
  }

  // Prepares and draws; the alpha of the first decal drawn (-1 when nothing is drawn).
  S32 drawnAlpha() {
    // The preparation ages the queue and drops expired decals, so it has to come before the draw.
    // Its result is ignored because an empty queue shows up as no batch.
    prepare();
    gBatches.clear();
    gDecalManager->renderDecal();
    return gBatches.empty() ? -1 : gBatches[0].verts[0].color[3];
  }

  // Matches by datablock, not by decal, so a test that follows one decal gives it a datablock of
  // its own.
  bool queued(const DecalData* d) const {
    for (const DecalInstance* decal : gDecalManager->getDecals())
      if (decal->decalData == d)
        return true;
    return false;
  }

  DecalData* mData = nullptr;
  std::vector<DecalData*> mOwned;
  SceneState* mState = nullptr;
  U32 mKey = 1000;
};

TEST_F(Decals, TheManagerJoinsTheClientWorld) {
  EXPECT_EQ(gClientSceneGraph->getCurrentDecalManager(), gDecalManager);
  EXPECT_EQ(gDecalManager->getContainer(), &gClientContainer);
  // Checks a single bit and leaves the others free.
  EXPECT_EQ(gDecalManager->getTypeMask() & 512u, 512u);
  EXPECT_EQ(gDecalManager->getWorldBox().max.x, 10000000.0f);
  decalManagerDestroy();
  EXPECT_EQ(gClientSceneGraph->getCurrentDecalManager(), nullptr);
  EXPECT_EQ(gDecalManager, nullptr);
}

// Corners 0 to 3 are p+X+Y, p+X-Y, p-X-Y and p-X+Y, with the sizes acting as half extents. For the
// first decal X = (-2, 0, 0) and Y = (0, 1, 0), so corner 0 is (1-2, 1+1) = (-1, 2) and the quad
// measures 4 by 2.
TEST_F(Decals, CornersFromTheAxisRules) {
  DecalData* wide = makeData(5000, false, 2, 1);
  // |normal.z| > 0.9: X = n x (0, 1, 0) = (-1, 0, 0), Y = X x n = (0, 1, 0).
  gDecalManager->addDecal(Point3F(1, 1, 1), Point3F(0, 0, 1), wide);
  const DecalInstance* flat = gDecalManager->getDecals().last();
  // The quad is lifted 0.008 along the normal from the point it was added at.
  const F32 z = F32(1.0 + 0.008);
  const Point3F want[4] = {Point3F(-1, 2, z), Point3F(-1, 0, z), Point3F(3, 0, z),
                           Point3F(3, 2, z)};
  for (U32 k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(flat->point[k].x, want[k].x) << "corner " << k;
    EXPECT_FLOAT_EQ(flat->point[k].y, want[k].y) << "corner " << k;
    EXPECT_FLOAT_EQ(flat->point[k].z, want[k].z) << "corner " << k;
  }
  // A wall facing -y: X = n x (0, 0, 1) = (-1, 0, 0), Y = X x n = (0, 0, 1).
  gDecalManager->addDecal(Point3F(0, 5, 0), Point3F(0, -1, 0), wide);
  const DecalInstance* wall = gDecalManager->getDecals().last();
  EXPECT_FLOAT_EQ(wall->point[0].x, -2);
  EXPECT_FLOAT_EQ(wall->point[0].z, 1);
  // The lift follows the normal here too, so on a wall facing -y it lowers y.
  EXPECT_FLOAT_EQ(wall->point[0].y, 5 - 0.008f);
  // Oriented along +x on the floor, scaled (2, 3, 1): X = d x n = (0, -1, 0), scaled
  // component-wise to (0, -3, 0), then by sizeX to (0, -6, 0); Y = n x X = (1, 0, 0), scaled to
  // (2, 0, 0), then by sizeY.
  gDecalManager->addDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1),
                          Point3F(2, 3, 1), wide);
  const DecalInstance* step = gDecalManager->getDecals().last();
  // Corner 0 is X + Y = (2, -6) and corner 2 is its negation. The scale works on world axes: X
  // lies along y and so takes the factor 3, not 2.
  EXPECT_FLOAT_EQ(step->point[0].x, 2);
  EXPECT_FLOAT_EQ(step->point[0].y, -6);
  EXPECT_FLOAT_EQ(step->point[2].x, -2);
  EXPECT_FLOAT_EQ(step->point[2].y, 6);
}

// The cut lies between 0.97 and 0.98 in the absolute dot product of direction and normal. Nearer
// than that, their cross product is too short to give a dependable X axis.
TEST_F(Decals, OrientedDecalsAlongTheNormalAreNotAdded) {
  const struct {
    const char* what;
    Point3F direction;
    bool added;
  } cases[] = {
      {"parallel", Point3F(0, 0, 1), false},
      {"dot 0.98", Point3F(0, sqrtf(1 - 0.98f * 0.98f), 0.98f), false},
      {"anti-parallel", Point3F(0, 0, -1), false},
      {"nearly anti-parallel", Point3F(0, 0.1f, -0.995f), false},
      {"dot 0.97", Point3F(0, sqrtf(1 - 0.97f * 0.97f), 0.97f), true},
      {"across", Point3F(1, 0, 0), true},
  };
  for (const auto& c : cases) {
    // Accepted decals stay queued from case to case, so the check uses the growth in size.
    const U32 before = gDecalManager->getDecals().size();
    gDecalManager->addDecal(Point3F(0, 0, 0), c.direction, Point3F(0, 0, 1), mData);
    EXPECT_EQ(gDecalManager->getDecals().size() - before, c.added ? 1u : 0u) << c.what;
    if (c.added) {
      // Normalising a cross product of almost no length would yield infinities or NaN, which would
      // show in the corners.
      for (const Point3F& p : gDecalManager->getDecals().last()->point)
        EXPECT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) << c.what;
    }
  }
}

// Decals are added 1 ms apart, so at the 257th add the clock is at 256. The brief one, added at
// 100, has 1000 - 156 = 844 ms left, while the oldest has 5000 - 256 = 4744. Evicting by age would
// pick the wrong one.
TEST_F(Decals, TheLimitEvictsTheDecalNearestTheEndOfItsLife) {
  DecalData* brief = makeData(1000);
  for (U32 i = 0; i < 256; i++) {
    add(i == 100 ? brief : mData);
    Platform::advanceTime(1);
  }
  // Taken before the next add, while this decal is still at index 255; the eviction moves it to
  // index 100.
  const DecalInstance* last = gDecalManager->getDecals().last();
  add(mData);  // the 257th
  ASSERT_EQ(gDecalManager->getDecals().size(), 256u);
  EXPECT_FALSE(queued(brief)) << "the shortest remaining lifetime goes";
  EXPECT_EQ(gDecalManager->getDecals()[100], last) << "the last decal takes its place";
  EXPECT_EQ(gDecalManager->getPoolBlockCount(), 1u) << "the freed record is reused";

  // A decal past its lifespan goes before any living one (signed remaining lifetime).
  DecalData* expired = makeData(10);
  // Lifting the limit lets the expired candidate join as the 257th without evicting anything; the
  // limit of 257 below then makes the next add evict again.
  DecalManager::smMaxNumDecals = -1;
  add(expired);
  // Leaves 10 - 20 = -10 ms. Read as unsigned this would be a huge lifetime, and the decal would
  // be the last choice instead of the first. Nothing prepares in between, so ageing does not
  // remove it first.
  Platform::advanceTime(20);
  DecalManager::smMaxNumDecals = 257;
  add(mData);
  EXPECT_FALSE(queued(expired));
}

TEST_F(Decals, LimitSettings) {
  DecalManager::smMaxNumDecals = 0;
  add(mData);
  EXPECT_EQ(gDecalManager->getDecals().size(), 0u) << "0 disables adding";

  DecalManager::smMaxNumDecals = -1;
  for (U32 i = 0; i < 300; i++)
    add(mData);
  EXPECT_EQ(gDecalManager->getDecals().size(), 300u) << "negative: no limit";
  // 300 records need one full block and part of a second.
  EXPECT_EQ(gDecalManager->getPoolBlockCount(), 2u) << "blocks of 256";

  DecalManager::smMaxNumDecals = 10;
  add(mData);
  add(mData);
  EXPECT_EQ(gDecalManager->getDecals().size(), 300u)
      << "a lowered limit does not trim: each add evicts one";
}

// With a lifespan of 5000 the fade starts at 3750 and lasts 1250 ms. At 4375, 625 ms remain, so
// alpha is 255 * 625 / 1250 = 127.5, cut to 127. At exactly 5000 the decal is still drawn with
// alpha 0; removal comes 1 ms later.
TEST_F(Decals, FadeOverTheLastQuarterThenRemoved) {
  add(mData);
  const struct {
    U32 at;
    S32 alpha;
  } cases[] = {{0, 255}, {3750, 255}, {4375, 127}, {5000, 0}, {5001, -1}};
  U32 now = 0;
  for (const auto& c : cases) {
    // The table holds absolute times, so the clock moves by the difference.
    Platform::advanceTime(c.at - now);
    now = c.at;
    EXPECT_EQ(drawnAlpha(), c.alpha) << "at " << c.at << " ms";
  }
  EXPECT_EQ(gDecalManager->getDecals().size(), 0u);
}

TEST_F(Decals, NegativeLifeSpanLastsUntilRemoved) {
  DecalData* forever = makeData(-1);
  add(forever);
  Platform::advanceTime(100000000);
  EXPECT_EQ(drawnAlpha(), 255);
  EXPECT_TRUE(queued(forever));
}

TEST_F(Decals, DecalsOffDrawsAndAgesNothing) {
  add(mData);
  DecalManager::smDecalsOn = false;
  // Past the 5000 ms lifespan, so a preparation that aged the queue would drop the first decal.
  Platform::advanceTime(6000);
  EXPECT_FALSE(prepare()) << "no image";
  add(mData);
  EXPECT_EQ(gDecalManager->getDecals().size(), 2u) << "not aged, and still added";
  gBatches.clear();
  // Called directly, without an image from the preparation, to show that drawing checks the switch
  // itself: two decals are queued at this point.
  gDecalManager->renderObject(mState, nullptr);
  EXPECT_TRUE(gBatches.empty());
  DecalManager::smDecalsOn = true;
  EXPECT_TRUE(prepare());
  // The first decal is 6000 ms old and goes; the second was added at the current time and stays.
  EXPECT_EQ(gDecalManager->getDecals().size(), 1u) << "the old one goes once decals are on";
}

TEST_F(Decals, OneImagePerStateAndKey) {
  EXPECT_FALSE(prepare()) << "an empty queue inserts nothing";
  add(mData);
  EXPECT_TRUE(prepare());
  const U32 images = mState->getNumImages();
  // Passes mKey as it stands, where prepare() would have advanced it.
  gDecalManager->prepRenderImage(mState, mKey, 0, false);
  EXPECT_EQ(mState->getNumImages(), images) << "the same state and key again";
}

// Owners are queued as 7, 7, 8, 7: a neighbouring pair and one at the end. A removal loop that
// stepped on after taking one out could miss the decal that moved into its place.
TEST_F(Decals, AgeDecalRemovesItsOwnerOnly) {
  const Point3F across(1, 0, 0), up(0, 0, 1), one(1, 1, 1);
  gDecalManager->addDecal(Point3F(0, 0, 0), across, up, one, mData, 7);
  gDecalManager->addDecal(Point3F(1, 0, 0), across, up, one, mData, 7);
  gDecalManager->addDecal(Point3F(2, 0, 0), across, up, one, mData, 8);
  gDecalManager->addDecal(Point3F(3, 0, 0), across, up, one, mData, 7);
  gDecalManager->ageDecal(7);
  ASSERT_EQ(gDecalManager->getDecals().size(), 1u) << "adjacent decals of the owner too";
  EXPECT_EQ(gDecalManager->getDecals()[0]->ownerId, 8u);
  // Records of owned decals return to the pool; decals added without an owner reuse them.
  add(mData);
  gDecalManager->addDecal(Point3F(0, 0, 0), across, up, mData);
  // A reused record still carrying its former owner 7 would be removed here. The size of 3 below
  // is owner 8's decal plus the two just added.
  gDecalManager->ageDecal(7);
  gDecalManager->ageDecal(0);
  EXPECT_EQ(gDecalManager->getDecals().size(), 3u) << "decals without an owner stay";
}

TEST_F(Decals, DeletingTheDatablockRemovesItsDecals) {
  // Not from makeData, since the test deletes it and TearDown would delete it again.
  DecalData* other = new DecalData;
  add(mData);
  add(other);
  add(other);
  add(mData);
  delete other;
  EXPECT_EQ(gDecalManager->getDecals().size(), 2u);
  EXPECT_TRUE(queued(mData));
}

TEST_F(Decals, BatchesPerDatablockAndBlendMode) {
  DecalData* glow = makeData(5000, true);
  DecalData* plain = makeData(5000, false);
  add(glow);
  add(mData);
  add(plain);
  add(mData);
  add(glow);
  // In the order added, the five decals form five runs; sorted, they form three. Which datablock
  // comes first is left open, so the checks below compare neighbours and totals.
  prepare();  // sorts by datablock
  gBatches.clear();
  gDecalManager->renderDecal();
  U32 total = 0;
  for (size_t i = 0; i < gBatches.size(); i++) {
    total += gBatches[i].decals;
    if (i) {
      EXPECT_TRUE(gBatches[i].data != gBatches[i - 1].data ||
                  gBatches[i].selfIlluminated != gBatches[i - 1].selfIlluminated)
          << "a new batch only on a change";
    }
    for (U32 d = 0; d < gBatches[i].decals; d++)
      EXPECT_EQ(gBatches[i].data->selfIlluminated, gBatches[i].selfIlluminated);
  }
  EXPECT_EQ(total, 5u);
  // `plain` and mData share a blend mode yet get separate batches, because a change of datablock
  // alone ends a batch.
  EXPECT_EQ(gBatches.size(), 3u) << "one batch per datablock run";

  // Corners 3, 2, 1, 0 with (0, 0), (0, 1), (1, 1), (1, 0); indices b, b+1, b+2, b+2, b+3, b.
  const Batch& b = gBatches[0];
  // The queue is still in the sorted order that was drawn, so the first decal with the batch's
  // datablock is the one behind vertices 0 to 3.
  const DecalInstance* first = nullptr;
  for (const DecalInstance* decal : gDecalManager->getDecals())
    if (decal->decalData == b.data) {
      first = decal;
      break;
    }
  ASSERT_TRUE(first);
  const U32 corner[4] = {3, 2, 1, 0};
  const F32 coord[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (U32 k = 0; k < 4; k++) {
    EXPECT_EQ(b.verts[k].point.x, first->point[corner[k]].x);
    EXPECT_EQ(b.verts[k].texCoord[0], coord[k][0]);
    EXPECT_EQ(b.verts[k].texCoord[1], coord[k][1]);
    EXPECT_EQ(b.verts[k].color[0], 255);
  }
  // The first batch may be the single `plain` decal, which has six indices; the second decal's
  // indices start at b = 4.
  if (b.decals >= 2) {
    const std::vector<U16> want = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    EXPECT_EQ(std::vector<U16>(b.indices.begin(), b.indices.begin() + 12), want);
  }
}

// 16384 decals of four vertices make 65536, exactly what 16-bit indices can address. The last
// decal starts at 16383 * 4 = 65532, and its index pattern ends on b.
TEST_F(Decals, ABatchHoldsAtMost16384Decals) {
  DecalManager::smMaxNumDecals = -1;
  for (U32 i = 0; i < 16385; i++)
    add(mData);
  prepare();
  gBatches.clear();
  gDecalManager->renderDecal();
  ASSERT_EQ(gBatches.size(), 2u);
  EXPECT_EQ(gBatches[0].decals, 16384u);
  EXPECT_EQ(gBatches[0].indices.back(), 65532u) << "the last decal's b";
  EXPECT_EQ(gBatches[1].decals, 1u);
  EXPECT_EQ(gBatches[1].indices[0], 0u) << "the next batch counts from 0";
}

TEST_F(Decals, PreloadChecks) {
  const struct {
    const char* what;
    F32 sizeX;
    const char* texture;
    bool server;
    bool ok;
    const char* error;
  } cases[] = {
      {"a server with a name", -2, "decals/mark", true, true, ""},
      {"no texture name", 1, "", true, false, "No texture name for decal!"},
      {"a texture that does not load", 1, "decals/none", false, false,
       "Unable to load texture: decals/none for decal!"},
  };
  for (const auto& c : cases) {
    // sizeY is negative in each case, so the failing preloads also show that sizes are clamped
    // before or despite the error.
    DecalData* d = makeData(5000, false, c.sizeX, -1);
    d->textureName = StringTable->insert(c.texture);
    // Starts empty, so the successful case can show that no message was written.
    char error[256] = "";
    EXPECT_EQ(d->preload(c.server, error, sizeof(error)), c.ok) << c.what;
    EXPECT_STREQ(error, c.error) << c.what;
    EXPECT_GE(d->sizeX, 0.0f) << c.what << ": negative sizes become 0";
    EXPECT_EQ(d->sizeY, 0.0f) << c.what;
  }
}

TEST_F(Decals, DatablockWireForm) {
  // 1.5 and 0.25 are exact in binary, so the round trip can be compared for equality; the negative
  // lifespan shows that the sign survives.
  DecalData* d = makeData(-5, true, 1.5f, 0.25f);
  d->textureName = StringTable->insert("decals/scorch");
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  d->packData(&out);
  F32 sizeX;
  // sizeX comes first on the wire, byte-aligned. Comparing with a native float assumes a
  // little-endian host.
  memcpy(&sizeX, buffer, 4);
  EXPECT_EQ(sizeX, 1.5f) << "the float's bytes, little-endian";

  // The reader gets just the bytes written, so unpacking more than packData wrote would run off
  // the end and set the error checked below.
  BitStream in(buffer, out.getPosition());
  DecalData got;
  got.unpackData(&in);
  EXPECT_EQ(got.sizeX, 1.5f);
  EXPECT_EQ(got.sizeY, 0.25f);
  EXPECT_STREQ(got.textureName, "decals/scorch");
  // Compares pointers, not text: an interned name has one address.
  EXPECT_EQ(got.textureName, StringTable->insert("decals/scorch")) << "interned";
  EXPECT_TRUE(got.selfIlluminated);
  EXPECT_EQ(got.lifeSpan, -5);
  EXPECT_FALSE(in.getError());
}

TEST_F(Decals, DatablockPointerType) {
  Con::evaluate("datablock DecalData(Scorch) { textureName = \"decals/scorch\"; };", false,
                "decals");
  // An object that can be found by name but has the wrong class, so the rejection below comes from
  // the type check and not from a failed lookup.
  Con::evaluate("new SimObject(NotDecal);", false, "decals");
  ConsoleBaseType* type = ConsoleBaseType::getType(TypeDecalDataPtr);
  ASSERT_TRUE(type);
  EXPECT_TRUE(type->isDatablock());
  DecalData* slot = nullptr;
  const char* name[] = {"Scorch"};
  type->setData(&slot, 1, name, nullptr, BitSet32());
  ASSERT_TRUE(slot);
  EXPECT_STREQ(type->getData(&slot, nullptr, BitSet32()), "Scorch");
  const char* other[] = {"NotDecal"};
  type->setData(&slot, 1, other, nullptr, BitSet32());
  EXPECT_EQ(slot, nullptr) << "not a DecalData";
  // Fills the slot again, so that the next call has a value it could wrongly change.
  type->setData(&slot, 1, name, nullptr, BitSet32());
  // Both names are valid, which leaves the count as the sole reason to refuse them.
  const char* two[] = {"Scorch", "Scorch"};
  DecalData* kept = slot;
  type->setData(&slot, 2, two, nullptr, BitSet32());
  EXPECT_EQ(slot, kept) << "more than one text: unchanged";
  const char* empty[] = {""};
  type->setData(&slot, 1, empty, nullptr, BitSet32());
  EXPECT_EQ(slot, nullptr);
  EXPECT_STREQ(type->getData(&slot, nullptr, BitSet32()), "");
  // The datablock above sets no lifespan, so this reads the default; the field name is also
  // written in a different case from the C++ member.
  Con::evaluate("$lifeSpan = Scorch.LifeSpan;", false, "decals");
  EXPECT_STREQ(Con::getVariable("$lifeSpan"), "5000") << "the default from decalTimeout";
}

}  // namespace
