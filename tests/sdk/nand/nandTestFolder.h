// Test helpers for the flash stand-in: a fresh flash folder per test and whole host files.
#ifndef KALVO_TESTS_SDK_NAND_NANDTESTFOLDER_H
#define KALVO_TESTS_SDK_NAND_NANDTESTFOLDER_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "sdk/host/host.h"
#include "sdk/nand/nand.h"

// Points the flash stand-in at a new, empty folder "<tmp dir>/nand" (the controls reset) and
// returns the host path of the title's home directory inside it.
inline std::string useNewNandFolder(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  std::string base = mkdtemp(tmpl.data());
  HostSettings s = *hostSettings();
  snprintf(s.nand, sizeof(s.nand), "%s/nand", base.c_str());
  hostSetSettings(&s);
  hostNandReset();
  NANDInit();
  return std::string(hostNandRoot()) + NAND_HOME_DIR;
}

// Removes the folder of useNewNandFolder.
inline void removeNandFolder() {
  std::string root = hostNandRoot();
  system(("rm -rf '" + root.substr(0, root.rfind('/')) + "'").c_str());
}

// The whole content of a host file, or "<missing>".
inline std::string readHostFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return "<missing>";
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0)
    out.append(buf, (size_t)n);
  close(fd);
  return out;
}

// Replaces a host file with `data`; false when it cannot be written.
inline bool writeHostFile(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return false;
  bool ok = write(fd, data.data(), data.size()) == (ssize_t)data.size();
  close(fd);
  return ok;
}

#endif
