// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "translate/supervisor/TreeMemory.h"
#include "translate/worker/Frames.h"
#include "translate/worker/Translation.h"

namespace Mivo::Translate {

// How a worker is started.
struct WorkerSetup {
  std::vector<std::string> arguments;  // the command line, given to the worker after --worker
  std::vector<int> cpus;               // the CPUs it may run on; empty: those of the supervisor
  bool ownProcessGroup = true;         // so that a terminal's signals reach the supervisor only
  int progress = -1;                   // a terminal for a long read's progress; -1: none
};

// A worker process of ours, the program itself run with --worker: it takes jobs through one
// pipe and answers through another (Worker.h). Its standard input and output are ours, its
// standard error is closed to the readers' own messages. It dies with the supervisor, runs in a
// process group of its own (so that whatever it starts is killed with it) and leaves no core
// file. Owns the process: the destructor kills and reaps it if it still runs.
class WorkerProcess {
 public:
  // Throws std::system_error when it cannot be started.
  explicit WorkerProcess(const WorkerSetup& setup);
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int Answers() const { return answers_; }

  // Hands the worker a job; false when it is gone.
  bool Send(const Job& job);
  // Reads what the worker answered without waiting; false once it closed its end (it ended).
  bool ReadAnswers();
  // The next whole answer, if one came.
  bool NextAnswer(std::string& text);
  // Tells it that no more jobs come, so that it ends.
  void Close();

  void Signal(int signal) const;
  // The memory of the worker and every process it started: their resident memory and the
  // shared-memory files they hold or held (TreeMemory.h).
  std::uint64_t TreeBytes();
  // Waits for it to end and answers its wait status; kills it first if kill. Whatever it started
  // is killed too, and the files it made in shared memory are removed.
  int Reap(bool kill);

 private:
  // The processes whose trees are the worker's: itself while it runs, and those of its group
  // that came to us when their parent died.
  std::vector<pid_t> Tree() const;

  TreeMemory memory_;  // first, so that its files are those made since before the fork
  pid_t pid_ = -1;
  int jobs_ = -1, answers_ = -1;
  FrameBuffer frames_;
  std::optional<int> status_;
  bool ownGroup_;
  bool writing_ = false;  // it said that it writes its job's files, and has not answered since
};

}  // namespace Mivo::Translate
