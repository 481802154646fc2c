#include "stl/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "host/Exception.h"

namespace Mivo {

namespace {

constexpr FileErrorCodeEnum kOpenFailed = FileErrorOpenForWriteFailed;
constexpr FileErrorCodeEnum kWriteFailed = FileErrorWriteFailed;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file a path finally names, following symbolic links (also to a file not made yet), so
// that the link stays a link and its target is what gets replaced.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4095) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) break;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : DirectoryOf(path) + target;
  }
  return path;
}

// A hidden name beside the target, short enough for any file system whatever the target's
// name: ".model.stl.012345678.tmp". The number has a fixed width, so that every attempt costs
// the same.
std::string TemporaryPathFor(const std::string& target) {
  // One generator per thread: consumers may run on several.
  thread_local std::minstd_rand random(std::random_device{}());
  const std::string dir = DirectoryOf(target);
  const std::string name = target.substr(dir.size()).substr(0, 200);
  char number[16];
  std::snprintf(number, sizeof number, "%09u", static_cast<unsigned>(random() % 1000000000));
  return dir + "." + name + "." + number + ".tmp";
}

}  // namespace

OutputFile::OutputFile(const UTF8String& path, const char* mode)
    : path_(path),
      mode_(mode),
      target_(FollowLinks(path.Str())),
      buffer_(new char[kBufferSize]) {
  struct stat existing;
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  // A path that can name no file at all (too long, a file used as a directory) is refused now,
  // not after the whole file went to the temporary one.
  if (!exists && errno != ENOENT) Fail(kOpenFailed, errno);
  if (exists && !S_ISREG(existing.st_mode)) {
    // Devices and pipes cannot be replaced; they are written as they are.
    OpenInPlace();
  } else {
    // A write-protected file stays as it is, as an in-place write would leave it.
    if (exists && ::access(target_.c_str(), W_OK) != 0) Fail(kOpenFailed, errno);
    const std::string exclusive = mode_ + "x";
    for (int attempt = 0; attempt < 100 && !(file_ && *file_); ++attempt) {
      temp_ = TemporaryPathFor(target_);
      file_ = std::make_unique<FilePtr>(UTF8String(temp_), exclusive.c_str());
      if (!*file_ && file_->OpenError() != EEXIST) break;
    }
    if (*file_) {
      if (exists) KeepOwnerAndPermissions(existing.st_uid, existing.st_gid, existing.st_mode);
    } else {
      const int error = file_->OpenError();
      file_.reset();
      temp_.clear();
      // A directory that takes no new files, holding a file that may be written: the new
      // content is staged elsewhere and copied over the file once it is complete.
      if (!exists || (error != EACCES && error != EPERM && error != EROFS))
        Fail(kOpenFailed, error);
      staging_.reset(std::tmpfile());
      if (!staging_) Fail(kOpenFailed, error);
      stream_ = staging_.get();
    }
  }
  if (file_) stream_ = *file_;
  // Our buffer does the batching; the stream's own would only copy it once more.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::OpenInPlace() {
  file_ = std::make_unique<FilePtr>(UTF8String(target_), mode_.c_str());
  if (!*file_) Fail(kOpenFailed, file_->OpenError());
}

void OutputFile::KeepOwnerAndPermissions(unsigned uid, unsigned gid, unsigned mode) {
  const int fd = ::fileno(*file_);
  if (::fchown(fd, uid, gid) != 0) {
    // Only privileged callers may give a file away; the permissions still follow.
  }
  ::fchmod(fd, mode & 07777);
}

void OutputFile::ReserveSize(std::uint64_t bytes) {
  // Only a new temporary file: one written in place or staged for a copy keeps its own size.
  if (temp_.empty() || bytes == 0) return;
  const int fd = ::fileno(*file_);
  // Kept within the file's size, so that a file that ends up shorter needs no more than the
  // room given back.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
    reserved_ = bytes;
  } else if (errno != EOPNOTSUPP && errno != ENOSYS) {
    Fail(kWriteFailed, errno);
  }
}

void OutputFile::Drain() {
  finisher_();
  // After a failure the file is dropped anyway; the rest need not be written.
  if (!writeError_ && used_ > 0 && std::fwrite(buffer_.get(), 1, used_, stream_) != used_)
    writeError_ = errno ? errno : EIO;
  written_ += used_;
  used_ = 0;
}

void OutputFile::Commit() {
  Drain();
  if (writeError_) Fail(kWriteFailed, writeError_);
  if (std::fflush(stream_) != 0) Fail(kWriteFailed, errno);
  if (reserved_ > written_ && ::ftruncate(::fileno(stream_), static_cast<off_t>(written_)) != 0)
    Fail(kWriteFailed, errno);
  if (staging_) {
    CopyStagedOverTarget();
  } else {
    if (const int error = file_->Close()) Fail(kWriteFailed, error);
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
      Fail(kWriteFailed, errno);
  }
  file_.reset();
  staging_.reset();
  temp_.clear();
}

void OutputFile::CopyStagedOverTarget() {
  const long size = std::ftell(staging_.get());
  if (size < 0) Fail(kWriteFailed, errno);
  std::rewind(staging_.get());
  // Opened without truncating, and the room for the new content taken before any old byte is
  // overwritten: a full disk then leaves the file as it was.
  file_ = std::make_unique<FilePtr>(UTF8String(target_), "r+b");
  if (!*file_) Fail(kOpenFailed, file_->OpenError());
  std::setvbuf(*file_, nullptr, _IONBF, 0);
  const int fd = ::fileno(*file_);
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
    Fail(kWriteFailed, errno);
  std::size_t n;
  while ((n = std::fread(buffer_.get(), 1, kBufferSize, staging_.get())) > 0)
    if (std::fwrite(buffer_.get(), 1, n, *file_) != n) Fail(kWriteFailed, errno ? errno : EIO);
  if (std::ferror(staging_.get())) Fail(kWriteFailed, errno ? errno : EIO);
  if (std::fflush(*file_) != 0 || ::ftruncate(fd, size) != 0) Fail(kWriteFailed, errno);
  if (const int error = file_->Close()) Fail(kWriteFailed, error);
}

void OutputFile::Discard() {
  file_.reset();
  staging_.reset();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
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
