// SPDX-License-Identifier: MIT
#include "output/FileAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "output/Descriptor.h"

namespace Mivo {

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// Labels that the system gives a file, or a privileged user: capabilities, security modules'
// labels. A new file gets its own; those of the file it replaces never carry over, as a write
// in place drops capabilities too.
bool SystemLabel(const std::string& name) {
  return name.compare(0, 9, "security.") == 0;
}

// The names of a file's extended attributes, as the kernel lists them: NUL-terminated, in a row.
template <class List>
std::vector<std::string> AttributeNames(List list) {
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size <= 0) return {};
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = list(names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return {};
    std::vector<std::string> result;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += result.back().size() + 1)
      result.emplace_back(names.c_str() + at);
    return result;
  }
}

bool Read(const char* path, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::getxattr(path, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::getxattr(path, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The new file gets exactly the old one's attributes: those it was born with (a directory's
// default access list) go, unless the old file had them too.
int CarryExtendedAttributes(int from, int to) {
  const DescriptorPath fromPath(from);
  const char* path = fromPath.text;
  const std::vector<std::string> old =
      AttributeNames([&](char* list, std::size_t size) { return ::listxattr(path, list, size); });
  const std::vector<std::string> born =
      AttributeNames([&](char* list, std::size_t size) { return ::flistxattr(to, list, size); });
  for (const std::string& name : born) {
    bool kept = false;
    for (const std::string& o : old) kept = kept || o == name;
    // The labels the system gave the new file are the system's business.
    if (!kept && !SystemLabel(name)) ::fremovexattr(to, name.c_str());
  }
  std::string value;
  for (const std::string& name : old) {
    if (SystemLabel(name) || !Read(path, name, value)) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && name == kAccessList)
      return errno;
  }
  return 0;
}

mode_t Umask() {
  // Read from the system: setting the mask to learn it would race with the host's threads.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "Umask:") == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

int CarryAttributes(int from, int to) {
  struct stat old;
  if (::fstat(from, &old) != 0) return errno;
  // Group and owner apart: a member of the group may keep the group though not the owner. A
  // group that matters was foreseen (the file is then copied over); should it fail even so, the
  // new file is not put in place.
  if (::fchown(to, static_cast<uid_t>(-1), old.st_gid) != 0 && GroupMatters(old.st_mode))
    return errno;
  if (old.st_uid != ::geteuid() && ::fchown(to, old.st_uid, static_cast<gid_t>(-1)) != 0) {
  }
  // Set-user and set-group bits are dropped, as a write in place drops them.
  if (::fchmod(to, old.st_mode & 01777) != 0) return errno;
  return CarryExtendedAttributes(from, to);
}

bool CanGiveGroup(gid_t group) {
  if (::geteuid() == 0 || ::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  return false;
}

bool GroupMatters(mode_t mode) {
  return ((mode >> 3) & 07) != (mode & 07);
}

int GiveNewFileMode(int to) {
  return ::fchmod(to, 0666 & ~Umask()) == 0 ? 0 : errno;
}

}  // namespace Mivo
