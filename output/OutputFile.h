// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/Enums.h"
#include "host/FilePtr.h"
#include "host/Strings.h"
#include "output/Descriptor.h"
#include "output/OutputTarget.h"

namespace Mivo {

// Throws the FileException that the writers raise: code, path and the system's reason (errno,
// or 0 for none), reported by the consumer.
[[noreturn]] void ThrowFileException(const UTF8String& path, FileErrorCodeEnum code, int errnum);

// One STL file being written. A regular file is written to a new temporary file beside it
// (unnamed where the file system allows) and put in its place by Commit(), so the path holds
// either the complete new file or what stood there before. Links are vetted one by one, and
// the file they lead to is replaced; a device, a pipe or an open descriptor (/dev/stdout) is
// written in place. A file that cannot be replaced but may be written (in a directory that takes
// no new files, a bound mount) gets the content staged elsewhere and copied over it by Commit().
// A file that replaces an existing one is synced before it takes the name, and the directory
// after, so that after a crash the name holds the old file or the new one, never an empty one.
// Output is batched in a fixed buffer of the object's own. Every failure throws FileException
// naming the path (code 6 when the file cannot be opened, 7 when it cannot be written);
// destroying the object without Commit() leaves the path as it was. Everything runs on the
// caller's thread.
class OutputFile {
 public:
  // A quarter of a megabyte: large enough that the system calls cost little beside the copy.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // Whether a replacement waits for the disk; kUnsynced only where losing the old file in a
  // crash does not matter (a benchmark's measure of the cost).
  enum class Durability { kSynced, kUnsynced };

  OutputFile(const UTF8String& path, const char* mode, Durability durability = Durability::kSynced);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Takes room for the file's final size before it is written, where the file system can, so
  // that a full disk is found before the content is built. Bytes reserved beyond what is
  // written are given back by Commit().
  void ReserveSize(std::uint64_t bytes);
  // Bytes handed over so far, buffered or written: all of them end up in the file.
  std::uint64_t Size() const { return written_ + used_; }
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
  // Whether bytes handed over may be changed afterwards: not in a pipe, a device or a file
  // written in place.
  bool CanRewrite() const { return way_ != Way::kInPlace; }
  // Puts n bytes at offset `at` of what was handed over, in place of those there; where the
  // file cannot be rewritten, fails with code 7.
  void Rewrite(std::uint64_t at, const void* bytes, std::size_t n);
  // Writes out what is buffered, closes the file and puts it in place.
  void Commit();
  // Drops what was written, the path left as it was, and throws FileException with the code and
  // the system's reason (errno, or 0 for none).
  [[noreturn]] void Fail(FileErrorCodeEnum code, int errnum);

 private:
  enum class Way { kReplace, kCopy, kInPlace };

  void StartReplacement();
  void Adopt(int fd);  // the descriptor written through the buffer
  void Drain();        // writes what is buffered
  void PutInPlace();
  void CopyOverTarget(int from);
  void Discard();  // closes what is open and removes what the write made

  UTF8String path_;  // what the caller asked for, as reported in exceptions
  std::string mode_;
  OutputTarget target_;
  Way way_ = Way::kReplace;
  Durability durability_;
  std::string tempName_;           // the temporary file's name beside the target, while it has one
  std::unique_ptr<FilePtr> file_;  // the temporary file, the staged content or the target in place
  Descriptor copyTarget_;          // the target opened for writing, when the content is copied
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t reserved_ = 0;  // bytes of room taken by ReserveSize()
  std::uint64_t written_ = 0;   // bytes handed to the stream
  int writeError_ = 0;          // first errno of a failed write
};

}  // namespace Mivo
