// Verified whole reads from the disc, used outside FileStream (the home-button menu, the movie
// player, the strap reminder): the read waits for the drive while showing the console's drive
// messages, like the stream's own check but with a count of its own and without a stream to fail.
//
// Main thread only.
#ifndef KALVO_PLATFORM_DVDVERIFY_H
#define KALVO_PLATFORM_DVDVERIFY_H

#include "platform/types.h"
#include "sdk/dvd/dvd.h"

// One poll of a drive check (the stream's and the home menu's share it): when the drive reports a
// state with a message, counts the poll in *errorCount and from the tenth poll on shows the
// message (muted, real clock frozen; sets *shown), acting on reset and power except in the fatal
// state. Returns false when the drive shows no message (the check is over).
bool dvdDriveCheckPoll(S32* errorCount, bool* shown);
// Ends a drive check: after a shown message restores the sound, draws " " and unfreezes the real
// clock; the count starts again from 0.
void dvdDriveCheckEnd(S32* errorCount, bool shown);

// The home-menu drive check: while the drive reports a state with a message, counts the polls and
// from the tenth on shows the message (muted, real clock frozen), acting on reset and power except
// in the fatal state; when it clears, restores sound, draws " " and unfreezes. Returns true.
bool dvdVerifyStatus();
// Reads length bytes (a multiple of 32) at offset (a multiple of 4) of an open file into buffer,
// running dvdVerifyStatus until the read has ended. Returns the bytes actually read, or -1 when
// the drive refused the request or the transfer failed.
S32 dvdReadVerifyStatus(DVDFileInfo* file, void* buffer, S32 length, S32 offset);
// Reads a whole disc file into a new buffer of its length rounded up to 32 bytes (from the arena
// layer, _wiiAlloc; the caller frees it with _wiiFree). *outSize (when not null) gets the real
// length. Null, and *outSize 0, when the file cannot be opened or read.
void* ReadDvdFileVerifyStatus(const char* path, U32* outSize);

#endif
