// A temporary disc for the paint tests: the demo disc's kalvo.game/shapes and kalvo.game/paint,
// and test pictures written by tools/pngWriter.py into "fixtures/" (see paintTestDisc.cpp). The
// process's disc points at it while it lives.
#ifndef KALVO_TESTS_KALVO_PAINT_PAINTTESTDISC_H
#define KALVO_TESTS_KALVO_PAINT_PAINTTESTDISC_H

#include <string>

#include "sdk/host/host.h"

class PaintTestDisc {
public:
  PaintTestDisc();
  ~PaintTestDisc();
  bool ok = false;
  std::string root;

private:
  HostSettings saved;
};

// The shared disc, made once for the whole test program.
PaintTestDisc& paintTestDisc();

#endif
