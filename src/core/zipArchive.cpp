// Zip volume records and member lists; see zipArchive.h.
#include "core/zipArchive.h"

#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

namespace {

inline U16 getLE16(const U8* p) { return U16(p[0] | (p[1] << 8)); }
inline U32 getLE32(const U8* p) { return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24); }

// Bytes from the stream's position to its end.
inline U32 bytesLeft(Stream& s) {
  const U32 size = s.getStreamSize();
  const U32 pos = s.getPosition();
  return pos < size ? size - pos : 0;
}

// Reads a name of `length` bytes into a field of Zip::MaxNameLength bytes, cutting what does not
// fit (the cut bytes are skipped). The caller has checked that the bytes exist.
bool readName(Stream& s, U32 length, char* field, bool& cut) {
  const U32 keep = getMin(length, Zip::MaxNameLength - 1);
  if (keep && !s.read(keep, field)) return false;
  field[keep] = '\0';
  cut = keep < length;
  // A name with an embedded zero would silently become a different, shorter name.
  if (dStrlen(field) != keep) cut = true;
  return true;
}

// Moves forward over `skip` bytes that are known to lie inside the stream.
bool skipBytes(Stream& s, U32 skip) {
  if (skip == 0) return true;
  return s.setPosition(s.getPosition() + skip);
}

// Reads a record's fixed part of `size` bytes into `raw` when all of it is there and it begins
// with `signature`; otherwise the stream is put back where it was and false returned.
bool readFixedPart(Stream& s, U8* raw, U32 size, U32 signature) {
  const U32 start = s.getPosition();
  if (bytesLeft(s) < size || !s.read(size, raw) || getLE32(raw) != signature) {
    s.setPosition(start);
    return false;
  }
  return true;
}

// Reads the variable part after a header's fixed part: the name of `nameLength` bytes (see
// readName), then `rest` bytes (extra field, comment) skipped. False when it is not all there.
bool readVariablePart(Stream& s, U32 nameLength, U32 rest, char* name, bool& cut) {
  return bytesLeft(s) >= nameLength + rest && readName(s, nameLength, name, cut) &&
         skipBytes(s, nameLength - getMin<U32>(nameLength, Zip::MaxNameLength - 1) + rest);
}

}  // namespace

bool ZipEOCDRecord::readFromStream(Stream& stream) {
  const U32 start = stream.getPosition();
  U8 raw[BaseSize];
  if (!readFixedPart(stream, raw, BaseSize, Signature))
    return false;
  signature = getLE32(raw);
  diskNumber = getLE16(raw + 4);
  eocdDiskNumber = getLE16(raw + 6);
  numEntriesOnDisk = getLE16(raw + 8);
  numEntries = getLE16(raw + 10);
  directorySize = getLE32(raw + 12);
  directoryOffset = getLE32(raw + 16);
  commentLength = getLE16(raw + 20);
  // The comment must be present in full; a record at the very end claiming one is refused.
  if (commentLength > 0 && (bytesLeft(stream) < commentLength || !skipBytes(stream, commentLength))) {
    stream.setPosition(start);
    return false;
  }
  return true;
}

bool ZipDirFileHeader::readFromStream(Stream& stream) {
  const U32 start = stream.getPosition();
  U8 raw[BaseSize];
  if (!readFixedPart(stream, raw, BaseSize, Signature))
    return false;
  signature = getLE32(raw);
  versionMadeBy = getLE16(raw + 4);
  extractVersion = getLE16(raw + 6);
  flags = getLE16(raw + 8);
  compressMethod = getLE16(raw + 10);
  modTime = getLE16(raw + 12);
  modDate = getLE16(raw + 14);
  crc32 = getLE32(raw + 16);
  compressedSize = getLE32(raw + 20);
  uncompressedSize = getLE32(raw + 24);
  fileNameLength = getLE16(raw + 28);
  extraFieldLength = getLE16(raw + 30);
  fileCommentLength = getLE16(raw + 32);
  diskNumberStart = getLE16(raw + 34);
  internalFileAttributes = getLE16(raw + 36);
  externalFileAttributes = getLE32(raw + 38);
  relativeOffsetOfLocalHeader = getLE32(raw + 42);

  if (!readVariablePart(stream, fileNameLength, U32(extraFieldLength) + fileCommentLength,
                        fileName, nameCut)) {
    stream.setPosition(start);
    return false;
  }
  return true;
}

bool ZipLocalFileHeader::readFromStream(Stream& stream) {
  const U32 start = stream.getPosition();
  U8 raw[BaseSize];
  if (!readFixedPart(stream, raw, BaseSize, Signature))
    return false;
  signature = getLE32(raw);
  versionToDecompress = getLE16(raw + 4);
  flags = getLE16(raw + 6);
  compressionMethod = getLE16(raw + 8);
  lastModTime = getLE16(raw + 10);
  lastModDate = getLE16(raw + 12);
  crc32 = getLE32(raw + 14);
  compressedSize = getLE32(raw + 18);
  uncompressedSize = getLE32(raw + 22);
  fileNameLength = getLE16(raw + 26);
  extraFieldLength = getLE16(raw + 28);

  if (!readVariablePart(stream, fileNameLength, extraFieldLength, fileName, nameCut)) {
    stream.setPosition(start);
    return false;
  }
  return true;
}

ZipAggregate::ZipAggregate() : zipFileName(nullptr) {}

ZipAggregate::~ZipAggregate() { closeAggregate(); }

void ZipAggregate::closeAggregate() {
  fileList.resize(0);
  dFree(zipFileName);
  zipFileName = nullptr;
}

bool ZipAggregate::openAggregate(const char* path) {
  closeAggregate();
  if (path == nullptr || !*path) return false;
  zipFileName = dStrdup(path);

  FileStream* stream = new FileStream;
  bool ok = stream->open(path, Stream::Read, true) && createZipDirectory(stream);
  delete stream;
  if (!ok) {
    closeAggregate();
    return false;
  }
  return true;
}

bool ZipAggregate::createZipDirectory(Stream* stream) {
  if (stream == nullptr || zipFileName == nullptr) return false;
  const U32 start = stream->getPosition();
  const U32 size = stream->getStreamSize();
  fileList.clear();

  auto fail = [&]() {
    fileList.resize(0);
    stream->setPosition(start);
    return false;
  };

  if (size < ZipEOCDRecord::BaseSize || !stream->setPosition(size - ZipEOCDRecord::BaseSize))
    return fail();
  ZipEOCDRecord eocd;
  if (!eocd.readFromStream(*stream)) return fail();
  if (eocd.diskNumber != eocd.eocdDiskNumber || eocd.numEntriesOnDisk != eocd.numEntries)
    return fail();

  // The central directory lies before the end record and holds at least the fixed part of
  // every record it claims.
  const U32 eocdPos = size - ZipEOCDRecord::BaseSize;
  if (eocd.directoryOffset > eocdPos || eocd.directorySize > eocdPos - eocd.directoryOffset ||
      U32(eocd.numEntries) * ZipDirFileHeader::BaseSize > eocd.directorySize)
    return fail();

  if (eocd.numEntries && !stream->setPosition(eocd.directoryOffset)) return fail();
  ZipDirFileHeader* header = new ZipDirFileHeader;
  for (U32 i = 0; i < eocd.numEntries; i++) {
    if (!header->readFromStream(*stream) ||
        stream->getPosition() > eocd.directoryOffset + eocd.directorySize) {
      delete header;
      return fail();
    }
    enterZipDirRecord(*header, eocd.directoryOffset);
  }
  delete header;

  const U32 end = eocd.directoryOffset + eocd.directorySize;
  stream->setPosition(end < size ? end : size);
  return true;
}

void ZipAggregate::enterZipDirRecord(const ZipDirFileHeader& header, U32 dataLimit) {
  if (zipFileName == nullptr || header.nameCut) return;

  const U32 nameLen = U32(dStrlen(header.fileName));
  if (nameLen == 0) return;
  if (header.fileName[nameLen - 1] == '/' && header.compressedSize == 0 &&
      header.uncompressedSize == 0)
    return;

  U32 flags;
  if (header.compressMethod == Zip::MethodDeflated)
    flags = Compressed;
  else if (header.compressMethod == Zip::MethodStored)
    flags = 0;
  else
    return;

  // The member's local header and data must lie inside the volume (before its directory).
  if (header.relativeOffsetOfLocalHeader > dataLimit ||
      dataLimit - header.relativeOffsetOfLocalHeader < ZipLocalFileHeader::BaseSize ||
      dataLimit - header.relativeOffsetOfLocalHeader - ZipLocalFileHeader::BaseSize <
          header.compressedSize)
    return;

  // Volume path without its extension (only a "." in the last path component counts).
  const char* slash = dStrrchr(zipFileName, '/');
  const char* dot = dStrrchr(zipFileName, '.');
  U32 baseLen = U32(dStrlen(zipFileName));
  if (dot && (!slash || dot > slash)) baseLen = U32(dot - zipFileName);

  char full[Zip::MaxNameLength];
  if (baseLen + 1 + nameLen >= sizeof(full)) return;  // the resource path would not fit
  dMemcpy(full, zipFileName, baseLen);
  full[baseLen] = '/';
  dMemcpy(full + baseLen + 1, header.fileName, nameLen + 1);
  for (char* p = full + baseLen + 1; *p; p++)
    if (*p == '\\') *p = '/';

  char* split = dStrrchr(full, '/');
  *split = '\0';
  if (split[1] == '\0') return;  // a name that ends in "/" but has data: no file name

  FileEntry entry;
  entry.path = StringTable->insert(full, false);
  entry.name = StringTable->insert(split + 1, false);
  entry.fileOffset = header.relativeOffsetOfLocalHeader;
  entry.fileSize = header.uncompressedSize;
  entry.compressedFileSize = header.compressedSize;
  entry.flags = flags;
  fileList.push_back(entry);
}
