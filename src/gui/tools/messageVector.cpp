// The message vector: lines, spectators, the dump and the script interface.
#include "gui/tools/messageVector.h"

#include <stdio.h>
#include <string.h>

#include "console/compiler.h"
#include "console/console.h"
#include "console/fileObject.h"
#include "core/stream.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(MessageVector);

namespace {

// Grows a list geometrically: the array's own rule grows by 16 elements at a time, which would
// copy a log of 10^5 lines on every 16th append.
template <class T> void reserveFor(Vector<T>& list, U32 count) {
  // Doubling keeps the number of copies low: with a capacity of 100, a request for 101 reserves
  // 200. An empty list has capacity 0, so there the requested count wins.
  if (count > list.capacity())
    list.reserve(getMax(count, list.capacity() * 2));
}

// Spectator lists are short: a message copies the list onto the stack up to this many entries.
enum : U32 { kInlineSpectators = 8 };

}  // namespace

// ---- Pool ----------------------------------------------------------------------------------------

void* MessagePool::alloc(size_t bytes) {
  // The header takes 8 bytes of every record, so the largest pooled request is 2040 bytes. A
  // request for 2041 makes a total of 2049 and gets its own heap block.
  const size_t total = bytes + sizeof(Header);
  Header* header;
  if (total > kMaxPooled) {
    // Allocating whole U64 units keeps the block 8-byte aligned. A total of 2049 bytes rounds up
    // to 257 units, or 2056 bytes.
    header = reinterpret_cast<Header*>(new U64[(total + sizeof(U64) - 1) / sizeof(U64)]);
    header->sizeClass = kClasses;
  } else {
    // Rounds up to whole granules, counting classes from 0. A request for 5 bytes totals 13 and
    // falls in class 0 (16 bytes); one for 9 bytes totals 17 and falls in class 1 (32 bytes).
    const U32 sizeClass = U32((total + kGranule - 1) / kGranule) - 1;
    if (void* record = mFree[sizeClass]) {
      // Pops the head of the free list: the link stored in the record becomes the new head. This
      // has to happen before the class is written below, because both use the same bytes.
      dMemcpy(&mFree[sizeClass], record, sizeof(void*));
      header = static_cast<Header*>(record);
    } else {
      header = static_cast<Header*>(mChunks.alloc(S32((sizeClass + 1) * kGranule)));
    }
    // Needed for a reused record too, since its free-list link has overwritten the class, and free
    // depends on it to find the right list.
    header->sizeClass = sizeClass;
  }
  mLive++;
  return header + 1;
}

void MessagePool::free(void* record) {
  if (!record)
    return;
  Header* header = static_cast<Header*>(record) - 1;
  // Read before the free-list link overwrites the header.
  const U32 sizeClass = header->sizeClass;
  mLive--;
  if (sizeClass >= kClasses) {
    // The block was allocated as an array of U64, so it must be deleted as one.
    delete[] reinterpret_cast<U64*>(header);
  } else {
    // Pushes the record at the head of its class list, so the next alloc of that class takes the
    // record freed last.
    dMemcpy(header, &mFree[sizeClass], sizeof(void*));
    mFree[sizeClass] = header;
  }
  // Also reached when the last live record was a heap block. The list heads must be cleared
  // together with the chunks, or alloc would hand out records from storage that has been given
  // back.
  if (mLive == 0) {
    // Nothing live: every pooled record lies in the chunks, which start afresh.
    for (U32 i = 0; i < kClasses; i++)
      mFree[i] = nullptr;
    mChunks.reset();
  }
}

// ---- Vector --------------------------------------------------------------------------------------

MessageVector::MessageVector() = default;

MessageVector::~MessageVector() {
  // Frees the texts directly rather than through deleteLine, so no spectator is called during
  // destruction. Each text has to be freed one by one because long ones are heap blocks outside
  // the pool's chunks.
  for (U32 i = 0; i < mMessageLines.size(); i++)
    mTextPool.free(mMessageLines[i].text);
  mMessageLines.clear();
  mSpectators.clear();
}

bool MessageVector::onAdd() { return Parent::onAdd(); }

void MessageVector::onRemove() {
  // The lines stay until destruction; the spectators are told they are gone, then forgotten.
  for (U32 i = mMessageLines.size(); i-- > 0;)
    spectatorMessage(DeletedLine, i);
  // Comes after the line messages and while the list is still filled, so that every spectator
  // still registered can receive it.
  spectatorMessage(DeletedVector, 0);
  mSpectators.clear();
  // If the vector is removed from within a spectator function, the outer message sees the new
  // epoch, finds its remaining entries gone and skips them.
  mSpectatorEpoch++;
  Parent::onRemove();
}

// ---- Lines ---------------------------------------------------------------------------------------

void MessageVector::insertLine(U32 position, const char* text, S32 tag) {
  // A null text is stored as an empty line, so readers of a line never meet a null pointer.
  if (!text)
    text = "";
  const U32 length = U32(dStrlen(text));
  char* copy = static_cast<char*>(mTextPool.alloc(length + 1));
  dMemcpy(copy, text, length + 1);
  // Reserving first means the insert below finds room and does not fall back on the array's own
  // growth in small steps.
  reserveFor(mMessageLines, mMessageLines.size() + 1);
  mMessageLines.insert(position);
  mMessageLines[position].text = copy;
  mMessageLines[position].tag = tag;
  // Sent last, when text and tag are in place, so a spectator can read the line with getLine.
  // Nothing after this call relies on the position, which a spectator's own changes may have
  // shifted.
  spectatorMessage(InsertedLine, position);
}

void MessageVector::deleteLine(U32 position) {
  mTextPool.free(mMessageLines[position].text);
  mMessageLines.erase(position);
  spectatorMessage(DeletedLine, position);
}

void MessageVector::clear() {
  // Working from the end avoids shifting the remaining lines. The size is read again each round,
  // so lines that a spectator adds meanwhile are deleted as well.
  while (mMessageLines.size())
    deleteLine(mMessageLines.size() - 1);
}

// Tags need not be unique. Searching for 0 finds the first line that was stored without a tag of
// its own.
S32 MessageVector::findTag(S32 tag) const {
  for (U32 i = 0; i < mMessageLines.size(); i++)
    if (mMessageLines[i].tag == tag)
      return S32(i);
  return -1;
}

// ---- Spectators ----------------------------------------------------------------------------------

void MessageVector::registerSpectator(SpectatorCallback function, void* spectator) {
  // The spectator pointer alone is the key. Registering it again, even with another function,
  // changes nothing and replays no lines.
  for (U32 i = 0; i < mSpectators.size(); i++)
    if (mSpectators[i].spectator == spectator)
      return;
  // The entry is added before the replay, so changes made to the vector during the replay are also
  // sent to the new spectator.
  mSpectators.push_back({function, spectator});
  mSpectatorEpoch++;
  for (U32 i = 0; i < mMessageLines.size(); i++)
    function(spectator, InsertedLine, i);
}

void MessageVector::unregisterSpectator(void* spectator) {
  U32 index = 0;
  while (index < mSpectators.size() && mSpectators[index].spectator != spectator)
    index++;
  if (index == mSpectators.size()) {
    Con::errorf(ConsoleLogEntry::General,
                "MessageVector::unregisterSpectator: tried to unregister a spectator that isn't "
                "subscribed!");
    return;
  }
  // Copied by value because the function may change the spectator list during the replay, which
  // could leave an index or a reference pointing at something else.
  const SpectatorRef entry = mSpectators[index];
  for (U32 i = mMessageLines.size(); i-- > 0;)
    entry.function(entry.spectator, DeletedLine, i);
  // The replay may have changed the list: remove the entry where it is now.
  for (U32 i = 0; i < mSpectators.size(); i++)
    if (mSpectators[i].spectator == spectator) {
      mSpectators.erase(i);
      break;
    }
  mSpectatorEpoch++;
}

void MessageVector::spectatorMessage(MessageCode code, U32 argument) {
  const U32 count = mSpectators.size();
  if (count == 0)
    return;
  // The common case: one spectator, nobody changes the list.
  if (count == 1) {
    // The copy keeps the entry valid if the function unregisters itself. A spectator added during
    // the call does not get this message.
    const SpectatorRef only = mSpectators[0];
    only.function(only.spectator, code, argument);
    return;
  }
  SpectatorRef inlineCopy[kInlineSpectators];
  Vector<SpectatorRef> heapCopy;
  SpectatorRef* copy = inlineCopy;
  // Eight spectators still fit on the stack; the ninth moves the copy to the heap.
  if (count > kInlineSpectators) {
    heapCopy.setSize(count);
    copy = heapCopy.address();
  }
  dMemcpy(copy, mSpectators.address(), count * sizeof(SpectatorRef));
  const U32 epoch = mSpectatorEpoch;
  for (U32 i = 0; i < count; i++) {
    // While the epoch is unchanged the search is skipped, so a plain message costs one comparison
    // per spectator. Both pointer and function must match, so an entry registered anew with
    // another function is passed over.
    if (mSpectatorEpoch != epoch) {
      // The list changed during an earlier call: serve only entries still registered.
      bool registered = false;
      for (U32 j = 0; j < mSpectators.size() && !registered; j++)
        registered = mSpectators[j].spectator == copy[i].spectator &&
                     mSpectators[j].function == copy[i].function;
      if (!registered)
        continue;
    }
    copy[i].function(copy[i].spectator, code, argument);
  }
}

// ---- Dump ----------------------------------------------------------------------------------------

bool MessageVector::forEachDumpLine(const char* header,
                                    bool (*emit)(void* context, const char* line),
                                    void* context) const {
  // A null header is left out, while an empty one still produces an empty line.
  if (header && !emit(context, header))
    return false;
  char number[16];
  dSprintf(number, sizeof(number), "%u", mMessageLines.size());
  if (!emit(context, number))
    return false;
  for (U32 i = 0; i < mMessageLines.size(); i++) {
    const MessageLine& line = mMessageLines[i];
    // The tag, a space and the escaped text: at most 4 bytes per text byte (expandEscape).
    const U32 length = U32(dStrlen(line.text));
    // On the heap: a line may be longer than the frame allocator's block.
    char* out = new char[12 + 4 * size_t(length) + 1];
    // The longest prefix, "-2147483648 ", has 12 characters and fills the 13 bytes with its
    // terminator. The text is then written from that terminator onwards.
    const S32 prefix = dSprintf(out, 13, "%d ", line.tag);
    expandEscape(out + prefix, line.text);
    const bool kept = emit(context, out);
    // Freed before the result is tested, so stopping early leaks nothing.
    delete[] out;
    if (!kept)
      return false;
  }
  return true;
}

bool MessageVector::writeDump(Stream& stream, const char* header) const {
  // The lambda captures nothing, which lets it convert to the plain function pointer; the stream
  // travels through the context instead. If the text is refused, the line end is not attempted.
  auto emit = [](void* context, const char* line) {
    Stream& s = *static_cast<Stream*>(context);
    return s.write(U32(dStrlen(line)), line) && s.write(2, "\r\n");
  };
  return forEachDumpLine(header, emit, &stream);
}

bool MessageVector::dump(const char* fileName, const char* header) {
  Con::printf("Dumping message vector %s to %s...", getName() ? getName() : "", fileName);
  FileObject file;
  if (!file.openForWrite(fileName))
    return false;
  auto emit = [](void* context, const char* line) {
    static_cast<FileObject*>(context)->writeLine(line);
    return true;
  };
  forEachDumpLine(header, emit, &file);
  file.close();
  return true;
}

// ---- Script interface ----------------------------------------------------------------------------

ConsoleMethod(MessageVector, clear, void, 2, 2, "") { object->clear(); }

// The tag is required here, whereas pushFrontLine and insertLine take it as optional and default
// to 0.
ConsoleMethod(MessageVector, pushBackLine, void, 4, 4, "") {
  object->pushBackLine(argv[2], dAtoi(argv[3]));
}

// The C++ popBackLine silently ignores an empty vector; the check here lets a script learn of it
// through the log and the result.
ConsoleMethod(MessageVector, popBackLine, bool, 2, 2, "") {
  if (object->getNumLines() == 0) {
    Con::errorf(ConsoleLogEntry::General, "MessageVector::popBackLine(): underflow");
    return false;
  }
  object->popBackLine();
  return true;
}

ConsoleMethod(MessageVector, pushFrontLine, void, 3, 4, "") {
  object->pushFrontLine(argv[2], argc == 4 ? dAtoi(argv[3]) : 0);
}

ConsoleMethod(MessageVector, popFrontLine, bool, 2, 2, "") {
  if (object->getNumLines() == 0) {
    Con::errorf(ConsoleLogEntry::General, "MessageVector::popFrontLine(): underflow");
    return false;
  }
  object->popFrontLine();
  return true;
}

ConsoleMethod(MessageVector, insertLine, bool, 4, 5, "") {
  const U32 position = U32(dAtoi(argv[2]));
  // A position equal to the count is accepted and appends the line.
  if (position > object->getNumLines())
    return false;
  object->insertLine(position, argv[3], argc == 5 ? dAtoi(argv[4]) : 0);
  return true;
}

ConsoleMethod(MessageVector, deleteLine, bool, 3, 3, "") {
  const U32 position = U32(dAtoi(argv[2]));
  if (position >= object->getNumLines())
    return false;
  object->deleteLine(position);
  return true;
}

ConsoleMethod(MessageVector, dump, void, 3, 4, "") {
  object->dump(argv[2], argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(MessageVector, getNumLines, S32, 2, 2, "") { return S32(object->getNumLines()); }

// An unknown tag gives the same empty string as a line without text; getLineIndexByTag tells them
// apart by returning -1.
ConsoleMethod(MessageVector, getLineTextByTag, const char*, 3, 3, "") {
  const S32 found = object->findTag(dAtoi(argv[2]));
  return found < 0 ? "" : object->getLine(U32(found)).text;
}

ConsoleMethod(MessageVector, getLineIndexByTag, S32, 3, 3, "") {
  return object->findTag(dAtoi(argv[2]));
}

ConsoleMethod(MessageVector, getLineText, const char*, 3, 3, "") {
  const U32 position = U32(dAtoi(argv[2]));
  if (position >= object->getNumLines()) {
    Con::errorf(ConsoleLogEntry::General, "MessageVector::getLineText(con): out of bounds line");
    return "";
  }
  // This is the vector's own storage, not a copy, and it lasts only until the line is deleted.
  return object->getLine(position).text;
}

ConsoleMethod(MessageVector, getLineTag, S32, 3, 3, "") {
  const U32 position = U32(dAtoi(argv[2]));
  if (position >= object->getNumLines()) {
    Con::errorf(ConsoleLogEntry::General, "MessageVector::getLineTag(con): out of bounds line");
    // Zero is also the default tag, so only the logged error marks a bad position.
    return 0;
  }
  return object->getLine(position).tag;
}
