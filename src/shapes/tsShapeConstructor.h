// TSShapeConstructor: a datablock naming a base shape file and up to 127 sequence files. Its
// preload loads the shape as a shared resource (held for the datablock's lifetime) and imports
// the sequence files into it, so every object of that shape file finds the animations.
//
// An entry is a file name, optionally followed by blanks or tabs and a new name for the last
// sequence the file adds. Every non-empty entry is imported, in slot order, on the server and on
// a client alike (a client receives the entries closed up). The shape remembers the files its
// constructors imported (TSShape::constructedSequenceFiles) and skips them when met again, and
// its `sequencesConstructed` flag, set once a preload imported every entry, makes every later
// preload for that shape import nothing. Main thread only.
#ifndef KALVO_SHAPES_TSSHAPECONSTRUCTOR_H
#define KALVO_SHAPES_TSSHAPECONSTRUCTOR_H

#include "console/simDatablock.h"
#include "core/resManager.h"
#include "shapes/tsShape.h"

class TSShapeConstructor : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  enum { MaxSequences = 127, MaxEntry = 255 };

  TSShapeConstructor();
  ~TSShapeConstructor() override;
  DECLARE_CONOBJECT(TSShapeConstructor);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  const char* baseShape = nullptr;
  const char* sequence[MaxSequences];
  Resource<TSShape> shape;
};

#endif
