// Small platform queries, the alert lines and the console device helpers.
#include "core/stringTable.h"
#include "platform/platform.h"
#include "sdk/os/os.h"

namespace Platform {

const char* getExecutableName() {
  static const char* name = nullptr;
  if (!name)
    name = StringTable->insert("Pelzor Demo");
  return name;
}

bool excludeOtherInstances(const char*) { return true; }
void enableKeyboardTranslation() {}
void disableKeyboardTranslation() {}
void setWindowLocked(bool) {}
bool openWebBrowser(const char*) { return false; }

// The alert texts are the system's own, the "AlertOKCanel" spelling included.
void AlertOK(const char* title, const char* message) {
  OSReport("AlertOK - Title: %s, Message: %s\n", title ? title : "", message ? message : "");
}

bool AlertOKCancel(const char* title, const char* message) {
  OSReport("AlertOKCanel - Title: %s, Message: %s\n", title ? title : "", message ? message : "");
  return true;
}

bool AlertRetry(const char* title, const char* message) {
  OSReport("AlertRetry - Title: %s, Message: %s\n", title ? title : "", message ? message : "");
  return true;
}

}  // namespace Platform

void colorf32Geti(const Colorf32* c, S32* four) {
  four[0] = S32(c->r * 32767.0f);
  four[1] = S32(c->g * 32767.0f);
  four[2] = S32(c->b * 32767.0f);
  four[3] = S32(c->a * 32767.0f);
}

void wiiFastMemCopy(void* dst, void* src, U32 size) {
  // The window is used as one 4 KiB buffer; numBlocks 0 means 128 blocks (4 KiB).
  constexpr U32 kStep = 4096;
  void* window = LCGetBase();
  U8* d = static_cast<U8*>(dst);
  U8* s = static_cast<U8*>(src);
  while (size >= kStep) {
    LCLoadBlocks(window, s, 0);
    LCStoreBlocks(d, window, 0);
    LCQueueWait(0);
    d += kStep;
    s += kStep;
    size -= kStep;
  }
  U32 blocks = size / 32;
  if (blocks) {
    LCLoadBlocks(window, s, blocks);
    LCStoreBlocks(d, window, blocks);
    LCQueueWait(0);
  }
}
