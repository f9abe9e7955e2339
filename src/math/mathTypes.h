// Console data types of the math values: the text forms through which persistent fields and
// bound console variables of points, rectangles, matrices and boxes are read and written.
//
// Integers are written "%d" and floats "%g", components separated by one space. A single text
// argument is parsed with dSscanf, so components the text does not supply keep their previous
// values (except where a type presets them); separate arguments must come in the exact count the
// type states, otherwise the type's message goes to Con::printf and the value is left alone.
// Two types work on a whole MatrixF: TypeMatrixPosition (column 3 and element 15) and
// TypeMatrixRotation (the 3x3 part as axis and angle, the angle in degrees).
//
// The ids are taken at static construction (16 and up, see console/consoleTypes.h).
#ifndef KALVO_MATH_MATHTYPES_H
#define KALVO_MATH_MATHTYPES_H

#include "platform/types.h"

extern S32 TypePoint2I;
extern S32 TypePoint2F;
extern S32 TypePoint3F;
extern S32 TypePoint4F;
extern S32 TypeRectI;
extern S32 TypeRectF;
extern S32 TypeMatrixPosition;
extern S32 TypeMatrixRotation;
extern S32 TypeBox3F;

#endif
