// Numeric constants of the engine's math, single and double precision.
#ifndef KALVO_MATH_MCONSTANTS_H
#define KALVO_MATH_MCONSTANTS_H

#include "platform/types.h"

static constexpr F64 M_PI_D = 3.14159265358979323846;
static constexpr F64 M_2PI_D = 2.0 * M_PI_D;
static constexpr F32 M_PI_F = 3.14159265358979323846f;
static constexpr F32 M_2PI_F = 6.28318530717958647692f;
static constexpr F32 M_HALFPI_F = 1.57079632679489661923f;
static constexpr F32 M_SQRTHALF_F = 0.70710678118654752440f;
// Single-precision pi/180: the factor the random-direction code uses for degrees.
static constexpr F32 M_DEG2RAD_F = 0.017453292f;

// Tolerance of the point and vector tests (isZero, equal, normalizeSafe).
static constexpr F32 POINT_EPSILON = 0.0001f;

#endif
