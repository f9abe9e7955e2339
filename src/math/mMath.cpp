// Installing the kernel set: Math::init at library start-up and the script function mathInit.
#include "math/mMathFn.h"
#include "platform/consoleLink.h"

namespace {

// ASCII case-insensitive comparison of the extension words (the words are plain ASCII).
bool sameWord(const char* a, const char* b) {
  for (;; ++a, ++b) {
    U8 ca = (U8)*a, cb = (U8)*b;
    if (ca >= 'a' && ca <= 'z')
      ca = (U8)(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z')
      cb = (U8)(cb - 'a' + 'A');
    if (ca != cb)
      return false;
    if (ca == 0)
      return true;
  }
}

}  // namespace

void Math::init(U32 properties) {
  (void)properties;  // processor features select nothing: there is one kernel set
  Con::printf("Math Init:");
  Con::printf("   Installing Standard C extensions");
  mInstallLibrary_C();
  Con::printf(" ");
}

// Extension words other machines use to choose a kernel set are accepted and change nothing;
// "DETECT" installs at once and ends the walk.
ConsoleFunction(mathInit, void, 1, 10, "") {
  for (S32 i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!word)
      continue;
    if (sameWord(word, "DETECT")) {
      Math::init(0);
      return;
    }
    if (sameWord(word, "C") || sameWord(word, "FPU") || sameWord(word, "MMX") ||
        sameWord(word, "3DNOW") || sameWord(word, "SSE"))
      continue;
    Con::printf("Error: MathInit(): ignoring unknown math extension '%s'", word);
  }
  Math::init(0);
}
