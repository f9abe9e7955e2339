// The game's XML loading over TinyXML and the data readers' failure policy (kalvoXml.h).
#include "kalvo/kalvoXml.h"

#include <tinyxml.h>

#include "console/console.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"

namespace {

KalvoDataExitHook gExitHook = nullptr;

// The message of a fatal loading error: logged, alerted, and the end of the program.
void loadError(const char* message) {
  Con::errorf("%s", message);
  Platform::AlertOK("Error", message);
  kalvoDataExit(1);
}

}  // namespace

void kalvoDataExit(S32 status) {
  if (gExitHook) {
    gExitHook(status);
    return;
  }
  // Called from inside a script call with the world alive: no unwinding, the console's own exit.
  wiiExit(status);
}

void kalvoSetDataExitHook(KalvoDataExitHook hook) { gExitHook = hook; }

bool kalvoXmlLoadFile(TiXmlDocument& doc, const char* path) {
  FileStream* stream = new FileStream;
  // A file that cannot be opened leaves the stream at size 0, which the body reports.
  stream->open(path, Stream::Read, true);
  const bool loaded = kalvoXmlLoadFile(doc, stream);
  stream->close();
  delete stream;
  // Every load is logged with its path; only a load that failed is a warning (the body's own
  // messages do not name the file).
  if (loaded)
    Con::printf("TiXmlDocument::LoadFile() '%s'", path);
  else
    Con::warnf("TiXmlDocument::LoadFile() '%s'", path);
  return loaded;
}

bool kalvoXmlLoadFile(TiXmlDocument& doc) { return kalvoXmlLoadFile(doc, doc.Value()); }

bool kalvoXmlLoadFile(TiXmlDocument& doc, FileStream* stream) {
  doc.Clear();
  doc.ClearError();
  const U32 size = stream->getStreamSize();
  if (size == 0) {
    Con::errorf("TiXmlDocument::LoadFile(): Error, bad xml file size! [%d]", S32(size));
    Platform::AlertOK("Error", "TiXmlDocument::LoadFile(): Error, bad xml file size!");
    return false;
  }
  // One byte more than the file, zeroed, so the text is always terminated. A disc file of
  // 4 GiB - 1 bytes has no such buffer.
  char* buffer = size < U32_MAX ? static_cast<char*>(dMalloc(dsize_t(size) + 1)) : nullptr;
  if (!buffer) {
    loadError("TiXmlDocument::LoadFile(): Error, xml mem allock!");
    return false;
  }
  dMemset(buffer, 0, dsize_t(size) + 1);
  if (!stream->readFully(size, buffer)) {
    dFree(buffer);
    loadError("TiXmlDocument::LoadFile(): Error, read xml file!");
    return false;
  }
  doc.Parse(buffer, nullptr, TIXML_ENCODING_UNKNOWN);
  dFree(buffer);
  return !doc.Error();
}

bool kalvoXmlSaveFile(const TiXmlDocument& doc) { return false; }

bool kalvoXmlSaveFile(const TiXmlDocument& doc, const char* path) { return false; }

void kalvoXmlLoadFailed(const TiXmlDocument& doc, const char* name) {
  char message[1024];
  dSprintf(message, sizeof(message), "Could not load '%s'. Error='%s' %d:%d. Exiting.\n", name,
           doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
  loadError(message);
}

void kalvoXmlBadFormat(const char* name) {
  Con::printf("Bad format '%s'", name);
  kalvoDataExit(1);
}

const char* kalvoXmlText(const TiXmlElement* parent, const char* child) {
  const TiXmlElement* e = parent ? parent->FirstChildElement(child) : nullptr;
  return e ? e->GetText() : nullptr;
}

void kalvoXmlForEachVariable(const TiXmlElement* parent, const char* listName,
                             void (*each)(const char* key, const char* value, void* context),
                             void* context) {
  const TiXmlElement* list = parent ? parent->FirstChildElement(listName) : nullptr;
  if (!list)
    return;
  for (const TiXmlElement* v = list->FirstChildElement("variable"); v;
       v = v->NextSiblingElement("variable")) {
    const char* key = v->Attribute("key");
    const char* value = v->Attribute("value");
    if (key && value)
      each(key, value, context);
  }
}

void kalvoXmlTextID(const TiXmlElement* parent, const char* child, S32& id) {
  if (const char* name = kalvoXmlText(parent, child))
    id = Con::getIntVariable(name, 0);
}

void kalvoXmlCopy(char* dst, U32 dstSize, const char* src) {
  dSprintf(dst, dstSize, "%s", src ? src : "");
}
