// The main of every fuzz program. `fuzz_<target> --replay ARG...` replays: every argument is a
// file, or a folder whose regular files (sorted by name; names starting with "." skipped) are each
// one input; each input is passed once to LLVMFuzzerTestOneInput. Missing folders count as empty,
// so a target without regressions needs no folder. Any other command line goes to libFuzzer's
// driver in the libFuzzer build (KALVO_FUZZ_ENGINE); the other sanitizer build only replays.
//
// Exit status of a replay: 0 when every input ran and the replay was not empty, 1 when no input
// ran or the target refused every input it judged (fuzz::verdict), 2 when an argument cannot be
// read; a fault ends the process through the sanitizers. It prints how many inputs ran and how
// many the target's reader accepted.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
#if KALVO_FUZZ_ENGINE
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const uint8_t* data, size_t size));
#endif

namespace {

size_t gJudged = 0;    // inputs a target gave a verdict on
size_t gAccepted = 0;  // of those, the ones its reader accepted

bool runFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // A copy of exactly the input's size, so a read past its end is seen by the sanitizer.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
  return true;
}

int replay(int argc, char** argv) {
  size_t ran = 0;
  for (int i = 0; i < argc; i++) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(arg, ec))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
          files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        if (!runFile(f))
          return 2;
        ran++;
      }
    } else if (std::filesystem::exists(arg, ec)) {
      if (!runFile(arg))
        return 2;
      ran++;
    }
  }
  if (gJudged)
    printf("replay: %zu inputs, %zu of %zu judged accepted\n", ran, gAccepted, gJudged);
  else
    printf("replay: %zu inputs\n", ran);
  if (ran == 0) {
    fprintf(stderr, "replay: no input to replay\n");
    return 1;
  }
  if (gJudged && gAccepted == 0) {
    fprintf(stderr, "replay: the reader accepted none of the inputs\n");
    return 1;
  }
  return 0;
}

}  // namespace

// Called by a target (fuzz::verdict) once per input whose acceptance it can tell.
extern "C" void kalvoFuzzVerdict(int accepted) {
  gJudged++;
  if (accepted)
    gAccepted++;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--replay") == 0)
    return replay(argc - 2, argv + 2);
#if KALVO_FUZZ_ENGINE
  return LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput);
#else
  return replay(argc - 1, argv + 1);
#endif
}
