// A temporary disc for the shape objects' C++ tests: files of the demo disc's world folder copied
// into base/world, and fixtures written by tools/shapeWriter.py at test time; the host's disc
// setting points at it while it lives (the caller rescans the drive after writing).
#ifndef KALVO_TESTS_GAME_SHAPEDISCFOLDER_H
#define KALVO_TESTS_GAME_SHAPEDISCFOLDER_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

class ShapeDiscFolder {
public:
  // worldFiles: names in disc/world to copy, e.g. "crate.dts".
  explicit ShapeDiscFolder(std::initializer_list<const char*> worldFiles) {
    char tmpl[] = "/tmp/kalvo_shapeobj_XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/base/world");
    for (const char* file : worldFiles)
      std::filesystem::copy_file(std::string(KALVO_SOURCE_DIR) + "/disc/world/" + file,
                                 root + "/base/world/" + file);
    saved = *hostSettings();
    HostSettings s = saved;
    snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
    hostSetSettings(&s);
  }
  ~ShapeDiscFolder() {
    hostSetSettings(&saved);
    hostDvdRescan();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  ShapeDiscFolder(const ShapeDiscFolder&) = delete;
  ShapeDiscFolder& operator=(const ShapeDiscFolder&) = delete;
  // Writes a shape description with the tool into base/world/<name>.dts.
  bool writeShape(const std::string& name, const std::string& json) const {
    const std::string desc = root + "/" + name + ".json";
    std::ofstream(desc) << json;
    const std::string cmd = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                            "/tools/shapeWriter.py shape " + desc + " " + root + "/base/world/" +
                            name + ".dts";
    return system(cmd.c_str()) == 0;
  }
  std::string root;
  HostSettings saved;
};

#endif
