// Language tables: the texts shown to the player, one file per language, looked up by id.
//
// A language file holds one language's strings in a fixed order, so a string's position is its
// id in every language. Format (no header, no count), little-endian:
//   record n (from 0) = U32 length, then `length` bytes of text, no terminator; records run to
//   the end of the file. A length above kMaxStringLength (512) is invalid: reading stops there,
//   with a warning, and the strings before it stay. A record cut short by the end of the file is
//   kept with the bytes that are there, with a warning. A zero byte inside a record ends the
//   string stored for it.
// tools/langfile.py writes such files from a UTF-8 list and dumps them back.
//
// `LangFile` is one language: its name, its file name and, while it is active, its strings.
// `LangTable` is a script object gathering the languages of one module (index = language id, in
// the order of addLanguage), with a default and a current language. A lookup asks the current
// language first and falls back to the default. Only active languages hold their strings:
// selecting another current language frees the previous current one unless it is the default;
// selecting another default frees the previous default, even when it is the current language
// (lookups then fall back to the new default until the current one is selected again).
//
// "getDefaultLanguage" answers the console's system language code (SCGetLanguage), not the
// stored default id: it equals a language id only when the scripts add their files in the order
// of the system codes.
//
// Module tables: a control of module "mod" finds its table through the console variable
// "$I18N::mod" (module name sanitised, see sanitiseVarName), which holds the table's id.
//
// Main thread only.
#ifndef KALVO_GUI_LANGTABLE_H
#define KALVO_GUI_LANGTABLE_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "platform/types.h"

class Stream;

// The id that names no string; every lookup answers it with none.
static constexpr U32 LANG_INVALID_ID = 0xFFFFFFFFu;

class LangFile {
public:
  // The longest record text a file may hold, in bytes.
  static constexpr U32 kMaxStringLength = 512;

  // Copies langName (null: none). Empty table, no file name.
  explicit LangFile(const char* langName = nullptr);
  virtual ~LangFile();
  LangFile(const LangFile&) = delete;
  LangFile& operator=(const LangFile&) = delete;

  // Clears the table, then reads records until the stream ends (see the format above). True
  // always: a damaged file keeps what was read before the damage. Damage (and a file without
  // strings) is warned about once per language, naming fileName (null: "a stream").
  bool load(Stream& stream, const char* fileName = nullptr);
  // Opens the file through the resource manager; false, with one warning, when it cannot be
  // opened.
  bool load(const char* fileName);
  // Every string in id order as one record; a string longer than 512 bytes is written as its
  // first 512 bytes, less a character those would split. Absent strings are written empty.
  // False when the table is empty.
  bool save(Stream& stream);
  // False when the table is empty or the file cannot be opened for writing, which is always the
  // case on this console (the disc is read-only).
  bool save(const char* fileName);

  // The string, or null for the invalid id, an id at or past the end or an absent entry.
  const char* getString(U32 id) const;
  // Appends a copy; returns its id.
  U32 addString(const char* text);
  // Stores a copy at id, replacing what was there; grows the table to id + 1 entries first when
  // needed (the entries added between hold no string). The invalid id is ignored.
  void setString(U32 id, const char* text);
  U32 getNumStrings() const { return mStringTable.size(); }

  void setLangName(const char* name);
  void setLangFile(const char* fileName);
  const char* getLangName() const { return mLangName; }
  const char* getLangFile() const { return mLangFile; }

  bool isLoaded() const { return mStringTable.size() > 0; }
  // True at once when loaded; false without a file name; otherwise load(file name).
  bool activateLanguage();
  // Frees the strings of a loaded language that has a file name; one without keeps them.
  void deactivateLanguage();
  void freeTable();

private:
  Vector<char*> mStringTable;  // owned copies (dStrdup), null for an absent entry
  char* mLangName;             // owned copy or null
  char* mLangFile;             // owned copy or null
  bool mDamageSaid = false;    // a damaged or unreadable file was warned about
};

class LangTable : public SimObject {
  typedef SimObject Parent;

public:
  LangTable();
  ~LangTable() override;
  DECLARE_CONOBJECT(LangTable);

  // Takes ownership of lang; names it when name is not null. The first language added becomes
  // default, then current (and so is read at once). Returns the new language id.
  S32 addLanguage(LangFile* lang, const char* name = nullptr);
  // A language read from a disc file when it is activated. Only paths that stay inside the disc
  // are taken (Platform::isRelativeDiscPath): an absolute path, a drive prefix or a ".." component
  // is refused with an error. -1, with nothing added, when the path is refused or the resource
  // manager does not know the file.
  S32 addLanguage(const char* fileName, const char* name = nullptr);

  // Out-of-range ids and languages that fail to activate change nothing (see the file comment).
  void setDefaultLanguage(S32 id);
  void setCurrentLanguage(S32 id);

  // The current language's string, else the default's when it differs, else null.
  const char* getString(U32 id) const;
  // Bytes of what getString answers; 0 for none.
  U32 getStringLength(U32 id) const;

  // The console's system language code (see the file comment).
  S32 getDefaultLanguage() const;
  S32 getCurrentLanguage() const { return mCurrentLang; }
  // The language's name; null when id is out of range or it has none.
  const char* getLangName(S32 id) const;
  S32 getNumLang() const { return S32(mLangTable.size()); }
  // The language object; null when id is out of range.
  LangFile* getLangFile(S32 id) const;

private:
  bool validId(S32 id) const { return id >= 0 && U32(id) < mLangTable.size(); }

  Vector<LangFile*> mLangTable;  // owned
  S32 mDefaultLang;              // -1: none
  S32 mCurrentLang;              // -1: none
};

// The core table set by "setCoreLangTable"; null when none (also once that table is deleted).
extern SimObjectPtr<LangTable> gCoreLangTable;

// "I18N::" followed by moduleName with every run of characters other than ASCII letters and
// digits replaced by one "_" (a run right after "I18N::" too), cut to bufferSize - 1 characters.
// Returns buffer; null with an empty buffer when moduleName is null or bufferSize is below 10.
const char* sanitiseVarName(const char* moduleName, char* buffer, U32 bufferSize);
// The LangTable whose id the module's variable holds; null when the variable is empty or names
// no LangTable.
LangTable* getModLangTable(const char* moduleName);
// The same for the module of the running script: its file name up to the first "/". Null (with
// an error) when the file name has no "/", and null when no script runs.
const char* getCurrentModVarName(char* buffer, U32 bufferSize);
LangTable* getCurrentModLangTable();
// The string of the table named by "$I18N::langTable" whose id the console variable varName
// holds; "<INVALID STRING>" when there is no such table or the variable holds no non-negative
// integer; null when the table has no such string.
const char* getLanguageString(const char* varName);
// gCoreLangTable's string for id; null without a core table.
const char* getCoreString(U32 id);

#endif
