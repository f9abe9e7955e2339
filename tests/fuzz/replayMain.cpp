// The replay driver: a main for the fuzz targets without libFuzzer. Every argument is a file, or
// a folder whose regular files (sorted by name; names starting with "." skipped) are each one
// input; each input is passed once to LLVMFuzzerTestOneInput. The exit status is 0 when every
// input ran (a fault ends the process through the sanitizers), 2 when an argument cannot be
// read. Missing folders count as empty, so a target without regressions needs no folder.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  size_t ran = 0;
  for (int i = 1; i < argc; i++) {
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
  printf("replay: %zu inputs\n", ran);
  return 0;
}
