// FlashStream: the save files' checks and dialogs, their creation and deletion, the stream over
// one file, and the deferred set-up that a script requests. The banner is flashBanner.cpp.
#include "shell/flashStream.h"

#include <string.h>
#include <strings.h>

#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"
#include "sdk/os/os.h"
#include "shell/shell_local.h"

Vector<FlashStreamEntry> FlashStream::smEntryList;
S32 FlashStream::smSizeCheckState = 0;

namespace {

constexpr const char kBannerName[] = "banner.bin";
constexpr U32 kPermissions = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE;

FlashPictureSource sPictures = {};
FlashProfileHooks sProfiles = {};

inline U32 roundUp32(U32 n) { return U32((U64(n) + 31) & ~U64(31)); }

// A NAND transfer buffer: 32-byte aligned, from the top of the heap, released with the scope.
class TransferBuffer {
public:
  explicit TransferBuffer(U32 size)
      : mData(static_cast<U8*>(_wiiAllocEx(size ? size : 32, true, __FILE__, __LINE__))) {}
  ~TransferBuffer() { _wiiFree(mData, __FILE__, __LINE__); }
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;
  U8* data() const { return mData; }

private:
  U8* mData;
};

// The reset and power buttons while the damaged-memory popup is up: they do nothing.
void ignoreButton() {}

const char* damagedMemoryText() { return wiiGetNANDMessage(13); }

// The damaged-memory popup with the buttons disabled. On the console it never closes; here it
// returns only when no popup could be kept up.
void showDamagedMemoryPopup() {
  OSSetResetCallback(ignoreButton);
  OSSetPowerCallback(ignoreButton);
  wiiGuiMessageBoxPopup(getTitleName(), damagedMemoryText);
}

// A yes/no question; a box that could not be shown counts as `missing`, with an error line.
S32 askYesNo(S32 key, S32 missing) {
  S32 answer = wiiGuiMessageBoxYesNo(getTitleName(), wiiGetNANDMessage(key));
  if (answer == 0) {
    Con::errorf("FlashStream - no message box for \"%s\": continuing without saving",
                wiiGetNANDMessage(key));
    return missing;
  }
  return answer;
}

// The NAND path of a name in the home directory; false when it does not fit.
bool homePath(const char* name, char* out) {
  char home[NAND_MAX_PATH];
  if (NANDGetHomeDir(home) != NAND_RESULT_OK)
    return false;
  return dSprintf(out, NAND_MAX_PATH, "%s/%s", home, name) < NAND_MAX_PATH;
}

// Flash is not used for this run: every later open fails, and the game is told that it cannot
// save, so that it does not report saves that can never happen.
void continueWithoutSaving() {
  if (sProfiles.clearCanSave)
    sProfiles.clearCanSave();
  FlashStream::smSizeCheckState = 2;
}

// The no-space dialog of the first run: returns false (continue without saving); leaving for the
// data management screen does not return.
bool handleNoSpace(U32 blocks, U32 answer, bool callFailed) {
  char text[1024];
  if (!callFailed && (answer & (NAND_CHECK_HOME_NO_SPACE | NAND_CHECK_SYS_NO_SPACE)))
    dSprintf(text, sizeof(text), wiiGetNANDMessage(1), (S32)((blocks + 7) / 8));
  else
    dSprintf(text, sizeof(text), "%s", wiiGetNANDMessage(4));
  wiiGuiMessageBoxOk(getTitleName(), text);
  for (;;) {
    if (askYesNo(2, 1) == 1) {
      continueWithoutSaving();
      return false;
    }
    if (askYesNo(3, 0) == 1)
      wiiReturnToDataManager();
  }
}

}  // namespace

void flashSetPictureSource(const FlashPictureSource* source) {
  sPictures = source ? *source : FlashPictureSource{};
}

void flashSetProfileHooks(const FlashProfileHooks* hooks) {
  sProfiles = hooks ? *hooks : FlashProfileHooks{};
}

// ---- The checks -----------------------------------------------------------------------------------

bool FlashStream::init(Vector<FlashStreamEntry>& entries) {
  if (smSizeCheckState == 2)
    return false;
  smEntryList = entries;
  smEntryList.push_back(FlashStreamEntry{kBannerName, NAND_BANNER_SIZE});

  U32 missing = 0;
  for (U32 i = 0; i < smEntryList.size(); i++) {
    U8 type;
    if (NANDGetType(smEntryList[i].name, &type) == NAND_RESULT_NOEXISTS)
      missing++;
  }

  bool corrupt = false;
  if (missing == smEntryList.size()) {
    U32 blocks = 0;
    for (U32 i = 0; i < smEntryList.size(); i++)
      blocks += (smEntryList[i].size + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE;
    U32 answer = 0;
    S32 rc = NANDCheck(blocks, smEntryList.size(), &answer);
    if (rc != NAND_RESULT_OK || answer != 0)
      return handleNoSpace(blocks, answer, rc != NAND_RESULT_OK);
    corrupt = !createInitial();
  } else {
    for (U32 i = 0; i < smEntryList.size() && !corrupt; i++) {
      NANDFileInfo file;
      if (NANDOpen(smEntryList[i].name, &file, NAND_ACCESS_RW) != NAND_RESULT_OK) {
        corrupt = true;
        break;
      }
      U32 length = 0;
      bool bad = NANDGetLength(&file, &length) != NAND_RESULT_OK ||
                 length != smEntryList[i].size;
      if (NANDClose(&file) != NAND_RESULT_OK)
        bad = true;
      corrupt = bad;
    }
  }
  if (corrupt)
    return handleCorrupt();
  smSizeCheckState = 1;
  return true;
}

bool FlashStream::handleCorrupt() {
  for (;;) {
    wiiGuiMessageBoxOk(getTitleName(), wiiGetNANDMessage(10));
    if (askYesNo(11, 1) == 1) {
      continueWithoutSaving();
      return false;
    }
    if (askYesNo(12, 2) != 1)
      continue;
    deleteAll();
    if (createInitial()) {
      smSizeCheckState = 1;
      return true;
    }
    showDamagedMemoryPopup();
    // Only a popup that could not be kept up returns here: flash is not used for this run.
    continueWithoutSaving();
    return false;
  }
}

bool FlashStream::createInitial() {
  for (U32 i = 0; i < smEntryList.size(); i++) {
    const FlashStreamEntry& e = smEntryList[i];
    if (NANDCreate(e.name, kPermissions, 0) != NAND_RESULT_OK)
      return false;
    NANDFileInfo file;
    if (NANDOpen(e.name, &file, NAND_ACCESS_RW) != NAND_RESULT_OK)
      return false;
    bool ok;
    {
      TransferBuffer zeros(roundUp32(e.size));
      memset(zeros.data(), 0, e.size);
      ok = NANDWrite(&file, zeros.data(), e.size) >= 0;
    }
    U32 length = 0;
    if (ok && NANDGetLength(&file, &length) != NAND_RESULT_OK)
      ok = false;
    else if (ok && length != e.size) {
      Con::warnf("FlashStream::createInitial - file size doesn't match (%d vs %d)", (S32)length,
                 (S32)e.size);
      ok = false;
    }
    if (!ok) {
      NANDClose(&file);
      NANDDelete(e.name);
      return false;
    }
    if (NANDClose(&file) != NAND_RESULT_OK) {
      NANDDelete(e.name);
      return false;
    }
  }
  return true;
}

void FlashStream::deleteAll() {
  char home[NAND_MAX_PATH];
  if (NANDGetHomeDir(home) != NAND_RESULT_OK || NANDChangeDir(home) != NAND_RESULT_OK)
    return;
  U32 count = 0;
  if (NANDReadDir(home, nullptr, &count) != NAND_RESULT_OK || count == 0)
    return;
  const U32 bytes = roundUp32(count * (NAND_MAX_NAME + 1));
  TransferBuffer names(bytes);
  memset(names.data(), 0, bytes);
  if (NANDReadDir(home, reinterpret_cast<char*>(names.data()), &count) != NAND_RESULT_OK)
    return;
  const char* name = reinterpret_cast<const char*>(names.data());
  for (U32 i = 0; i < count; i++, name += strlen(name) + 1) {
    Con::printf("Deleting %s...", name);
    // By its full path in the home directory, so nothing outside it is ever named.
    char path[NAND_MAX_PATH];
    S32 rc = homePath(name, path) ? NANDDelete(path) : NAND_RESULT_INVALID;
    if (rc != NAND_RESULT_OK)
      Con::warnf(" -> failed: %d", rc);
  }
}

// ---- The stream -----------------------------------------------------------------------------------

FlashStream::FlashStream() : mCaps(0), mPosition(0), mEntry(nullptr) {
  memset(&mFile, 0, sizeof(mFile));
}

FlashStream::~FlashStream() { close(); }

bool FlashStream::open(const char* name, AccessMode mode) {
  if (mCaps)
    close();
  if (!name)
    name = "";
  Con::printf("Opening %s with mode %d", name, (S32)mode);
  if (smSizeCheckState == 0) {
    Con::warnf("FlashStream::open - need to run FlashStream::init before accessing flash");
    return false;
  }
  if (smSizeCheckState == 2) {
    Con::warnf("FlashStream::open - size check failed, can't access flash");
    return false;
  }
  mEntry = nullptr;
  for (U32 i = 0; i < smEntryList.size(); i++)
    if (strcasecmp(smEntryList[i].name, name) == 0) {
      mEntry = &smEntryList[i];
      break;
    }
  if (!mEntry)
    Con::warnf("FlashStream::open - %s was not specified in FlashStream::init", name);
  else
    name = mEntry->name;  // the flash compares bytes: a declared file is opened by its own name

  U32 caps;
  U8 access;
  if (mode == Read) {
    caps = ReadCapability | PositionCapability;
    access = NAND_ACCESS_READ;
  } else if (mode == Write) {
    caps = WriteCapability | PositionCapability;
    access = NAND_ACCESS_RW;
  } else {
    caps = ReadCapability | WriteCapability | PositionCapability;
    access = NAND_ACCESS_RW;
  }

  S32 rc = NANDOpen(name, &mFile, access);
  if (rc == NAND_RESULT_NOEXISTS) {
    Con::printf("-> WARNING: file doesn't exist (check FlashStream::init)");
    char dir[NAND_MAX_PATH];
    dStrncpy(dir, name, sizeof(dir) - 1);
    dir[sizeof(dir) - 1] = 0;
    char* slash = strrchr(dir, '/');
    if (slash && slash != dir) {
      *slash = 0;
      // A directory that already exists is what the file needs, not a failure.
      S32 made = NANDCreateDir(dir, kPermissions, 0);
      if (made != NAND_RESULT_OK && made != NAND_RESULT_EXISTS) {
        showError(made);
        return false;
      }
    }
    rc = NANDCreate(name, kPermissions, 0);
    if (rc != NAND_RESULT_OK) {
      Con::printf("-> Failed to create");
      showError(rc);
      return false;
    }
    rc = NANDOpen(name, &mFile, access);
    if (rc != NAND_RESULT_OK) {
      Con::printf("-> Failed to open");
      showError(rc);
      return false;
    }
  } else if (rc == NAND_RESULT_ECC_CRIT || rc == NAND_RESULT_AUTHENTICATION) {
    if (!handleCorrupt())
      return false;
    rc = NANDOpen(name, &mFile, access);
    if (rc != NAND_RESULT_OK) {
      Con::printf("-> Failed to open recreated corrupt file");
      showError(rc);
      return false;
    }
  } else if (rc != NAND_RESULT_OK) {
    showError(rc);
    return false;
  }
  mCaps = caps;
  mPosition = 0;
  setStatus(Ok);
  Con::printf("-> Success (size %d)", (S32)getStreamSize());
  return true;
}

void FlashStream::checkDeclaredSize() {
  if (!mEntry)
    return;
  U32 size = getStreamSize();
  if (size != mEntry->size)
    Con::warnf("FlashStream - %s changed size from %d to %d", mEntry->name, (S32)mEntry->size,
               (S32)size);
}

void FlashStream::close() {
  if (!mCaps)
    return;
  checkDeclaredSize();
  S32 rc = NANDClose(&mFile);
  mCaps = 0;
  if (rc != NAND_RESULT_OK)
    showError(rc);
}

bool FlashStream::startTransfer(Capability capability, U32 size) {
  if (!(mCaps & capability)) {
    setStatus(IllegalCall);
    return false;
  }
  if (size == 0)
    return false;
  if (NANDSeek(&mFile, (S32)mPosition, NAND_SEEK_SET) < 0) {
    setStatus(UnknownError);
    return false;
  }
  return true;
}

bool FlashStream::_read(U32 size, void* dest) {
  if (!startTransfer(ReadCapability, size))
    return size == 0 && hasCapability(ReadCapability);
  const U32 asked = roundUp32(size);
  TransferBuffer buffer(asked);
  S32 got = NANDRead(&mFile, buffer.data(), asked);
  if (got < 0) {
    showError(got);
    return false;
  }
  U32 copied = (U32)got < size ? (U32)got : size;
  memcpy(dest, buffer.data(), copied);
  mPosition += copied;
  if (copied < size) {
    // The end of the file: what it held, then zeros, reported as the short read it is.
    memset(static_cast<U8*>(dest) + copied, 0, size - copied);
    setStatus(EOS);
    return false;
  }
  return true;
}

bool FlashStream::_write(U32 size, const void* src) {
  if (!startTransfer(WriteCapability, size))
    return size == 0 && hasCapability(WriteCapability);
  S32 put;
  {
    TransferBuffer buffer(roundUp32(size));
    memcpy(buffer.data(), src, size);
    put = NANDWrite(&mFile, buffer.data(), size);
  }
  if (put < 0) {
    showError(put);
    return false;
  }
  mPosition += (U32)put < size ? (U32)put : size;
  checkDeclaredSize();
  if ((U32)put < size) {
    setStatus(IOError);
    return false;
  }
  return true;
}

bool FlashStream::setPosition(U32 position) {
  if (position < getStreamSize()) {
    mPosition = position;
    return true;
  }
  setStatus(UnknownError);
  return false;
}

U32 FlashStream::getStreamSize() {
  U32 length = 0;
  S32 rc = NANDGetLength(&mFile, &length);
  if (rc != NAND_RESULT_OK) {
    showError(rc);
    return 0;
  }
  return length;
}

void FlashStream::showError(S32 nandResult) {
  setStatus(UnknownError);
  switch (nandResult) {
    case NAND_RESULT_ECC_CRIT:
    case NAND_RESULT_AUTHENTICATION:
      wiiGuiMessageBoxOk(getTitleName(), wiiGetNANDMessage(10));
      wiiReturnToMenu();
    case NAND_RESULT_CORRUPT:
    case NAND_RESULT_MAXBLOCKS:
    case NAND_RESULT_MAXFILES:
      showDamagedMemoryPopup();
      wiiReturnToMenu();
    default:
      return;
  }
}

// ---- The deferred set-up --------------------------------------------------------------------------

void flashStreamDeferredInit() {
  // 1. The banner's pictures: "NandIcon/wii" and the icons base1 .. base8 (base%d.ext when the
  // base name carries an extension).
  static const char kIconBase[] = "NandIcon/k3wii";
  FlashPicture banner = {};
  FlashPicture icons[NAND_BANNER_ICON_MAX] = {};
  if (sPictures.load) {
    sPictures.load("NandIcon/wii", &banner);
    char base[64];
    dSprintf(base, sizeof(base), "%s", kIconBase);
    char* dot = strchr(base, '.');
    const char* ext = dot ? dot + 1 : nullptr;
    if (dot)
      *dot = 0;
    for (S32 i = 0; i < NAND_BANNER_ICON_MAX; i++) {
      char name[96];
      if (ext)
        dSprintf(name, sizeof(name), "%s%d.%s", base, i + 1, ext);
      else
        dSprintf(name, sizeof(name), "%s%d", base, i + 1);
      sPictures.load(name, &icons[i]);
    }
  }
  // 2. A new request made from a dialog below starts the set-up again at a later step.
  g_needFlashInit = false;
  // 3. The profiles, then the checks.
  Vector<FlashStreamEntry> entries;
  for (U32 i = 0; i < sProfiles.fileCount; i++)
    entries.push_back(FlashStreamEntry{sProfiles.fileNames[i], sProfiles.fileSize});
  if (FlashStream::init(entries)) {
    FlashStream::AnimationSpeed speeds[NAND_BANNER_ICON_MAX];
    for (auto& s : speeds)
      s = FlashStream::AnimNormal;
    FlashStream::writeBanner(getTitleName(), "", banner, icons, speeds, FlashStream::AnimLoop);
  }
  if (sProfiles.loadProfiles)
    sProfiles.loadProfiles();
  if (sPictures.release) {
    sPictures.release(&banner);
    for (FlashPicture& icon : icons)
      sPictures.release(&icon);
  }
}
