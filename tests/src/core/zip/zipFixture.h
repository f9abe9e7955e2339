// Test support shared by the zip and resource tests: a temporary disc folder filled by real tools
// (Debian's zip and unzip, Python's zipfile and zlib), mounted as the disc of the stand-in.
#ifndef KALVO_TESTS_CORE_ZIPFIXTURE_H
#define KALVO_TESTS_CORE_ZIPFIXTURE_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/frameAllocator.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace ztest {

inline void startEngineBasics() {
  if (StringTable == nullptr) _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0) FrameAllocator::startUp(3 * 1024 * 1024);
}

// A fresh disc folder under /tmp, removed at the end of the test.
class TempDisc {
public:
  std::string root;
  TempDisc() {
    char tmpl[] = "/tmp/kalvo_zip_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~TempDisc() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string path(const std::string& rel) const { return root + "/" + rel; }
  void write(const std::string& rel, const std::string& data) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs a shell command inside the folder; returns its exit status.
  int run(const std::string& cmd) const {
    const std::string full = "cd '" + root + "' && " + cmd + " >/dev/null 2>&1";
    return system(full.c_str());
  }
  // Runs a command inside the folder and returns its standard output.
  std::string capture(const std::string& cmd) const {
    const std::string full = "cd '" + root + "' && " + cmd;
    std::string out;
    if (FILE* p = popen(full.c_str(), "r")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  // Runs a Python 3 program (given as text) inside the folder.
  int python(const std::string& program) const {
    write(".prog.py", program);
    const int rc = run("python3 .prog.py");
    std::filesystem::remove(path(".prog.py"));
    return rc;
  }
  // Makes this folder the disc.
  void mount() const {
    HostSettings s = *hostSettings();
    snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
    hostSetSettings(&s);
    hostDvdRescan();
  }
};

// Every byte a stream delivers, read in pieces of `piece` bytes until a read fails or the
// stream reports its end.
inline std::string readAll(Stream& s, U32 expected, U32 piece = 4096) {
  std::string out;
  std::string buf(piece, '\0');
  while (out.size() < expected) {
    const U32 n = U32(std::min<size_t>(piece, expected - out.size()));
    const U32 before = s.getPosition();
    if (!s.read(n, buf.data())) break;
    const U32 got = s.getPosition() - before;
    out.append(buf.data(), got);
    if (got < n) break;
  }
  return out;
}

// A deterministic byte pattern that compresses somewhat.
inline std::string pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = (i % 7 == 0) ? char(x >> 24) : char('a' + (i / 13 + seed) % 26);
  }
  return s;
}

}  // namespace ztest

#endif
