#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/Enums.h"
#include "host/FilePtr.h"
#include "host/Strings.h"

namespace Mivo {

// Work that completes a buffer just before it is written: the binary writer leaves each record's
// normal to it, so that the normals of a buffer are worked out together.
struct BufferFinisher {
  void (*finish)(void* context) = nullptr;
  void* context = nullptr;
  void operator()() const {
    if (finish) finish(context);
  }
};

// Throws the FileException that the writers raise: code, path and the system's reason (errno,
// or 0 for none), reported by the consumer.
[[noreturn]] void ThrowFileException(const UTF8String& path, FileErrorCodeEnum code, int errnum);

// One STL file being written. A regular file is written to a new temporary file beside it and
// renamed over the path by Commit(), so the path holds either the complete new file or what
// stood there before; a symbolic link stays a link and its target is replaced; a device or pipe
// is written in place. In a directory that takes no new files, an existing writable file gets
// the content staged elsewhere and copied over it by Commit(). Output is batched in a fixed
// buffer of the object's own. Every failure throws FileException naming the path (code 6 when the
// file cannot be opened, 7 when it cannot be written); destroying the object without Commit()
// removes the temporary file. Everything runs on the caller's thread.
class OutputFile {
 public:
  // A quarter of a megabyte: large enough that the system calls cost little beside the copy.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  OutputFile(const UTF8String& path, const char* mode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Work to be done on the buffer just before each write (see BufferFinisher), from now on.
  void SetFinisher(const BufferFinisher& finisher) { finisher_ = finisher; }
  // Takes room for the file's final size before it is written, where the file system can, so
  // that a full disk is found before the content is built. Bytes reserved beyond what is
  // written are given back by Commit().
  void ReserveSize(std::uint64_t bytes);
  // Room for at least n (<= kBufferSize) bytes; write into it, then call Advance with the end.
  char* Reserve(std::size_t n) {
    if (kBufferSize - used_ < n) Drain();
    return buffer_.get() + used_;
  }
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  void Write(const void* bytes, std::size_t n) {
    char* at = Reserve(n);
    std::memcpy(at, bytes, n);
    Advance(at + n);
  }
  // Writes out what is buffered, closes the file and puts it in place.
  void Commit();

 private:
  struct CloseStream {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };

  void OpenInPlace();
  void KeepOwnerAndPermissions(unsigned uid, unsigned gid, unsigned mode);
  void Drain();  // finishes and writes what is buffered
  void CopyStagedOverTarget();
  void Discard();  // closes what is open and removes the temporary file
  [[noreturn]] void Fail(FileErrorCodeEnum code, int errnum);

  UTF8String path_;  // what the caller asked for, as reported in exceptions
  std::string mode_;
  std::string target_;  // where the file goes: the path, or what a symbolic link there names
  std::string temp_;    // the temporary file beside the target, empty when there is none
  std::unique_ptr<FilePtr> file_;  // the temporary file, or the target written in place
  std::unique_ptr<std::FILE, CloseStream> staging_;  // unnamed; removed by the system on close
  std::FILE* stream_ = nullptr;                      // where the buffer goes: file_ or staging_
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  BufferFinisher finisher_;
  std::uint64_t reserved_ = 0;  // bytes of room taken by ReserveSize()
  std::uint64_t written_ = 0;   // bytes handed to the stream
  int writeError_ = 0;          // first errno of a failed write
};

}  // namespace Mivo
