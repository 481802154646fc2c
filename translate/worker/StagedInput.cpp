// SPDX-License-Identifier: MIT
#include "translate/worker/StagedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "translate/model/Paths.h"
#include "translate/worker/Frames.h"

namespace Mivo::Translate {

namespace {

std::string TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mivo-translate.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a NUL;
  // the directory it makes is open to its owner alone.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))
    throw std::runtime_error("could not make a temporary directory for standard input: " +
                             std::string(std::strerror(errno)));
  return name.data();
}

void CopyStandardInput(const std::string& path) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // Takes the error as a value, read from errno before close can change it, and does not return:
  // the lines after each call rely on that.
  const auto fail = [out](int error) {
    if (out >= 0) ::close(out);
    throw std::runtime_error("could not read standard input: " + std::string(std::strerror(error)));
  };
  if (out < 0) fail(errno);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) break;
    // A failed write that set no errno is reported as an input/output error rather than as
    // "Success".
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got))) fail(errno ? errno : EIO);
  }
  // Some file systems report a failed write as late as close, so its result counts too.
  if (::close(out) != 0)
    throw std::runtime_error("could not read standard input: " + std::string(std::strerror(errno)));
}

std::string Absolute(const std::string& path) {
  // A relative link target is resolved from the link's own directory, not from the working
  // directory, so the link needs the full path.
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

}  // namespace

StagedInput::StagedInput(const std::string& input, const std::optional<std::string>& format)
    : input_(input == "-" ? "standard input" : input), path_(input) {
  // An empty directory_ marks an input used under its own name; the destructor and Shown go by it.
  // Otherwise the extension is appended, not exchanged: "scan.dat" read as "stl" becomes
  // "scan.dat.stl" in the directory.
  if (!format || (input != "-" && LowerCaseExtension(input) == *format)) return;
  directory_ = TemporaryDirectory();
  if (input == "-") {
    path_ = directory_ + "/stdin." + *format;
    CopyStandardInput(path_);
  } else {
    path_ = directory_ + "/" + BaseName(input) + "." + *format;
    if (::symlink(Absolute(input).c_str(), path_.c_str()) != 0)
      throw std::runtime_error("could not name \"" + input + "\" as a ." + *format +
                               " file: " + std::strerror(errno));
  }
}

StagedInput::~StagedInput() {
  // unlink removes the copy or the link, not the file a link leads to; it comes first because
  // rmdir takes only an empty directory.
  if (directory_.empty()) return;
  ::unlink(path_.c_str());
  ::rmdir(directory_.c_str());
}

std::string StagedInput::Shown(std::string message) const {
  if (directory_.empty()) return message;
  // The search goes on behind the inserted name, so replaced text is not searched again.
  for (std::size_t at = 0; (at = message.find(path_, at)) != std::string::npos; at += input_.size())
    message.replace(at, path_.size(), input_);
  return message;
}

}  // namespace Mivo::Translate
