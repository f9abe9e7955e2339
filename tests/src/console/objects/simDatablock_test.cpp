// Datablock ids, modification keys and the datablock group's order, driven through the C++
// interface where scripts cannot reach (explicit ids, the key counter, the range limit).
#include <gtest/gtest.h>

#include "objectsTestEnv.h"

namespace {

SimDataBlock* makeDataBlock(U32 id = 0) {
  SimDataBlock* db = new SimDataBlock;
  if (id)
    db->setId(id);
  db->assignId();
  if (!db->registerObject()) {
    delete db;
    return nullptr;
  }
  return db;
}

TEST_F(ObjectsTest, IdsAndKeysFollowDeclarationOrder) {
  SimDataBlock* a = makeDataBlock();
  SimDataBlock* b = makeDataBlock();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getId(), 3u);
  EXPECT_EQ(b->getId(), 4u);
  EXPECT_EQ(a->getModifiedKey(), 1u);  // pre-increment on registration
  EXPECT_EQ(b->getModifiedKey(), 2u);
  EXPECT_EQ(SimDataBlock::getNextModifiedKey(), 2u);

  // A static field change takes the counter before incrementing it.
  a->setDataField(StringTable->insert("canSaveDynamicFields"), nullptr, "0");
  EXPECT_EQ(a->getModifiedKey(), 2u);
  EXPECT_EQ(SimDataBlock::getNextModifiedKey(), 3u);

  // An explicit id inside the range is kept and does not move the counter.
  SimDataBlock* c = makeDataBlock(500);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getId(), 500u);
  EXPECT_EQ(c->getGroup(), Sim::getDataBlockGroup());
  EXPECT_EQ(makeDataBlock()->getId(), 5u);

  // An object outside the range is not put into the group by onAdd.
  SimDataBlock* outside = new SimDataBlock;
  ASSERT_TRUE(outside->registerObject());
  EXPECT_GT(outside->getId(), U32(LastDataBlockId));
  EXPECT_EQ(outside->getGroup(), nullptr);
  outside->deleteObject();
}

TEST_F(ObjectsTest, SortOrdersByKeyAndSkipsWorkWhenNothingChanged) {
  SimDataBlock* a = makeDataBlock();
  SimDataBlock* b = makeDataBlock();
  SimDataBlock* c = makeDataBlock();
  // A change takes the counter's current value, which the newest datablock already holds (3),
  // so a second change is what makes a's key the largest.
  a->onStaticModified("x");
  a->onStaticModified("x");
  SimDataBlockGroup* group = dynamic_cast<SimDataBlockGroup*>(Sim::getDataBlockGroup());
  ASSERT_NE(group, nullptr);
  group->sort();
  ASSERT_EQ(group->size(), 3u);
  EXPECT_EQ((*group)[0], b);
  EXPECT_EQ((*group)[1], c);
  EXPECT_EQ((*group)[2], a);
  // With no key change in between the second sort does nothing, even to a reordered list.
  group->reOrder(a, b);
  group->sort();
  EXPECT_EQ((*group)[0], a);
}

TEST_F(ObjectsTest, TheRangeEndsAt1026AndAResetStartsAgain) {
  SimDataBlock::sNextObjectId = LastDataBlockId;
  SimDataBlock* last = makeDataBlock();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->getId(), 1026u);
  // Past the range the datablock is refused instead of taking an ordinary object id.
  const U32 nextObjectId = Sim::gNextObjectId;
  EXPECT_EQ(makeDataBlock(), nullptr);
  EXPECT_EQ(Sim::findObject(nextObjectId), nullptr);
  EXPECT_EQ(Sim::getDataBlockGroup()->size(), 1u);

  run("deleteDataBlocks();");
  EXPECT_EQ(Sim::getDataBlockGroup()->size(), 0u);
  EXPECT_EQ(SimDataBlock::getNextModifiedKey(), 0u);
  SimDataBlock* again = makeDataBlock();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getId(), 3u);
  EXPECT_EQ(again->getModifiedKey(), 1u);
}

}  // namespace
