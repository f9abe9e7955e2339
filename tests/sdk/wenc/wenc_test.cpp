// The speaker encoder against its decoder: packet sizes, the state's life and the error.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "sdk/wenc/wenc.h"

namespace {

// Encodes short packets and checks their sizes, then sends a sine through encoder and decoder with
// a separate state for each and measures the loss. The flag tells where a packet stands in the
// stream, and the tests check what the first and last ones do to the state. Two samples share a
// byte, so 41 samples need 21.
TEST(Wenc, SizesAndBadCalls) {
  WENCInfo info = {};
  s16 pcm[41] = {};
  u8 out[21];
  EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, pcm, 40, out), 20);
  // 0xAB leaves the low nibble non-zero, so the padding check passes only if the encoder clears
  // it.
  memset(out, 0xAB, sizeof(out));
  EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_CONT, pcm, 41, out), 21);
  EXPECT_EQ(out[20] & 15, 0) << "an odd count pads the low nibble";
  EXPECT_EQ(WENCGetEncodeData(nullptr, 0, pcm, 40, out), 0);
  EXPECT_EQ(WENCGetEncodeData(&info, 0, nullptr, 40, out), 0);
  EXPECT_EQ(WENCGetEncodeData(&info, 0, pcm, -1, out), 0);
  EXPECT_EQ(WENCGetEncodeData(&info, 0, pcm, 0, out), 0);
}

TEST(Wenc, StreamRoundTripWithinTheError) {
  WENCInfo enc = {}, dec = {};
  double errorSq = 0, signalSq = 0;
  const int packets = 50;
  for (int p = 0; p < packets; p++) {
    s16 pcm[40], back[40];
    for (int i = 0; i < 40; i++)
      pcm[i] = s16(12000.0 * sin((p * 40 + i) * 0.07));
    const u32 flag = p == 0 ? WENC_FLAG_FIRST : p == packets - 1 ? WENC_FLAG_LAST : WENC_FLAG_CONT;
    u8 packet[20];
    WENCGetEncodeData(&enc, flag, pcm, 40, packet);
    EXPECT_EQ(hostWencDecode(&dec, flag, packet, 40, back), 40);
    for (int i = 0; i < 40; i++) {
      errorSq += double(back[i] - pcm[i]) * (back[i] - pcm[i]);
      signalSq += double(pcm[i]) * pcm[i];
    }
  }
  // The ratio of the RMS error to the RMS signal, over all 50 packets.
  EXPECT_LT(sqrt(errorSq / signalSq), 0.05);
  const WENCInfo zero = {};
  EXPECT_EQ(memcmp(&enc, &zero, sizeof(zero)), 0) << "the last packet leaves the state zeroed";
  // A first packet starts from silence whatever the state held.
  s16 loud[40];
  for (s16& v : loud)
    v = 30000;
  u8 a[20], b[20];
  WENCInfo fresh = {};
  // Gives enc a used state; the next call overwrites a.
  WENCGetEncodeData(&enc, WENC_FLAG_CONT, loud, 40, a);
  WENCGetEncodeData(&enc, WENC_FLAG_FIRST, loud, 40, a);
  WENCGetEncodeData(&fresh, WENC_FLAG_FIRST, loud, 40, b);
  EXPECT_EQ(memcmp(a, b, 20), 0);
}

}  // namespace
