// Command recordings: the recorder behind KALVO_GX_RECORD and the player behind tools/gxplay.
//
// File format (docs/gpu.md, "Command recordings"), every number little-endian:
//   header   "KGXR" magic, u32 version (1)
//   records  u32 type, u32 payload bytes, payload
//     1 commands  whole commands as the GPU ran them from the FIFO (host byte order, as run)
//     2 memory    u32 physical address, then the bytes the stream read there, at the moment of use
//     3 frame     u32 physical address, u32 width (pixels), u32 lines, u32 bytes a line: a display
//                 copy finished writing this video frame buffer
// A memory record comes before the command that read it, a frame record after the copy that made
// it, so replaying the records in order gives the GPU the memory it saw. A file ends after its
// last whole record; a killed program leaves a file cut inside one, which the player ends at.
//
// The recorder runs on the thread that drains the FIFO (the GPU's one user): no locking.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/gd/gpu.h"
#include "sdk/gx/gx_local.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace gx {

bool gRecording = false;

namespace {

constexpr u32 kVersion = 1;
enum RecordType : u32 { R_COMMANDS = 1, R_MEMORY = 2, R_FRAME = 3 };
// A record longer than this is refused by the player: no arena range is larger.
constexpr u32 kMaxPayload = 512u << 20;
// The largest frame a mark may name (a display copy writes at most 640 x 528; a little room).
constexpr u32 kMaxFrameSide = 1024;

FILE* gFile = nullptr;
char gPath[1024];
GdGpu* gRecGpu = nullptr;
// The bytes of the current gdRun: [gRunStart, gRunEnd), written out up to gCursor.
const u8* gCursor = nullptr;
const u8* gRunEnd = nullptr;

void putLe32(u8* p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
  p[2] = (u8)(v >> 16);
  p[3] = (u8)(v >> 24);
}
u32 getLe32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

void stopRecording(const char* why) {
  FILE* f = gFile;
  gFile = nullptr;
  gRecording = false;
  if (f) {
    if (why) fprintf(stderr, "kalvo: GPU recording %s stopped: %s\n", gPath, why);
    fclose(f);
  }
  if (gRecGpu) gdSetReadHook(gRecGpu, nullptr, nullptr);
}

// One record: header, an optional 4..16-byte head, then the body.
void writeRecord(u32 type, const u8* head, u32 headSize, const u8* body, u32 bodySize) {
  if (!gFile) return;
  u8 h[8];
  putLe32(h, type);
  putLe32(h + 4, headSize + bodySize);
  if (fwrite(h, 1, 8, gFile) != 8 || (headSize && fwrite(head, 1, headSize, gFile) != headSize) ||
      (bodySize && fwrite(body, 1, bodySize, gFile) != bodySize))
    stopRecording("the file cannot be written");
}

// Writes the commands of the current run up to `to`.
void flushCommands(const u8* to) {
  if (!gCursor || to <= gCursor || to > gRunEnd) return;
  writeRecord(R_COMMANDS, nullptr, 0, gCursor, (u32)(to - gCursor));
  gCursor = to;
}

void noteRead(u32 phys, const u8* bytes, u32 size, const u8* command, void*) {
  if (!gRecording) return;
  flushCommands(command);
  u8 head[4];
  putLe32(head, phys);
  writeRecord(R_MEMORY, head, 4, bytes, size);
}

void closeAtExit() {
  if (gFile) fflush(gFile);
  stopRecording(nullptr);
}

}  // namespace

void recordStart(GdGpu* gpu) {
  static bool tried = false;
  if (tried || !gpu) return;
  tried = true;
  const char* path = hostSettings()->gxRecord;
  if (!path[0]) return;
  snprintf(gPath, sizeof gPath, "%s", path);
  gFile = fopen(path, "wb");
  if (!gFile) {
    fprintf(stderr, "kalvo: GPU recording %s not written: the file cannot be created\n", path);
    return;
  }
  static char buffer[1 << 20];
  setvbuf(gFile, buffer, _IOFBF, sizeof buffer);
  u8 h[8] = {'K', 'G', 'X', 'R'};
  putLe32(h + 4, kVersion);
  if (fwrite(h, 1, 8, gFile) != 8) {
    stopRecording("the file cannot be written");
    return;
  }
  gRecGpu = gpu;
  gRecording = true;
  gdSetReadHook(gpu, noteRead, nullptr);
  hostAddExitHook(closeAtExit);
}

void recordRunBegin(const u8* bytes, u32 size) {
  gCursor = bytes;
  gRunEnd = bytes + size;
}

void recordRunEnd(const u8* bytes, u32 used) {
  flushCommands(bytes + used);
  gCursor = gRunEnd = nullptr;
}

void recordFrame(u32 phys, u32 width, u32 lines, u32 stride) {
  if (!gRecording) return;
  // The copy ran inside the current top-level command (a BP write, or a call of a list): the
  // mark follows that command's last byte.
  if (const u8* c = gdCurrentCommand(gRecGpu)) {
    u32 n = c[0] == 0x40 ? 9 : (c[0] == 0x61 ? 5 : 0);
    if (n && c + n <= gRunEnd) flushCommands(c + n);
  }
  u8 m[16];
  putLe32(m, phys);
  putLe32(m + 4, width);
  putLe32(m + 8, lines);
  putLe32(m + 12, stride);
  writeRecord(R_FRAME, m, 16, nullptr, 0);
  // A frame's records reach the file at once: a killed program leaves whole frames.
  if (gFile && fflush(gFile) != 0) stopRecording("the file cannot be written");
}

void recordFlush(void) {
  if (gFile && fflush(gFile) != 0) stopRecording("the file cannot be written");
}

}  // namespace gx

using namespace gx;

extern "C" {

void hostGxRecordFlush(void) { recordFlush(); }

u32 hostGxReplay(const u8* bytes, u64 size, HostGxFrameFn fn, void* user, char* message,
                 u32 messageSize) {
  char scratch[8];
  if (!message || messageSize == 0) {
    message = scratch;
    messageSize = sizeof scratch;
  }
  message[0] = 0;
  if (!bytes || size < 8 || memcmp(bytes, "KGXR", 4) != 0) {
    snprintf(message, messageSize, "not a command recording (no KGXR header)");
    return HOST_GX_REPLAY_BAD;
  }
  if (getLe32(bytes + 4) != kVersion) {
    snprintf(message, messageSize, "recording version %u is not %u", getLe32(bytes + 4), kVersion);
    return HOST_GX_REPLAY_BAD;
  }
  GdGpu* gpu = gdCreate();
  if (!gpu) {
    snprintf(message, messageSize, "out of memory");
    return HOST_GX_REPLAY_BAD;
  }
  u8* rgb = nullptr;
  u32 frames = 0, result = HOST_GX_REPLAY_WHOLE;
  u64 at = 8;
  while (at < size) {
    if (size - at < 8) {
      snprintf(message, messageSize, "cut at byte %llu inside a record header after %u frames",
               (unsigned long long)at, frames);
      result = HOST_GX_REPLAY_CUT;
      break;
    }
    u32 type = getLe32(bytes + at), len = getLe32(bytes + at + 4);
    if (len > kMaxPayload) {
      snprintf(message, messageSize, "record at byte %llu: %u bytes is beyond any arena",
               (unsigned long long)at, len);
      result = HOST_GX_REPLAY_BAD;
      break;
    }
    if (len > size - at - 8) {
      snprintf(message, messageSize, "cut at byte %llu inside a record of %u bytes after %u frames",
               (unsigned long long)at, len, frames);
      result = HOST_GX_REPLAY_CUT;
      break;
    }
    const u8* p = bytes + at + 8;
    bool bad = false;
    if (type == R_COMMANDS) {
      // Whole commands as recorded; a cut command inside one is a fault the GPU counts.
      gdRun(gpu, p, len, FALSE);
    } else if (type == R_MEMORY) {
      if (len < 4) {
        bad = true;
      } else {
        u32 phys = getLe32(p);
        void* dst = OSPhysicalToCached(phys);
        if (!dst || !OSIsArenaRange(dst, len - 4)) {
          snprintf(message, messageSize, "memory record at byte %llu: 0x%08x (%u bytes) is outside the arenas",
                   (unsigned long long)at, phys, len - 4);
          result = HOST_GX_REPLAY_BAD;
          break;
        }
        memcpy(dst, p + 4, len - 4);
      }
    } else if (type == R_FRAME) {
      if (len != 16) {
        bad = true;
      } else {
        u32 phys = getLe32(p), w = getLe32(p + 4), lines = getLe32(p + 8), stride = getLe32(p + 12);
        const void* src = OSPhysicalToCached(phys);
        if (w == 0 || lines == 0 || w > kMaxFrameSide || lines > kMaxFrameSide || (w & 1) ||
            stride < w * 2 || stride > kMaxFrameSide * 2 || !src ||
            !OSIsArenaRange(src, (u64)(lines - 1) * stride + w * 2)) {
          snprintf(message, messageSize, "frame record at byte %llu: %ux%u (%u bytes a line) at 0x%08x refused",
                   (unsigned long long)at, w, lines, stride, phys);
          result = HOST_GX_REPLAY_BAD;
          break;
        }
        u8* next = static_cast<u8*>(realloc(rgb, (size_t)w * lines * 3));
        if (!next) {
          snprintf(message, messageSize, "out of memory");
          result = HOST_GX_REPLAY_BAD;
          break;
        }
        rgb = next;
        gdXfbToRgb(static_cast<const u8*>(src), stride, w, lines, rgb);
        if (fn) fn(frames, rgb, w, lines, user);
        ++frames;
      }
    } else {
      bad = true;
    }
    if (bad) {
      snprintf(message, messageSize, "record at byte %llu: type %u with %u bytes is not known",
               (unsigned long long)at, type, len);
      result = HOST_GX_REPLAY_BAD;
      break;
    }
    at += 8 + (u64)len;
  }
  if (result == HOST_GX_REPLAY_WHOLE) snprintf(message, messageSize, "%u frames", frames);
  free(rgb);
  gdDestroy(gpu);
  return result;
}

}  // extern "C"
