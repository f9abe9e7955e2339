// Vector: the engine's one growable array.
//
// Growth rule: the storage is always 0 or a multiple of 16 elements, and every change of size goes
// through the one routine VectorResize, which sets the capacity to the new count rounded up to the
// next multiple of 16, down as well as up. So a list of 1..16 elements holds 16, 17..32 holds 32,
// and appending never doubles. Operations that only grow (increment, push_*, insert, setSize,
// reserve) resize when the new count exceeds the capacity; resize, compact, operator= and merge
// always go through VectorResize and so also shrink the storage.
//
// Element rule: elements are plain data moved with raw memory copies; the array never constructs
// or destroys them. An owner that stores pointers frees what they point to itself. Storage comes
// from dMalloc_r/dRealloc_r under the source tag "tVector".
//
// Reading or removing from an empty array, and indexes at or beyond the count, are caller errors.
// Not thread-safe: each array belongs to one owner on one thread.
#ifndef KALVO_CORE_TVECTOR_H
#define KALVO_CORE_TVECTOR_H

#include <string.h>

#include "platform/types.h"

// Count 0 frees the storage and zeroes both counts. Otherwise the capacity becomes newCount
// rounded up to a multiple of 16, the storage is (re)allocated to it keeping its contents, and
// the count becomes newCount. Always returns true (exhaustion is fatal in the memory layer).
bool VectorResize(U32* arraySize, U32* elementCount, void** array, U32 newCount, U32 elementSize);

template <class T> class Vector {
protected:
  U32 elementCount = 0;
  U32 arraySize = 0;
  T* array = nullptr;

  bool resizeTo(U32 n) {
    return VectorResize(&arraySize, &elementCount, reinterpret_cast<void**>(&array), n,
                        sizeof(T));
  }
  // Raw moves; T is plain data by contract.
  static void moveElems(T* dst, const T* src, U32 n) {
    memmove(static_cast<void*>(dst), static_cast<const void*>(src), dsize_t(n) * sizeof(T));
  }

public:
  typedef T value_type;
  typedef T* iterator;
  typedef const T* const_iterator;

  // The file and line tag is accepted and ignored.
  Vector(const char* file = nullptr, U32 line = 0) {}
  Vector(const Vector& other) { *this = other; }
  ~Vector() { resizeTo(0); }

  Vector& operator=(const Vector& other) {
    if (this == &other)
      return *this;
    resizeTo(other.elementCount);
    if (other.elementCount)
      moveElems(array, other.array, other.elementCount);
    return *this;
  }

  U32 size() const { return elementCount; }
  bool empty() const { return elementCount == 0; }
  // Elements the storage holds (0 or a multiple of 16).
  U32 capacity() const { return arraySize; }
  T* address() const { return array; }

  T& operator[](U32 i) { return array[i]; }
  const T& operator[](U32 i) const { return array[i]; }
  T& first() { return array[0]; }
  const T& first() const { return array[0]; }
  T& last() { return array[elementCount - 1]; }
  const T& last() const { return array[elementCount - 1]; }
  iterator begin() { return array; }
  iterator end() { return array + elementCount; }
  const_iterator begin() const { return array; }
  const_iterator end() const { return array + elementCount; }

  // Adds n uninitialised elements at the end.
  void increment(U32 n = 1) {
    U32 count = elementCount + n;
    if (count > arraySize)
      resizeTo(count);
    else
      elementCount = count;
  }
  // Removes n elements from the end, never below 0.
  void decrement(U32 n = 1) { elementCount = n < elementCount ? elementCount - n : 0; }

  void push_back(const T& x) {
    T copy = x;  // x may live in this array's storage, which increment may move
    increment();
    moveElems(&array[elementCount - 1], &copy, 1);
  }
  void push_front(const T& x) {
    T copy = x;
    increment();
    moveElems(array + 1, array, elementCount - 1);
    moveElems(array, &copy, 1);
  }
  // Opens slot i (elements i.. move up by one); the caller fills it.
  void insert(U32 i) {
    increment();
    moveElems(array + i + 1, array + i, elementCount - 1 - i);
  }
  void pop_front() {
    if (elementCount == 0)
      return;
    moveElems(array, array + 1, elementCount - 1);
    decrement();
  }
  void pop_back() { decrement(); }
  // Removes element i keeping the order of the rest.
  void erase(U32 i) {
    if (i < elementCount)
      moveElems(array + i, array + i + 1, elementCount - 1 - i);
    decrement();
  }
  // Removes element i by moving the last element into it; order not kept.
  void erase_fast(U32 i) {
    if (i + 1 < elementCount)
      moveElems(array + i, array + elementCount - 1, 1);
    decrement();
  }
  // Count 0, storage kept.
  void clear() { elementCount = 0; }
  // Exchanges elements and storage with other (nothing allocated or copied).
  void swap(Vector& other) {
    const U32 count = elementCount, size = arraySize;
    T* const data = array;
    elementCount = other.elementCount;
    arraySize = other.arraySize;
    array = other.array;
    other.elementCount = count;
    other.arraySize = size;
    other.array = data;
  }

  // Grows the storage only when n exceeds it; otherwise only sets the count.
  U32 setSize(U32 n) {
    if (n > arraySize)
      resizeTo(n);
    else
      elementCount = n;
    return elementCount;
  }
  // Always resizes the storage to n rounded up to 16 (0 frees it).
  void resize(U32 n) { resizeTo(n); }
  // Grows the storage to hold n without changing the count.
  void reserve(U32 n) {
    if (n > arraySize) {
      U32 count = elementCount;
      resizeTo(n);
      elementCount = count;
    }
  }
  // Cuts the storage to the count rounded up to 16; frees it when empty.
  void compact() { resizeTo(elementCount); }
  // Appends the other's elements.
  void merge(const Vector& other) {
    if (other.elementCount == 0)
      return;
    U32 count = elementCount;
    U32 add = other.elementCount;
    if (&other == this) {
      resizeTo(count + add);
      moveElems(array + count, array, add);
      return;
    }
    resizeTo(count + add);
    moveElems(array + count, other.array, add);
  }
};

// The same array, used for pointer elements (T is the pointer type).
template <class T> class VectorPtr : public Vector<T> {
public:
  VectorPtr(const char* file = nullptr, U32 line = 0) : Vector<T>(file, line) {}
};

#endif
