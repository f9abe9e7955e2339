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
#include "core/tVector.h"

class Stream;

class MessageVector : public SimObject {
  typedef SimObject Parent;

public:
  enum MessageCode { InsertedLine = 0, DeletedLine = 1, DeletedVector = 2 };
  typedef void (*SpectatorCallback)(void* spectator, MessageCode code, U32 argument);

  struct MessageLine {
    char* text;  // the vector's own copy (new[]), freed when the line is deleted or at destruction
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
  // Bumped by every change of the spectator list, so a message in flight sees an entry that left.
  U32 mSpectatorEpoch = 0;
};

#endif
