// Connects the controls' language strings to the language tables: a control of module "mod"
// ("langTableMod") reads its strings from the table named by "$I18N::mod". Installed while the
// program's statics are set up; it only stores two function pointers.
#include "gui/guiControl.h"
#include "gui/langTable.h"

namespace {

const char* tableString(LangTable* table, S32 id) {
  // A negative id is LANG_INVALID_ID as unsigned, which names no string.
  return table->getString(U32(id));
}

struct InstallLangSeam {
  InstallLangSeam() { GuiControl::setLangTableSeam({&getModLangTable, &tableString}); }
} gInstallLangSeam;

}  // namespace
