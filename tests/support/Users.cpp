// SPDX-License-Identifier: MIT
#include "support/Users.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace Mivo::Test {

namespace {

bool Run(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Names of this process's own, so that test programs running at once do not meet.
std::string Named(const char* role) {
  // Role "g" in process 1234 gives "mivog1234".
  return std::string("mivo") + role + std::to_string(::getpid());
}

// Makes the accounts on construction and removes them on destruction. An empty why means that all
// of them were made.
struct Made {
  TestUsers users;
  std::vector<std::string> userNames;
  std::string group;
  std::string why;

  // Failures return early instead of throwing: the object then counts as constructed, so its
  // destructor still removes the users made before the failure.
  Made() {
    if (::geteuid() != 0) {
      why = "not root: no second user can be made";
      return;
    }
    group = Named("g");
    if (!Run("groupadd " + group)) {
      why = "groupadd failed";
      return;
    }
    users.project = ::getgrnam(group.c_str())->gr_gid;
    // An empty second member means no shared group, which keeps mallory out of the project.
    const std::pair<TestUser*, std::string> wanted[] = {
        {&users.mallory, ""}, {&users.alice, group}, {&users.bob, group}};
    const char* roles[] = {"m", "a", "b"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = Named(roles[i]);
      const std::string extra = wanted[i].second.empty() ? "" : " -G " + wanted[i].second;
      if (!Run("useradd -M -U -s /usr/sbin/nologin" + extra + " " + name)) {
        why = "useradd failed";
        return;
      }
      // Noted as soon as the account exists, so that the destructor finds it whatever happens
      // next.
      userNames.push_back(name);
      const passwd* entry = ::getpwnam(name.c_str());
      TestUser& user = *wanted[i].first;
      user.name = name;
      user.uid = entry->pw_uid;
      user.gid = entry->pw_gid;
      user.groups = {entry->pw_gid};
      if (!wanted[i].second.empty()) user.groups.push_back(users.project);
    }
  }

  ~Made() {
    for (const std::string& name : userNames) Run("userdel " + name);
    if (!group.empty()) Run("groupdel " + group);
  }
};

}  // namespace

const TestUsers* TestUsers::Get(std::string& why) {
  // Built on the first call only; later calls repeat the same answer and the same why. Its
  // destructor runs at normal program exit.
  static const std::unique_ptr<Made> made(new Made);
  why = made->why;
  return made->why.empty() ? &made->users : nullptr;
}

Child::Child(const TestUser* user, const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("no fork");
  if (pid_ == 0) {
    ::close(ends[0]);
    std::string said;
    // The order matters: setgroups and setgid need the root rights that setuid gives up. Without
    // setgroups the child would keep the caller's supplementary groups.
    if (user && (::setgroups(user->groups.size(), user->groups.data()) != 0 ||
                 ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
      said = "cannot become " + user->name;
    } else {
      try {
        said = body();
      } catch (const std::exception& e) {
        said = std::string("exception: ") + e.what();
      }
    }
    // The child leaves through _exit, which skips static destructors; a normal exit would let it
    // delete the test users that its parent still needs.
    const ssize_t n = ::write(ends[1], said.data(), said.size());
    ::_exit(n == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(ends[1]);
  // The parent's write end is closed by now, so Wait sees the end of the answer once no process
  // holds that end open any more.
  answer_ = ends[0];
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child and closes the pipe. After an earlier Wait, pid_ is -1 and the
    // destructor does nothing.
    Wait();
  }
}

std::string Child::Wait() {
  std::string said;
  char chunk[4096];
  // The pipe is drained before waitpid: a child whose answer overfills the pipe blocks in write
  // until someone reads, so waiting first would hang both.
  for (ssize_t n; (n = ::read(answer_, chunk, sizeof chunk)) > 0;)
    said.append(chunk, static_cast<std::size_t>(n));
  ::close(answer_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A death by signal replaces whatever part of the answer had arrived.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return said;
}

std::string RunAs(const TestUser* user, const std::function<std::string()>& body) {
  return Child(user, body).Wait();
}

}  // namespace Mivo::Test
