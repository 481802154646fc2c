#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/Enums.h"
#include "host/FilePtr.h"
#include "host/Strings.h"
#include "stl/Prefetch.h"
#include "stl/WriteBehind.h"

namespace Mivo {

// Throws the FileException that the writers raise: code, path and the system's reason (errno,
// or 0 for none), reported by the consumer.
[[noreturn]] void ThrowFileException(const UTF8String& path, FileErrorCodeEnum code, int errnum);

// One STL file being written. A regular file is written to a new temporary file beside it and
// renamed over the path by Commit(), so the path holds either the complete new file or what
// stood there before; a symbolic link stays a link and its target is replaced; a device or pipe
// is written in place. In a directory that takes no new files, an existing writable file gets
// the content staged elsewhere and copied over it by Commit(). Output is batched in two fixed
// buffers of the object's own. Every failure throws FileException naming the path (code 6 when the
// file cannot be opened, 7 when it cannot be written); destroying the object without Commit()
// removes the temporary file. Once a file outgrows one buffer, full buffers are written behind, on
// a thread of the object's own, while the caller fills the other one.
class OutputFile {
 public:
  // A quarter of a megabyte: large enough that the system calls and the hand-overs to the
  // writing thread cost little beside the copy. There are two of them.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  OutputFile(const UTF8String& path, const char* mode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Work to be done on each buffer just before it is written (see BufferFinisher), from now on.
  void SetFinisher(const BufferFinisher& finisher) { finisher_ = finisher; }
  // The number (0 or 1) of the buffer that Reserve() answers room in.
  int CurrentBuffer() const { return fill_ == buffer_.get() ? 0 : 1; }
  // Room for at least n (<= kBufferSize) bytes; write into it, then call Advance with the end.
  char* Reserve(std::size_t n) {
    if (kBufferSize - used_ < n) Drain();
    if (used_ + kAhead + n <= kBufferSize) PrefetchForWrite(fill_ + used_ + kAhead, n);
    return fill_ + used_;
  }
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - fill_); }
  void Write(const void* bytes, std::size_t n) {
    char* at = Reserve(n);
    std::memcpy(at, bytes, n);
    Advance(at + n);
  }
  // Writes out what is buffered, closes the file and puts it in place.
  void Commit();

 private:
  // How far ahead of the bytes being filled the buffer's lines are asked for.
  static constexpr std::size_t kAhead = 16 * 1024;

  struct CloseStream {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };

  void OpenInPlace();
  void KeepOwnerAndPermissions(unsigned uid, unsigned gid, unsigned mode);
  // Finishes and writes the buffer being filled: handed to the writing thread when there is one
  // (answers true; the buffer is in flight), else at once.
  bool WriteBuffer();
  void Drain();     // writes the full buffer and goes on in the other one
  void WriteOut();  // writes what is buffered and waits for it; stops the writing thread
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
  std::unique_ptr<char[]> buffer_;                   // both buffers, one after the other
  char* fill_;                                       // the one being filled
  std::size_t used_ = 0;
  BufferFinisher finisher_;
  bool triedWriter_ = false;
  std::optional<WriteBehind> writer_;  // in place: a large file allocates no more than a small one
  int writeError_ = 0;                 // first errno of a failed write
};

}  // namespace Mivo
