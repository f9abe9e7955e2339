// Closed-form real-root solvers for polynomials of degree 2, 3 and 4, in single precision.
//
// Each returns the number of real roots and writes them to x[0 .. count-1] in ascending order;
// the caller provides room for 2, 3 or 4 values, and slots past the count are set to 0. A
// degenerate leading coefficient falls through to the lower degree. A value counts as zero when
// it lies strictly between -1e-8 and 1e-8. A double root of the quadratic and a double or triple
// root of the cubic are reported once; the quartic can report 0 twice (its constant-term-zero
// branch adds the root 0 to the cubic's roots).
//
// Like the kernels, the solvers are reached through pointers statically set to the portable
// versions (the `_c` functions); they call one another only through the pointers.
#ifndef KALVO_MATH_MSOLVER_H
#define KALVO_MATH_MSOLVER_H

#include "platform/types.h"

// a x^2 + b x + c = 0; x has room for 2.
extern U32 (*mSolveQuadratic)(F32 a, F32 b, F32 c, F32* x);
// a x^3 + b x^2 + c x + d = 0; x has room for 3.
extern U32 (*mSolveCubic)(F32 a, F32 b, F32 c, F32 d, F32* x);
// a x^4 + b x^3 + c x^2 + d x + e = 0; x has room for 4.
extern U32 (*mSolveQuartic)(F32 a, F32 b, F32 c, F32 d, F32 e, F32* x);

U32 mSolveQuadratic_c(F32 a, F32 b, F32 c, F32* x);
U32 mSolveCubic_c(F32 a, F32 b, F32 c, F32 d, F32* x);
U32 mSolveQuartic_c(F32 a, F32 b, F32 c, F32 d, F32 e, F32* x);

#endif
