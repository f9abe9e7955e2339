// Hand-written brush map texts of the brush map tests: the 4 x 4 x 3 box (from (x, 0, 0) to
// (x + 4, 4, 3)) as a bare brush in either dialect or wrapped in brushDef, and a whole file of it
// in a worldspawn entity. The three points of every plane line give the outward normal through
// (p1 - p2) x (p3 - p2); the faces are top, bottom, +x, -x, +y, -y, the first textured "Brick",
// the second "BRICK", the others "brick".
#ifndef KALVO_TESTS_INTERIOR_MAPFIXTURES_H
#define KALVO_TESTS_INTERIOR_MAPFIXTURES_H

#include <string>

namespace mtest {

inline const char* const kBoxPoints[6] = {
    "( %4 0 3 ) ( %0 0 3 ) ( %0 4 3 )", "( %0 4 0 ) ( %0 0 0 ) ( %4 0 0 )",
    "( %4 4 0 ) ( %4 0 0 ) ( %4 0 3 )", "( %0 0 3 ) ( %0 0 0 ) ( %0 4 0 )",
    "( %0 4 3 ) ( %0 4 0 ) ( %4 4 0 )", "( %4 0 0 ) ( %0 0 0 ) ( %0 0 3 )",
};
inline const char* const kBoxTextures[6] = {"Brick", "BRICK", "brick", "brick", "brick", "brick"};

// The default mapping of a dialect: unit scale, no shift, no rotation.
inline std::string defaultMapping(const std::string& dialect) {
  return dialect == "quake" ? "0 0 0 1 1" : "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1";
}

// The six plane lines, the x coordinates moved by x ("%0" and "%4" stand for x and x + 4).
inline std::string boxPlanes(int x, const std::string& mapping) {
  std::string out;
  for (int f = 0; f < 6; f++) {
    std::string line = kBoxPoints[f];
    for (size_t at; (at = line.find('%')) != std::string::npos;)
      line.replace(at, 2, std::to_string(x + (line[at + 1] == '4' ? 4 : 0)));
    out += "      " + line + " " + kBoxTextures[f] + " " + mapping + "\n";
  }
  return out;
}

inline std::string boxBrush(const std::string& dialect, int x, const std::string& mapping = "") {
  return "   {\n" + boxPlanes(x, mapping.empty() ? defaultMapping(dialect) : mapping) + "   }\n";
}

inline std::string boxBrushDef(const std::string& dialect, int x) {
  return "   {\n   brushDef\n   {\n" + boxPlanes(x, defaultMapping(dialect)) + "   }\n   }\n";
}

inline std::string boxMap(const std::string& dialect, const std::string& mapping = "") {
  return "{\n\"classname\" \"worldspawn\"\n" + boxBrush(dialect, 0, mapping) + "}\n";
}

}  // namespace mtest

#endif
