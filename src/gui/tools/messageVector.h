// MessageVector: a script-visible list of text lines, each with an integer tag (0 when none was
// given): the model behind chat and message logs. It has no display of its own; spectators
// register a function and are told of every change:
//
//   InsertedLine (0), position  after a line was stored there; also once per existing line, from
//                               position 0 up, to a spectator that has just registered
//   DeletedLine (1), position   after the line at that position was removed; also once per line,
//                               from the last down, to a spectator that unregisters, and to all
//                               spectators when the vector leaves the sim
//   DeletedVector (2), 0        when the vector leaves the sim, after those DeletedLine messages
//
// Every change of the lines goes through the two virtual operations insertLine and deleteLine
// (clear, the pushes, pops and script methods included); they trust their caller for the bounds.
// The script methods read positions with dAtoi and compare them unsigned, so "-1" is out of range.
//
// A spectator function may change the vector or the spectator list while it is being told of a
// change: each message is served over a copy of the spectator list taken when the message is
// sent, skipping entries that unregistered since, so a spectator that unregisters gets no later
// message and a nested change sends its own messages with its own positions first.
//
// The dump format (dump, writeDump): an optional header line, the line count in decimal, then one
// line per message line, position 0 first: the tag as a signed decimal, one space, the text with
// the console's script escapes. Every line ends with CR LF.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_MESSAGEVECTOR_H
#define KALVO_GUI_TOOLS_MESSAGEVECTOR_H

#include "console/simBase.h"
#include "core/dataChunker.h"
#include "core/tVector.h"

class Stream;

// MessagePool: the per-message records of a message vector and its views (line texts, layout
// blocks). A log holds tens of thousands of them; taken one by one from the engine heap they
// would outgrow its small-block heaps and every further one would pay the general heap's search
// and 32-byte header. Here records are carved from 16 KiB chunks and a freed record goes onto a
// free list of its size class (multiples of 16 bytes up to kMaxPooled), from which the next
// record of that class is taken, so a rolling log reuses its own records. Longer records get a
// heap block each. When the last live record is freed the chunks are released (the newest kept).
//
// Records are 8-byte aligned (they may hold pointers); each carries an 8-byte header with its
// class. Main thread only, like its owners.
class MessagePool {
public:
  enum : U32 { kGranule = 16, kMaxPooled = 2048, kClasses = kMaxPooled / kGranule };

  MessagePool() = default;
  ~MessagePool() = default;  // the chunks go with the chunker; large records are freed by owners
  MessagePool(const MessagePool&) = delete;
  MessagePool& operator=(const MessagePool&) = delete;

  // `bytes` of storage, never null (exhaustion is fatal in the memory layer).
  void* alloc(size_t bytes);
  // A record from alloc of this pool; null does nothing.
  void free(void* record);
  U32 getNumLive() const { return mLive; }

private:
  struct Header {
    U32 sizeClass;  // index into mFree, or kClasses for a heap block of its own
    U32 pad;
  };
  static_assert(sizeof(Header) >= sizeof(void*), "a freed record's link fits in its header");

  DataChunker mChunks{__FILE__, __LINE__};
  // Per class, the most recently freed record; its first 8 bytes (where the header was) hold the
  // next one's address.
  void* mFree[kClasses] = {};
  U32 mLive = 0;
};

class MessageVector : public SimObject {
  typedef SimObject Parent;

public:
  enum MessageCode { InsertedLine = 0, DeletedLine = 1, DeletedVector = 2 };
  typedef void (*SpectatorCallback)(void* spectator, MessageCode code, U32 argument);

  struct MessageLine {
    char* text;  // the vector's own copy (from its pool), freed when the line is deleted or at
                 // destruction
    S32 tag;
  };
  struct SpectatorRef {
    SpectatorCallback function;
    void* spectator;
  };

  MessageVector();
  ~MessageVector() override;
  DECLARE_CONOBJECT(MessageVector);

  bool onAdd() override;
  void onRemove() override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // position 0..count, unchecked.
  virtual void insertLine(U32 position, const char* text, S32 tag);
  // position below count, unchecked.
  virtual void deleteLine(U32 position);

  void pushBackLine(const char* text, S32 tag) { insertLine(mMessageLines.size(), text, tag); }
  void pushFrontLine(const char* text, S32 tag) { insertLine(0, text, tag); }
  void popBackLine() {
    if (mMessageLines.size())
      deleteLine(mMessageLines.size() - 1);
  }
  void popFrontLine() {
    if (mMessageLines.size())
      deleteLine(0);
  }
  // The last line goes first.
  void clear();

  U32 getNumLines() const { return mMessageLines.size(); }
  const MessageLine& getLine(U32 position) const { return mMessageLines[position]; }
  // The lowest position with this tag, or -1.
  S32 findTag(S32 tag) const;

  void registerSpectator(SpectatorCallback function, void* spectator);
  void unregisterSpectator(void* spectator);
  U32 getNumSpectators() const { return mSpectators.size(); }
  // Calls every registered function with (its spectator, code, argument) in registration order.
  void spectatorMessage(MessageCode code, U32 argument);

  // "Dumping message vector %s to %s...", then the file through a FileObject; false when it
  // cannot be opened for writing (always on this console, whose disc is read-only).
  bool dump(const char* fileName, const char* header);
  // The dump's bytes onto any stream; false when the stream refuses a write.
  bool writeDump(Stream& stream, const char* header) const;

private:
  // Calls emit(context, line) for each line of the dump text, without the line ends; stops
  // and returns false when emit does.
  bool forEachDumpLine(const char* header, bool (*emit)(void* context, const char* line),
                       void* context) const;

  Vector<MessageLine> mMessageLines;
  Vector<SpectatorRef> mSpectators;
  MessagePool mTextPool;
  // Bumped by every change of the spectator list, so a message in flight sees an entry that left.
  U32 mSpectatorEpoch = 0;
};

#endif
