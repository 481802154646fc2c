// SPDX-License-Identifier: MIT
#include "translate/supervisor/Supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "translate/report/Report.h"
#include "translate/supervisor/Plan.h"
#include "translate/supervisor/StopSignals.h"
#include "translate/supervisor/WorkerProcess.h"
#include "translate/worker/Limits.h"
#include "translate/worker/Readers.h"
#include "translate/worker/Worker.h"

namespace Mivo::Translate {

namespace {

using Clock = std::chrono::steady_clock;

// Plans the jobs, feeds them to a pool of worker processes and turns each outcome into one report.
// A single loop hands queued job indices to free slots, waits briefly, takes in answers and only
// then checks time and memory. A slot loses its job either through its worker's report or through
// Fail, and both paths end in Finish, which does the counting and printing for each file. The
// slots, counters and stop state need no locks, since one thread runs all of this.
constexpr int kPollMilliseconds = 10;
// After a stop signal, how long writers have to give their files up cleanly before they are
// killed (a writer blocked on a pipe that nobody reads would never notice).
constexpr double kGraceSeconds = 5.0;

// The steady clock keeps timeouts and the grace period right when the system's time is set
// meanwhile.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A worker and the job it does.
struct Slot {
  // Kept from job to job, and empty until the first one or after a failure; Assign then starts a
  // new process.
  std::unique_ptr<WorkerProcess> worker;
  std::vector<int> cpus;
  // An index into jobs_, empty while the slot is free. Outside Assign, a slot with a job has a
  // worker too, which Watch and Stop rely on.
  std::optional<std::size_t> job;
  // Set once the worker announces that it writes; from then on neither the timeout nor the memory
  // limit applies to it.
  bool writing = false;
  Clock::time_point started;
  std::uint64_t peak = 0;
};

class Run {
 public:
  Run(const Arguments& args, const std::vector<std::string>& commandLine, Clock::time_point start)
      : args_(args),
        commandLine_(commandLine),
        start_(start),
        memoryLimit_(args.maxMemory.value_or(DefaultMemoryLimit())) {}

  ~Run() {
    // Leaves alone both -1, no report, and 1, the report on standard output, which is not ours to
    // close.
    if (reportFd_ > STDERR_FILENO) ::close(reportFd_);
  }

  int Go() {
    // What a worker leaves when it dies comes to us, to be killed and reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    jobs_ = PlanJobs(args_);
    // Directories and report come before the first worker, so that a failure here throws before
    // any file is read.
    if (args_.IsBatch()) MakeOutputDirectories(jobs_);
    OpenReport();
    std::vector<std::size_t> queue;
    // Files that are up to date are reported at once, so reports come in the order jobs finish,
    // not in that of the inputs.
    for (std::size_t i = 0; i < jobs_.size(); ++i)
      if (jobs_[i].upToDate)
        Finish(SkippedReport(i));
      else
        queue.push_back(i);
    MakeSlots(queue.size());

    std::size_t next = 0;
    for (;;) {
      // Before any assignment, so that no new job starts once a stop signal is seen. The stopping_
      // flag keeps a later round from calling Stop again and restarting the grace period.
      if (StopSignal() && !stopping_) Stop();
      if (StopSignalCount() > 1) break;  // the user insists
      if (!stopping_)
        for (Slot& slot : slots_)
          if (!slot.job && next < queue.size()) Assign(slot, queue[next++]);
      // With an empty queue there are no slots, and the first round ends here without waiting.
      if (!Busy() && (stopping_ || next == queue.size())) break;
      Wait();
      // Answers are taken in before the limits are checked: a worker whose notice of writing or
      // whose report already waits in the pipe is not stopped for being late.
      for (Slot& slot : slots_)
        if (slot.job) Collect(slot);
      for (Slot& slot : slots_)
        if (slot.job && !slot.writing) Watch(slot);
      if (stopping_ && SecondsSince(stopped_) > kGraceSeconds)
        for (Slot& slot : slots_)
          if (slot.job) Fail(slot, "interrupted");
    }
    // Without a stop signal the workers are idle here: closing their job pipe tells them that no
    // more comes, and Reap waits for them to exit. After one they are killed, and a job is left
    // only if a second signal broke the loop.
    for (Slot& slot : slots_)
      if (slot.worker) {
        slot.worker->Close();
        slot.worker->Reap(StopSignal() != 0);
        if (slot.job) Fail(slot, "interrupted");
      }
    // Comes after the workers are reaped, since it does not return when a stop signal came; the
    // total is then not printed.
    EndStopSignals();
    if (args_.IsBatch() && !args_.quiet) PrintBatchTotal();
    // A failed file outweighs a failed check: with one of each the status is 1, not 3.
    if (failed_) return 1;
    return checkFailed_ ? 3 : 0;
  }

 private:
  void OpenReport() {
    if (!args_.reportPath) return;
    if (*args_.reportPath == "-") {
      reportFd_ = STDOUT_FILENO;
      return;
    }
    reportFd_ = ::open(args_.reportPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (reportFd_ < 0)
      throw std::runtime_error("could not open the report \"" + *args_.reportPath +
                               "\": " + std::strerror(errno));
  }

  // As many workers as the CPUs allow, each on CPUs of its own when their threads fit.
  void MakeSlots(std::size_t jobs) {
    const unsigned cpus = UsableCpus();
    // With 8 CPUs, 3 jobs and no options: 3 workers of 8 / 3 = 2 threads, 6 CPUs in all, so they
    // get the first, second and third pair of the allowed ones. With 16 workers asked for and as
    // many jobs, the threads round up to 1 each, 16 exceed 8, and no worker is pinned.
    const std::size_t workers = std::min<std::size_t>(jobs, args_.jobs ? args_.jobs : cpus);
    slots_.resize(workers);
    // Also keeps a count of 0 from the division below.
    if (workers < 2) return;
    const unsigned threads =
        args_.threads ? args_.threads : std::max(1u, static_cast<unsigned>(cpus / workers));
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return;
    std::vector<int> allowed;
    // Takes the CPU numbers from our own affinity mask, as they may have gaps or not start at 0.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
    if (workers * threads > allowed.size()) return;
    for (std::size_t i = 0; i < workers; ++i)
      slots_[i].cpus.assign(allowed.begin() + i * threads, allowed.begin() + (i + 1) * threads);
  }

  WorkerSetup Setup(const Slot& slot) const {
    WorkerSetup setup;
    setup.arguments = commandLine_;
    setup.cpus = slot.cpus;
    // A worker that reads standard input from the terminal must stay in its foreground.
    for (const std::string& input : args_.inputs)
      if (input == "-" && ::isatty(STDIN_FILENO)) setup.ownProcessGroup = false;
    // Only a lone worker draws progress, as several would overwrite each other on the terminal.
    if (slots_.size() == 1 && !args_.quiet && ::isatty(STDERR_FILENO))
      setup.progress = STDERR_FILENO;
    return setup;
  }

  void Assign(Slot& slot, std::size_t job) {
    slot.job = job;
    slot.writing = false;
    // Set before the worker starts, so that its start counts towards the timeout and Fail has a
    // time to measure from.
    slot.started = Clock::now();
    slot.peak = 0;
    try {
      if (!slot.worker) slot.worker = std::make_unique<WorkerProcess>(Setup(slot));
    } catch (const std::exception& error) {
      Fail(slot, error.what());
      return;
    }
    // Fails when a worker kept from an earlier job has died since: idle workers are not polled, so
    // this is where it shows. The job then fails with that worker's exit status.
    if (!slot.worker->Send(jobs_[job].job)) Ended(slot);
  }

  bool Busy() const {
    for (const Slot& slot : slots_)
      if (slot.job) return true;
    return false;
  }

  // Returns early on an answer or a stop signal, otherwise after kPollMilliseconds, so that Watch
  // gets its look even at a silent worker.
  void Wait() {
    std::vector<pollfd> fds;
    fds.push_back({StopSignalDescriptor(), POLLIN, 0});
    for (const Slot& slot : slots_)
      if (slot.job && slot.worker) fds.push_back({slot.worker->Answers(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), kPollMilliseconds);
    char drained[64];
    // Emptied so that the next poll does not return at once; the signal itself stays known through
    // StopSignal(). The loop needs a descriptor that does not block.
    while (::read(StopSignalDescriptor(), drained, sizeof drained) > 0) {
    }
  }

  void Collect(Slot& slot) {
    if (!slot.worker) return;
    // A closed pipe is acted on only after the frames already read: a worker that reports and then
    // exits still has its job finished properly.
    const bool open = slot.worker->ReadAnswers();
    std::string text;
    while (slot.job && slot.worker->NextAnswer(text)) {
      if (text == kWritingFrame) {
        slot.writing = true;
        if (stopping_) slot.worker->Signal(SIGTERM);
        continue;
      }
      FileReport report;
      try {
        report = FromJson(text);
      } catch (const std::exception&) {
        Fail(slot, Reading(slot) + "the worker's answer did not read");
        return;
      }
      report.input = jobs_[*slot.job].job.input;
      // The larger of the worker's own figure and the highest one Watch saw for its whole tree.
      report.peakMemoryBytes = std::max(report.peakMemoryBytes, slot.peak);
      slot.job.reset();
      Finish(std::move(report));
    }
    if (!open && slot.worker) Ended(slot);
  }

  // The worker closed its answers: it ended, with or without its job's report.
  void Ended(Slot& slot) {
    // Waits without killing, so that the status tells how the worker itself ended. If its exec
    // failed, for example, the message ends in "exit status 127".
    const int status = slot.worker->Reap(false);
    if (slot.job) {
      const std::string what = slot.writing ? "could not write \"" + Shown(slot) + "\": the writer"
                                            : Reading(slot) + "the reader";
      if (WIFSIGNALED(status))
        Fail(slot, what + " crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
      else
        Fail(slot, what + " ended without an answer (exit status " +
                       std::to_string(WEXITSTATUS(status)) + ")");
    }
    slot.worker.reset();
  }

  void Watch(Slot& slot) {
    if (SecondsSince(slot.started) > args_.timeoutSeconds) {
      std::ostringstream text;
      text << Reading(slot) << "gave up after " << args_.timeoutSeconds << " s (--timeout)";
      Fail(slot, text.str());
      return;
    }
    const std::uint64_t resident = slot.worker->TreeBytes();
    // Recorded before the limit is checked, so that the failure's report shows the amount that
    // broke it.
    slot.peak = std::max(slot.peak, resident);
    if (memoryLimit_ && resident > memoryLimit_)
      Fail(slot, Reading(slot) + "the reader needed more than " + ByteSize(memoryLimit_) +
                     " of memory (" + MemoryOptions(slot) + ")");
  }

  std::string Shown(const Slot& slot) const {
    const std::string& input = jobs_[*slot.job].job.input;
    return input == "-" ? "standard input" : input;
  }
  // What makes the slot's file need less memory, as its reader knows (standard input by the
  // format given for it).
  std::string MemoryOptions(const Slot& slot) const {
    // Standard input given as format stl is looked up as "standard-input.stl".
    const std::string& input = jobs_[*slot.job].job.input;
    return ReaderFor(input == "-" ? "standard-input." + args_.format.value_or("") : input)
        .MemoryOptions();
  }
  std::string Reading(const Slot& slot) const { return "could not read \"" + Shown(slot) + "\": "; }

  // The slot's job failed without a report of its own: its worker is stopped.
  void Fail(Slot& slot, const std::string& error) {
    // If the worker was reaped before, this only returns the kept status and signals nothing.
    if (slot.worker) slot.worker->Reap(true);
    slot.worker.reset();
    FileReport report;
    report.input = jobs_[*slot.job].job.input;
    report.error = error;
    report.signal = StopSignal();
    report.seconds = SecondsSince(slot.started);
    report.peakMemoryBytes = slot.peak;
    // Only after the input's name is taken; callers likewise build their message first, since
    // Shown needs the job.
    slot.job.reset();
    Finish(std::move(report));
  }

  void Stop() {
    stopping_ = true;
    stopped_ = Clock::now();
    for (Slot& slot : slots_) {
      if (!slot.job) continue;
      if (slot.writing)
        slot.worker->Signal(SIGTERM);
      else
        Fail(slot, "interrupted");
    }
  }

  FileReport SkippedReport(std::size_t job) const {
    FileReport report;
    report.input = jobs_[job].job.input;
    report.status = FileReport::Status::Skipped;
    return report;
  }

  void Finish(FileReport report) {
    std::ostringstream text;
    switch (report.status) {
      case FileReport::Status::Written:
        ++written_;
        // Counted only under the option, so Go can turn any count into status 3 without asking
        // again.
        if (args_.failOnCheck && report.CheckFailed()) ++checkFailed_;
        if (!args_.quiet) PrintFileReport(text, report);
        if (!args_.quiet && !args_.IsBatch()) PrintTotal(text, report);
        if (args_.failOnCheck) PrintFailedChecks(text, report);
        for (const WrittenFile& file : report.files) {
          files_ += 1;
          facets_ += file.facets;
          bytes_ += file.bytes.value_or(0);
        }
        break;
      case FileReport::Status::Failed:
        ++failed_;
        PrintFailure(text, report);
        break;
      case FileReport::Status::Skipped:
        ++skipped_;
        if (!args_.quiet) text << "skipped " << Printable(report.input) << ": up to date\n";
        break;
    }
    // Goes out in one piece once the file is done, so lines of different files do not mix.
    WriteOut(STDERR_FILENO, text.str());
    if (reportFd_ >= 0) WriteOut(reportFd_, ToJson(report) + "\n");
  }

  void PrintBatchTotal() {
    std::ostringstream text;
    text << "total: " << written_ << " converted, " << failed_ << " failed, " << skipped_
         << " skipped (" << files_ << (files_ == 1 ? " file, " : " files, ") << facets_
         << (facets_ == 1 ? " facet, " : " facets, ") << bytes_ << " bytes) in " << std::fixed
         << std::setprecision(3) << SecondsSince(start_) << " s\n";
    WriteOut(STDERR_FILENO, text.str());
  }

  const Arguments& args_;
  // Needs at least the program's name, as WorkerProcess inserts its own option right after it.
  const std::vector<std::string>& commandLine_;
  const Clock::time_point start_;
  const std::uint64_t memoryLimit_;
  // Not changed once planned, as the queue and the slots hold indices into it.
  std::vector<PlannedJob> jobs_;
  std::vector<Slot> slots_;
  int reportFd_ = -1;
  bool stopping_ = false;
  Clock::time_point stopped_;
  std::uint64_t written_ = 0, failed_ = 0, skipped_ = 0, checkFailed_ = 0;
  std::uint64_t files_ = 0, facets_ = 0, bytes_ = 0;
};

}  // namespace

int Supervise(const Arguments& args, const std::vector<std::string>& commandLine,
              std::chrono::steady_clock::time_point start) {
  // If Go throws, the slots' destructors kill and reap the workers still running.
  Run run(args, commandLine, start);
  return run.Go();
}

}  // namespace Mivo::Translate
