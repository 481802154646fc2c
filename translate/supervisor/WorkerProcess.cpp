// SPDX-License-Identifier: MIT
#include "translate/supervisor/WorkerProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "translate/worker/Limits.h"
#include "translate/worker/Worker.h"

namespace Mivo::Translate {

namespace {

// Parsers of nested formats recurse; a deep stack for the worker's first thread lets deep but
// sound files through. It takes memory only as far as it is used, and, the process's own
// stack, comes from the main heap's arena as an in-process read would.
constexpr rlim_t kWorkerStack = rlim_t{1} << 30;

// Where the worker finds its pipes and its terminal.
constexpr int kJobsFd = 3, kAnswersFd = 4, kProgressFd = 5;

// Between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeWorker(const std::vector<char*>& argv, const WorkerSetup& setup,
                               const cpu_set_t* cpus, pid_t parent, int jobs, int answers) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  if (setup.ownProcessGroup) ::setpgid(0, 0);
  if (cpus) ::sched_setaffinity(0, sizeof *cpus, cpus);
  // A crashing reader leaves no core file of a model the user may not want copied around.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  rlimit stack;
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < kWorkerStack) {
    stack.rlim_cur = stack.rlim_max == RLIM_INFINITY || stack.rlim_max > kWorkerStack
                         ? kWorkerStack
                         : stack.rlim_max;
    ::setrlimit(RLIMIT_STACK, &stack);
  }
  // Out of the way of the numbers they go to, then there.
  const int high[3] = {::fcntl(jobs, F_DUPFD, 10), ::fcntl(answers, F_DUPFD, 10),
                       setup.progress >= 0 ? ::fcntl(setup.progress, F_DUPFD, 10) : -1};
  if (high[0] < 0 || high[1] < 0) ::_exit(127);
  ::dup2(high[0], kJobsFd);
  ::dup2(high[1], kAnswersFd);
  if (high[2] >= 0) ::dup2(high[2], kProgressFd);
  ::close_range(kProgressFd + 1, ~0u, 0);
  // The readers' own messages (assimp's asserts) would only garble the supervisor's lines.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0 && null != STDERR_FILENO) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv("/proc/self/exe", argv.data());
  ::_exit(127);
}

}  // namespace

WorkerProcess::WorkerProcess(const WorkerSetup& setup) : ownGroup_(setup.ownProcessGroup) {
  int jobs[2], answers[2];
  if (::pipe2(jobs, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "could not start a worker");
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(jobs[0]);
    ::close(jobs[1]);
    throw std::system_error(error, std::generic_category(), "could not start a worker");
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments = setup.arguments;
  arguments.insert(arguments.begin() + 1,
                   "--worker=" + std::to_string(kJobsFd) + "," + std::to_string(kAnswersFd) + "," +
                       std::to_string(setup.progress >= 0 ? kProgressFd : -1));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (const int cpu : setup.cpus) CPU_SET(cpu, &cpus);
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ == 0)
    BecomeWorker(argv, setup, setup.cpus.empty() ? nullptr : &cpus, parent, jobs[0], answers[1]);
  const int error = errno;
  ::close(jobs[0]);
  ::close(answers[1]);
  jobs_ = jobs[1];
  answers_ = answers[0];
  if (pid_ < 0) {
    ::close(jobs_);
    ::close(answers_);
    throw std::system_error(error, std::generic_category(), "could not start a worker");
  }
  ::fcntl(answers_, F_SETFL, ::fcntl(answers_, F_GETFL) | O_NONBLOCK);
  // The child may not have made its group yet; making it here too closes the race.
  if (ownGroup_) ::setpgid(pid_, pid_);
}

std::uint64_t WorkerProcess::TreeBytes() {
  return status_ ? 0 : memory_.Bytes({pid_});
}

std::vector<pid_t> WorkerProcess::Tree() const {
  std::vector<pid_t> roots;
  if (!status_) roots.push_back(pid_);
  if (!ownGroup_) return roots;
  // Those that came to us, the subreaper, when the process that started them died.
  std::vector<pid_t> ours;
  AddChildren(::getpid(), ours);
  for (const pid_t child : ours)
    if (child != pid_ && ::getpgid(child) == pid_) roots.push_back(child);
  return roots;
}

WorkerProcess::~WorkerProcess() {
  Reap(true);
  Close();
  if (answers_ >= 0) ::close(answers_);
}

bool WorkerProcess::Send(const Job& job) {
  return jobs_ >= 0 && WriteFrame(jobs_, JobText(job));
}

bool WorkerProcess::ReadAnswers() {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(answers_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN;
    if (n == 0) return false;
    if (!frames_.Add(buffer, static_cast<std::size_t>(n))) return false;
  }
}

bool WorkerProcess::NextAnswer(std::string& text) {
  if (!frames_.Next(text)) return false;
  writing_ = text == kWritingFrame;
  return true;
}

void WorkerProcess::Close() {
  if (jobs_ >= 0) ::close(jobs_);
  jobs_ = -1;
}

void WorkerProcess::Signal(int signal) const {
  if (!status_) ::kill(pid_, signal);
}

int WorkerProcess::Reap(bool kill) {
  if (status_) return *status_;
  if (kill) {
    // Stopped before the last look at the files it holds, so that it makes none after. Those
    // the worker itself holds while it writes are the user's output, never looked at.
    ::kill(ownGroup_ ? -pid_ : pid_, SIGSTOP);
    memory_.LastLook(Tree(), writing_ ? pid_ : 0);
    ::kill(pid_, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
  // Whatever the worker started goes with it: its process group, and those of them that came
  // to us, the subreaper, when it died; stopped first, for the same last look.
  if (ownGroup_ && ::kill(-pid_, SIGSTOP) == 0) {
    memory_.LastLook(Tree(), 0);
    ::kill(-pid_, SIGKILL);
    for (int tries = 0; tries < 100; ++tries) {
      const pid_t reaped = ::waitpid(-pid_, nullptr, WNOHANG);
      if (reaped < 0 && errno != EINTR) break;  // none of them is ours to wait for
      if (reaped == 0) ::usleep(1000);
    }
  }
  // What it wrote into shared memory would otherwise stay there, in memory, after it.
  memory_.RemoveMadeFiles();
  return status;
}

}  // namespace Mivo::Translate
