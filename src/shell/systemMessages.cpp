// The three message tables over systemMessages.def.
#include "shell/systemMessages.h"

#include <stdio.h>

#include "platform/wiiPlatform.h"
#include "shell/shell_local.h"

namespace {

// Turns a drive status or message key into text. Each lookup chooses a table row, pick takes the
// language's column from it, and fill writes the result into that lookup's static buffer. The
// three tables come from one list, included three times with a different row macro defined.
constexpr U32 kLanguages = 6;
constexpr size_t kResultSize = 1024;

struct Row {
  const char* text[kLanguages];  // null: the English text stands in
};

enum DvdRow : U32 { DvdFatal, DvdInsert, DvdRetry, DvdUnknown, DvdRows };

// The key argument is dropped, so rows are found by position alone: their order must match DvdRow,
// and the assertion below checks only the count.
const Row kDvd[] = {
#define SYSMSG_DVD(key, en, de, fr, es, it, nl) {{en, de, fr, es, it, nl}},
#include "shell/systemMessages.def"
};
const Row kNand[] = {
#define SYSMSG_NAND(key, en, de, fr, es, it, nl) {{en, de, fr, es, it, nl}},
#include "shell/systemMessages.def"
};
const Row kCont[] = {
#define SYSMSG_CONT(key, en, de, fr, es, it, nl) {{en, de, fr, es, it, nl}},
#include "shell/systemMessages.def"
};
static_assert(sizeof(kDvd) / sizeof(kDvd[0]) == DvdRows, "drive rows: Fatal, Insert, Retry, Unknown");
constexpr S32 kNandKeys = 14, kContKeys = 11;
static_assert(sizeof(kNand) / sizeof(kNand[0]) == kNandKeys + 1, "NAND keys 0-13, then Unknown");
static_assert(sizeof(kCont) / sizeof(kCont[0]) == kContKeys, "controller keys 0-10");

const char* pick(const Row& row) {
  // The English text is returned unchecked, so column 0 must be filled in every row.
  const char* text = row.text[systemMessageColumn(g_wiiLanguage)];
  return text ? text : row.text[0];
}

// Copies a row into `out`, or formats it with the title when `withTitle` (the row's only
// specifier is then its one "%s": the table's invariant, checked by the tests).
const char* fill(char (&out)[kResultSize], const Row& row, bool withTitle) {
  // Only a title row serves as the format itself. The others pass through "%s", so a percent sign
  // in them stays literal, as NAND key 1's "%d" must.
  if (withTitle)
    snprintf(out, sizeof(out), pick(row), getTitleName());
  else
    snprintf(out, sizeof(out), "%s", pick(row));
  return out;
}

}  // namespace

U32 systemMessageColumn(U32 language) {
  // Codes 2 to 6 give columns 1 to 5; a negative code arrives as a huge unsigned value and gives
  // 0.
  return language >= 2 && language <= 6 ? language - 1 : 0;
}

const char* systemDvdMessage(S32 driveStatus) {
  static char result[kResultSize];
  switch (driveStatus) {
    case 0: case 1: case 2: case 7: case 8: case 10:
      return nullptr;
    case -1:
      return fill(result, kDvd[DvdFatal], false);
    case 4: case 6:
      return fill(result, kDvd[DvdInsert], true);
    case 11:
      return fill(result, kDvd[DvdRetry], false);
    default:
      return fill(result, kDvd[DvdUnknown], false);
  }
}

const char* wiiGetNANDMessage(S32 key) {
  static char result[kResultSize];
  // Row 14, just past the last key, holds the unknown-error text.
  if (key < 0 || key >= kNandKeys)
    return fill(result, kNand[kNandKeys], false);
  return fill(result, kNand[key], key == 10);
}

const char* wiiGetCONTMessage(S32 key) {
  static char result[kResultSize];
  if (key < 0 || key >= kContKeys)
    return nullptr;
  return fill(result, kCont[key], false);
}
