// Programs planted where only a careless search finds them: in the working
// directory and in a directory that PATH names relatively. While one of these
// lives, the process works in a directory of its own and PATH is the given
// list; each planted program leaves a mark when it runs. POSIX only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quelmo::testing {

class PlantedPrograms {
 public:
  // `names` planted in the new working directory and in its subdirectory
  // "bin"; `path` becomes PATH (relative entries, ".", "bin", "" or ":").
  PlantedPrograms(const std::vector<std::string>& names, const std::string& path) : names_(names) {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd != nullptr) {
      saved_cwd_ = cwd;
      std::free(cwd);
    }
    if (const char* p = std::getenv("PATH")) saved_path_ = p;
    ::mkdir(dir_.Join("bin").c_str(), 0755);
    for (const std::string& dir : {dir_.path(), dir_.Join("bin")}) {
      for (const std::string& name : names_) {
        const std::string file = dir + "/" + name;
        // Marked by the shell itself: PATH may find nothing.
        WriteText(file, "#!/bin/sh\n: >'" + dir_.Join("ran-" + name) + "'\n");
        ::chmod(file.c_str(), 0755);
      }
    }
    (void)!::chdir(dir_.path().c_str());  // into the directory just made, which is ours
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PlantedPrograms() {
    (void)!::chdir(saved_cwd_.c_str());  // a destructor has no one to tell
    ::setenv("PATH", saved_path_.c_str(), 1);
  }
  PlantedPrograms(const PlantedPrograms&) = delete;
  PlantedPrograms& operator=(const PlantedPrograms&) = delete;

  // The planted programs that ran.
  std::vector<std::string> ran() const {
    std::vector<std::string> out;
    for (const std::string& name : names_) {
      struct stat st {};
      if (::stat(dir_.Join("ran-" + name).c_str(), &st) == 0) out.push_back(name);
    }
    return out;
  }
  // The working directory; its "bin" holds the same programs.
  const std::string& dir() const { return dir_.path(); }

 private:
  std::vector<std::string> names_;
  TempDir dir_{"planted"};
  std::string saved_cwd_;
  std::string saved_path_;
};

}  // namespace quelmo::testing
