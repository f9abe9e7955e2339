// hash_multimap: the lighting code's ordered map from U32 keys to values, an unbalanced binary
// tree whose nodes are also linked in one doubly linked list in ascending key order. The
// container object is the root node (key 0x7FFFFFFF, which splits CRC keys roughly in half).
//
// find(key) is find-or-insert and never fails: a missing key becomes a new leaf with a value of
// zero bytes (value-initialised) and an empty list, linked directly before its parent when it
// is a less child and directly after it when it is a greater child, so the list stays ordered.
// Nodes are never removed before clear() or the destructor. Each node owns a list of U32 (the
// interior cache keeps surface indices in it). Freeing walks the ordered list, not the tree, so
// a degenerate (list-shaped) tree cannot exhaust the stack. Main thread only.
#ifndef KALVO_LIGHTING_HASHMULTIMAP_H
#define KALVO_LIGHTING_HASHMULTIMAP_H

#include "core/tVector.h"
#include "platform/types.h"

template <typename Key, typename Value>
class hash_multimap {
public:
  static constexpr Key RootKey = Key(0x7FFFFFFF);

  explicit hash_multimap(Key k = RootKey) : key(k), value() {}
  virtual ~hash_multimap() { freeNodes(); }
  hash_multimap(const hash_multimap&) = delete;
  hash_multimap& operator=(const hash_multimap&) = delete;

  hash_multimap* find(Key k) {
    hash_multimap* node = this;
    for (;;) {
      if (k == node->key)
        return node;
      hash_multimap*& child = k < node->key ? node->less : node->greater;
      if (!child) {
        hash_multimap* fresh = new hash_multimap(k);
        if (&child == &node->less)
          relink(node->previous, node, fresh);
        else
          relink(node, node->next, fresh);
        child = fresh;
        return fresh;
      }
      node = child;
    }
  }

  // Deletes every node but this one; the key and value stay.
  void clear() {
    freeNodes();
    less = greater = nullptr;
    next = previous = nullptr;
  }

  // Links node between previous and next (either may be null).
  static void relink(hash_multimap* prev, hash_multimap* nxt, hash_multimap* node) {
    node->previous = prev;
    node->next = nxt;
    if (prev)
      prev->next = node;
    if (nxt)
      nxt->previous = node;
  }

  // The first node of the ordered list (the smallest key).
  hash_multimap* first() {
    hash_multimap* node = this;
    while (node->previous)
      node = node->previous;
    return node;
  }

  Key key;
  Value value;
  Vector<U32> list;
  hash_multimap* greater = nullptr;
  hash_multimap* less = nullptr;
  hash_multimap* next = nullptr;
  hash_multimap* previous = nullptr;

private:
  // Only the tree's root owns the other nodes (a child's destructor finds nothing to free).
  void freeNodes() {
    if (!less && !greater)
      return;
    hash_multimap* node = first();
    while (node) {
      hash_multimap* following = node->next;
      if (node != this) {
        node->less = node->greater = nullptr;
        node->next = node->previous = nullptr;
        delete node;
      }
      node = following;
    }
  }
};

#endif
