// Zip volumes: the three PKWARE records and the member list of one volume.
//
// Only what the resource manager needs is read: the end-of-central-directory record, which must
// be the last 22 bytes of the volume (so a volume with an archive comment is refused), on a
// single-disk volume; the central directory records; and, when a member is opened, its local
// header. Values are little-endian. Members stored (method 0) or deflated (method 8) are listed;
// others are skipped, as are directory entries (name ending in "/", both sizes 0).
//
// Every count, length and offset read from a volume is checked against the volume's size before
// it is used; a record that does not fit makes the read fail. Names are kept in a fixed field of
// `MaxNameLength` bytes: a longer stored name is cut there and marked `nameCut`, and a member with
// a cut name is left out of the list (its resource path would be wrong). The record readers never
// log; on failure they put the stream back where it was and return false.
//
// A member's resource path is the volume's path without its extension, "/", and the member's
// name with backslashes turned into "/": member a/b/c.txt of base/data.zip is base/data/a/b
// (path) and c.txt (name), both interned case-insensitively.
#ifndef KALVO_CORE_ZIPARCHIVE_H
#define KALVO_CORE_ZIPARCHIVE_H

#include "core/tVector.h"
#include "platform/types.h"

class Stream;

namespace Zip {
static constexpr U32 MaxNameLength = 1024;  // name field, terminator included
static constexpr U16 MethodStored = 0;
static constexpr U16 MethodDeflated = 8;
}  // namespace Zip

struct ZipEOCDRecord {
  static constexpr U32 Signature = 0x06054B50;
  static constexpr U32 BaseSize = 22;

  U32 signature = 0;
  U16 diskNumber = 0;
  U16 eocdDiskNumber = 0;  // disk that holds the central directory
  U16 numEntriesOnDisk = 0;
  U16 numEntries = 0;
  U32 directorySize = 0;
  U32 directoryOffset = 0;
  U16 commentLength = 0;

  // Leaves the stream after the comment.
  bool readFromStream(Stream& stream);
};

struct ZipDirFileHeader {
  static constexpr U32 Signature = 0x02014B50;
  static constexpr U32 BaseSize = 46;

  U32 signature = 0;
  U16 versionMadeBy = 0;
  U16 extractVersion = 0;
  U16 flags = 0;
  U16 compressMethod = 0;
  U16 modTime = 0;
  U16 modDate = 0;
  U32 crc32 = 0;
  U32 compressedSize = 0;
  U32 uncompressedSize = 0;
  U16 fileNameLength = 0;
  U16 extraFieldLength = 0;
  U16 fileCommentLength = 0;
  U16 diskNumberStart = 0;
  U16 internalFileAttributes = 0;
  U32 externalFileAttributes = 0;
  U32 relativeOffsetOfLocalHeader = 0;
  char fileName[Zip::MaxNameLength] = {};
  bool nameCut = false;  // the stored name did not fit the field

  // Leaves the stream after the name, the extra field and the comment.
  bool readFromStream(Stream& stream);
};

struct ZipLocalFileHeader {
  static constexpr U32 Signature = 0x04034B50;
  static constexpr U32 BaseSize = 30;

  U32 signature = 0;
  U16 versionToDecompress = 0;
  U16 flags = 0;
  U16 compressionMethod = 0;
  U16 lastModTime = 0;
  U16 lastModDate = 0;
  U32 crc32 = 0;
  U32 compressedSize = 0;
  U32 uncompressedSize = 0;
  U16 fileNameLength = 0;
  U16 extraFieldLength = 0;
  char fileName[Zip::MaxNameLength] = {};
  bool nameCut = false;

  // Leaves the stream at the member's data.
  bool readFromStream(Stream& stream);
};

class ZipAggregate {
public:
  enum { Compressed = 1 };

  struct FileEntry {
    const char* path;  // interned directory part of the resource path
    const char* name;  // interned file name
    U32 fileOffset;    // of the member's local header in the volume
    U32 fileSize;      // uncompressed
    U32 compressedFileSize;
    U32 flags;         // Compressed for deflated members, 0 for stored ones
  };

  char* zipFileName;  // heap copy of the volume's path; null when closed
  Vector<FileEntry> fileList;

  ZipAggregate();
  ~ZipAggregate();
  ZipAggregate(const ZipAggregate&) = delete;
  ZipAggregate& operator=(const ZipAggregate&) = delete;

  // Reads the member list of the disc file `path` (opened preloaded). False, with an empty
  // list, when the volume cannot be opened or its directory is not acceptable.
  bool openAggregate(const char* path);
  void closeAggregate();

  // Reads the directory of a volume (zipFileName must be set). On failure the list is empty and
  // the stream is back where it was; on success it is left after the central directory.
  bool createZipDirectory(Stream* stream);
  // Adds one directory record to the list, or leaves it out (directory entries, cut names,
  // unsupported methods, paths too long, data that would pass `dataLimit`: the offset of the
  // central directory).
  void enterZipDirRecord(const ZipDirFileHeader& header, U32 dataLimit = U32_MAX);

  U32 numEntries() const { return fileList.size(); }
  const FileEntry& operator[](U32 i) const { return fileList[i]; }
};

#endif
