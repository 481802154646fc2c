// SPDX-License-Identifier: MIT
#include "translate/assimp/ModelFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/DefaultIOStream.h>
#include <assimp/MemoryIOWrapper.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

// A stream over a file that was opened here, closed with the stream.
class FileStream final : public Assimp::DefaultIOStream {
 public:
  FileStream(FILE* file, const std::string& name) : DefaultIOStream(file, name) {}
};

std::string Resolved(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Where an open descriptor's file lies, every link resolved, as the kernel knows it.
std::string PathOf(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool Writes(const char* mode) {
  return std::strpbrk(mode, "wa+") != nullptr;
}

}  // namespace

ModelFileSystem::ModelFileSystem(const std::string& modelPath, bool allowOutside)
    : folder_(Resolved(DirectoryOf(modelPath).c_str())), allowOutside_(allowOutside) {
  struct stat info;
  if (::stat(modelPath.c_str(), &info) == 0) {
    modelDevice_ = info.st_dev;
    modelInode_ = info.st_ino;
  }
}

void ModelFileSystem::ReadModelAs(const char* data, std::size_t size) {
  data_ = data;
  size_ = size;
}

bool ModelFileSystem::IsModel(const struct stat& info) const {
  return info.st_dev == modelDevice_ && info.st_ino == modelInode_;
}

bool ModelFileSystem::Admits(const std::string& resolved, const char* file) const {
  if (allowOutside_) return true;
  const bool inside = !folder_.empty() && !resolved.empty() &&
                      (folder_ == "/" || resolved == folder_ ||
                       resolved.compare(0, folder_.size() + 1, folder_ + "/") == 0);
  if (!inside && refused_.empty()) refused_ = file;
  return inside;
}

bool ModelFileSystem::Exists(const char* file) const {
  struct stat info;
  if (!file || ::stat(file, &info) != 0) return false;
  return IsModel(info) || Admits(Resolved(file), file);
}

Assimp::IOStream* ModelFileSystem::Open(const char* file, const char* mode) {
  if (!file || !mode || Writes(mode)) return nullptr;
  // A name is resolved once, into a descriptor that opens nothing yet: what is checked is what
  // is read, whatever is put at the name meanwhile, and a file outside the folder (a pipe, a
  // device) is never opened.
  const int path = ::open(file, O_PATH | O_CLOEXEC);
  if (path < 0) return nullptr;
  struct stat info;
  const bool isModel = ::fstat(path, &info) == 0 && IsModel(info);
  if (isModel && data_) {
    ::close(path);
    return new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(data_), size_);
  }
  if (!isModel && !Admits(PathOf(path), file)) {
    ::close(path);
    return nullptr;
  }
  char reopen[64];
  std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", path);
  const int fd = ::open(reopen, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  ::close(path);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    ::close(fd);
    return nullptr;
  }
  return new FileStream(stream, file);
}

}  // namespace Mivo::Translate
