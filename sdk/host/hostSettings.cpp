// The host settings: one table of every variable the stand-in reads from the environment, walked
// once. Each row gives the variable's name, its kind (what text it takes), the accepted range or
// words, the default and where the value goes in HostSettings.
//
// An empty variable counts as unset. Any other value that the row refuses is a start-up error:
// the walk stops with a message naming the variable, and hostSettings() ends the process with
// HOST_EXIT_STATUS_BAD_SETTING before anything else has run.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>

#include <pthread.h>

#include "sdk/host/host.h"
#include "sdk/host/hostInput.h"

namespace {

enum class Kind {
  Folder,  // a host folder that must exist and be readable now
  Path,    // a host path, taken as given
  Int,     // decimal integer in [lo, hi]
  Words,   // one of the '|'-separated words of `words` (case ignored); the value is its index
};

struct Row {
  const char* name;
  Kind kind;
  long long lo, hi;   // Int: the accepted range
  const char* words;  // Words: the accepted words, in index order
  const char* suffix;  // Words: an optional suffix the value may carry (the row's store reads it)
  // Fills the default into `s` (it may depend on rows above it or on other variables).
  void (*setDefault)(HostSettings* s);
  // Stores an accepted value (`text` as given, `value` the integer or the word's index). Returns
  // false to refuse it after all (with the reason in `why`).
  bool (*store)(HostSettings* s, const char* text, long long value, const char** why);
  // Folder: the folder in force (given or default), checked either way.
  const char* (*folder)(const HostSettings* s) = nullptr;
  // The refusal (`why` of store) is a whole message that names the variable itself.
  bool wholeMessage = false;
};

void copyText(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

// Stores a path into one of the settings' path fields.
template <size_t N>
bool storePath(char (&field)[N], const char* text, const char** why) {
  if (strlen(text) >= N) {
    *why = "the path is too long";
    return false;
  }
  copyText(field, N, text);
  return true;
}

// The TV format takes an optional "-progressive" after the format.
constexpr const char* kProgressiveSuffix = "-progressive";

const Row kRows[] = {
    {"KALVO_DISC", Kind::Folder, 0, 0, nullptr, nullptr,
     [](HostSettings* s) {
       const char* src = getenv("KALVO_SOURCE_DIR");
       snprintf(s->disc, sizeof(s->disc), "%s/disc", src && *src ? src : KALVO_DEFAULT_SOURCE_DIR);
     },
     [](HostSettings* s, const char* text, long long, const char** why) {
       return storePath(s->disc, text, why);
     },
     [](const HostSettings* s) -> const char* { return s->disc; }},
    {"KALVO_NAND", Kind::Path, 0, 0, nullptr, nullptr,
     [](HostSettings* s) {
       const char* xdg = getenv("XDG_DATA_HOME");
       const char* home = getenv("HOME");
       if (xdg && *xdg)
         snprintf(s->nand, sizeof(s->nand), "%s/kalvo/nand", xdg);
       else
         snprintf(s->nand, sizeof(s->nand), "%s/.local/share/kalvo/nand",
                  home && *home ? home : "/tmp");
     },
     [](HostSettings* s, const char* text, long long, const char** why) {
       return storePath(s->nand, text, why);
     }},
    {"KALVO_LANGUAGE", Kind::Int, 1, 6, nullptr, nullptr, [](HostSettings* s) { s->language = 1; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->language = (u8)v;
       return true;
     }},
    {"KALVO_TV", Kind::Words, 0, 0, "ntsc|pal|eurgb60|mpal", kProgressiveSuffix,
     [](HostSettings* s) {
       s->tv = HOST_TV_EURGB60;
       s->progressive = FALSE;
     },
     [](HostSettings* s, const char* text, long long v, const char**) {
       s->tv = (HostTvFormat)v;
       const size_t n = strlen(text), k = strlen(kProgressiveSuffix);
       s->progressive = n > k && strcasecmp(text + n - k, kProgressiveSuffix) == 0;
       return true;
     }},
    {"KALVO_VIDEO", Kind::Words, 0, 0, "window|headless", nullptr,
     [](HostSettings* s) {
       const char* display = getenv("DISPLAY");
       const char* wayland = getenv("WAYLAND_DISPLAY");
       s->headless = !((display && *display) || (wayland && *wayland));
     },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->headless = v == 1;
       return true;
     }},
    // After KALVO_VIDEO: the default follows it.
    {"KALVO_CLOCK", Kind::Words, 0, 0, "real|virtual", nullptr,
     [](HostSettings* s) { s->virtualClock = s->headless; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->virtualClock = v == 1;
       return true;
     }},
    // The script is read and checked here, so a bad one stops the program before start-up.
    {"KALVO_INPUT", Kind::Path, 0, 0, nullptr, nullptr, [](HostSettings* s) { s->input[0] = 0; },
     [](HostSettings* s, const char* text, long long, const char** why) {
       if (!storePath(s->input, text, why))
         return false;
       static char message[1200];
       HostInputScript script;
       if (!hostInputLoadFile(text, &script, message, sizeof(message))) {
         *why = message;  // "KALVO_INPUT: file:line: reason"
         return false;
       }
       hostInputAdoptScript(&script);
       return true;
     },
     nullptr, true},
    {"KALVO_FRAMES", Kind::Int, 0, 1LL << 62, nullptr, nullptr,
     [](HostSettings* s) { s->frames = -1; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->frames = v;
       return true;
     }},
    {"KALVO_SCREENSHOT", Kind::Path, 0, 0, nullptr, nullptr,
     [](HostSettings* s) { s->screenshot[0] = 0; },
     [](HostSettings* s, const char* text, long long, const char** why) {
       return storePath(s->screenshot, text, why);
     }},
    {"KALVO_GX_RECORD", Kind::Path, 0, 0, nullptr, nullptr,
     [](HostSettings* s) { s->gxRecord[0] = 0; },
     [](HostSettings* s, const char* text, long long, const char** why) {
       return storePath(s->gxRecord, text, why);
     }},
    // Physical addresses give each arena 256 MiB of room (MEM2 starts at 0x10000000). The least
    // sizes are the smallest with which the start-up and the demo disc's first screen run: below
    // them the start-up dies of an exhausted heap (the unit heaps, the frame allocator and the
    // graphics device's buffers each need one contiguous block; the device's only in MEM2).
    {"KALVO_MEM1_MB", Kind::Int, 12, 256, nullptr, nullptr,
     [](HostSettings* s) { s->mem1Size = 24u << 20; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->mem1Size = (u32)(v << 20);
       return true;
     }},
    {"KALVO_MEM2_MB", Kind::Int, 10, 256, nullptr, nullptr,
     [](HostSettings* s) { s->mem2Size = 64u << 20; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->mem2Size = (u32)(v << 20);
       return true;
     }},
    {"KALVO_PREFAULT", Kind::Words, 0, 0, "on|off", nullptr,
     [](HostSettings* s) { s->prefault = TRUE; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->prefault = v == 0;
       return true;
     }},
    {"KALVO_CONSOLE", Kind::Words, 0, 0, "off|stderr", nullptr,
     [](HostSettings* s) { s->consoleToStderr = FALSE; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->consoleToStderr = v == 1;
       return true;
     }},
    {"KALVO_GUARD_SECONDS", Kind::Int, 1, 86400, nullptr, nullptr,
     [](HostSettings* s) { s->guardSeconds = HOST_GUARD_DEFAULT_SECONDS; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->guardSeconds = (u32)v;
       return true;
     }},
    {"KALVO_AUDIO", Kind::Words, 0, 0, "device|none", nullptr,
     [](HostSettings* s) { s->audioDevice = !s->headless; },
     [](HostSettings* s, const char*, long long v, const char**) {
       s->audioDevice = v == 0;
       return true;
     }},
    {"KALVO_AUDIO_WAV", Kind::Path, 0, 0, nullptr, nullptr,
     [](HostSettings* s) { s->audioWav[0] = 0; },
     [](HostSettings* s, const char* text, long long, const char** why) {
       return storePath(s->audioWav, text, why);
     }},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// The index of `text` (up to `len` bytes) among the '|'-separated words, or -1.
int wordIndex(const char* words, const char* text, size_t len) {
  int index = 0;
  for (const char* w = words; *w; index++) {
    const char* bar = strchr(w, '|');
    const size_t n = bar ? (size_t)(bar - w) : strlen(w);
    if (n == len && strncasecmp(w, text, len) == 0)
      return index;
    if (!bar)
      break;
    w = bar + 1;
  }
  return -1;
}

bool readableFolder(const char* path, char* why, size_t whySize) {
  DIR* d = opendir(path);
  if (!d) {
    snprintf(why, whySize, "not a folder that can be read (%s)", strerror(errno));
    return false;
  }
  errno = 0;
  const bool readable = readdir(d) != nullptr || errno == 0;
  const int err = errno;
  closedir(d);
  if (!readable)
    snprintf(why, whySize, "not a folder that can be read (%s)", strerror(err));
  return readable;
}

// Checks `text` against `row`: true with *value set, or false with the reason in `why`.
bool accept(const Row& row, const char* text, long long* value, char* why, size_t whySize) {
  switch (row.kind) {
    case Kind::Folder:
      return readableFolder(text, why, whySize);
    case Kind::Path:
      return true;
    case Kind::Int: {
      errno = 0;
      char* end = nullptr;
      const long long v = strtoll(text, &end, 10);
      if (end == text || *end || errno == ERANGE || v < row.lo || v > row.hi) {
        snprintf(why, whySize, "not a whole number from %lld to %lld", row.lo, row.hi);
        return false;
      }
      *value = v;
      return true;
    }
    case Kind::Words: {
      size_t len = strlen(text);
      const size_t k = row.suffix ? strlen(row.suffix) : 0;
      if (k && len > k && strcasecmp(text + len - k, row.suffix) == 0)
        len -= k;
      const int index = wordIndex(row.words, text, len);
      if (index < 0) {
        char list[128];
        copyText(list, sizeof(list), row.words);
        for (char* c = list; *c; c++)
          if (*c == '|')
            *c = ',';
        snprintf(why, whySize, "not one of %s%s%s%s", list, row.suffix ? " (optionally with " : "",
                 row.suffix ? row.suffix : "", row.suffix ? ")" : "");
        return false;
      }
      *value = index;
      return true;
    }
  }
  return false;
}

// Variables of the KALVO_ family that are no setting of the program: read by it for its default
// disc (KALVO_SOURCE_DIR) or by the build, test, tool and benchmark scripts, which run the
// program with their own environment. Anything else of the family is a misspelt setting.
const char* const kOtherVariables[] = {
    "KALVO_SOURCE_DIR",   "KALVO_BUILD_DIR",        "KALVO_BUILD_TYPE",
    "KALVO_CMAKE_ARGS",   "KALVO_TEST_DIRS",        "KALVO_WRITE_GOLDEN",
    "KALVO_UPDATE_GOLDEN", "KALVO_GOLDEN_DUMP",     "KALVO_WRITE_FUZZ_SEEDS",
    "KALVO_SCRIPT_BUDGET", "KALVO_NUMERIC_PROGRAMS", "KALVO_KILL_SEED",
    "KALVO_SHAPE_FRAMES_KEEP", "KALVO_REQUIRE_ORACLES",
};
// Prefixes of script families (KALVO_TEST_VERBOSE, KALVO_BENCH_FRAMES, KALVO_FUZZ_JOBS, ...).
const char* const kOtherPrefixes[] = {"KALVO_TEST_", "KALVO_BENCH_", "KALVO_FUZZ_"};

// One line on standard error for each variable of the family in the environment that is neither
// a setting nor another known variable: it is ignored, and a misspelling should not go unseen.
void warnUnknownVariables() {
  for (char** e = environ; e && *e; e++) {
    const char* eq = strchr(*e, '=');
    const size_t n = eq ? (size_t)(eq - *e) : strlen(*e);
    char name[128];
    if (n >= sizeof(name))
      continue;
    memcpy(name, *e, n);
    name[n] = 0;
    if (!hostSettingIsKnown(name))
      fprintf(stderr, "kalvo: unknown setting %s ignored\n", name);
  }
}

HostSettings gSettings;
std::atomic<bool> gSettingsRead{false};
pthread_mutex_t gSettingsLock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

extern "C" {

int hostSettingCount(void) { return kRowCount; }

const char* hostSettingName(int index) {
  return index >= 0 && index < kRowCount ? kRows[index].name : nullptr;
}

BOOL hostSettingIsKnown(const char* name) {
  if (strncmp(name, "KALVO_", 6) != 0)
    return TRUE;
  for (const Row& row : kRows)
    if (!strcmp(row.name, name))
      return TRUE;
  for (const char* other : kOtherVariables)
    if (!strcmp(other, name))
      return TRUE;
  for (const char* prefix : kOtherPrefixes)
    if (!strncmp(prefix, name, strlen(prefix)))
      return TRUE;
  return FALSE;
}

BOOL hostReadSettings(HostSettingLookup lookup, void* context, HostSettings* out, char* error,
                      u32 errorSize) {
  memset(out, 0, sizeof(*out));
  if (error && errorSize)
    error[0] = 0;
  for (const Row& row : kRows) {
    row.setDefault(out);
    const char* text = lookup ? lookup(row.name, context) : nullptr;
    const bool given = text && *text;
    char why[256] = "";
    long long value = 0;
    const char* refused = nullptr;
    bool ok = true;
    if (given)
      ok = accept(row, text, &value, why, sizeof(why)) && row.store(out, text, value, &refused);
    if (ok && !given && row.folder)
      ok = readableFolder(row.folder(out), why, sizeof(why));
    if (!ok) {
      if (refused)
        copyText(why, sizeof(why), refused);
      if (error && errorSize) {
        if (row.wholeMessage)
          copyText(error, errorSize, why);
        else if (given)
          snprintf(error, errorSize, "%s=\"%s\": %s", row.name, text, why);
        else
          snprintf(error, errorSize, "%s (unset; default \"%s\"): %s", row.name,
                   row.folder(out), why);
      }
      return FALSE;
    }
  }
  return TRUE;
}

const HostSettings* hostSettings(void) {
  if (!gSettingsRead.load(std::memory_order_acquire)) {
    pthread_mutex_lock(&gSettingsLock);
    if (!gSettingsRead.load(std::memory_order_relaxed)) {
      char error[1536];
      if (!hostReadSettings([](const char* name, void*) -> const char* { return getenv(name); },
                            nullptr, &gSettings, error, sizeof(error))) {
        fprintf(stderr, "kalvo: bad setting %s\n", error);
        fflush(stderr);
        // Nothing has started yet (the settings are read before the arenas exist): no exit hook
        // and no console thread to stop.
        _exit(HOST_EXIT_STATUS_BAD_SETTING);
      }
      warnUnknownVariables();
      gSettingsRead.store(true, std::memory_order_release);
    }
    pthread_mutex_unlock(&gSettingsLock);
  }
  return &gSettings;
}

void hostSetSettings(const HostSettings* settings) {
  pthread_mutex_lock(&gSettingsLock);
  gSettings = *settings;
  gSettingsRead.store(true, std::memory_order_release);
  pthread_mutex_unlock(&gSettingsLock);
}

}  // extern "C"
