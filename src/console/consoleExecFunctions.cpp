// The script library's evaluation, script-file and file built-ins: printing, exec/compile of
// script files, eval and call, variable export and deletion, tracing, tagged-string parts, file
// searches and queries through the resource manager, file-name text, and a few platform actions.
//
// File names marked "expanded" pass through Con::expandScriptFilename into scriptFilenameBuffer
// ("~/" is the running script's top folder, "./" its own folder); a failed expansion leaves "".
//
// exec and the journal. execDepth counts the exec calls in progress. journalDepth is the depth
// from which calls are journaled: a call at depth d with journalDepth >= d is not journaled and
// moves journalDepth to d + 1; a call with journalScript set makes itself journaled and moves
// journalDepth to d, so every exec nested inside it is journaled too; the next exec at the same
// or a shallower depth starts unjournaled again. A journaled exec reads its script from the
// journal while one plays back; the record is the file name (a stream string), a boolean "found
// and opened", then a 32-bit size and that many bytes. Sizes read from the journal are checked
// against what the journal has left before anything is allocated.
//
// Writing is impossible on this console: export's file, compile's output, pathCopy, createPath
// and fileDelete all fail, and isWriteableFileName is false for every existing file.
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/fileStream.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformInput.h"
#include "platform/wiiPlatform.h"

namespace {

enum : U32 { kNameSize = 1024 };

char scriptFilenameBuffer[kNameSize];
S32 execDepth = 0;
U32 journalDepth = 1;
ResourceObject* firstMatch = nullptr;

// Joins the arguments after the function name into the return buffer.
const char* joinArgs(S32 argc, const char** argv) {
  U64 len = 0;
  for (S32 i = 1; i < argc; i++)
    len += dStrlen(argv[i]);
  if (len >= U32_MAX)
    return "";
  char* ret = Con::getReturnBuffer(U32(len + 1));
  char* out = ret;
  for (S32 i = 1; i < argc; i++) {
    const dsize_t n = dStrlen(argv[i]);
    dMemcpy(out, argv[i], n);
    out += n;
  }
  *out = 0;
  return ret;
}

// Expands name into scriptFilenameBuffer; "" when the expansion fails.
const char* expand(const char* name) {
  if (!Con::expandScriptFilename(scriptFilenameBuffer, kNameSize, name))
    scriptFilenameBuffer[0] = 0;
  return scriptFilenameBuffer;
}

bool hasLastExtension(const char* name, const char* ext) {
  const char* dot = dStrrchr(name, '.');
  return dot && dStricmp(dot + 1, ext) == 0;
}

// Reads a whole resource into a new terminated buffer (released with dFree); null when it cannot
// be opened or read whole, or is empty.
char* readWholeResource(const char* name, U32& size) {
  char* text =
      ResourceManager ? reinterpret_cast<char*>(ResourceManager->readWhole(name, size)) : nullptr;
  if (text && size == 0) {
    dFree(text);
    text = nullptr;
  }
  if (!text)
    size = 0;
  return text;
}

// Bytes the journal has left to read; 0 without a journal stream.
U32 journalBytesLeft() {
  FileStream* s = Game ? Game->getJournalStream() : nullptr;
  if (!s)
    return 0;
  const U32 size = s->getStreamSize();
  const U32 pos = s->getPosition();
  return pos < size ? size - pos : 0;
}

// exec under journal playback: the script text comes from the journal, not the disc. False when
// the record says the file was not read, or the record is cut short.
bool execFromJournal(const char* expanded, StringTableEntry name, bool noCalls) {
  FileStream* js = Game->getJournalStream();
  char recorded[256];
  recorded[0] = 0;
  bool ok = false;
  if (js) {
    js->readString(recorded);
    if (!js->read(&ok))
      ok = false;
  }
  if (!ok) {
    Con::errorf(ConsoleLogEntry::Script, "Journal script read (failed) for %s", recorded);
    return false;
  }
  U32 size = 0;
  Game->journalRead(&size);
  if (size > journalBytesLeft()) {
    Con::errorf(ConsoleLogEntry::Script, "Journal script read (failed) for %s", recorded);
    return false;
  }
  char* text = static_cast<char*>(dMalloc(size + 1));
  Game->journalRead(size, text);
  text[size] = 0;
  Con::printf("Executing (journal-read) %s.", expanded);
  CodeBlock* block = new CodeBlock;
  block->compileExec(name, text, noCalls, 0);
  dFree(text);
  return true;
}

bool execScript(S32 argc, const char** argv) {
  bool journal = false;
  if (journalDepth >= U32(execDepth))
    journalDepth = U32(execDepth) + 1;
  else
    journal = true;
  const bool noCalls = argc >= 3 && dAtoi(argv[2]) != 0;
  if (argc >= 4 && dAtoi(argv[3]) != 0 && !journal) {
    journal = true;
    journalDepth = U32(execDepth);
  }

  const char* expanded = expand(argv[1]);
  if (!dStrchr(expanded, '.')) {
    Con::errorf(ConsoleLogEntry::Script, "exec: invalid script file name %s.", expanded);
    return false;
  }
  StringTableEntry name = StringTable->insert(expanded);

  if (journal && Game && Game->isJournalReading())
    return execFromJournal(expanded, name, noCalls);

  ResourceObject* found = ResourceManager ? ResourceManager->find(expanded) : nullptr;
  if (hasLastExtension(expanded, "edso"))
    found = nullptr;

  U32 size = 0;
  char* text = found ? readWholeResource(expanded, size) : nullptr;

  if (journal && Game && Game->isJournalWriting()) {
    if (FileStream* js = Game->getJournalStream()) {
      js->writeString(expanded);
      js->write(text != nullptr);
      if (text) {
        Game->journalWrite(size);
        Game->journalWrite(size, text);
      }
    }
  }

  if (!found) {
    Con::warnf(ConsoleLogEntry::Script, "Missing file: %s!", expanded);
    return false;
  }
  if (!text) {
    Con::errorf(ConsoleLogEntry::Script, "exec: invalid script file %s.", expanded);
    return false;
  }
  Con::printf("Executing %s.", expanded);
  CodeBlock* block = new CodeBlock;
  block->compileExec(name, text, noCalls, 0);
  dFree(text);
  return true;
}

// "%s/%s" of the working directory and the expanded name, into out.
void qualify(char* out, const char* name) {
  char expanded[kNameSize];
  if (!Con::expandScriptFilename(expanded, kNameSize, name))
    expanded[0] = 0;
  dSprintf(out, kNameSize, "%s/%s", Platform::getWorkingDirectory(), expanded);
}

}  // namespace

// ---- Printing and evaluation -----------------------------------------------------------------

ConsoleFunction(echo, void, 2, 0, "") { Con::printf("%s", joinArgs(argc, argv)); }

ConsoleFunction(warn, void, 2, 0, "") {
  Con::warnf(ConsoleLogEntry::General, "%s", joinArgs(argc, argv));
}

ConsoleFunction(error, void, 2, 0, "") {
  Con::errorf(ConsoleLogEntry::General, "%s", joinArgs(argc, argv));
}

ConsoleFunction(eval, const char*, 2, 2, "") { return Con::evaluate(argv[1], false, nullptr); }

ConsoleFunction(call, const char*, 2, 0, "") { return Con::execute(argc - 1, argv + 1); }

ConsoleFunction(getVariable, const char*, 2, 2, "") { return Con::getVariable(argv[1]); }

ConsoleFunction(isFunction, bool, 2, 2, "") { return Con::isFunction(argv[1]); }

ConsoleFunction(export, void, 2, 4, "") {
  const char* file = nullptr;
  if (argc >= 3) {
    file = expand(argv[2]);
    if (!file[0])
      file = nullptr;
  }
  const bool append = argc == 4 && dAtob(argv[3]);
  gEvalState.globals.exportVariables(argv[1], file, append);
}

ConsoleFunction(deleteVariables, void, 2, 2, "") {
  gEvalState.globals.deleteVariables(argv[1]);
}

ConsoleFunction(trace, void, 2, 2, "") {
  gEvalState.tracing = dAtob(argv[1]);
  Con::printf("Console trace is %s", gEvalState.tracing ? "on." : "off.");
}

ConsoleFunction(setLogMode, void, 2, 2, "") { Con::setLogMode(dAtoi(argv[1])); }

ConsoleFunction(setEchoFileLoads, void, 2, 2, "") {
  if (ResourceManager)
    ResourceManager->setFileNameEcho(dAtob(argv[1]));
}

// A tagged string: byte 1, the tag number, a space, the text.
ConsoleFunction(getTag, const char*, 2, 2, "") {
  const char* s = argv[1];
  if (s[0] != 1)
    return s;
  const char* space = dStrchr(s, ' ');
  const U32 len = space ? U32(space - s - 1) : U32(dStrlen(s + 1));
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, s + 1, len);
  ret[len] = 0;
  return ret;
}

ConsoleFunction(detag, const char*, 2, 2, "") {
  const char* s = argv[1];
  if (s[0] != 1)
    return s;
  const char* space = dStrchr(s, ' ');
  if (!space)
    return "";
  const U32 len = U32(dStrlen(space + 1));
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, space + 1, len + 1);
  return ret;
}

// ---- Script files ----------------------------------------------------------------------------

ConsoleFunction(exec, bool, 2, 4, "") {
  execDepth++;
  const bool result = execScript(argc, argv);
  execDepth--;
  return result;
}

ConsoleFunction(compile, bool, 2, 2, "") {
  const char* expanded = expand(argv[1]);
  char output[kNameSize + 8];
  const char* dot = dStrchr(expanded, '.');
  const bool editor = dot && (dStricmp(dot, ".ed.cs") == 0 || dStricmp(dot, ".ed.gui") == 0);
  dSprintf(output, sizeof(output), "%s%s", expanded, editor ? ".edso" : ".dso");
  U32 size = 0;
  char* text = readWholeResource(expanded, size);
  if (!text) {
    Con::errorf(ConsoleLogEntry::Script, "compile: invalid script file %s.", expanded);
    return false;
  }
  Con::printf("Compiling %s...", expanded);
  CodeBlock* block = new CodeBlock;
  block->compile(output, StringTable->insert(expanded), text);
  delete block;
  dFree(text);
  return true;
}

ConsoleFunction(expandFilename, const char*, 2, 2, "") {
  char* ret = Con::getReturnBuffer(kNameSize);
  if (!Con::expandScriptFilename(ret, kNameSize, argv[1]))
    ret[0] = 0;
  return ret;
}

// ---- File queries ----------------------------------------------------------------------------

ConsoleFunction(findFirstFile, const char*, 2, 2, "") {
  firstMatch = nullptr;
  const char* pattern = expand(argv[1]);
  const char* fn = nullptr;
  if (pattern[0] && ResourceManager)
    firstMatch = ResourceManager->findMatch(pattern, &fn, nullptr);
  return firstMatch ? fn : "";
}

ConsoleFunction(findNextFile, const char*, 2, 2, "") {
  const char* pattern = expand(argv[1]);
  const char* fn = nullptr;
  if (!pattern[0] || !ResourceManager) {
    firstMatch = nullptr;
    return "";
  }
  firstMatch = ResourceManager->findMatch(pattern, &fn, firstMatch);
  return firstMatch ? fn : "";
}

ConsoleFunction(getFileCount, S32, 2, 2, "") {
  S32 count = 0;
  const char* fn = nullptr;
  firstMatch = nullptr;
  if (ResourceManager)
    while ((firstMatch = ResourceManager->findMatch(argv[1], &fn, firstMatch)) != nullptr)
      count++;
  return count;
}

ConsoleFunction(findFirstFileMultiExpr, const char*, 2, 2, "") {
  const char* fn = nullptr;
  firstMatch = ResourceManager ? ResourceManager->findMatchMultiExprs(argv[1], &fn, nullptr)
                               : nullptr;
  return firstMatch ? fn : "";
}

ConsoleFunction(findNextFileMultiExpr, const char*, 2, 2, "") {
  const char* fn = nullptr;
  firstMatch = ResourceManager ? ResourceManager->findMatchMultiExprs(argv[1], &fn, firstMatch)
                               : nullptr;
  return firstMatch ? fn : "";
}

ConsoleFunction(getFileCountMultiExpr, S32, 2, 2, "") {
  S32 count = 0;
  const char* fn = nullptr;
  firstMatch = nullptr;
  if (ResourceManager)
    while ((firstMatch = ResourceManager->findMatchMultiExprs(argv[1], &fn, firstMatch)) !=
           nullptr)
      count++;
  return count;
}

ConsoleFunction(getFileCRC, S32, 2, 2, "") {
  const char* name = expand(argv[1]);
  U32 crc = 0;
  if (!ResourceManager || !ResourceManager->getCrc(name, crc, 0xFFFFFFFFu))
    return -1;
  return S32(crc);
}

ConsoleFunction(isFile, bool, 2, 2, "") {
  const char* name = expand(argv[1]);
  return ResourceManager && ResourceManager->find(name) != nullptr;
}

ConsoleFunction(isWriteableFileName, bool, 2, 2, "") {
  const char* name = expand(argv[1]);
  if (!ResourceManager || !ResourceManager->isValidWriteFileName(name))
    return false;
  FileStream fs;
  if (!fs.open(name, Stream::Read, false))
    return true;
  fs.close();
  const bool ok = fs.open(name, Stream::ReadWrite, false);
  fs.close();
  return ok;
}

ConsoleFunction(fileSize, S32, 2, 2, "") { return Platform::getFileSize(expand(argv[1])); }

// ---- File-name text --------------------------------------------------------------------------

ConsoleFunction(fileExt, const char*, 2, 2, "") {
  const char* dot = dStrrchr(argv[1], '.');
  return dot ? dot : "";
}

ConsoleFunction(fileBase, const char*, 2, 2, "") {
  const char* slash = dStrrchr(argv[1], '/');
  const char* base = slash ? slash + 1 : argv[1];
  const char* dot = dStrrchr(base, '.');
  const U32 len = dot ? U32(dot - base) : U32(dStrlen(base));
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, base, len);
  ret[len] = 0;
  return ret;
}

ConsoleFunction(fileName, const char*, 2, 2, "") {
  const char* slash = dStrrchr(argv[1], '/');
  return slash ? slash + 1 : argv[1];
}

ConsoleFunction(filePath, const char*, 2, 2, "") {
  const char* slash = dStrrchr(argv[1], '/');
  if (!slash)
    return "";
  const U32 len = U32(slash - argv[1]);
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, argv[1], len);
  ret[len] = 0;
  return ret;
}

// ---- Platform actions ------------------------------------------------------------------------

ConsoleFunction(quit, void, 1, 1, "") { Platform::postQuitMessage(0); }

ConsoleFunction(restartInstance, void, 1, 1, "") {
  if (Game)
    Game->setRestart(true);
  Platform::postQuitMessage(0);
}

ConsoleFunction(quitWithErrorMessage, void, 2, 2, "") {
  if (PlatformAssert::processAssert(PlatformAssert::FatalISV, "consoleFunctions", 787, argv[1]))
    Platform::debugBreak();
}

ConsoleFunction(gotoWebPage, void, 2, 2, "") {
  char address[2048];
  if (dStrstr(argv[1], "://")) {
    dSprintf(address, sizeof(address), "%s", argv[1]);
  } else {
    const char* name = expand(argv[1]);
    if (Platform::isFile(name) || Platform::isDirectory(name))
      dSprintf(address, sizeof(address), "file://%s/%s", Platform::getWorkingDirectory(), name);
    else
      dSprintf(address, sizeof(address), "http://%s", name);
  }
  Platform::openWebBrowser(address);
}

ConsoleFunction(getWorkingDirectory, const char*, 1, 1, "") {
  return Platform::getWorkingDirectory();
}

ConsoleFunction(getExecutableName, const char*, 1, 1, "") {
  return Platform::getExecutableName();
}

ConsoleFunction(pathCopy, bool, 3, 4, "") {
  static char qualifiedFromFile[kNameSize];
  static char qualifiedToFile[kNameSize];
  qualify(qualifiedFromFile, argv[1]);
  qualify(qualifiedToFile, argv[2]);
  const bool noOverwrite = argc == 4 ? dAtob(argv[3]) : true;
  return dPathCopy(qualifiedFromFile, qualifiedToFile, noOverwrite);
}

ConsoleFunction(createPath, bool, 2, 2, "") {
  static char sandboxFileName[kNameSize];
  qualify(sandboxFileName, argv[1]);
  return Platform::createPath(sandboxFileName);
}

ConsoleFunction(fileDelete, bool, 2, 2, "") {
  static char sandboxFileName[kNameSize];
  qualify(sandboxFileName, argv[1]);
  return dFileDelete(sandboxFileName);
}

ConsoleFunction(activateDirectInput, void, 1, 1, "") {
  if (!Input::isActive())
    Input::activate();
}

ConsoleFunction(deactivateDirectInput, void, 1, 1, "") {
  if (Input::isActive())
    Input::deactivate();
}
