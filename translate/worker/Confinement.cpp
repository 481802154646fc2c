// SPDX-License-Identifier: MIT
#include "translate/worker/Confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "translate/model/Paths.h"
#include "translate/worker/UniqueFd.h"

namespace Mivo::Translate {

namespace {

// The sanitizers' runtimes clone a tracer for the leak check at exit and read files named in
// their options: their builds run unconfined.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArchitecture = 0;  // no filter written for this one
#endif

// --- seccomp -----------------------------------------------------------------------------------

bool SeccompOffered() {
  // Asking for the mode answers 0 (none yet) where the kernel has seccomp at all; the filter
  // mode's own test is an action the kernel knows.
  std::uint32_t action = SECCOMP_RET_ERRNO;
  return kArchitecture != 0 && ::prctl(PR_GET_SECCOMP) >= 0 &&
         ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

sock_filter Statement(std::uint16_t code, std::uint32_t k) {
  return BPF_STMT(code, k);
}

sock_filter Jump(std::uint16_t code, std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse) {
  return BPF_JUMP(code, k, ifTrue, ifFalse);
}

constexpr std::uint32_t Fail(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

// The low half of the first argument (little-endian: where the filters are written for).
constexpr std::uint32_t kFirstArgument = offsetof(seccomp_data, args);

void InstallSeccompFilter() {
  std::vector<sock_filter> filter = {
      // Another architecture's calls (the 32-bit ones through int 0x80) have other numbers:
      // none is allowed.
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
#if defined(__x86_64__)
  // The x32 calls share the architecture, with a bit of their own.
  filter.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
  filter.push_back(Statement(BPF_RET | BPF_K, Fail(EPERM)));
#endif
  const auto refuse = [&filter](long call, int error) {
    filter.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(Statement(BPF_RET | BPF_K, Fail(error)));
  };
#ifdef SYS_fork
  refuse(SYS_fork, EPERM);
  refuse(SYS_vfork, EPERM);
#endif
  refuse(SYS_execve, EPERM);
  refuse(SYS_execveat, EPERM);
  // Its flags are out of a filter's reach: ENOSYS sends the C library back to clone.
  refuse(SYS_clone3, ENOSYS);
  // It could open sockets, and more, behind the filter's back.
  refuse(SYS_io_uring_setup, EPERM);
  // clone makes threads, never processes.
  filter.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
  filter.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kFirstArgument));
  filter.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
  filter.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(Statement(BPF_RET | BPF_K, Fail(EPERM)));
  // Sockets of the machine's own (a pair to talk to oneself), none of a network.
  filter.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 4));
  filter.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kFirstArgument));
  filter.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1));
  filter.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(Statement(BPF_RET | BPF_K, Fail(EACCES)));
  filter.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // TSYNC: every thread of the process, should a library have started one already. SPEC_ALLOW:
  // kernels before 5.16 would otherwise turn on the store-bypass mitigation for a filtered
  // process by default, which slows memory-bound work such as building a large mesh, and guards
  // against code run inside the process, of which a worker runs none but its own; kernels before
  // 4.17 know no such flag.
  const auto install = [&program](unsigned flags) {
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program) == 0;
  };
  if (!install(SECCOMP_FILTER_FLAG_TSYNC | SECCOMP_FILTER_FLAG_SPEC_ALLOW) &&
      !(errno == EINVAL && install(SECCOMP_FILTER_FLAG_TSYNC)))
    throw std::runtime_error("could not confine the worker (seccomp): " +
                             std::string(std::strerror(errno)));
}

// --- Landlock ----------------------------------------------------------------------------------

int LandlockAbi() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

// The rights and the ruleset of later ABIs than the system's headers may know, as the kernel
// defines them.
constexpr std::uint64_t kTruncate = std::uint64_t{1} << 14;  // ABI 3
constexpr std::uint64_t kBindTcp = 1, kConnectTcp = 2;       // ABI 4
constexpr std::uint64_t kScopeAbstractSocket = 1;            // ABI 6
struct RulesetAttributes {
  std::uint64_t handledAccessFs = 0, handledAccessNet = 0, scoped = 0;
};

constexpr std::uint64_t kRead =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t kWriteV1 = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                   LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                   LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                   LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                   LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
// Files and folders made, used and removed by the names their maker chose; nothing listed.
constexpr std::uint64_t kUnlisted = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                    LANDLOCK_ACCESS_FS_REMOVE_DIR;
// What a rule on a file, not a folder, may grant.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE |
                                      LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate;

[[noreturn]] void LandlockFailed(const char* what) {
  throw std::runtime_error(std::string("could not confine the worker (Landlock ") + what +
                           "): " + std::strerror(errno));
}

// A path that is not there (no /lib64 on this system) is nothing to allow.
void Allow(int ruleset, const std::string& path, std::uint64_t rights) {
  const UniqueFd target(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat status;
  if (target.Get() < 0 || ::fstat(target.Get(), &status) != 0) return;
  landlock_path_beneath_attr rule{};
  rule.allowed_access = S_ISDIR(status.st_mode) ? rights : rights & kFileRights;
  rule.parent_fd = target.Get();
  // A pipe or socket (standard output) is no file of a file system: nothing to allow either.
  if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0 &&
      errno != EBADFD)
    LandlockFailed("rule");
}

void InstallLandlockRules(int abi, const WorkerFiles& files) {
  // The best the kernel knows, less what it does not ("best effort").
  std::uint64_t write = kWriteV1;
  if (abi >= 2) write |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) write |= kTruncate;
  RulesetAttributes attributes;
  attributes.handledAccessFs = kRead | write;
  // No TCP port to bind or connect to, no abstract socket outside.
  if (abi >= 4) attributes.handledAccessNet = kBindTcp | kConnectTcp;
  if (abi >= 6) attributes.scoped = kScopeAbstractSocket;
  // The size that the kernel of this ABI knows.
  const std::size_t size = abi >= 6   ? sizeof attributes
                           : abi >= 4 ? offsetof(RulesetAttributes, scoped)
                                      : offsetof(RulesetAttributes, handledAccessNet);
  const UniqueFd ruleset(
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
  if (ruleset.Get() < 0) LandlockFailed("ruleset");
  for (const std::string& path : files.read) Allow(ruleset.Get(), path, kRead);
  for (const std::string& path : files.write) Allow(ruleset.Get(), path, kRead | write);
  for (const std::string& path : files.unlisted)
    Allow(ruleset.Get(), path, kUnlisted | (write & kTruncate));
  if (::syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0) LandlockFailed("restriction");
}

std::string OwnTree() {
  char path[PATH_MAX];
  if (!::realpath("/proc/self/exe", path)) return "";
  // The program's folder and the one above it, where its reader modules and their libraries
  // are, as built and as installed.
  return DirectoryOf(DirectoryOf(path));
}

}  // namespace

WorkerFiles FilesOfWorker(const Arguments& args) {
  WorkerFiles files;
  files.read = {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/etc", "/proc", "/sys", "/dev"};
  if (const std::string tree = OwnTree(); !tree.empty()) files.read.push_back(tree);
  // The user lets a model's references lead anywhere: so may the reader's reading.
  if (args.allowOutsideReferences) files.read.push_back("/");
  for (const std::string& input : args.inputs) {
    if (input == "-") continue;
    struct stat status;
    // A folder of inputs, or the folder of one: a model's references are beside it or below.
    const bool folder = ::stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    files.read.push_back(folder ? input : DirectoryOf(input));
    // And where a link at the input's name leads.
    char real[PATH_MAX];
    if (!folder && ::realpath(input.c_str(), real)) files.read.push_back(DirectoryOf(real));
  }
  // Per-part files and the temporary file are made beside the output.
  if (args.outputDir)
    files.write.push_back(*args.outputDir);
  else if (args.output == "-")
    files.write.push_back("/proc/self/fd/1");
  else
    files.write.push_back(DirectoryOf(args.output));
  // An output that is a link is replaced where it leads, should the plug-in follow it.
  char real[PATH_MAX];
  if (!args.outputDir && args.output != "-" && ::realpath(args.output.c_str(), real))
    files.write.push_back(DirectoryOf(real));
  // The peak of resident memory is reset through it.
  files.write.push_back("/proc/self/clear_refs");
  files.write.push_back("/dev/null");
  files.unlisted.push_back(P_tmpdir);
  if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary)
    files.unlisted.push_back(temporary);
  return files;
}

void ConfineWorker(const WorkerFiles& files) {
  if (kSanitized) return;
  const bool seccomp = SeccompOffered();
  const int abi = LandlockAbi();
  if (!seccomp && abi == 0) return;
  // Without it neither may be taken up by an unprivileged process; and no program run after
  // could gain privileges the worker does not have.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    throw std::runtime_error("could not confine the worker: " + std::string(std::strerror(errno)));
  // Landlock first: its rules open the folders, which the filter does not hinder anyway.
  if (abi > 0) InstallLandlockRules(abi, files);
  if (seccomp) InstallSeccompFilter();
}

std::string ConfinementNotes() {
  if (kSanitized) return "confinement: off in this build (sanitizers)\n";
  const bool seccomp = SeccompOffered();
  const bool landlock = LandlockAbi() > 0;
  if (seccomp && landlock) return "";
  if (!seccomp && !landlock)
    return "confinement: none (this kernel offers neither seccomp nor Landlock)\n";
  return seccomp ? "confinement: seccomp only (this kernel offers no Landlock)\n"
                 : "confinement: Landlock only (this kernel offers no seccomp filters)\n";
}

}  // namespace Mivo::Translate
