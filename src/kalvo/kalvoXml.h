// The game's XML data loading: every order, task, step, tool and talk-dialog file is read whole
// from the disc through a preloaded FileStream and parsed by TinyXML (Debian's libtinyxml, built
// with its STL interface). The compiled library's own LoadFile and SaveFile members open host
// files, which the disc must never do, and cannot be replaced, so these free functions take their
// place and no reader calls the library's file access: the XML is read from the disc only, and
// never written.
//
// The failure policy of the game's data readers lives here too. A file that is missing, empty,
// unreadable or malformed, or whose root element is not the expected one, ends the program with
// status 1 after its message and alert (`kalvoDataExit`). Tests and fuzz targets install an exit
// hook instead; `kalvoDataExit` then returns, and every reader returns false at once, leaving its
// object holding what was read so far (the object's destructor or next load frees it).
//
// Main thread only: loading blocks until the whole file has arrived.
#ifndef KALVO_KALVO_KALVOXML_H
#define KALVO_KALVO_KALVOXML_H

#include "platform/types.h"

class TiXmlDocument;
class TiXmlElement;
class FileStream;

// Loads the disc file at path (relative to the disc root, such as
// "kalvo.game/data/encargos/theater.xml") into doc; the document's own name is left unchanged.
// Logs the warning "TiXmlDocument::LoadFile() '<path>'" first. True when the file was read and
// parsed without error. A missing file reads as size 0: the size error and its alert, false.
bool kalvoXmlLoadFile(TiXmlDocument& doc, const char* path);
// The same for the path the document was constructed with (its `Value()`).
bool kalvoXmlLoadFile(TiXmlDocument& doc);
// The common body: deletes every node of doc (and its error state, so a load that never parses
// reports an empty description at 1:1), reads the open stream whole into a zeroed buffer of its
// size plus one byte, parses it with encoding detection and frees the buffer. A size of 0 gives
// the size error, its alert and false; a buffer that cannot be had or a failed read ends the
// program with its message and alert.
bool kalvoXmlLoadFile(TiXmlDocument& doc, FileStream* stream);
// XML is never written: both forms return false and create nothing.
bool kalvoXmlSaveFile(const TiXmlDocument& doc);
bool kalvoXmlSaveFile(const TiXmlDocument& doc, const char* path);

// The failed load of a reader: "Could not load '<name>'. Error='<desc>' <row>:<col>. Exiting.\n"
// (cut to 1,024 bytes, TinyXML's description and position) logged as an error, alerted under
// "Error", then the end of the program.
void kalvoXmlLoadFailed(const TiXmlDocument& doc, const char* name);
// A missing root element: "Bad format '<name>'" at normal level (no alert), then the end.
void kalvoXmlBadFormat(const char* name);

// Reading helpers shared by the readers. An element's text, or null when the element is absent
// or has no text.
const char* kalvoXmlText(const TiXmlElement* parent, const char* child);
// A text id: the child's text names a script global variable ("$" optional) whose integer value
// is the id (0 when unset or empty). Without text the id keeps its value.
void kalvoXmlTextID(const TiXmlElement* parent, const char* child, S32& id);
// Calls each(key, value, context) for every `variable` child of the parent's `listName` element
// that has both attributes, in file order; a variable without key or value is skipped.
void kalvoXmlForEachVariable(const TiXmlElement* parent, const char* listName,
                             void (*each)(const char* key, const char* value, void* context),
                             void* context);
// Copies src into dst of dstSize bytes, cut to dstSize - 1 characters and terminated.
void kalvoXmlCopy(char* dst, U32 dstSize, const char* src);

// Ends the program for a data error: the C library's exit(status), which runs the sdk's exit
// hooks and the static destructors. With a hook installed the hook is called instead and this
// returns; the caller then stops reading and returns false.
void kalvoDataExit(S32 status);
typedef void (*KalvoDataExitHook)(S32 status);
// Test access: installs (or, with null, removes) the hook that replaces the exit.
void kalvoSetDataExitHook(KalvoDataExitHook hook);

#endif
