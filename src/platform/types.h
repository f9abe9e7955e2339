// Basic types of the engine.
//
// Fixed-width integer and float names used by every folder. The console is a 32-bit big-endian
// machine; here the host is 64-bit little-endian, so:
//   - a value the engine keeps as an address in memory is pointer-sized (`dsize_t`, `uintptr_t`);
//   - a 32-bit field that must hold an address inside a file, wire format or GPU/DSP command holds
//     the console-style physical address (see sdk/os OSCachedToPhysical);
//   - engine file formats are little-endian and read as such (see core/endian helpers).
// `char` is unsigned (built with -funsigned-char), as on the console.
#ifndef KALVO_PLATFORM_TYPES_H
#define KALVO_PLATFORM_TYPES_H

#include <cstddef>
#include <cstdint>

typedef std::int8_t S8;
typedef std::uint8_t U8;
typedef std::int16_t S16;
typedef std::uint16_t U16;
typedef std::int32_t S32;
typedef std::uint32_t U32;
typedef std::int64_t S64;
typedef std::uint64_t U64;
typedef float F32;
typedef double F64;

typedef char UTF8;
typedef U16 UTF16;
typedef U32 UTF32;

typedef std::size_t dsize_t;

static_assert(sizeof(S64) == 8 && sizeof(F32) == 4 && sizeof(F64) == 8, "unexpected host types");

static constexpr U8 U8_MAX = 0xFF;
static constexpr U16 U16_MAX = 0xFFFF;
static constexpr U32 U32_MAX = 0xFFFFFFFFu;
static constexpr S32 S32_MAX = 0x7FFFFFFF;
static constexpr S32 S32_MIN = -S32_MAX - 1;
static constexpr F32 F32_MAX = 3.402823466e+38F;
static constexpr F32 F32_MIN = 1.175494351e-38F;

#define BIT(x) (1u << (x))

template <class T> inline constexpr T getMin(T a, T b) { return a < b ? a : b; }
template <class T> inline constexpr T getMax(T a, T b) { return a > b ? a : b; }

#endif
