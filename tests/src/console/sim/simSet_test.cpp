// Sets and groups: membership, ownership moves between groups, deletion order, name paths,
// internal names, reordering and the depth-first iterators.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "simTestEnv.h"

namespace {

std::vector<std::string> gEvents;

}  // namespace

class Member : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(Member);
  void onRemove() override {
    gEvents.push_back(std::string("remove ") + getIdString());
    Parent::onRemove();
  }
  void onGroupAdd() override { gEvents.push_back(std::string("groupAdd ") + getIdString()); }
  void onGroupRemove() override {
    gEvents.push_back(std::string("groupRemove ") + getIdString());
  }
  ~Member() override { gEvents.push_back(std::string("destroy ") + getIdString()); }
};

namespace {

class SimSetTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    gEvents.clear();
  }
  static SimGroup* newGroup() {
    SimGroup* g = new SimGroup;
    EXPECT_TRUE(g->registerObject());
    return g;
  }
  static Member* member(U32 id, const char* name = nullptr) {
    Member* m = new Member;
    EXPECT_TRUE(m->registerObject(name, id));
    return m;
  }
  static std::vector<U32> ids(const std::vector<SimObject*>& list) {
    std::vector<U32> out;
    for (SimObject* o : list)
      out.push_back(o->getId());
    return out;
  }
  static std::vector<U32> ids(SimSet* set) {
    std::vector<U32> out;
    for (U32 i = 0; i < set->size(); i++)
      out.push_back((*set)[i]->getId());
    return out;
  }
};

}  // namespace

IMPLEMENT_CONOBJECT(Member);

namespace {

TEST_F(SimSetTest, SetListsOnceAndForgetsDeletedMembers) {
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  SimSet* other = new SimSet;
  ASSERT_TRUE(other->registerObject());
  Member* a = member(2001);
  Member* b = member(2002);
  set->addObject(a);
  set->addObject(a);
  set->addObject(b);
  other->addObject(a);
  EXPECT_EQ(ids(set), (std::vector<U32>{2001, 2002}));

  a->deleteObject();
  EXPECT_EQ(ids(set), (std::vector<U32>{2002}));
  EXPECT_EQ(other->size(), 0u);

  // Removing a non-member changes nothing; pop and push.
  set->removeObject(set);
  Member* c = member(2003);
  set->pushObject(c);
  set->pushObject(b);
  EXPECT_EQ(ids(set), (std::vector<U32>{2003, 2002}));
  set->popObject();
  EXPECT_EQ(ids(set), (std::vector<U32>{2003}));
  set->deleteObject();  // a set does not own its members
  EXPECT_EQ(Sim::findObject(2003u), c);
  c->deleteObject();
  b->deleteObject();
  other->deleteObject();
}

TEST_F(SimSetTest, ObjectMovesBetweenGroups) {
  SimGroup* first = newGroup();
  SimGroup* second = newGroup();
  Member* m = member(2010, "Mover");
  first->addObject(m);
  first->addObject(m);
  gEvents.clear();
  second->addObject(m);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"groupRemove 2010", "groupAdd 2010"}));
  EXPECT_EQ(m->getGroup(), second);
  EXPECT_EQ(first->size(), 0u);
  EXPECT_EQ(first->findObject("Mover"), nullptr);
  EXPECT_EQ(second->findObject("Mover"), m);

  // A group cannot hold itself; another group's member is left alone by removeObject.
  first->addObject(first);
  EXPECT_EQ(first->size(), 0u);
  first->removeObject(m);
  EXPECT_EQ(m->getGroup(), second);
  first->deleteObject();
  second->deleteObject();
}

TEST_F(SimSetTest, DeletingAGroupUnregistersAndDestroysHighestIdFirst) {
  SimGroup* group = new SimGroup;
  ASSERT_TRUE(group->registerObject(3000u));
  group->addObject(member(2030));
  group->addObject(member(2028));
  SimGroup* nested = new SimGroup;
  ASSERT_TRUE(nested->registerObject(2029u));
  group->addObject(nested);
  nested->addObject(member(2500));
  gEvents.clear();

  // (The ids stay clear of the sim's own sets and groups, 1027 to 1042.)
  group->deleteObject();
  // Unregistration runs first, highest id first (a member group repeats it for its own
  // members); destruction follows in the same order.
  const std::vector<std::string> expected = {
      "groupRemove 2030", "remove 2030",  "groupRemove 2500", "remove 2500",  "groupRemove 2028",
      "remove 2028",      "destroy 2030", "destroy 2500",     "destroy 2028"};
  EXPECT_EQ(gEvents, expected);
  for (U32 id : {2028u, 2029u, 2030u, 2500u, 3000u})
    EXPECT_EQ(Sim::findObject(id), nullptr) << id;

  // Members listed in id order already, and one out of order at the end: both go highest first.
  for (const std::vector<U32>& ids : {std::vector<U32>{2040, 2041, 2042},
                                     std::vector<U32>{2050, 2051, 2049}}) {
    SimGroup* g = new SimGroup;
    ASSERT_TRUE(g->registerObject(3001u));
    for (U32 id : ids)
      g->addObject(member(id));
    gEvents.clear();
    g->deleteObject();
    std::vector<U32> sorted = ids;
    std::sort(sorted.rbegin(), sorted.rend());
    std::vector<std::string> removes;
    for (const std::string& e : gEvents)
      if (e.rfind("remove ", 0) == 0)
        removes.push_back(e);
    ASSERT_EQ(removes.size(), 3u);
    for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(removes[i], "remove " + std::to_string(sorted[i]));
  }
}

TEST_F(SimSetTest, NamePathsAndInternalNames) {
  SimGroup* outer = new SimGroup;
  ASSERT_TRUE(outer->registerObject("Outer"));
  SimGroup* inner = new SimGroup;
  ASSERT_TRUE(inner->registerObject("Inner"));
  outer->addObject(inner);
  Member* leaf = member(2020, "Leaf");
  inner->addObject(leaf);
  leaf->setInternalName("hiddenLeaf");
  inner->setInternalName("hiddenInner");

  EXPECT_EQ(outer->findObject("Inner/Leaf"), leaf);
  EXPECT_EQ(outer->findObject("Leaf"), nullptr);
  EXPECT_EQ(Sim::findObject("Outer/Inner/Leaf"), leaf);

  const U32 before = StringTable->getItemCount();
  EXPECT_EQ(outer->findObject("neverSeenBeforeName/Leaf"), nullptr);
  EXPECT_EQ(Sim::findObject("anotherNeverSeenName"), nullptr);
  EXPECT_EQ(StringTable->getItemCount(), before);

  EXPECT_EQ(outer->findObjectByInternalName(st("hiddenLeaf"), false), nullptr);
  EXPECT_EQ(outer->findObjectByInternalName(st("hiddenLeaf"), true), leaf);
  EXPECT_EQ(outer->findObjectByInternalName(st("hiddenInner"), false), inner);
  EXPECT_EQ(Sim::findObject("hiddenLeaf"), nullptr);  // internal names are in no dictionary

  // A plain set searches its list.
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  set->addObject(inner);
  EXPECT_EQ(set->findObject("Inner/Leaf"), leaf);
  set->deleteObject();
  outer->deleteObject();
}

TEST_F(SimSetTest, ReorderKeepsTheListConsistent) {
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  Member* a = member(2031);
  Member* b = member(2032);
  Member* c = member(2033);
  Member* outsider = member(2034);
  for (SimObject* o : {static_cast<SimObject*>(a), static_cast<SimObject*>(b),
                       static_cast<SimObject*>(c)})
    set->addObject(o);

  struct Case {
    SimObject* obj;
    SimObject* target;
    bool result;
    std::vector<U32> after;
  };
  const Case cases[] = {
      {b, b, true, {2031, 2032, 2033}},
      {c, nullptr, true, {2031, 2032, 2033}},
      {a, nullptr, true, {2032, 2033, 2031}},
      {a, b, true, {2031, 2032, 2033}},
      {c, a, true, {2033, 2031, 2032}},
      {outsider, a, false, {2033, 2031, 2032}},
      {a, outsider, false, {2033, 2031, 2032}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(set->reOrder(k.obj, k.target), k.result) << k.obj->getId();
    EXPECT_EQ(ids(set), k.after) << k.obj->getId();
  }
  set->bringObjectToFront(b);
  EXPECT_EQ(ids(set), (std::vector<U32>{2032, 2033, 2031}));
  set->pushObjectToBack(a);
  EXPECT_EQ(ids(set), (std::vector<U32>{2032, 2033, 2031}));
  set->deleteObject();
  for (SimObject* o : {static_cast<SimObject*>(a), static_cast<SimObject*>(b),
                       static_cast<SimObject*>(c), static_cast<SimObject*>(outsider)})
    o->deleteObject();
}

TEST_F(SimSetTest, IteratorsVisitSetsBeforeTheirMembers) {
  SimGroup* root = new SimGroup;
  ASSERT_TRUE(root->registerObject(4000u));
  SimSet* emptySet = new SimSet;
  ASSERT_TRUE(emptySet->registerObject(4001u));
  SimSet* fullSet = new SimSet;
  ASSERT_TRUE(fullSet->registerObject(4002u));
  SimGroup* group = new SimGroup;
  ASSERT_TRUE(group->registerObject(4003u));
  root->addObject(emptySet);
  root->addObject(fullSet);
  root->addObject(group);
  Member* inSet = member(4010);
  Member* inGroup = member(4011);
  root->addObject(inSet);
  fullSet->addObject(inSet);
  group->addObject(inGroup);

  std::vector<U32> visited;
  SimSetIterator it(root);
  for (SimObject* o = *it; o; o = ++it)
    visited.push_back(o->getId());
  EXPECT_EQ(visited, (std::vector<U32>{4001, 4002, 4010, 4003, 4011, 4010}));

  visited.clear();
  SimGroupIterator git(root);
  for (SimObject* o = *git; o; o = ++git)
    visited.push_back(o->getId());
  EXPECT_EQ(visited, (std::vector<U32>{4001, 4002, 4003, 4011, 4010}));

  SimSet* nothing = new SimSet;
  SimSetIterator none(nothing);
  EXPECT_EQ(*none, nullptr);
  EXPECT_EQ(++none, nullptr);
  delete nothing;
  root->deleteObject();
}

// A group's members by name, through the steps that change them before the group is first
// searched by name (when it keeps only a list) and after (a table): the member added or renamed
// last wins a shared name, and members that left are never found.
TEST_F(SimSetTest, GroupFindsTheNewestMemberOfANameBeforeAndAfterItsTable) {
  for (bool early : {false, true}) {
    SimGroup* g = newGroup();
    Member* a = member(0, "Dup");
    Member* b = member(0, "Solo");
    Member* c = member(0, "Dup");
    Member* d = member(0, "Tail");
    for (Member* m : {d, a, b, c})
      g->addObject(m);
    if (early) {
      EXPECT_EQ(g->findObject("Dup"), c) << "early";
    }
    EXPECT_EQ(g->getNameDictionary().getTableSize() != 0, early);
    g->removeObject(b);  // listed: the middle, then the ends
    g->removeObject(c);
    g->removeObject(d);
    a->assignName("Solo");
    c->assignName("Solo");  // out of the group: only the global name changes
    g->addObject(b);        // newest: wins "Solo" over a
    EXPECT_EQ(g->findObject("Dup"), nullptr) << early;
    EXPECT_EQ(g->findObject("Tail"), nullptr) << early;
    EXPECT_EQ(g->findObject("solo"), b) << early;
    EXPECT_EQ(g->getNameDictionary().getEntryCount(), 2u) << early;
    b->assignName("Other");
    EXPECT_EQ(g->findObject("Solo"), a) << early;
    a->assignName("Other");  // renamed last: wins
    EXPECT_EQ(g->findObject("Other"), a) << early;
    a->deleteObject();
    EXPECT_EQ(g->findObject("Other"), b) << early;
    // Members added after the table exists, past its growth.
    std::vector<Member*> more;
    for (int i = 0; i < 100; i++) {
      more.push_back(member(0, ("More" + std::to_string(i)).c_str()));
      g->addObject(more.back());
    }
    for (int i = 0; i < 100; i++)
      ASSERT_EQ(g->findObject(("More" + std::to_string(i)).c_str()), more[size_t(i)]) << i;
    EXPECT_GT(g->getNameDictionary().getTableSize(), 29u);
    c->deleteObject();
    d->deleteObject();
    g->deleteObject();
  }
}

// The member list against a plain vector: removals at the ends and in the middle, with and
// without a read by position between them (a read closes the holes), deletions, moves to another
// group, reorders, pushes and pops, for a plain set and for a group. Order, count, membership and both walks must match the model
// after every step.
TEST_F(SimSetTest, MemberOrderMatchesAPlainVectorThroughMixedChanges) {
  for (bool isGroup : {false, true}) {
    SimSet* set = isGroup ? new SimGroup : new SimSet;
    ASSERT_TRUE(set->registerObject());
    SimGroup* elsewhere = newGroup();
    std::vector<SimObject*> model;
    std::vector<U32> pool;  // the id of every object made
    U32 seed = 12345;
    auto next = [&seed](U32 bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % bound;
    };
    auto modelFind = [&model](SimObject* o) {
      for (size_t i = 0; i < model.size(); i++)
        if (model[i] == o)
          return S32(i);
      return -1;
    };
    for (U32 step = 0; step < 3000; step++) {
      const U32 op = next(100);
      const std::string where = (isGroup ? "group step " : "set step ") + std::to_string(step);
      // The list grows over the first half (past the sizes where it closes up) and then shrinks.
      if (op < (step < 1500 ? 45u : 25u) || model.size() < 4) {
        Member* m = member(0);
        pool.push_back(m->getId());
        set->addObject(m);
        model.push_back(m);
      } else if (op < 65) {
        // Remove: first, last or any; by removeObject or by deleting the object.
        const U32 pick = next(3);
        const size_t i = pick == 0 ? 0 : pick == 1 ? model.size() - 1 : next(U32(model.size()));
        SimObject* o = model[i];
        model.erase(model.begin() + S32(i));
        if (next(2))
          set->removeObject(o);
        else
          o->deleteObject();
      } else if (op < 72) {
        SimObject* o = model[next(U32(model.size()))];
        SimObject* target = next(4) ? model[next(U32(model.size()))] : nullptr;
        set->reOrder(o, target);
        if (o != target && !(target == nullptr && modelFind(o) + 1 == S32(model.size()))) {
          model.erase(model.begin() + modelFind(o));
          if (target)
            model.insert(model.begin() + modelFind(target), o);
          else
            model.push_back(o);
        }
      } else if (op < 76) {
        SimObject* o = model[next(U32(model.size()))];
        set->bringObjectToFront(o);
        model.erase(model.begin() + modelFind(o));
        model.insert(model.begin(), o);
      } else if (op < 80 && isGroup) {
        // Joining another group takes the member out of this one.
        SimObject* o = model[next(U32(model.size()))];
        elsewhere->addObject(o);
        model.erase(model.begin() + modelFind(o));
      } else if (op < 84 && !isGroup) {
        // pushObject of a listed member moves it to the end; popObject takes the last.
        SimObject* o = model[next(U32(model.size()))];
        set->pushObject(o);
        model.erase(model.begin() + modelFind(o));
        model.push_back(o);
        if (next(2)) {
          set->popObject();
          model.pop_back();
        }
      }
      ASSERT_EQ(set->size(), model.size()) << where;
      // Reads by position close the holes; most steps leave them for the next removals.
      if (next(4) == 0 || step % 500 == 499) {
        ASSERT_EQ(ids(set), ids(model)) << where;
        std::vector<SimObject*> walked(set->begin(), set->end());
        ASSERT_EQ(walked, model) << where;
      }
      if (!model.empty()) {
        SimObject* o = model[next(U32(model.size()))];
        ASSERT_TRUE(set->isMember(o)) << where;
      }
    }
    ASSERT_EQ(ids(set), ids(model));
    // Every member leaves: from the front, then from the back, with no reads between.
    const size_t half = model.size() / 2;
    for (size_t i = 0; i < half; i++)
      set->removeObject(model[i]);
    for (size_t i = model.size(); i-- > half + 1;)
      set->removeObject(model[i]);
    ASSERT_EQ(ids(set), (std::vector<U32>{model[half]->getId()}));
    set->removeObject(model[half]);
    EXPECT_TRUE(set->empty());
    EXPECT_EQ(set->front(), nullptr);
    set->deleteObject();
    elsewhere->deleteObject();
    for (U32 id : pool)
      if (SimObject* o = Sim::findObject(id))
        o->deleteObject();
  }
}

// A group's list can take a non-member through the plain set operation, and then the same object
// again when it joins: removal takes the first entry, as the list always has.
TEST_F(SimSetTest, GroupListWithARepeatedEntryRemovesTheFirst) {
  SimGroup* group = newGroup();
  SimGroup* other = newGroup();
  Member* a = member(2041);
  Member* b = member(2042);
  Member* x = member(2043);
  group->addObject(a);
  group->addObject(b);
  other->addObject(x);
  group->pushObject(x);  // listed, not a member
  EXPECT_EQ(x->getGroup(), other);
  group->addObject(a);  // already a member: nothing changes
  group->addObject(x);  // joins: listed twice
  EXPECT_EQ(ids(group), (std::vector<U32>{2041, 2042, 2043, 2043}));
  group->removeObject(a);
  group->removeObject(x);
  EXPECT_EQ(ids(group), (std::vector<U32>{2042, 2043}));
  EXPECT_EQ(x->getGroup(), nullptr);
  group->popObject();
  EXPECT_EQ(ids(group), (std::vector<U32>{2042}));
  group->addObject(x);
  group->removeObject(b);
  EXPECT_EQ(ids(group), (std::vector<U32>{2043}));
  group->deleteObject();
  other->deleteObject();
  a->deleteObject();
  b->deleteObject();
}

// A non-member listed by the plain set operation leaves the group's list when it is deleted,
// whether it belongs to no group, to another group, or is also a member listed twice.
TEST_F(SimSetTest, GroupForgetsADeletedObjectListedByTheSetOperation) {
  SimGroup* group = newGroup();
  SimGroup* other = newGroup();
  Member* a = member(2051);
  Member* loose = member(2052);
  Member* elsewhere = member(2053);
  Member* both = member(2054);
  group->addObject(a);
  other->addObject(elsewhere);
  group->pushObject(loose);
  group->pushObject(elsewhere);
  group->pushObject(both);
  group->addObject(both);  // joins: listed twice
  EXPECT_EQ(ids(group), (std::vector<U32>{2051, 2052, 2053, 2054, 2054}));
  loose->deleteObject();
  elsewhere->deleteObject();
  EXPECT_EQ(ids(group), (std::vector<U32>{2051, 2054, 2054}));
  EXPECT_EQ(other->size(), 0u);
  both->deleteObject();
  EXPECT_EQ(ids(group), (std::vector<U32>{2051}));
  group->deleteObject();
  other->deleteObject();
}

}  // namespace
