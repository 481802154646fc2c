#include "stl/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "host/Exception.h"

namespace Mivo {

namespace {

constexpr FileErrorCodeEnum kOpenFailed = FileErrorOpenForWriteFailed;
constexpr FileErrorCodeEnum kWriteFailed = FileErrorWriteFailed;

std::string TempPathFor(const std::string& target) {
  static std::minstd_rand random(std::random_device{}());
  const std::size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "." + name + "." + std::to_string(random() % 1000000000) + ".tmp";
}

}  // namespace

OutputFile::OutputFile(const UTF8String& path, const char* mode)
    : path_(path), target_(path.Str()), buffer_(new char[kBufferSize]) {
  struct stat existing;
  bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // Devices and pipes cannot be replaced; they are written as they are.
    file_ = std::make_unique<FilePtr>(path_, mode);
    if (!*file_) Fail(kOpenFailed, file_->OpenError());
  } else {
    struct stat link;
    if (exists && ::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Replace the file the link names, not the link.
      if (char* resolved = ::realpath(target_.c_str(), nullptr)) {
        target_ = resolved;
        std::free(resolved);
      }
    }
    // A write-protected file stays as it is, as an in-place write would leave it.
    if (exists && ::access(target_.c_str(), W_OK) != 0) Fail(kOpenFailed, errno);
    const std::string exclusive = std::string(mode) + "x";
    for (int attempt = 0; attempt < 100 && !(file_ && *file_); ++attempt) {
      temp_ = TempPathFor(target_);
      file_ = std::make_unique<FilePtr>(UTF8String(temp_), exclusive.c_str());
      if (!*file_ && file_->OpenError() != EEXIST) break;
    }
    if (!*file_) {
      const int error = file_->OpenError();
      temp_.clear();
      if (!exists || (error != EACCES && error != EPERM && error != EROFS)) Fail(kOpenFailed, error);
      // The directory takes no new files but the file itself is writable: write it in place.
      file_ = std::make_unique<FilePtr>(UTF8String(target_), mode);
      if (!*file_) Fail(kOpenFailed, file_->OpenError());
    } else if (exists) {
      // The new file keeps the old one's permissions and, where allowed, its owner.
      const int fd = ::fileno(*file_);
      if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Only privileged callers may give a file away; the permissions still follow.
      }
      ::fchmod(fd, existing.st_mode & 07777);
    }
  }
  // Our buffer does the batching; the stream's own would only copy it once more.
  std::setvbuf(*file_, nullptr, _IONBF, 0);
}

OutputFile::~OutputFile() {
  if (!file_) return;
  file_.reset();
  if (!temp_.empty()) std::remove(temp_.c_str());
}

void OutputFile::Drain() {
  if (used_ == 0) return;
  if (std::fwrite(buffer_.get(), 1, used_, *file_) != used_ && !writeError_)
    writeError_ = errno ? errno : EIO;
  used_ = 0;
}

void OutputFile::Commit() {
  Drain();
  if (writeError_) Fail(kWriteFailed, writeError_);
  if (std::fflush(*file_) != 0) Fail(kWriteFailed, errno);
  if (const int error = file_->Close()) Fail(kWriteFailed, error);
  if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
    Fail(kWriteFailed, errno);
  file_.reset();
  temp_.clear();
}

void OutputFile::Fail(FileErrorCodeEnum code, int errnum) {
  // The destructor does not run for a constructor that throws: clean up here.
  file_.reset();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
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
