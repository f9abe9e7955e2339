// The effect datablocks named by shape datablocks, their pointer types, and the hook record
// (effectData.h).
#include "game/objects/effectData.h"

#include "console/console.h"
#include "console/consoleTypes.h"

IMPLEMENT_CO_DATABLOCK_V1(ExplosionData);
IMPLEMENT_CO_DATABLOCK_V1(DebrisData);

ShapeBaseHooks gShapeBaseHooks;

namespace {

// A field holding a datablock of class T: set by name or id, shown by name (or id).
template <class T> class DataBlockPtrType final : public ConsoleBaseType {
public:
  DataBlockPtrType(S32* id, const char* typeName, const char* className)
      : ConsoleBaseType(S32(sizeof(T*)), id, typeName), mClassName(className) {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc != 1) {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
    }
    T** ptr = static_cast<T**>(data);
    *ptr = nullptr;
    if (argv[0] && argv[0][0] && !Sim::findObject(argv[0], *ptr))
      Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0],
                  mClassName);
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    T* block = *static_cast<T**>(data);
    const char* text = !block ? "" : block->getName() ? block->getName() : block->getIdString();
    char* buffer = Con::getReturnBuffer(256);
    dSprintf(buffer, 256, "%s", text);
    return buffer;
  }
  const char* getTypeClassName() override { return mClassName; }
  bool isDatablock() override { return true; }

private:
  const char* mClassName;
};

}  // namespace

S32 TypeExplosionDataPtr = -1;
S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<ExplosionData> sTypeExplosion(&TypeExplosionDataPtr,
                                                      "TypeExplosionDataPtr", "ExplosionData");
static DataBlockPtrType<DebrisData> sTypeDebris(&TypeDebrisDataPtr, "TypeDebrisDataPtr",
                                                "DebrisData");
