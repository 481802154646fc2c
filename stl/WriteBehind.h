#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>

namespace Mivo {

// Work that completes a buffer just before it is written, on whichever thread writes it: the
// binary writer leaves each record's normal to it. Called with the buffer's number.
struct BufferFinisher {
  void (*finish)(void* context, int buffer) = nullptr;
  void* context = nullptr;
  void operator()(int buffer) const {
    if (finish) finish(context, buffer);
  }
};

// Writes buffers to a C stream on a thread of its own, so that the kernel's copy of one buffer
// (and its finishing) overlaps the filling of the next. One buffer is in flight at a time; the
// caller owns the buffers and must not touch one it handed over until the next Hand() or
// Finish() returns. Nothing is allocated on the heap, and the thread blocks every signal, so
// that the host's handlers keep running on its own threads. The stream must outlive the object.
class WriteBehind {
 public:
  // Starts the thread; a system that refuses one leaves Running() false, and the caller writes
  // for itself.
  explicit WriteBehind(std::FILE* stream);
  // Waits for the write in flight and stops the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  bool Running() const { return running_; }
  // Waits for the previous buffer, then starts finishing and writing n bytes of bytes. An
  // exception that a finisher threw is thrown here, on the caller's thread.
  void Hand(const char* bytes, std::size_t n, const BufferFinisher& finisher, int buffer);
  // Waits for the buffer in flight; answers the first errno of a failed write, 0 when all went.
  // Throws as Hand does.
  int Finish();

 private:
  static void* Run(void* self);
  void Serve();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  std::FILE* stream_;
  pthread_t thread_{};
  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* bytes_ = nullptr;  // the buffer in flight, null when idle
  std::size_t size_ = 0;
  BufferFinisher finisher_;
  int buffer_ = 0;
  bool stop_ = false;
  int error_ = 0;
  std::exception_ptr failure_;  // thrown by a finisher; nothing more is written after it
};

// Writes n bytes to stream unless an earlier write failed (error nonzero); records the first
// failure's errno in error. Both the caller's and the thread's writes go through here.
void WriteChecked(std::FILE* stream, const char* bytes, std::size_t n, int& error);

}  // namespace Mivo
