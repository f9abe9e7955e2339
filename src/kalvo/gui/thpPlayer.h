// The movie player: one movie at a time, streamed from the disc (or read whole into memory) by a
// reader thread, its sound and pictures decoded by two decoder threads, a new frame chosen at every
// video retrace, the pictures drawn by the GPU (YUV to RGB in four texture stages) and the sound
// mixed into the console's audio output at every audio DMA period.
//
// Calling order for one movie: THPPlayerOpen -> THPPlayerCalcNeedMemory -> THPPlayerSetBuffer
// (one block of that many bytes, from MEM2: the GPU and the disc read it) -> THPPlayerPrepare ->
// THPPlayerPlay -> every frame THPPlayerDrawCurrentFrame and THPPlayerDrawDone -> THPPlayerStop
// -> THPPlayerClose, after which the block may be freed. Operations called in the wrong state
// return false (or -1, 0) and change nothing. All of them run on the main thread.
//
// Public states (THPPlayerGetState): 0 stopped, 1 prepared, 2 playing, 3 played (a movie that does
// not loop has ended), 4 paused, 5 error (a frame could not be read or decoded).
//
// Movie file (THP version 0x00011000, big-endian): a 48-byte header, a component table (count and
// 16 kind bytes: 0 video, 1 audio) followed by one information record per component, an optional
// table of frame end offsets, and the frames; each frame starts with the size of the next frame,
// an unused word and one size per component, then the components' data (the audio component,
// when there is one, holding one block per track). docs/decisions-movies.md has the tables.
#ifndef KALVO_KALVO_GUI_THPPLAYER_H
#define KALVO_KALVO_GUI_THPPLAYER_H

#include "platform/types.h"
#include "sdk/gx/gx.h"

struct THPVideoInfo {
  U32 xSize, ySize, videoType;
};
struct THPAudioInfo {
  U32 sndChannels, sndFrequency, sndNumSamples, sndNumTracks;
};

// Once at start-up, after the audio interface (and, with audioSystem 1, the AX library) started.
// audioSystem 1: the player mixes into AX's output, chaining in front of its DMA callback (false
// when none was installed); 0: the player drives the audio DMA itself.
bool THPPlayerInit(S32 audioSystem);
// Disables the locked cache and gives the audio DMA callback back.
void THPPlayerQuit();
// Opens a movie and reads its header and component information. False when the player is not
// initialised, a movie is open, the file is missing, a read cannot be started, or the header is
// not one this player plays (magic, version, components, and a header that cannot fit its file).
bool THPPlayerOpen(const char* path, S32 onMemory);
bool THPPlayerClose();
// Bytes of working memory the open movie needs (0 when none is open).
U32 THPPlayerCalcNeedMemory();
bool THPPlayerSetBuffer(void* block);
// Starts the threads at startFrame (0 the first; others need the file's frame offset table),
// with playFlag bit 0 = loop, and waits until the first frame is decoded.
bool THPPlayerPrepare(S32 startFrame, S32 playFlag, S32 audioTrack);
bool THPPlayerPlay();
void THPPlayerStop();
bool THPPlayerPause();
// While paused, steps to the next frame; true when a picture or a sound frame was skipped.
bool THPPlayerSkip();
// Draws the shown frame into the rectangle; its index in the file, or -1 when none is shown.
S32 THPPlayerDrawCurrentFrame(const GXRenderModeObj* rmode, S32 x, S32 y, S32 width, S32 height);
// Waits for the GPU, then gives the texture sets taken off the screen back to the decoder.
void THPPlayerDrawDone();
bool THPPlayerGetVideoInfo(THPVideoInfo* out);
bool THPPlayerGetAudioInfo(THPAudioInfo* out);
F32 THPPlayerGetFrameRate();
U32 THPPlayerGetTotalFrame();
// While playing: the shown frame's number + the start frame (start frame - 1 before the first),
// counting on across loops; 0 otherwise.
S32 THPPlayerGetCurrentFrame();
// The public state. (An S32: the graphics and input layers' hooks take it so.)
S32 THPPlayerGetState();
// Volume 0..127 reached over `milliseconds` (0..60,000); movies with sound only.
bool THPPlayerSetVolume(S32 volume, S32 milliseconds);
// The volume, truncated; -1 when no movie is open.
S32 THPPlayerGetVolume();
// 0 mono, 1 stereo; larger values are ignored.
void THPPlayerSetSoundMode(U32 mode);
U32 THPPlayerGetSoundMode();
// Gives the retrace callback back to the one before the player's, and takes it again.
void THPPlayerSuspend();
void THPPlayerResume();
// Benchmarks only: the audio callback's mixing of `pairs` stereo pairs of decoded movie sound
// `movie` at volume 0..127 (no ramp) in sound mode 0 or 1, added to `source` (null: silence),
// into `destination`, through the player's own loop; no player state is read or changed.
void THPPlayerMixForBench(S16* destination, const S16* movie, const S16* source, U32 pairs, S32 volume,
                          U32 soundMode);

// The GPU steps of drawing: state for the conversion, one quad of the three planes, and the
// graphics device's state given back (it resends everything before its next draw).
void THPGXYuv2RgbSetup(const GXRenderModeObj* rmode);
void THPGXYuv2RgbDraw(void* yTexture, void* uTexture, void* vTexture, S16 x, S16 y,
                      S16 textureWidth, S16 textureHeight, S16 polygonWidth, S16 polygonHeight);
void THPGXRestore();

#endif
