// WENC: the encoder of the remotes' speaker streams.
//
// 16-bit PCM at 6,000 samples/s becomes 4-bit ADPCM, two samples a byte (the earlier sample in
// the high nibble): 40 samples make one 20-byte speaker packet. The code is this stand-in's own:
// each sample's difference from a running prediction is quantised to a sign and three magnitude
// bits of an adaptive step (89 steps from 7 to 32,767, moved by -1 to +8 per code), so the
// decoder (hostWencDecode, for tests) follows the encoder exactly. unverified: the console
// remote's own decoder is not modelled; what matters here is the packet size and the state's
// life (first, continuing, last packet).
//
// Thread safety: any thread; each stream's WENCInfo belongs to one caller.
#ifndef SDK_WENC_H
#define SDK_WENC_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The encoder's state of one stream (32 bytes): zero it before the first packet.
typedef struct WENCInfo {
  u8 data[32];
} WENCInfo;

#define WENC_FLAG_FIRST 0  // the first packet: the state starts from silence
#define WENC_FLAG_CONT 1   // a continuing packet
#define WENC_FLAG_LAST 2   // the stream's last packet (the state then starts over)

// Encodes `samples` (0 or more; an odd count pads the last byte's low nibble with 0) into
// adpcmData ((samples + 1) / 2 bytes). Returns the bytes written; 0 for null pointers or a
// negative count.
s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcmData, s32 samples, u8* adpcmData);

// Host: decodes what WENCGetEncodeData made with the same flag sequence (its own state in `info`,
// zeroed before the first packet). Returns the samples written.
s32 hostWencDecode(WENCInfo* info, u32 flag, const u8* adpcmData, s32 samples, s16* pcmData);

#ifdef __cplusplus
}
#endif

#endif
