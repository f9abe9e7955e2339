// File download: a client that misses data files asks the server for them and the server streams
// each one in guaranteed chunks of at most 63 bytes, 32 in flight (netConnection.h).
//
// Wire forms: FileDownloadRequestEvent = 5-bit count (at most 31), then each name as a string of
// at most 255 characters; FileChunkEvent = 6-bit length (0 means "no such file"), then that many
// raw bytes. Connection message 5 announces a file's size before its chunks; message 4 tells the
// client to ask for its next files.
//
// The chunks carry no name: a received file is saved under the first name of the client's
// missing-file list, so the server answers a request's names in order, with an empty chunk for
// every file it does not have. A client accepts a size of at most MaxFileSize, and only while it
// waits for a file; a chunk beyond the announced size or with nothing awaited fails the
// connection. Saving goes through the resource manager, which cannot write on the console.
#include "console/console.h"
#include "core/resManager.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr U32 ChunkSize = 63;
constexpr U32 ChunksInFlight = 32;
constexpr U32 MaxRequestNames = 31;

}  // namespace

class FileDownloadRequestEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  FileDownloadRequestEvent() = default;
  explicit FileDownloadRequestEvent(Vector<char*>* names) {
    mFileCount = names->size() < MaxRequestNames ? names->size() : MaxRequestNames;
    for (U32 i = 0; i < mFileCount; i++) {
      dSprintf(mFileNames[i], sizeof(mFileNames[i]), "%s", (*names)[i]);
      Con::printf("Sending request for file %s", mFileNames[i]);
    }
  }
  DECLARE_CONOBJECT(FileDownloadRequestEvent);

  void pack(NetConnection*, BitStream* stream) override {
    stream->writeInt(S32(mFileCount), 5);
    for (U32 i = 0; i < mFileCount; i++)
      stream->writeString(mFileNames[i], BitStream::MaxStringLength);
  }
  void unpack(NetConnection*, BitStream* stream) override {
    mFileCount = U32(stream->readInt(5));
    if (mFileCount > MaxRequestNames)
      mFileCount = MaxRequestNames;
    for (U32 i = 0; i < mFileCount; i++)
      stream->readString(mFileNames[i]);
  }
  void process(NetConnection* connection) override {
    for (U32 i = 0; i < mFileCount; i++)
      if (connection->startSendingFile(mFileNames[i]))
        return;
    connection->startSendingFile(nullptr);
  }

  U32 mFileCount = 0;
  char mFileNames[MaxRequestNames][BitStream::StringBufferSize];
};

IMPLEMENT_CO_NETEVENT_V1(FileDownloadRequestEvent);

class FileChunkEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  FileChunkEvent() = default;
  FileChunkEvent(const U8* data, U32 length) : mLength(length > ChunkSize ? ChunkSize : length) {
    if (data)
      dMemcpy(mData, data, mLength);
  }
  DECLARE_CONOBJECT(FileChunkEvent);

  void pack(NetConnection*, BitStream* stream) override {
    stream->writeInt(S32(mLength), 6);
    stream->writeBits(S32(mLength * 8), mData);
  }
  void unpack(NetConnection*, BitStream* stream) override {
    mLength = U32(stream->readInt(6));
    stream->readBits(S32(mLength * 8), mData);
  }
  void process(NetConnection* connection) override { connection->chunkReceived(mData, mLength); }
  void notifyDelivered(NetConnection* connection, bool) override {
    if (!connection->isRemoved())
      connection->sendFileChunk();
  }

  U8 mData[ChunkSize] = {};
  U32 mLength = 0;
};

IMPLEMENT_CO_NETEVENT_V1(FileChunkEvent);

namespace {

bool neverUpload() { return Con::getBoolVariable("$NetConnection::neverUploadFiles", false); }
bool neverDownload() { return Con::getBoolVariable("$NetConnection::neverDownloadFiles", false); }

}  // namespace

// ---- Receiving side ---------------------------------------------------------------------------

void NetConnection::addMissingFile(const char* name) { mMissingFiles.push_back(dStrdup(name)); }

void NetConnection::clearMissingFiles() {
  for (U32 i = 0; i < mMissingFiles.size(); i++)
    dFree(mMissingFiles[i]);
  mMissingFiles.clear();
}

void NetConnection::downloadOnRemove() {
  clearMissingFiles();
  dFree(mTransferBuffer);
  mTransferBuffer = nullptr;
  if (mUploadStream && ResourceManager)
    ResourceManager->closeStream(mUploadStream);
  mUploadStream = nullptr;
}

void NetConnection::loadFailed(bool mayDownload) {
  mFilesWereDownloaded = false;
  if (!mErrorBuffer[0])
    setLastError("Invalid packet.");
  if (!mayDownload) {
    if (mSavedFileError[0])
      setLastError("%s", mSavedFileError);
    if (ResourceManager)
      ResourceManager->setMissingFileLogging(false);
    return;
  }
  clearMissingFiles();
  if (ResourceManager) {
    ResourceManager->getMissingFileList(mMissingFiles);
    ResourceManager->setMissingFileLogging(false);
  }
  if (!mMissingFiles.size())
    return;
  dSprintf(mSavedFileError, sizeof(mSavedFileError), "%s", mErrorBuffer);
  mErrorBuffer[0] = 0;
  mDownloadedFileCount = 0;
  sendNextFileDownloadRequest();
}

void NetConnection::sendNextFileDownloadRequest() {
  while (mMissingFiles.size() &&
         ((ResourceManager && ResourceManager->find(mMissingFiles[0])) || neverDownload())) {
    dFree(mMissingFiles[0]);
    mMissingFiles.pop_front();
  }
  if (mMissingFiles.size())
    postNetEvent(new FileDownloadRequestEvent(&mMissingFiles));
  else
    fileDownloadSegmentComplete();
}

void NetConnection::downloadSizeReceived(U32 size) {
  // The size comes from the peer: nothing is allocated for more than a file may hold, nor when no
  // file is awaited.
  if (size > MaxFileSize || !mMissingFiles.size()) {
    setLastError("Invalid file chunk from server.");
    return;
  }
  dFree(mTransferBuffer);
  mTransferBuffer = static_cast<U8*>(dMalloc(size ? size : 1));
  mTransferSize = size;
  mTransferOffset = 0;
  mDownloadAwaited = true;
  // A file of no bytes gets no chunk: it is complete now.
  if (size == 0)
    chunkReceived(nullptr, 0xFFFFFFFFu);
}

// length 0xFFFFFFFF (internal only) completes an empty file announced by message 5.
void NetConnection::chunkReceived(const U8* data, U32 length) {
  if (!mMissingFiles.size()) {
    setLastError("Invalid file chunk from server.");
    return;
  }
  if (length == 0) {
    dFree(mTransferBuffer);
    mTransferBuffer = nullptr;
    mTransferSize = mTransferOffset = 0;
    mDownloadAwaited = false;
    dFree(mMissingFiles[0]);
    mMissingFiles.pop_front();
    return;
  }
  if (length == 0xFFFFFFFFu) {
    length = 0;
  } else if (!mDownloadAwaited || !mTransferBuffer || mTransferOffset + length > mTransferSize) {
    setLastError("Invalid file chunk from server.");
    return;
  }
  if (length)
    dMemcpy(mTransferBuffer + mTransferOffset, data, length);
  mTransferOffset += length;
  if (mTransferOffset == mTransferSize) {
    mDownloadAwaited = false;
    Con::printf("Saving file %s.", mMissingFiles[0]);
    FileStream stream;
    if (!ResourceManager || !ResourceManager->openFileForWrite(stream, mMissingFiles[0])) {
      setLastError("Couldn't open file downloaded by server.");
      return;
    }
    dFree(mMissingFiles[0]);
    mMissingFiles.pop_front();
    stream.write(mTransferSize, mTransferBuffer);
    stream.close();
    mDownloadedFileCount++;
    dFree(mTransferBuffer);
    mTransferBuffer = nullptr;
    sendNextFileDownloadRequest();
    return;
  }
  char received[16], total[16];
  dSprintf(received, sizeof(received), "%u", mTransferOffset);
  dSprintf(total, sizeof(total), "%u", mTransferSize);
  Con::executef(4, "onFileChunkReceived", mMissingFiles[0], received, total);
}

// ---- Sending side -------------------------------------------------------------------------------

bool NetConnection::startSendingFile(const char* fileName) {
  if (!fileName || neverUpload()) {
    sendConnectionMessage(RequestNextDownload, 0, 0);
    return false;
  }
  Stream* stream = nullptr;
  if (ResourceManager && Platform::isRelativeDiscPath(fileName))
    stream = ResourceManager->openStream(fileName);
  if (!stream) {
    Con::printf("No such file '%s'.", fileName);
    postNetEvent(new FileChunkEvent(nullptr, 0));
    return false;
  }
  // A request while another file is still going replaces it.
  if (mUploadStream)
    ResourceManager->closeStream(mUploadStream);
  mUploadStream = stream;
  Con::printf("Sending file '%s'.", fileName);
  mTransferSize = stream->getStreamSize();
  mTransferOffset = 0;
  sendConnectionMessage(DownloadSize, mTransferSize, 0);
  for (U32 i = 0; i < ChunksInFlight; i++)
    sendFileChunk();
  return true;
}

void NetConnection::sendFileChunk() {
  const U32 left = mTransferSize - mTransferOffset;
  const U32 length = left < ChunkSize ? left : ChunkSize;
  if (length == 0 || !mUploadStream) {
    if (mUploadStream && ResourceManager)
      ResourceManager->closeStream(mUploadStream);
    mUploadStream = nullptr;
    return;
  }
  U8 buffer[ChunkSize];
  mTransferOffset += length;
  if (!mUploadStream->read(length, buffer))
    dMemset(buffer, 0, length);
  postNetEvent(new FileChunkEvent(buffer, length));
}
