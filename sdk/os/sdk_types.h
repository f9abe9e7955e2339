// Scalar types of the SDK stand-in's public headers.
//
// Every sdk/ header uses these lower-case names, as the console's SDK headers do; engine code uses
// its own upper-case names (src/platform/types.h). Both are the same fixed-width host types.
#ifndef SDK_TYPES_H
#define SDK_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef float f32;
typedef double f64;
typedef int BOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif
