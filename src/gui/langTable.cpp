// Language files and tables, the module table lookup and their script functions and methods.
#include "gui/langTable.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleConstructor.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/unicode.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "sdk/sc/sc.h"

// Loads numbered strings from one binary file per language and hands them to code and script with
// a fallback. A LangFile holds one language, where a string's id is its index; a LangTable owns
// several and looks first in the current language, then in the default one. Files are read when a
// language is activated and their strings freed when it is deactivated, so a returned pointer must
// not be kept across a language change. The module functions turn a script's top folder into the
// name of a console variable, whose value is the object id of that module's table.
IMPLEMENT_CONOBJECT(LangTable);

SimObjectPtr<LangTable> gCoreLangTable;
// The fallback of getCoreString when no core table is set; it never holds strings.
LangFile gI18NDefaultStrings;

namespace {

char* copyOrNull(const char* text) { return text ? dStrdup(text) : nullptr; }
const char* orEmpty(const char* text) { return text ? text : ""; }


}  // namespace

// ---- LangFile -----------------------------------------------------------------------------------

LangFile::LangFile(const char* langName) : mLangName(copyOrNull(langName)), mLangFile(nullptr) {}

LangFile::~LangFile() {
  freeTable();
  if (mLangName)
    dFree(mLangName);
  if (mLangFile)
    dFree(mLangFile);
}

// Entries may be null where setString left gaps. Pointers handed out earlier by getString are dead
// after this.
void LangFile::freeTable() {
  for (char* s : mStringTable)
    if (s)
      dFree(s);
  mStringTable.clear();
  mStringTable.compact();
}

// Reads records of a 32-bit length followed by that many bytes of text, without a terminator. The
// old table goes first, whatever the stream holds. Damage ends the reading but keeps the strings
// before it, and the result is true even then.
bool LangFile::load(Stream& stream, const char* fileName) {
  freeTable();
  const char* source = fileName ? fileName : "a stream";
  // Every damage is said once per language (a file is read again at every activation).
  auto damaged = [this]() {
    const bool first = !mDamageSaid;
    mDamageSaid = true;
    return first;
  };
  // One record's text and its terminator.
  char text[kMaxStringLength + 1];
  while (stream.getStatus() != Stream::EOS) {
    U32 length = 0;
    const U32 at = stream.getPosition();
    if (!stream.read(&length)) {
      // The end (or a length cut by it): nothing stored.
      const U32 left = stream.getPosition() - at;
      // The bytes read are tested first, so a normal end between two records does not use up the
      // single warning.
      if (left > 0 && damaged())
        Con::warnf("LangFile::load - %s: string %u has a length cut by the end of the file",
                   source, mStringTable.size());
      break;
    }
    // The text buffer has room for kMaxStringLength bytes and the terminator; reading a longer
    // record would overrun it.
    if (length > kMaxStringLength) {
      if (damaged())
        Con::warnf("LangFile::load - %s: string %u has length %u, above %u: reading stops there",
                   source, mStringTable.size(), length, kMaxStringLength);
      break;
    }
    const U32 before = stream.getPosition();
    const bool whole = stream.readFully(length, text);
    const U32 moved = stream.getPosition() - before;
    // For a cut record the distance the stream moved tells how much arrived: length 10 with 4
    // bytes left gives 4, and those 4 bytes are kept. Limiting it to length keeps the terminator
    // inside the buffer.
    const U32 got = whole ? length : (moved < length ? moved : length);
    text[got] = 0;
    // The copy stops at the first zero byte, so anything after one inside a record is lost.
    mStringTable.push_back(dStrdup(text));
    if (!whole) {
      if (damaged())
        Con::warnf("LangFile::load - %s: string %u is cut by the end of the file: %u of %u bytes "
                   "kept",
                   source, mStringTable.size() - 1, got, length);
      break;
    }
  }
  if (mStringTable.empty() && damaged())
    Con::warnf("LangFile::load - %s holds no strings", source);
  return true;
}

bool LangFile::load(const char* fileName) {
  if (!ResourceManager || !fileName)
    return false;
  Stream* stream = ResourceManager->openStream(fileName);
  if (!stream) {
    // The flag is shared with the damage warnings, so after one failed opening this language stays
    // quiet about later damage too.
    if (!mDamageSaid)
      Con::warnf("LangFile::load - %s cannot be opened", fileName);
    mDamageSaid = true;
    return false;
  }
  load(*stream, fileName);
  ResourceManager->closeStream(stream);
  return true;
}

bool LangFile::save(Stream& stream) {
  if (!isLoaded())
    return false;
  // Gaps are written as empty strings so that the strings after them keep their ids. The length
  // goes through utf8CutLength with the same limit that load applies, because load stops at a
  // longer record.
  for (const char* s : mStringTable) {
    const char* text = orEmpty(s);
    stream.writeLongString(utf8CutLength(text, U32(dStrlen(text)), kMaxStringLength), text);
  }
  return true;
}

bool LangFile::save(const char* fileName) {
  if (!isLoaded() || !ResourceManager || !fileName)
    return false;
  FileStream file;
  if (!ResourceManager->openFileForWrite(file, fileName))
    return false;
  save(file);
  file.close();
  return true;
}

// Null covers both an id past the end and a gap; LangTable::getString takes either as the sign to
// try the default language.
const char* LangFile::getString(U32 id) const {
  if (id == LANG_INVALID_ID || id >= mStringTable.size())
    return nullptr;
  return mStringTable[id];
}

U32 LangFile::addString(const char* text) {
  mStringTable.push_back(dStrdup(orEmpty(text)));
  return mStringTable.size() - 1;
}

void LangFile::setString(U32 id, const char* text) {
  if (id == LANG_INVALID_ID)
    return;
  // Example: with 2 strings, id 4 appends nulls at 2, 3 and 4, and then 4 is filled. Ids 2 and 3
  // read as missing.
  while (id >= mStringTable.size())
    mStringTable.push_back(nullptr);
  if (mStringTable[id])
    dFree(mStringTable[id]);
  mStringTable[id] = dStrdup(orEmpty(text));
}

void LangFile::setLangName(const char* name) {
  if (mLangName)
    dFree(mLangName);
  mLangName = copyOrNull(name);
}

void LangFile::setLangFile(const char* fileName) {
  if (mLangFile)
    dFree(mLangFile);
  mLangFile = copyOrNull(fileName);
}

bool LangFile::activateLanguage() {
  // A language without a file can be activated only if it already holds strings, put in by code.
  if (isLoaded())
    return true;
  if (!mLangFile)
    return false;
  return load(mLangFile);
}

void LangFile::deactivateLanguage() {
  // Strings without a file behind them could not be loaded again, so they are kept.
  if (mLangFile && isLoaded())
    freeTable();
}

// ---- LangTable ----------------------------------------------------------------------------------

LangTable::LangTable() : mDefaultLang(-1), mCurrentLang(-1) {}

LangTable::~LangTable() {
  for (LangFile* lang : mLangTable)
    delete lang;
  mLangTable.clear();
}

// The table takes ownership and deletes the language in its destructor. The push comes first
// because both setters find the language by its index. A language that cannot be activated still
// gets an id, and a default or current of -1 is then left for the next one added.
S32 LangTable::addLanguage(LangFile* lang, const char* name) {
  if (!lang)
    return -1;
  if (name)
    lang->setLangName(name);
  mLangTable.push_back(lang);
  const S32 id = S32(mLangTable.size() - 1);
  if (mDefaultLang == -1)
    setDefaultLanguage(id);
  if (mCurrentLang == -1)
    setCurrentLanguage(id);
  return id;
}

S32 LangTable::addLanguage(const char* fileName, const char* name) {
  if (!Platform::isRelativeDiscPath(fileName)) {
    Con::errorf("LangTable::addLanguage - '%s' is not a path inside the disc", orEmpty(fileName));
    return -1;
  }
  // A missing file is turned down before a language is made for it, so it takes up no id.
  if (!ResourceManager || !ResourceManager->find(fileName))
    return -1;
  LangFile* lang = new LangFile(name);
  lang->setLangFile(fileName);
  return addLanguage(lang, name);
}

void LangTable::setDefaultLanguage(S32 id) {
  // The new language is loaded before the old one is touched, so a failed load leaves the default
  // as it was.
  if (!validId(id) || !mLangTable[U32(id)]->activateLanguage())
    return;
  if (mDefaultLang != -1 && mDefaultLang != id)
    mLangTable[U32(mDefaultLang)]->deactivateLanguage();
  mDefaultLang = id;
}

void LangTable::setCurrentLanguage(S32 id) {
  if (!validId(id))
    return;
  LangFile* lang = mLangTable[U32(id)];
  if (!lang->activateLanguage())
    return;
  Con::printf("Language %s [%s] activated.", orEmpty(lang->getLangName()),
              orEmpty(lang->getLangFile()));
  // The default language stays loaded when it stops being current, because getString falls back to
  // it.
  if (mCurrentLang != -1 && mCurrentLang != mDefaultLang && mCurrentLang != id) {
    LangFile* old = mLangTable[U32(mCurrentLang)];
    old->deactivateLanguage();
    Con::printf("Language %s [%s] deactivated.", orEmpty(old->getLangName()),
                orEmpty(old->getLangFile()));
  }
  mCurrentLang = id;
}

const char* LangTable::getString(U32 id) const {
  if (mCurrentLang != -1)
    if (const char* s = mLangTable[U32(mCurrentLang)]->getString(id))
      return s;
  // When both are the same language a second lookup would just give the same null.
  if (mDefaultLang != -1 && mDefaultLang != mCurrentLang)
    return mLangTable[U32(mDefaultLang)]->getString(id);
  return nullptr;
}

U32 LangTable::getStringLength(U32 id) const {
  const char* s = getString(id);
  return s ? U32(dStrlen(s)) : 0;
}

// This is the system's language setting from SCGetLanguage, not mDefaultLang, so
// setDefaultLanguage does not change the result.
S32 LangTable::getDefaultLanguage() const { return S32(U8(SCGetLanguage())); }

const char* LangTable::getLangName(S32 id) const {
  return validId(id) ? mLangTable[U32(id)]->getLangName() : nullptr;
}

LangFile* LangTable::getLangFile(S32 id) const { return validId(id) ? mLangTable[U32(id)] : nullptr; }

// ---- Module tables ------------------------------------------------------------------------------

const char* sanitiseVarName(const char* moduleName, char* buffer, U32 bufferSize) {
  if (buffer && bufferSize > 0)
    buffer[0] = 0;
  // The prefix takes 6 bytes, so the smallest buffer of 10 leaves 3 characters for the name and
  // one for the terminator.
  if (!moduleName || !buffer || bufferSize < 10)
    return nullptr;
  static const char kPrefix[] = "I18N::";
  U32 n = sizeof(kPrefix) - 1;
  dMemcpy(buffer, kPrefix, n);
  // Letters and digits are kept, and each run of other characters becomes one underscore: "my--mod
  // 2" gives I18N::my_mod_2. Different module names can therefore end in the same variable. A name
  // too long for the buffer is cut.
  for (const char* c = moduleName; *c && n < bufferSize - 1; c++) {
    if (dIsalnum(*c))
      buffer[n++] = *c;
    else if (buffer[n - 1] != '_')
      buffer[n++] = '_';
  }
  buffer[n] = 0;
  return buffer;
}

LangTable* getModLangTable(const char* moduleName) {
  char name[256];
  if (!sanitiseVarName(moduleName, name, sizeof(name)))
    return nullptr;
  const char* value = Con::getVariable(name);
  if (!value[0])
    return nullptr;
  // The cast gives null when the object with that id is gone or is not a language table.
  return dynamic_cast<LangTable*>(Sim::findObject(U32(dAtoi(value))));
}

const char* getCurrentModVarName(char* buffer, U32 bufferSize) {
  if (buffer && bufferSize > 0)
    buffer[0] = 0;
  const char* script = CodeBlock::getCurrentCodeBlockName();
  if (!script)
    return nullptr;
  // The module is the first folder of the script's path: common/ui/main.cs gives common, and so
  // the variable I18N::common.
  const char* slash = dStrchr(script, '/');
  if (!slash) {
    Con::errorf("Illegal CodeBlock path detected in sanitiseVarName() (no mod directory): %s",
                script);
    return nullptr;
  }
  char module[256];
  // A folder name of more than 255 characters is cut to fit the buffer with its terminator.
  U32 length = U32(slash - script);
  if (length > sizeof(module) - 1)
    length = sizeof(module) - 1;
  dMemcpy(module, script, length);
  module[length] = 0;
  return sanitiseVarName(module, buffer, bufferSize);
}

LangTable* getCurrentModLangTable() {
  char name[256];
  if (!getCurrentModVarName(name, sizeof(name)))
    return nullptr;
  const char* value = Con::getVariable(name);
  if (!value[0])
    return nullptr;
  return dynamic_cast<LangTable*>(Sim::findObject(U32(dAtoi(value))));
}

const char* getLanguageString(const char* varName) {
  LangTable* table = dynamic_cast<LangTable*>(Sim::findObject(Con::getVariable("$I18N::langTable")));
  const char* value = varName ? Con::getVariable(varName) : "";
  // varName names a variable that holds the id, not the id itself. The marker text comes back when
  // that variable is empty or negative, or when $I18N::langTable leads to no table. Text that is
  // not a number reads as id 0.
  if (!table || !value[0] || dAtoi(value) < 0)
    return "<INVALID STRING>";
  return table->getString(U32(dAtoi(value)));
}

const char* getCoreString(U32 id) {
  if (LangTable* core = gCoreLangTable)
    return core->getString(id);
  return gI18NDefaultStrings.getString(id);
}

// ---- Script methods and functions ---------------------------------------------------------------

ConsoleMethod(LangTable, addLanguage, S32, 3, 4, "") {
  char fileName[1024];
  if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[2]))
    return -1;
  return object->addLanguage(fileName, argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(LangTable, getString, const char*, 3, 3, "") {
  // The argument names a console variable holding the id, or is the id itself.
  S32 id = Con::getIntVariable(argv[2], -1);
  // Here -1 means that no variable gave an id, so an argument of 12 is then read as id 12.
  if (id == -1)
    id = dAtoi(argv[2]);
  const char* text = object->getString(U32(id));
  if (!text)
    return "";
  // Script gets a copy because the table's own string is freed when its language is deactivated;
  // the extra byte is the terminator.
  const U32 length = U32(dStrlen(text));
  char* ret = Con::getReturnBuffer(length + 1);
  dMemcpy(ret, text, length + 1);
  return ret;
}

ConsoleMethod(LangTable, setDefaultLanguage, void, 3, 3, "") {
  object->setDefaultLanguage(dAtoi(argv[2]));
}

ConsoleMethod(LangTable, setCurrentLanguage, void, 3, 3, "") {
  object->setCurrentLanguage(dAtoi(argv[2]));
}

ConsoleMethod(LangTable, getCurrentLanguage, S32, 2, 2, "") { return object->getCurrentLanguage(); }

ConsoleMethod(LangTable, getDefaultLanguage, S32, 2, 2, "") { return object->getDefaultLanguage(); }

ConsoleMethod(LangTable, getLangName, const char*, 3, 3, "") {
  return orEmpty(object->getLangName(dAtoi(argv[2])));
}

ConsoleMethod(LangTable, getNumLang, S32, 2, 2, "") { return object->getNumLang(); }

ConsoleFunction(getCoreLangTable, S32, 1, 1, "") {
  LangTable* core = gCoreLangTable;
  return core ? S32(core->getId()) : 0;
}

ConsoleFunction(setCoreLangTable, void, 2, 2, "") {
  LangTable* table = dynamic_cast<LangTable*>(Sim::findObject(argv[1]));
  // A name that leads to no language table leaves the former core table in place.
  if (!table) {
    Con::errorf("setCoreLangTable - Unable to find LanTable '%s'", argv[1]);
    return;
  }
  gCoreLangTable = table;
}
