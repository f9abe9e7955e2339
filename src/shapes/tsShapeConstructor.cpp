// The shape constructor datablock (tsShapeConstructor.h).
#include "shapes/tsShapeConstructor.h"

#include <string.h>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

// Gives a shape its animations from a list of separate sequence files. The base shape and the
// sequence entries are set as console fields, travel to clients through packData and unpackData,
// and are put to use by preload. Preload loads the shape, then imports each entry into that shared
// object, so its progress is recorded on the shape rather than on the datablock.
IMPLEMENT_CO_DATABLOCK_V1(TSShapeConstructor);

// The array has no initializer in the class, and a null slot is what marks an entry as unused.
TSShapeConstructor::TSShapeConstructor() {
  for (S32 i = 0; i < MaxSequences; i++)
    sequence[i] = nullptr;
}

TSShapeConstructor::~TSShapeConstructor() { shape.unlock(); }

void TSShapeConstructor::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Media");
  addField("baseShape", TypeFilename, Offset(baseShape, TSShapeConstructor));
  endGroup("Media");
  addGroup("Sequences");
  for (S32 i = 0; i < MaxSequences; i++) {
    char name[16];
    dSprintf(name, sizeof(name), "sequence%d", i);
    // The name is interned because the local buffer is overwritten on the next pass.
    addField(StringTable->insert(name), TypeFilename,
             Offset(sequence, TSShapeConstructor) + dsize_t(i) * sizeof(const char*));
  }
  endGroup("Sequences");
}

bool TSShapeConstructor::onAdd() { return Parent::onAdd(); }

static bool hasEntry(const char* entry) { return entry && entry[0]; }

void TSShapeConstructor::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeString(baseShape ? baseShape : "", 255);
  S32 count = 0;
  for (S32 i = 0; i < MaxSequences; i++)
    if (hasEntry(sequence[i]))
      count++;
  // Seven bits hold 0 to 127, which is exactly MaxSequences. The count covers filled slots only:
  // with slots 0 and 5 set, it is 2 and the client receives them as slots 0 and 1.
  stream->writeInt(count, 7);
  for (S32 i = 0; i < MaxSequences; i++)
    if (hasEntry(sequence[i]))
      stream->writeString(sequence[i], 255);
}

void TSShapeConstructor::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  baseShape = stream->readSTString();
  const S32 count = stream->readInt(7);
  // Slots from count upwards are cleared, so entries from an earlier unpack do not linger.
  for (S32 i = 0; i < MaxSequences; i++)
    sequence[i] = i < count ? stream->readSTString() : nullptr;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool TSShapeConstructor::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  shape.unlock();
  if (!ResourceManager || !baseShape)
    return false;
  shape = ResourceManager->load(baseShape);
  if (!shape)
    return false;
  TSShape* sh = shape;
  if (sh->getSequencesConstructed())
    return true;
  bool missing = false;
  // Every non-empty entry in slot order, on both sides (a client's arrive closed up).
  for (S32 i = 0; i < MaxSequences; i++) {
    const char* entry = sequence[i];
    if (!hasEntry(entry))
      continue;
    // An entry longer than 255 characters names no file that can be opened.
    const size_t length = strlen(entry);
    char fileName[MaxEntry + 1];
    const char* rename = nullptr;
    if (length <= MaxEntry) {
      memcpy(fileName, entry, length + 1);
      // Splits at the first blank or tab: "run.dsq  sprint" leaves "run.dsq" in fileName and
      // points rename at "sprint" inside the original entry. Without a blank, rename stays null.
      for (char* c = fileName; *c; c++)
        if (isBlank(*c)) {
          *c = 0;
          rename = entry + (c - fileName) + 1;
          while (isBlank(*rename))
            rename++;
          break;
        }
    }
    // Interning lets the loop below compare file names by pointer.
    const char* file = length <= MaxEntry ? StringTable->insert(fileName) : nullptr;
    bool seen = false;
    for (U32 k = 0; file && k < sh->constructedSequenceFiles.size(); k++)
      seen = seen || sh->constructedSequenceFiles[k] == file;
    if (seen)
      continue;
    Stream* stream = file ? ResourceManager->openStream(file) : nullptr;
    if (!stream || stream->getStatus() != Stream::Ok) {
      if (stream)
        ResourceManager->closeStream(stream);
      dSprintf(errorBuffer, errorSize, "Missing sequence %s for %s", entry, baseShape);
      // A missing file does not stop the loop, so the remaining entries are still imported; a
      // failed import returns at once.
      missing = true;
      continue;
    }
    const bool imported = sh->importSequences(stream);
    const bool streamOk = stream->getStatus() == Stream::Ok || stream->getStatus() == Stream::EOS;
    ResourceManager->closeStream(stream);
    if (!imported || !streamOk) {
      dSprintf(errorBuffer, errorSize, "Load sequence %s failed for %s", entry, baseShape);
      return false;
    }
    sh->constructedSequenceFiles.push_back(file);
    // The new name of the last sequence; a shape without sequences has none to rename.
    if (rename && rename[0] && sh->sequences.size()) {
      // An existing name is reused, so the name table gains no duplicate.
      S32 index = sh->findName(rename);
      if (index < 0) {
        sh->names.push_back(StringTable->insert(rename));
        index = S32(sh->names.size()) - 1;
      }
      sh->sequences.last().nameIndex = index;
    }
  }
  // Leaving the flag unset lets a later preload try the missing files again.
  if (missing)
    return false;
  sh->setSequencesConstructed(true);
  return true;
}
