// SPDX-License-Identifier: MIT
#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/Exception.h"
#include "output/FileAttributes.h"
#include "output/FileCopy.h"
#include "output/TemporaryFile.h"

namespace Mivo {

namespace {

constexpr FileErrorCodeEnum kOpenFailed = FileErrorOpenForWriteFailed;
constexpr FileErrorCodeEnum kWriteFailed = FileErrorWriteFailed;

// Writes all n bytes, again after a signal cut a write short; answers 0 or errno.
int WriteAll(std::FILE* stream, const char* bytes, std::size_t n) {
  while (n > 0) {
    errno = 0;
    const std::size_t done = std::fwrite(bytes, 1, n, stream);
    bytes += done;
    n -= done;
    if (n == 0) break;
    if (errno != EINTR) return errno ? errno : EIO;
    std::clearerr(stream);
  }
  return 0;
}

// After a rename the directory is synced, so that the new name survives a crash. Opened for
// reading, since an O_PATH descriptor cannot be synced. A directory we may not read, or whose
// sync fails, keeps what the system writes back on its own: the file's data is on disk already,
// so a crash can only bring the old file back, never an empty one.
void SyncDirectory(int dir) {
  const Descriptor readable(
      RetryInterrupted([&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (readable) ::fsync(readable.Get());
}

}  // namespace

OutputFile::OutputFile(const UTF8String& path, const char* mode, Durability durability)
    : path_(path), mode_(mode), durability_(durability), buffer_(new char[kBufferSize]) {
  // Every refusal comes now, before the host is asked for anything.
  if (const int refused = ResolveOutputTarget(path.Str(), target_)) Fail(kOpenFailed, refused);
  switch (target_.kind) {
    case OutputTarget::kOpenDescriptor:
      way_ = Way::kInPlace;
      Adopt(target_.file.Release());
      break;
    case OutputTarget::kInPlace: {
      way_ = Way::kInPlace;
      const int fd = OpenTargetForWriting(target_);
      if (fd < 0) Fail(kOpenFailed, errno);
      Adopt(fd);
      break;
    }
    case OutputTarget::kNewFile:
    case OutputTarget::kRegularFile:
      StartReplacement();
      break;
  }
  // Our buffer does the batching; the stream's own would only copy it once more.
  std::setvbuf(*file_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::StartReplacement() {
  const bool exists = target_.kind == OutputTarget::kRegularFile;
  if (!exists || !target_.renameRefusal) {
    // A new file is born with the permissions any new file gets; a replacement stays private
    // until it takes the old file's own.
    const int fd =
        CreateTemporaryFile(target_.dir.Get(), target_.name, exists ? 0600 : 0666, tempName_);
    if (fd >= 0) {
      way_ = Way::kReplace;
      Adopt(fd);
      return;
    }
    // A directory that takes no new files: its existing file, which may be written, gets the
    // new content by a copy.
    if (!exists || (errno != EACCES && errno != EPERM)) Fail(kOpenFailed, errno);
  }
  way_ = Way::kCopy;
  copyTarget_.Reset(OpenTargetForWriting(target_));
  if (!copyTarget_) Fail(kOpenFailed, errno);
  const int staging = CreateStagingFile();
  if (staging < 0) Fail(kOpenFailed, errno);
  Adopt(staging);
}

void OutputFile::Adopt(int fd) {
  file_ = std::make_unique<FilePtr>(fd, mode_.c_str());
  if (!*file_) Fail(kOpenFailed, file_->OpenError());
}

void OutputFile::ReserveSize(std::uint64_t bytes) {
  // Only a new temporary file: one written in place or staged for a copy keeps its own size.
  if (way_ != Way::kReplace) return;
  // Kept within the file's size, so that a file that ends up shorter needs no more than the
  // room given back.
  if (const int error = ReserveRoom(::fileno(*file_), bytes)) Fail(kWriteFailed, error);
  reserved_ = bytes;
}

void OutputFile::Drain() {
  // After a failure the file is dropped anyway; the rest need not be written.
  if (!writeError_ && used_ > 0) writeError_ = WriteAll(*file_, buffer_.get(), used_);
  written_ += used_;
  used_ = 0;
}

void OutputFile::Rewrite(std::uint64_t at, const void* bytes, std::size_t n) {
  if (!CanRewrite()) Fail(kWriteFailed, ESPIPE);
  if (at + n > Size()) Fail(kWriteFailed, EINVAL);  // only what was handed over
  const char* from = static_cast<const char*>(bytes);
  // The part already written out is rewritten in the file, the rest in the buffer.
  if (at < written_) {
    const std::size_t inFile = static_cast<std::size_t>(std::min<std::uint64_t>(n, written_ - at));
    if (!writeError_) {
      const int fd = ::fileno(*file_);
      for (std::size_t done = 0; done < inFile;) {
        const ssize_t wrote = RetryInterrupted([&] {
          return ::pwrite(fd, from + done, inFile - done, static_cast<off_t>(at + done));
        });
        if (wrote < 0) Fail(kWriteFailed, errno);
        done += static_cast<std::size_t>(wrote);
      }
    }
    from += inFile;
    at += inFile;
    n -= inFile;
  }
  if (n > 0) std::memcpy(buffer_.get() + (at - written_), from, n);
}

void OutputFile::Commit() {
  Drain();
  if (writeError_) Fail(kWriteFailed, writeError_);
  if (std::fflush(*file_) != 0) Fail(kWriteFailed, errno);
  const int fd = ::fileno(*file_);
  if (reserved_ > written_ &&
      RetryInterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(written_)); }) != 0)
    Fail(kWriteFailed, errno);
  switch (way_) {
    case Way::kInPlace:
      if (const int error = file_->Close()) Fail(kWriteFailed, error);
      break;
    case Way::kCopy:
      CopyOverTarget(fd);
      break;
    case Way::kReplace:
      PutInPlace();
      break;
  }
  Discard();  // the staged content, and a temporary name that a copy left
}

void OutputFile::PutInPlace() {
  const int fd = ::fileno(*file_);
  const int dir = target_.dir.Get();
  const bool exists = target_.kind == OutputTarget::kRegularFile;
  const bool unnamed = tempName_.empty();
  const bool sync = exists && durability_ == Durability::kSynced;
  if (exists) {
    if (const int error = CarryAttributes(target_.file.Get(), fd)) Fail(kWriteFailed, error);
  } else if (!unnamed) {
    if (const int error = GiveNewFileMode(fd)) Fail(kWriteFailed, error);
  }
  // The data reaches the disk before the name moves: a crash after the rename then finds the
  // new file whole. A new file replaces nothing, so nothing is lost should it come back empty.
  if (sync && RetryInterrupted([&] { return ::fdatasync(fd); }) != 0) Fail(kWriteFailed, errno);
  if (unnamed) {
    // A new file takes its name directly; a replacement gets a name of its own and then the
    // target's, since a link cannot take the place of a file.
    if (!exists && LinkTemporaryFile(fd, dir, target_.name) == 0) {
      if (const int error = file_->Close()) Fail(kWriteFailed, error);
      return;
    }
    if (const int error = NameTemporaryFile(fd, dir, target_.name, tempName_))
      Fail(kWriteFailed, error);
  } else if (const int error = file_->Close()) {
    // Closed first, so that a file system that reports a failed write only when the file is
    // closed does not get a broken file put in place.
    Fail(kWriteFailed, error);
  }
  if (::renameat(dir, tempName_.c_str(), dir, target_.name.c_str()) == 0) {
    tempName_.clear();
    if (sync) SyncDirectory(dir);
    if (const int error = file_->Close()) Fail(kWriteFailed, error);
    return;
  }
  const int refused = errno;
  // A file that cannot be renamed over but may be written (a bound mount, a sticky directory):
  // it gets the new content copied over it.
  if (!exists || (refused != EBUSY && refused != EXDEV && refused != EPERM))
    Fail(kWriteFailed, refused);
  const Descriptor source(*file_ ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : RetryInterrupted([&] {
    return ::openat(dir, tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (!source) Fail(kWriteFailed, errno);
  copyTarget_.Reset(OpenTargetForWriting(target_));
  if (!copyTarget_) Fail(kWriteFailed, refused);
  CopyOverTarget(source.Get());
}

void OutputFile::CopyOverTarget(int from) {
  if (const int error =
          CopyOverLocked(from, written_, copyTarget_.Get(), buffer_.get(), kBufferSize))
    Fail(kWriteFailed, error);
  // Closing gives up the lock; a file system may report a failed write only now.
  if (::close(copyTarget_.Release()) != 0 && errno != EINTR) Fail(kWriteFailed, errno);
}

void OutputFile::Discard() {
  file_.reset();
  copyTarget_.Reset();
  const int dir = target_.dir.Get();
  if (!tempName_.empty()) ::unlinkat(dir, tempName_.c_str(), 0);
  tempName_.clear();
}

void OutputFile::Fail(FileErrorCodeEnum code, int errnum) {
  // The destructor does not run for a constructor that throws: clean up here.
  Discard();
  ThrowFileException(path_, code, errnum);
}

void ThrowFileException(const UTF8String& path, FileErrorCodeEnum code, int errnum) {
  FileException error;
  error.SetErrorCode(code);
  error.SetReporter(ComponentRoleConsumer);
  error.SetFileName(UTF16String(path));
  error.SetSystemError(errnum);
  throw error;
}

}  // namespace Mivo
