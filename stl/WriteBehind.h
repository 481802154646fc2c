#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>

namespace Mivo {

// Writes buffers to a C stream on a thread of its own, so that the kernel's copy of one buffer
// overlaps the filling of the next. One buffer is in flight at a time; the caller owns the
// buffers and must not touch one it handed over until the next Hand() or Finish() returns.
// Nothing is allocated on the heap, and the thread blocks every signal, so that the host's
// handlers keep running on its own threads. The stream must outlive the object.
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
  // Waits for the previous write, then starts writing n bytes of bytes.
  void Hand(const char* bytes, std::size_t n);
  // Waits for the write in flight; answers the first errno of a failed write, 0 when all went.
  int Finish();

 private:
  static void* Run(void* self);
  void Serve();

  std::FILE* stream_;
  pthread_t thread_{};
  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* bytes_ = nullptr;  // the buffer being written, null when idle
  std::size_t size_ = 0;
  bool stop_ = false;
  int error_ = 0;
};

// Writes n bytes to stream unless an earlier write failed (error nonzero); records the first
// failure's errno in error. Both the caller's and the thread's writes go through here.
void WriteChecked(std::FILE* stream, const char* bytes, std::size_t n, int& error);

}  // namespace Mivo
