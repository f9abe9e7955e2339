// The console type of a field that holds a datablock of one class (`TypeDecalDataPtr`,
// `TypeAudioProfilePtr`, ...): one static object per class, declared as
//   S32 TypeFooDataPtr = -1;
//   static DataBlockPtrType<FooData> sTypeFooDataPtr(&TypeFooDataPtr, "TypeFooDataPtr", "FooData");
// Set by name or id: an object that is no T leaves the field null with the class's message; no
// argument or an empty one clears it; more than one argument prints the message and changes
// nothing. Shown by the datablock's name, or its id when it has none, "" when null.
#ifndef KALVO_CONSOLE_DATABLOCKPTRTYPE_H
#define KALVO_CONSOLE_DATABLOCKPTRTYPE_H

#include "console/console.h"
#include "console/simBase.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

template <class T> class DataBlockPtrType final : public ConsoleBaseType {
public:
  DataBlockPtrType(S32* id, const char* typeName, const char* className)
      : ConsoleBaseType(S32(sizeof(T*)), id, typeName), mClassName(className) {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc > 1) {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
    }
    T** slot = static_cast<T**>(data);
    *slot = nullptr;
    if (argc < 1 || !argv[0] || !argv[0][0])
      return;
    if (!Sim::findObject(argv[0], *slot))
      Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], mClassName);
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    T* block = *static_cast<T**>(data);
    char* buffer = Con::getReturnBuffer(256);
    const char* text = !block ? "" : block->getName() ? block->getName() : block->getIdString();
    dSprintf(buffer, 256, "%s", text);
    return buffer;
  }
  const char* getTypeClassName() override { return mClassName; }
  bool isDatablock() override { return true; }

private:
  const char* mClassName;
};

#endif
