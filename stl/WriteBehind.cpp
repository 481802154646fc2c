#include "stl/WriteBehind.h"

#include <signal.h>

#include <cerrno>
#include <utility>

namespace Mivo {

namespace {

// fwrite needs little stack; the default of several megabytes would only be address space.
constexpr std::size_t kStackSize = 256 * 1024;

}  // namespace

void WriteChecked(std::FILE* stream, const char* bytes, std::size_t n, int& error) {
  // After a failure the file is dropped anyway; the rest need not be written.
  if (error || n == 0) return;
  if (std::fwrite(bytes, 1, n, stream) != n) error = errno ? errno : EIO;
}

WriteBehind::WriteBehind(std::FILE* stream) : stream_(stream) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  ::pthread_attr_setstacksize(&attributes, kStackSize);
  // The thread inherits the mask in force when it is made: every signal blocked, then the
  // caller's mask restored.
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  running_ = ::pthread_create(&thread_, &attributes, &WriteBehind::Run, this) == 0;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::pthread_attr_destroy(&attributes);
}

WriteBehind::~WriteBehind() {
  if (!running_) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return bytes_ == nullptr; });
    stop_ = true;
  }
  changed_.notify_all();
  ::pthread_join(thread_, nullptr);
}

void WriteBehind::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return bytes_ == nullptr; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WriteBehind::Hand(const char* bytes, std::size_t n, const BufferFinisher& finisher,
                       int buffer) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    bytes_ = bytes;
    size_ = n;
    finisher_ = finisher;
    buffer_ = buffer;
  }
  changed_.notify_all();
}

int WriteBehind::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  return error_;
}

void* WriteBehind::Run(void* self) {
  static_cast<WriteBehind*>(self)->Serve();
  return nullptr;
}

void WriteBehind::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool failed = false;  // a finisher threw: the file is dropped, so nothing more is done
  for (;;) {
    changed_.wait(lock, [this] { return bytes_ != nullptr || stop_; });
    if (!bytes_) return;
    const char* bytes = bytes_;
    const std::size_t n = size_;
    const BufferFinisher finisher = finisher_;
    const int buffer = buffer_;
    int error = error_;
    std::exception_ptr failure;
    lock.unlock();
    if (!failed) {
      try {
        finisher(buffer);
        WriteChecked(stream_, bytes, n, error);
      } catch (...) {
        failure = std::current_exception();
        failed = true;
      }
    }
    lock.lock();
    error_ = error;
    if (failure) failure_ = failure;
    bytes_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace Mivo
