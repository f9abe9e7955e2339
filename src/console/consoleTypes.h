// Console data types: conversion between the text form that scripts use and a native value.
//
// Each type is one static object derived from `ConsoleBaseType`, registered at static
// initialisation on a newest-first list and entered into the type table by `initialize` (run by
// `Con::init`). Persistent fields and bound console variables name a type by its id; the id is
// also kept in a global integer named after the type (`TypeS32`, `TypeString`, ...).
//
// Id rule: the sixteen basic types of this file have the fixed ids 0 to 15 (their globals are
// constant-initialised, so they hold the right value even before static construction runs);
// every other type takes the next id from 16 up in its construction order. This keeps the basic
// ids independent of the order in which the linker runs static initialisers.
//
// Element sizes are the host's `sizeof` of the native value (a text pointer is 8 bytes here, a
// `Vector` 16), since fields are addressed as data + index * size in host memory.
//
// Texts returned by `getData` are either the stored interned text or built in console return
// space (`Con::getReturnBuffer`), valid until the next console operation. Wrong argument counts
// hand the type's message to `Con::printf` (which does nothing as shipped) and leave the value
// alone, except where a type says otherwise.
#ifndef KALVO_CONSOLE_CONSOLETYPES_H
#define KALVO_CONSOLE_CONSOLETYPES_H

#include "platform/types.h"

class SimObject;

// A set of 32 flag bits (the flag of a persistent field; the bits a `TypeFlag` field controls).
class BitSet32 {
public:
  constexpr BitSet32(U32 bits = 0) : mBits(bits) {}
  constexpr operator U32() const { return mBits; }
  bool test(U32 mask) const { return (mBits & mask) != 0; }
  void set(U32 mask) { mBits |= mask; }
  void clear(U32 mask) { mBits &= ~mask; }

private:
  U32 mBits;
};

// An enumeration of (value, name) pairs for the enum and flag types.
struct EnumTable {
  struct Enums {
    S32 index;
    const char* label;
  };
  S32 size;
  const Enums* table;

  EnumTable(S32 sSize, const Enums* sTable) : size(sSize), table(sTable) {}
};

class ConsoleBaseType {
public:
  // Takes the next free id (16 and up), stores it through idPtr and links the type into the list.
  ConsoleBaseType(S32 size, S32* idPtr, const char* typeName);
  virtual ~ConsoleBaseType() = default;

  // Parses argv into the native value at data.
  virtual void setData(void* data, S32 argc, const char** argv, const EnumTable* table,
                       BitSet32 flag) = 0;
  // The text form of the native value at data (never null).
  virtual const char* getData(void* data, const EnumTable* table, BitSet32 flag) = 0;
  // A short class word for the documentation dump.
  virtual const char* getTypeClassName() = 0;
  virtual bool isDatablock() { return false; }
  // A transformation applied to a text before a field is set; the base returns it unchanged.
  virtual const char* prepData(const char* data, char* buffer, U32 bufferLen) { return data; }

  // Sizes the type table to the type count plus one and enters every listed type at its id.
  static void initialize();
  // The type of id, or null for an id that no type holds (a caller error, refused quietly).
  static ConsoleBaseType* getType(S32 typeID);
  static ConsoleBaseType* getListHead() { return smListHead; }
  static S32 getTypeCount() { return smConsoleTypeCount; }

  ConsoleBaseType* getListNext() const { return mListNext; }
  S32 getTypeID() const { return mTypeID; }
  S32 getTypeSize() const { return mTypeSize; }
  const char* getTypeName() const { return mTypeName; }

protected:
  // The basic types of consoleTypes.cpp only: a fixed id below 16.
  ConsoleBaseType(S32 size, S32* idPtr, const char* typeName, S32 fixedId);

private:
  void link(S32 size, S32* idPtr, const char* typeName, S32 id);

  ConsoleBaseType* mListNext;
  S32 mTypeID;
  S32 mTypeSize;
  const char* mTypeName;

  static ConsoleBaseType* smListHead;
  static S32 smConsoleTypeCount;
};

// Ids of the basic types, fixed as listed.
enum : S32 { kConsoleBasicTypeCount = 16 };
extern S32 TypeString;          // 0  const char*, interned case-insensitively
extern S32 TypeCaseString;      // 1  const char*, interned case-sensitively
extern S32 TypeFilename;        // 2  const char*, script-relative name expanded, then interned
extern S32 TypeS8;              // 3  one byte, read back unsigned
extern S32 TypeS32;             // 4
extern S32 TypeS32Vector;       // 5  Vector<S32>
extern S32 TypeF32;             // 6
extern S32 TypeF32Vector;       // 7  Vector<F32>
extern S32 TypeBool;            // 8
extern S32 TypeBoolVector;      // 9  Vector<bool>
extern S32 TypeEnum;            // 10 S32 named through an EnumTable
extern S32 TypeFlag;            // 11 S32 whose bits of the field's flag are set or cleared
extern S32 TypeColorF;          // 12 four F32: red, green, blue, alpha
extern S32 TypeColorI;          // 13 four U8: red, green, blue, alpha
extern S32 TypeSimObjectPtr;    // 14 SimObject*, shown by name or id
extern S32 TypeSimObjectName;   // 15 SimObject*, shown by name only
// Not a type of its own: the byte type above, whose text is the byte read as unsigned.
extern S32 TypeU8;

// Checks a field's value after it was stored and clamps it into range; never rejects.
class TypeValidator {
public:
  S32 fieldIndex = 0;  // the validated field's index in its class's field list (set by addFieldV)

  virtual ~TypeValidator() = default;
  virtual void validateType(SimObject* object, void* data) = 0;

  // Formats the message (cut at 1,024 bytes) and warns with the class, object and field names.
  void consoleError(SimObject* object, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
};

class FRangeValidator : public TypeValidator {
public:
  F32 minV, maxV;
  FRangeValidator(F32 minValue, F32 maxValue) : minV(minValue), maxV(maxValue) {}
  void validateType(SimObject* object, void* data) override;
};

class IRangeValidator : public TypeValidator {
public:
  S32 minV, maxV;
  IRangeValidator(S32 minValue, S32 maxValue) : minV(minValue), maxV(maxValue) {}
  void validateType(SimObject* object, void* data) override;
};

// Divides the stored integer by factor (signed, quotient stored), then checks and clamps it.
class IRangeValidatorScaled : public TypeValidator {
public:
  S32 minV, maxV, factor;
  IRangeValidatorScaled(S32 scaleFactor, S32 minValue, S32 maxValue)
      : minV(minValue), maxV(maxValue), factor(scaleFactor) {}
  void validateType(SimObject* object, void* data) override;
};

#endif
