// Object persistence text: sim objects, sets and datablocks written as script source that,
// evaluated, recreates them; and `save`, which puts that text between two marker lines of a file.
//
// Format: every line ends in CRLF; one indentation level is three spaces. An object is
//   <indent>new Class(name) {            ("datablock Class(name) {" for a datablock)
//   <indent+1>field = "value";           ("field[i] = ..." for fields of several elements)
//   <indent+2>dynamicField = "value";
//   <blank line, then the members one level deeper, for a non-empty set>
//   <indent>};
// Values are written with escapes (expandEscape), which take up to four bytes per byte, and
// line buffers are sized for that worst case so that long values are written whole. File-name
// fields under "$DocRoot" / "$ModRoot" (set while a save runs) are written relative to them,
// as "./..." and "~/...".
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simDatablock.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

namespace {

const char kBeginMarker[] = "//--- OBJECT WRITE BEGIN ---";
const char kEndMarker[] = "//--- OBJECT WRITE END ---";

void writeText(Stream& stream, const char* text) { stream.write(U32(dStrlen(text)), text); }

void writeTabs(Stream& stream, U32 tabStop) {
  for (U32 i = 0; i < tabStop; i++)
    stream.write(3, "   ");
}

void writeHeader(SimObject* obj, Stream& stream, U32 tabStop, const char* word) {
  char header[1024];
  dSprintf(header, sizeof(header), "%s %s(%s) {\r\n", word, obj->getClassName(),
           obj->getName() ? obj->getName() : "");
  writeTabs(stream, tabStop);
  writeText(stream, header);
}

void writeEnd(Stream& stream, U32 tabStop) {
  writeTabs(stream, tabStop);
  writeText(stream, "};\r\n");
}

void writeObject(SimObject* obj, Stream& stream, U32 tabStop, U32 flags, const char* word) {
  if ((flags & SimObject::WriteSelectedOnly) && !obj->isSelected())
    return;
  writeHeader(obj, stream, tabStop, word);
  obj->writeFields(stream, tabStop + 1);
  writeEnd(stream, tabStop);
}

// Whether value begins with root, ignoring case (an empty root never matches).
bool startsWithRoot(const char* value, const char* root, U32 rootLen) {
  return rootLen > 0 && dStrnicmp(value, root, rootLen) == 0;
}

}  // namespace

void SimObject::write(Stream& stream, U32 tabStop, U32 flags) {
  writeObject(this, stream, tabStop, flags, "new");
}

void SimDataBlock::write(Stream& stream, U32 tabStop, U32 flags) {
  writeObject(this, stream, tabStop, flags, "datablock");
}

void SimSet::write(Stream& stream, U32 tabStop, U32 flags) {
  lock();
  if ((flags & WriteSelectedOnly) && !isSelected()) {
    // The set itself is left out, its selected members stand in its place.
    for (U32 i = 0; i < objectList.size(); i++)
      objectList[i]->write(stream, tabStop, flags);
    unlock();
    return;
  }
  writeHeader(this, stream, tabStop, "new");
  writeFields(stream, tabStop + 1);
  if (objectList.size() > 0) {
    writeText(stream, "\r\n");
    for (U32 i = 0; i < objectList.size(); i++)
      objectList[i]->write(stream, tabStop + 1, flags);
  }
  writeEnd(stream, tabStop);
  unlock();
}

void SimObject::writeFields(Stream& stream, U32 tabStop) {
  const char* docRoot = Con::getVariable("$DocRoot");
  const char* modRoot = Con::getVariable("$ModRoot");
  const U32 docRootLen = dStrlen(docRoot);
  const U32 modRootLen = dStrlen(modRoot);

  const AbstractClassRep::FieldList& list = getFieldList();
  for (U32 i = 0; i < list.size(); i++) {
    const AbstractClassRep::Field& f = list[i];
    if (f.type == AbstractClassRep::FieldKindDeprecated ||
        f.type == AbstractClassRep::FieldKindGroupStart ||
        f.type == AbstractClassRep::FieldKindGroupEnd)
      continue;
    for (S32 j = 0; j < f.elementCount; j++) {
      char index[16];
      dSprintf(index, sizeof(index), "%d", j);
      const char* read = getDataField(StringTable->insert(f.fieldName), index);
      if (!read)
        continue;
      // The field's text lives in shared return space; keep a copy while the line is built.
      const U32 valueLen = dStrlen(read);
      char* value = static_cast<char*>(dMalloc(valueLen + 1));
      dMemcpy(value, read, valueLen + 1);
      if (!writeField(StringTable->insert(f.fieldName), value)) {
        dFree(value);
        continue;
      }

      // Worst case: the name part, a root marker, four bytes per value byte, the line end.
      const U32 lineSize = dStrlen(f.fieldName) + 32 + 4 * valueLen + 8;
      char* line = static_cast<char*>(dMalloc(lineSize));
      S32 len = f.elementCount == 1 ? dSprintf(line, lineSize, "%s = \"", f.fieldName)
                                    : dSprintf(line, lineSize, "%s[%d] = \"", f.fieldName, j);
      const char* rest = value;
      if (f.type == TypeFilename) {
        if (startsWithRoot(value, docRoot, docRootLen)) {
          line[len++] = '.';
          rest = value + docRootLen - 1;
        } else if (startsWithRoot(value, modRoot, modRootLen)) {
          line[len++] = '~';
          rest = value + modRootLen - 1;
        }
      }
      expandEscape(line + len, rest);
      len += S32(dStrlen(line + len));
      dMemcpy(line + len, "\";\r\n", 5);
      writeTabs(stream, tabStop);
      writeText(stream, line);
      dFree(line);
      dFree(value);
    }
  }
  if (getFieldDictionary() && getCanSaveDynamicFields())
    getFieldDictionary()->writeFields(this, stream, tabStop);
}

namespace {

// The file's lines without their line ends; none when it cannot be read.
void readLines(const char* fileName, Vector<char*>& lines) {
  if (!ResourceManager)
    return;
  Stream* in = ResourceManager->openStream(fileName);
  if (!in)
    return;
  const U32 size = in->getStreamSize();
  char* text = static_cast<char*>(dMalloc(size + 1));
  const bool ok = in->read(size, text);
  ResourceManager->closeStream(in);
  if (!ok) {
    dFree(text);
    return;
  }
  text[size] = 0;
  char* start = text;
  for (U32 i = 0; i <= size; i++) {
    if (i < size && text[i] != '\n')
      continue;
    U32 end = i;
    if (end > U32(start - text) && text[end - 1] == '\r')
      end--;
    const U32 n = end - U32(start - text);
    if (i < size || n > 0) {
      char* line = static_cast<char*>(dMalloc(n + 1));
      dMemcpy(line, start, n);
      line[n] = 0;
      lines.push_back(line);
    }
    start = text + i + 1;
  }
  dFree(text);
}

// dst = src up to and including the character at end (empty when end is null), cut to size.
void copyPrefix(char* dst, U32 size, const char* src, const char* end) {
  U32 n = end ? U32(end - src + 1) : 0;
  if (n > size - 1)
    n = size - 1;
  dMemcpy(dst, src, n);
  dst[n] = 0;
}

void freeLines(Vector<char*>& lines) {
  for (char* line : lines)
    dFree(line);
  lines.clear();
}

}  // namespace

bool SimObject::save(const char* fileName, bool onlySelected) {
  if (!fileName)
    return false;
  Vector<char*> lines;
  readLines(fileName, lines);

  FileStream out;
  if (!ResourceManager || !ResourceManager->openFileForWrite(out, fileName)) {
    freeLines(lines);
    return false;
  }

  // The roots are cut at 255 bytes (a longer root then matches nothing of a longer path).
  char docRoot[256] = "", modRoot[256] = "";
  copyPrefix(docRoot, sizeof(docRoot), fileName, dStrrchr(fileName, '/'));
  copyPrefix(modRoot, sizeof(modRoot), fileName, dStrchr(fileName, '/'));
  Con::setVariable("$DocRoot", docRoot);
  Con::setVariable("$ModRoot", modRoot);

  U32 i = 0;
  for (; i < lines.size() && dStrcmp(lines[i], kBeginMarker) != 0; i++) {
    writeText(out, lines[i]);
    writeText(out, "\r\n");
  }
  writeText(out, kBeginMarker);
  writeText(out, "\r\n");
  write(out, 0, onlySelected ? U32(WriteSelectedOnly) : 0u);
  writeText(out, kEndMarker);
  writeText(out, "\r\n");
  for (; i < lines.size() && dStrcmp(lines[i], kEndMarker) != 0; i++) {
  }
  for (i++; i < lines.size(); i++) {
    writeText(out, lines[i]);
    writeText(out, "\r\n");
  }
  out.close();
  freeLines(lines);

  Con::setVariable("$DocRoot", "");
  Con::setVariable("$ModRoot", "");
  return true;
}
