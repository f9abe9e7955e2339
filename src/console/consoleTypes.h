// Console data types: conversion between the text form that scripts use and a native value.
//
// Each type is one static object derived from `ConsoleBaseType` (declared with the id rule in
// platform/consoleLink.h, so that every layer can declare its types), registered at static
// initialisation on a newest-first list and entered into the type table by `initialize` (run by
// `Con::init`). Persistent fields and bound console variables name a type by its id; the id is
// also kept in a global integer named after the type (`TypeS32`, `TypeString`, ...). The sixteen
// basic types are defined in consoleTypes.cpp.
//
// Texts returned by `getData` are either the stored interned text or built in console return
// space (`Con::getReturnBuffer`), valid until the next console operation. Wrong argument counts
// hand the type's message to `Con::printf` (which does nothing as shipped) and leave the value
// alone, except where a type says otherwise.
#ifndef KALVO_CONSOLE_CONSOLETYPES_H
#define KALVO_CONSOLE_CONSOLETYPES_H

#include "platform/consoleLink.h"
#include "platform/types.h"

class SimObject;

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
