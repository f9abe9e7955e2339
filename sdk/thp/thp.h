// THP: the movie library's frame decoders under the movie player (src/kalvo/gui/thpPlayer.h).
//
// A movie frame holds one component per stream; these calls decode one component's bytes. Both
// take the component's size in bytes besides the console's arguments (a host addition: the
// bytes come from a file, so every read is bounded by that size and a malformed component is
// refused instead of read past).
//
// Picture planes: the Y plane is width x height bytes, U and V (width / 2) x (height / 2) each,
// all in the GPU's 8-bit intensity texture layout (GX_TF_I8: tiles of 8 x 4 texels, 32 bytes a
// tile, tiles in rows from the top left), so the player loads them as textures unchanged. Width
// and height are multiples of 16.
//
// Audio block (the stand-in's own coding of a track's sound in one frame), big-endian like the
// file: u32 channels (1 or 2), u32 sample frames n, then n frames of s16 (left then right with 2
// channels), then zero padding to the component's size. It decodes to n interleaved s16 stereo
// pairs in host order, a mono sample going to both sides.
//
// The calls keep no state between calls and may run on any thread, several at once.
#ifndef SDK_THP_H
#define SDK_THP_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of the work area THPVideoDecode takes (the player sets this much aside).
#define THP_WORK_SIZE 4096

// Results of THPVideoDecode.
#define THP_OK 0
#define THP_ERROR_BAD_ARGUMENT 1   // a null pointer, or a size not a multiple of 16 (16..1024)
#define THP_ERROR_NOT_JPEG 2       // the bytes are no decodable JPEG picture
#define THP_ERROR_UNSUPPORTED 3    // not 8-bit baseline or progressive Huffman 4:2:0 YCbCr
#define THP_ERROR_WRONG_SIZE 4     // the picture is not width x height

// Prepares the library. Returns TRUE (nothing on the host can fail).
BOOL THPInit(void);

// Decodes the JPEG picture in file[0 .. size) into the three planes (layout above) with the
// accurate integer inverse DCT. The picture must be baseline or progressive, 8-bit, Huffman
// coded, with 3 components sampled 2x2, 1x1, 1x1, and exactly width x height. `work` is the
// console's work area (THP_WORK_SIZE bytes; not written here). Returns THP_OK, or one of the
// errors above with the planes' contents unspecified (possibly partly written, never past their
// sizes). Corrupt entropy-coded data that libjpeg can resynchronise over still decodes (as a
// damaged picture), as a player expects of a stream.
s32 THPVideoDecode(const void* file, u32 size, void* tileY, void* tileU, void* tileV, void* work,
                   u32 width, u32 height);

// The sample frames n of the audio block at block[0 .. size), or -1 when it is malformed (channels
// other than 1 or 2, or the samples passing the size). Reads only the block.
s32 THPAudioCheckBlock(const void* block, u32 size);

// Decodes the audio block at block[0 .. size) into n stereo pairs at out (room for 2 n s16).
// `flag` is the console's and is ignored. Returns n, or 0 (nothing written) for a malformed block.
u32 THPAudioDecode(s16* out, const void* block, u32 size, s32 flag);

#ifdef __cplusplus
}
#endif

#endif
