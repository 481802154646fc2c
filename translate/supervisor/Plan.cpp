// SPDX-License-Identifier: MIT
#include "translate/supervisor/Plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "translate/model/Paths.h"
#include "translate/worker/Readers.h"

namespace Mivo::Translate {

namespace {

// Turns the command line into a list of input and output paths, then makes the directories they
// need. PlanJobs expands input folders through FindModels, refuses two inputs with one output, and
// last marks the jobs that IsUpToDate finds done. MakeOutputDirectories takes that finished list
// and skips the marked jobs; it alone changes the file system. An Identity, device and inode
// together, recognises the output directory however its path is spelled.
struct Identity {
  dev_t device;
  ino_t inode;
};

// The model files under folder, each with its path below it, in name order; a link to a
// folder is not followed, so that no loop can form.
void FindModels(const std::string& folder, const std::string& below, const Identity& skip,
                std::vector<std::pair<std::string, std::string>>& found) {
  // A folder that cannot be opened adds no files and raises no error.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // The names are gathered and the folder closed before descending, so that a deep tree does not
  // hold a descriptor open per level.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no particular order; sorting makes the jobs come out the same on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat info;
    // lstat describes a link itself, so a link to a folder fails the directory test below. A link
    // to a regular file is still taken, because the second test uses stat.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // Keeps files under the output directory from becoming inputs when it lies inside the
      // searched folder.
      if (info.st_dev != skip.device || info.st_ino != skip.inode)
        FindModels(path, below + name + "/", skip, found);
    } else if (IsModelFileName(name) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      found.emplace_back(path, below + name);
    }
  }
}

// Whether the output (or, under --per-part, any file of its parts) is newer than the input.
bool IsUpToDate(const Arguments& args, const Job& job) {
  struct stat input, output;
  // A standard stream has no modification time to compare, so such a job is always run.
  if (job.input == "-" || job.output == "-" || ::stat(job.input.c_str(), &input) != 0) return false;
  // Equal times do not count as newer, so in doubt the file is converted again.
  const auto newer = [&](const std::string& path) {
    return ::stat(path.c_str(), &output) == 0 && S_ISREG(output.st_mode) &&
           (output.st_mtim.tv_sec > input.st_mtim.tv_sec ||
            (output.st_mtim.tv_sec == input.st_mtim.tv_sec &&
             output.st_mtim.tv_nsec > input.st_mtim.tv_nsec));
  };
  if (!args.perPart) return newer(job.output);
  // A part's file is named like the output with "_<part>" before its extension.
  const std::string directory = DirectoryOf(job.output);
  const std::string prefix = BaseName(job.output) + "_";
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0 && newer(directory + "/" + name)) found = true;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::vector<PlannedJob> PlanJobs(const Arguments& args) {
  std::vector<PlannedJob> jobs;
  // Without an output directory only the first input is used; at() throws if there is none.
  if (!args.outputDir) {
    jobs.push_back({Job{args.inputs.at(0), args.output}, false});
  } else {
    const std::string& dir = *args.outputDir;
    struct stat info;
    // If the output directory does not exist yet, there is nothing to skip, and the zero pair
    // stands for that.
    const Identity skip =
        ::stat(dir.c_str(), &info) == 0 ? Identity{info.st_dev, info.st_ino} : Identity{0, 0};
    for (const std::string& input : args.inputs) {
      // stat follows links, so a folder named on the command line through a link is searched,
      // unlike links met further down.
      if (input != "-" && ::stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::vector<std::pair<std::string, std::string>> found;
        FindModels(input, "", skip, found);
        for (const auto& [path, below] : found) {
          // A file directly in the input folder has "." here, which is left out of the path. One
          // at "a/" below the folder goes to "a/" below the output directory.
          const std::string folder = DirectoryOf(below);
          jobs.push_back({Job{path, dir + "/" + (folder == "." ? "" : folder + "/") +
                                        BaseName(below) + ".stl"},
                          false});
        }
      } else {
        jobs.push_back(
            {Job{input, dir + "/" + (input == "-" ? "stdin" : BaseName(input)) + ".stl"}, false});
      }
    }
  }
  // Holds pointers into jobs, which is sound because jobs no longer grows from here on.
  std::map<std::string, const Job*> writer;
  for (const PlannedJob& planned : jobs) {
    // If the output is already taken, nothing is inserted and at points to the earlier job, whose
    // input the message names. Several jobs may share standard output.
    const auto [at, added] = writer.try_emplace(planned.job.output, &planned.job);
    if (!added && planned.job.output != "-")
      throw UsageError("\"" + at->second->input + "\" and \"" + planned.job.input +
                       "\" would both be written to \"" + planned.job.output +
                       "\": give them folders of their own");
  }
  // Comes after the clash test, so a clash is reported even when the files are up to date.
  if (args.skipUpToDate)
    for (PlannedJob& planned : jobs) planned.upToDate = IsUpToDate(args, planned.job);
  return jobs;
}

void MakeOutputDirectories(const std::vector<PlannedJob>& jobs) {
  for (const PlannedJob& planned : jobs) {
    if (planned.upToDate || planned.job.output == "-") continue;
    const std::string directory = DirectoryOf(planned.job.output);
    // Makes each leading part in turn, parents first: "out/a" gives "out", then "out/a". Searching
    // from at + 1 passes over the leading slash of an absolute path, which would otherwise give an
    // empty part.
    std::size_t at = 0;
    do {
      at = directory.find('/', at + 1);
      const std::string part = directory.substr(0, at);
      // A part that already exists is no error, as jobs often share directories.
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(),
                                "could not make the directory \"" + part + "\"");
    } while (at != std::string::npos);
  }
}

}  // namespace Mivo::Translate
