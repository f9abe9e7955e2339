// The one description of a binary layout that drives both a reader and a writer: BlockIn and
// BlockOut offer the same transfers (u8 ... f32, strings, "count then entries" tables), so a
// layout written once as a template over the IO side cannot be read and written differently.
//
// The reader is strict: it stops at the first failed read (every later transfer is a no-op), and
// every count is checked against the bytes left in the stream before anything is allocated (each
// entry takes at least the given number of bytes in the file, so allocations stay proportional
// to the file's size). Internal to src/interior.
#ifndef KALVO_INTERIOR_INTERIOR_LOCAL_H
#define KALVO_INTERIOR_INTERIOR_LOCAL_H

#include <string.h>

#include "core/stream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/consoleLink.h"

namespace itrio {

// Deletes every object of a list of owned pointers and empties it.
template <class T> void destroyAll(Vector<T*>& list) {
  for (T* x : list)
    delete x;
  list.clear();
}

// The stream after a read: a read that ended exactly at its end leaves EOS, which is no failure.
inline bool streamGood(const Stream& s) {
  return s.getStatus() == Stream::Ok || s.getStatus() == Stream::EOS;
}

// The reader's side of a layout: every transfer is a no-op once one has failed.
struct BlockIn {
  static constexpr bool kWriting = false;
  Stream& s;
  U32 version;
  bool ok = true;
  const char* who = "Interior::read";  // names the reader in the count message

  BlockIn(Stream& stream, U32 v) : s(stream), version(v) {}
  U32 left() {
    const U32 size = s.getStreamSize(), at = s.getPosition();
    return at < size ? size - at : 0;
  }
  template <class T> void raw(T& v) {
    if (ok)
      ok = s.read(&v) && s.getStatus() != Stream::IOError;
  }
  void u8(U8& v) {
    if (ok)
      ok = s.readFully(1, &v);
  }
  void u16(U16& v) { raw(v); }
  void u32(U32& v) { raw(v); }
  void s32(S32& v) { raw(v); }
  void f32(F32& v) { raw(v); }
  void color(ColorF& v) { raw(v); }
  void boolean(bool& v) {
    U8 b = 0;
    u8(b);
    if (ok)
      v = b != 0;
  }
  // A U32 in wide layouts, else one byte, zero-extended.
  void sized(bool wide, U32& v) {
    if (wide)
      return u32(v);
    U8 b = 0;
    u8(b);
    if (ok)
      v = b;
  }
  // A U16 BSP child before version 14, a U32 from 14; kept exactly as read.
  void child(U32& v) {
    if (version >= 14)
      return u32(v);
    U16 w = 0;
    u16(w);
    if (ok)
      v = w;
  }
  bool count(U32& n, U32 entryBytes, const char* what) {
    u32(n);
    if (!ok)
      return false;
    if (U64(n) * entryBytes > left()) {
      Con::errorf("%s: count %u of %s exceeds the block", who, n, what);
      ok = false;
    }
    return ok;
  }
  void bytes(void* p, U32 n) {
    if (ok && n)
      ok = s.readFully(n, p);
  }
  // A short string (length byte, characters) interned; "" once a read has failed.
  void string(const char*& v) {
    char buf[256];
    U8 n = 0;
    u8(n);
    bytes(buf, n);
    buf[ok ? n : 0] = 0;
    v = StringTable->insert(buf);
  }
  // A short string into a fixed field of `size` bytes; a longer one is refused with the message.
  void field(char* out, U32 size, const char* refusal) {
    char buf[256];
    U8 n = 0;
    u8(n);
    bytes(buf, n);
    if (!ok)
      n = 0;
    if (n >= size) {
      Con::errorf("%s", refusal);
      ok = false;
      n = 0;
    }
    memcpy(out, buf, n);
    out[n] = 0;
  }
};

// The writer's side: always the version-14 layout.
struct BlockOut {
  static constexpr bool kWriting = true;
  Stream& s;
  U32 version = 14;
  U32 sourceVersion;  // the version the interior was read from (BSP child encoding)
  bool ok = true;

  BlockOut(Stream& stream, U32 from) : s(stream), sourceVersion(from) {}
  template <class T> void raw(T& v) {
    if (ok)
      ok = s.write(v);
  }
  void u8(U8& v) { raw(v); }
  void u16(U16& v) { raw(v); }
  void u32(U32& v) { raw(v); }
  void s32(S32& v) { raw(v); }
  void f32(F32& v) { raw(v); }
  void color(ColorF& v) { raw(v); }
  void boolean(bool& v) { raw(v); }
  void sized(bool, U32& v) { u32(v); }
  // Children of older blocks move their leaf and solid bits to the version-14 places.
  void child(U32& v) {
    U32 out = v;
    if (sourceVersion < 14 && (v & 0x8000))
      out = 0x80000 | ((v & 0x4000) ? 0x40000 : 0) | (v & 0x3FFF);
    u32(out);
  }
  bool count(U32& n, U32, const char*) {
    u32(n);
    return ok;
  }
  void bytes(void* p, U32 n) {
    if (ok && n)
      ok = s.write(n, p);
  }
  void string(const char*& v) {
    const U32 n = v ? U32(strlen(v)) : 0;
    U8 len = U8(n > 255 ? 255 : n);
    u8(len);
    bytes(const_cast<char*>(v), len);
  }
  void field(char* in, U32, const char*) {
    const char* v = in;
    string(v);
  }
};

// "count, then entries": the entries replace the vector when reading.
template <class IO, class T, class F>
void table(IO& io, Vector<T>& v, U32 entryBytes, const char* what, F each) {
  U32 n = v.size();
  if (!io.count(n, entryBytes, what))
    return;
  if constexpr (!IO::kWriting)
    v.setSize(n);
  for (U32 i = 0; i < n && io.ok; i++) {
    if constexpr (!IO::kWriting)
      v[i] = T{};
    each(v[i]);
  }
}

template <class IO> void words(IO& io, Vector<U32>& v, const char* what) {
  table(io, v, 4, what, [&](U32& x) { io.u32(x); });
}
template <class IO> void halves(IO& io, Vector<U16>& v, const char* what) {
  table(io, v, 2, what, [&](U16& x) { io.u16(x); });
}
template <class IO, class T> void byteRun(IO& io, Vector<T>& v, const char* what) {
  static_assert(sizeof(T) == 1, "byte tables only");
  U32 n = v.size();
  if (!io.count(n, 1, what))
    return;
  if constexpr (!IO::kWriting)
    v.setSize(n);
  io.bytes(v.address(), n);
}
template <class IO> void point(IO& io, Point3F& p) {
  io.f32(p.x);
  io.f32(p.y);
  io.f32(p.z);
}
template <class IO> void plane(IO& io, PlaneF& p) {
  io.f32(p.x);
  io.f32(p.y);
  io.f32(p.z);
  io.f32(p.d);
}


// Planes that name their normals in a table. Writing with shareNormals collects the distinct
// normals (exact float equality) in order of first use, without it one normal per plane.
template <class IO>
void planeTable(IO& io, Vector<PlaneF>& planes, bool shareNormals) {
  Vector<Point3F> normals;
  Vector<U16> normalOf;
  if constexpr (IO::kWriting) {
    normalOf.setSize(planes.size());
    for (U32 i = 0; i < planes.size(); i++) {
      const Point3F& n = planes[i];
      U32 k = 0;
      while (shareNormals && k < normals.size() &&
             !(normals[k].x == n.x && normals[k].y == n.y && normals[k].z == n.z))
        k++;
      if (!shareNormals)
        k = normals.size();
      if (k == normals.size())
        normals.push_back(n);
      normalOf[i] = U16(k);
    }
  }
  table(io, normals, 12, "plane normals", [&](Point3F& n) { point(io, n); });
  U32 n = planes.size();
  if (!io.count(n, 6, "planes"))
    return;
  if constexpr (!IO::kWriting) {
    planes.setSize(n);
    normalOf.setSize(n);
  }
  for (U32 i = 0; i < n && io.ok; i++) {
    io.u16(normalOf[i]);
    io.f32(planes[i].d);
    if constexpr (!IO::kWriting) {
      if (io.ok && normalOf[i] >= normals.size()) {
        Con::errorf("%s: %s index out of range", io.who, "plane normal");
        io.ok = false;
      } else if (io.ok) {
        planes[i].set(normals[normalOf[i]].x, normals[normalOf[i]].y, normals[normalOf[i]].z);
      }
    }
  }
}

}  // namespace itrio

#endif
