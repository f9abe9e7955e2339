// Journal playback: the first 8 input bytes are a schedule (bit i set: pass i replays an exec
// record, as a journaled `exec` does; clear: an event record, as the main loop's journal step
// does), the rest is the journal, played from the disc as fz/play.jrn for up to 64 passes.
//
// Oracle: the journal is also read from the disc as a sequence of short strings (the form of an
// exec record's name), each of which may hold only bytes the stream moved past, and as a sequence
// of 32-bit values (the form of a record's size), each read that succeeds having moved past its
// four bytes.
#include <stdio.h>
#include <string.h>

#include "fuzzHarness.h"
#include "platform/fileStream.h"
#include "platform/gameInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8)
    return 0;
  fuzz::start();
  U64 schedule = 0;
  memcpy(&schedule, data, 8);
  fuzz::writeDiscFile("fz/play.jrn", data + 8, size - 8);

  Sim::init();
  GameInterface* game = new GameInterface;
  game->playJournal("fz/play.jrn");
  Interp::setRunBudget(fuzz::kRunBudget);
  for (U32 pass = 0; pass < 64 && game->isJournalReading(); pass++) {
    if (schedule >> pass & 1) {
      const char* argv[] = {"exec", "fz/journaled.cs", "0", "1"};
      Con::execute(4, argv);
    } else {
      game->journalProcess();
      game->processEvents();
    }
  }
  Interp::setRunBudget(0);
  gJournalStream.close();
  delete game;
  Sim::shutdown();
  FileStream strings;
  if (strings.open("fz/play.jrn", Stream::Read, true)) {
    char name[256];
    for (U32 n = 0; n < 4096 && strings.getStatus() == Stream::Ok; n++) {
      memset(name, 0xA5, sizeof(name));  // bytes never read stay visible
      const U32 before = strings.getPosition();
      strings.readString(name);
      const U32 moved = strings.getPosition() - before;
      const size_t len = strnlen(name, sizeof(name));
      if (len == sizeof(name) || (len > 0 && len + 1 > moved)) {
        fprintf(stderr, "journal: a string of %zu bytes from a read of %u\n", len, moved);
        abort();
      }
      if (moved == 0)
        break;
    }
    strings.close();
  }
  FileStream values;
  if (values.open("fz/play.jrn", Stream::Read, true)) {
    for (U32 n = 0; n < 4096; n++) {
      const U32 before = values.getPosition();
      U32 v = 0;
      if (!values.read(&v))
        break;
      if (values.getPosition() - before != 4) {
        fprintf(stderr, "journal: a 32-bit value from a read of %u bytes\n",
                values.getPosition() - before);
        abort();
      }
    }
    values.close();
  }
  fuzz::removeDiscFile("fz/play.jrn");
  return 0;
}
