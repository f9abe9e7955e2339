// Host-heap containers for the sdk's own records.
//
// The engine replaces the global operator new so that every engine allocation comes from the
// console's arenas. The sdk is not the engine: its records (the disc's file table, the drive's
// queues, thread records) live on the host heap, like those of any other host library, so the
// arenas hold only what the engine asked for and their totals stay the engine's own. sdk code
// therefore never uses plain `new` or a standard container with the default allocator: it uses
// these aliases, `hostNew`/`hostDelete`, or malloc directly.
//
// Exhaustion of the host heap is fatal (a line on standard error, then abort), as it is for the
// arenas; no allocation here returns null.
#ifndef SDK_HOST_HOSTALLOC_H
#define SDK_HOST_HOSTALLOC_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

// malloc that never returns null (size 0 gives a unique block).
inline void* hostMallocOrDie(size_t bytes, size_t align = alignof(max_align_t)) {
  if (bytes == 0)
    bytes = 1;
  void* p = align > alignof(max_align_t)
                ? aligned_alloc(align, (bytes + align - 1) / align * align)
                : malloc(bytes);
  if (!p) {
    fprintf(stderr, "kalvo: the host heap is exhausted (%zu bytes)\n", bytes);
    abort();
  }
  return p;
}

template <class T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() noexcept = default;
  template <class U>
  HostAllocator(const HostAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(hostMallocOrDie(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t) noexcept { free(p); }
  template <class U>
  bool operator==(const HostAllocator<U>&) const noexcept { return true; }
};

using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;
template <class T>
using HostVector = std::vector<T, HostAllocator<T>>;
template <class T, class Less = std::less<T>>
using HostSet = std::set<T, Less, HostAllocator<T>>;

// `new T(args...)` and `delete p` on the host heap.
template <class T, class... Args>
T* hostNew(Args&&... args) {
  return new (hostMallocOrDie(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}
template <class T>
void hostDelete(T* p) {
  if (p) {
    p->~T();
    free(p);
  }
}

#endif
