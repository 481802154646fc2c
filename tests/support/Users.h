// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace Mivo::Test {

// An unprivileged user of the test's own.
struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the user's own group
  std::vector<gid_t> groups;
};

// Three users made with useradd when first asked for, removed with userdel when the program
// ends: mallory, and alice and bob, who share the group `project`. Only root can make them.
struct TestUsers {
  TestUser mallory, alice, bob;
  gid_t project = 0;
  // The users, or null when they cannot be made (then `why` says why).
  static const TestUsers* Get(std::string& why);
};

// A process of its own running `body`, as `user` (null: as the caller); Wait() gives what the
// body answered, or a note of how the process died.
class Child {
 public:
  Child(const TestUser* user, const std::function<std::string()>& body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }
  std::string Wait();

 private:
  pid_t pid_ = -1;
  int answer_ = -1;  // read end of the pipe that carries the answer
};

// Runs `body` in a process of its own as `user` and answers what it said.
std::string RunAs(const TestUser* user, const std::function<std::string()>& body);

}  // namespace Mivo::Test
