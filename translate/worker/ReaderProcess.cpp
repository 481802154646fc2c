// SPDX-License-Identifier: MIT
#include "translate/worker/ReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "hostmodel/Interruption.h"
#include "translate/model/ModelTransfer.h"
#include "translate/model/SharedStorage.h"
#include "translate/report/Report.h"
#include "translate/worker/Signals.h"
#include "translate/worker/UniqueFd.h"

namespace Mivo::Translate {

namespace {

// The reader's hand-back through the pipe: a model (where its structure lies in the shared
// memory) or an error message.
enum class Outcome : std::uint8_t { Model = 1, Error = 2 };

// Parsers of nested formats recurse; a deep stack lets deep but sound files through. It takes
// memory only as far as it is used.
constexpr std::size_t kReaderStack = std::size_t{1} << 30;
// The longest wait in one round of ChildWatch::Run, and so about how late a stop signal, the
// timeout or the memory limit may be noticed.
constexpr int kPollMilliseconds = 10;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The pointers lead to variables of ReadInChildProcess. After the fork they name the child's
// copies, so nothing the child changes through them reaches the host, except what lies in the
// shared memory.
struct ChildJob {
  const ModelReader* reader;
  const std::string* path;
  const ReadOptions* options;
  std::unique_ptr<SharedStorage>* storage;  // the child's copy
  std::vector<char> message;                // what goes back through the pipe
};

// Copies the raw bytes of value. Take reads them back with the same types in the same order, so a
// change on one side needs the same change on the other.
template <class T>
void Append(std::vector<char>& out, const T& value) {
  const char* bytes = reinterpret_cast<const char*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// An error answer in place of whatever the message held.
void AnswerError(std::vector<char>& message, const std::string& text) {
  // Clearing matters because the failure may come after part of a model answer was appended, and
  // the host takes the first byte as the outcome.
  message.clear();
  Append(message, Outcome::Error);
  message.insert(message.end(), text.begin(), text.end());
}

// The body of the child's reading thread. An exception that left a thread function would end the
// process without an answer, so standard exceptions become error messages here.
void* RunChildJob(void* context) {
  ChildJob& job = *static_cast<ChildJob*>(context);
  try {
    // The model takes over the storage, so what the reader puts into it lands in memory that the
    // host can see.
    ImportedModel model(std::move(*job.storage));
    job.reader->Read(*job.path, *job.options, model);
    const std::vector<std::byte> structure = EncodeModel(model);
    Array<std::byte> stored;
    // The encoded structure goes into the shared storage as well. The pipe then carries only the
    // outcome, the offset and the size, however large the model is.
    model.Assign(stored, structure);
    Append(job.message, Outcome::Model);
    Append(job.message, stored.Offset());
    Append(job.message, static_cast<std::uint64_t>(stored.size()));
  } catch (const std::bad_alloc&) {
    // Comes before the handler for std::exception, which would also catch bad_alloc but give a
    // text that names neither file nor cause.
    AnswerError(job.message, "could not read \"" + *job.path + "\": out of memory");
  } catch (const std::exception& error) {
    AnswerError(job.message, error.what());
  }
  return nullptr;
}

// The child: undoes what the host set up for itself, reads, answers through the pipe and ends
// without running the host's exit handlers.
[[noreturn]] void RunChild(ChildJob job, pid_t parent, int answer) {
  // A blocked signal mask is inherited through fork, so the host's blocked signals would stay
  // blocked in the reader.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers only a parent that dies after prctl. If the host ended between fork
  // and that call, the child already has another parent and leaves here.
  if (::getppid() != parent) ::_exit(1);
  // The reader's own messages (assimp's asserts) would only garble the host's one line; its
  // progress keeps the terminal it was meant for.
  ReadOptions options = *job.options;
  // The descriptor may be one of 0 to 2, which are pointed at /dev/null below; the duplicate keeps
  // leading to the terminal.
  if (options.progressDescriptor >= 0)
    options.progressDescriptor = ::dup(options.progressDescriptor);
  // This local copy outlives the reading thread, because RunChild joins it before leaving.
  job.options = &options;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd <= 2; ++fd)
    if (null >= 0) ::dup2(null, fd);

  pthread_attr_t attributes;
  pthread_t thread;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, kReaderStack);
  // If no thread with the large stack can be started, the job runs on the present stack: only
  // deeply nested files lose by it.
  if (::pthread_create(&thread, &attributes, RunChildJob, &job) != 0)
    RunChildJob(&job);
  else
    ::pthread_join(thread, nullptr);
  ::_exit(WriteAll(answer, job.message.data(), job.message.size()) ? 0 : 1);
}

// Gives 0 once the process is gone or its figures cannot be read, so the memory check in Run does
// not fire then.
std::uint64_t ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "re");
  if (!file) return 0;
  unsigned long long size = 0, resident = 0;
  const int got = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  return got == 2 ? resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Watches the child until it ends; stops it when it runs over a limit or the host is
// interrupted. Answers the child's wait status and what it wrote.
class ChildWatch {
 public:
  // Keeps references to path and limits, so both must live as long as the watch.
  ChildWatch(pid_t pid, int pipe, const std::string& path, const ReaderLimits& limits)
      : pid_(pid), pipe_(pipe), path_(path), limits_(limits) {}

  // Works in two phases: it reads the pipe until the child closes it, then waits for the child to
  // end. Waiting first could hang, since a child with an answer larger than the pipe holds would
  // block in its write. Signals and limits are checked in both phases.
  int Run(std::vector<char>& answer) {
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    for (;;) {
      // A stop signal counts before anything else: a signal to the process group ends the
      // reader too.
      if (const int signal = TakePendingStopSignal()) HostModel::RequestInterruption(signal);
      // The child is killed and reaped before the exception leaves, so no reader goes on behind
      // the host's back.
      if (const int signal = HostModel::InterruptionSignal()) {
        Stop();
        HostModel::ThrowInterrupted(signal);
      }
      int status = 0;
      if (open) {
        pollfd wait{pipe_, POLLIN, 0};
        if (::poll(&wait, 1, kPollMilliseconds) > 0) open = ReadSome(answer);
      } else if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // A signal to the whole group may have ended the child just now. Checking again here
        // reports an interruption instead of a crashed reader.
        if (const int signal = TakePendingStopSignal()) HostModel::ThrowInterrupted(signal);
        return status;
      } else {
        ::poll(nullptr, 0, kPollMilliseconds);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Measured on the steady clock from the start of Run, so changes of the system time do not
      // matter.
      if (seconds > limits_.seconds) {
        Stop();
        std::ostringstream text;
        text << "gave up after " << limits_.seconds << " s (--timeout)";
        Fail(text.str());
      }
      // A limit of 0 turns this check off.
      if (limits_.memoryBytes && ResidentBytes(pid_) > limits_.memoryBytes) {
        Stop();
        Fail("the reader needed more than " + ByteSize(limits_.memoryBytes) +
             " of memory (--max-memory)");
      }
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("could not read \"" + path_ + "\": " + what);
  }

 private:
  // False ends the reading phase: at the end of the pipe, where n is 0 and nothing is added, or on
  // a real error. An interrupted read keeps the pipe open.
  bool ReadSome(std::vector<char>& answer) {
    char buffer[4096];
    const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    answer.insert(answer.end(), buffer, buffer + n);
    return n > 0;
  }

  // Only for a child not yet reaped, as its number could otherwise belong to another process. The
  // wait after the kill keeps a zombie from staying behind.
  void Stop() const {
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  pid_t pid_;
  int pipe_;
  const std::string& path_;
  const ReaderLimits& limits_;
};

// Copies with memcpy, since the bytes need not be aligned for T. When too few are left, it returns
// false and changes neither at nor value. at never passes the end, so the subtraction cannot wrap.
template <class T>
bool Take(const std::vector<char>& answer, std::size_t& at, T& value) {
  if (answer.size() - at < sizeof value) return false;
  std::memcpy(&value, answer.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

}  // namespace

ImportedModel ReadInChildProcess(const ModelReader& reader, const std::string& path,
                                 const ReadOptions& options, const ReaderLimits& limits) {
  // Made before the fork, so that both processes share the same memory. Without a limit from the
  // caller, the machine's default sets its size.
  auto storage = std::make_unique<SharedStorage>(
      static_cast<std::size_t>(limits.memoryBytes ? limits.memoryBytes : DefaultMemoryLimit()));
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "could not start the reader");
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  // Taken before the fork, for the child to compare with getppid.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::system_error(errno, std::generic_category(), "could not start the reader");
  if (pid == 0) {
    readEnd.Reset();
    RunChild(ChildJob{&reader, &path, &options, &storage, {}}, parent, writeEnd.Get());
  }
  // The host must close its own copy of the write end: while one is open, the pipe never reports
  // its end and Run would stay in its reading phase.
  writeEnd.Reset();

  ChildWatch watch(pid, readEnd.Get(), path, limits);
  std::vector<char> answer;
  const int status = watch.Run(answer);
  // Run has already thrown for a kill of its own, so a signal seen here came from elsewhere, such
  // as 11 for a segmentation fault.
  if (WIFSIGNALED(status))
    watch.Fail("the reader crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    watch.Fail("the reader failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");

  std::size_t at = 0;
  Outcome outcome{};
  if (!Take(answer, at, outcome)) watch.Fail("the reader ended without an answer");
  // The child's text goes out without Fail's prefix, which would otherwise name the file twice in
  // the out of memory message.
  if (outcome == Outcome::Error)
    throw std::runtime_error(std::string(answer.begin() + at, answer.end()));
  std::uint64_t offset = 0, size = 0;
  if (outcome != Outcome::Model || !Take(answer, at, offset) || !Take(answer, at, size))
    watch.Fail("the reader ended without an answer");

  // The model must own the storage before decoding, since the structure is read from there and the
  // decoded model is returned together with it.
  ImportedModel model(std::move(storage));
  const void* structure = model.Storage().At(offset, static_cast<std::size_t>(size), 1);
  DecodeModel(static_cast<const std::byte*>(structure), static_cast<std::size_t>(size), model);
  return model;
}

// Three quarters of the physical memory, 12 GiB of 16 GiB for example, or 0 when the system does
// not tell its size.
std::uint64_t DefaultMemoryLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 4 * 3;
}

}  // namespace Mivo::Translate
