/*
 * Makes a unique directory with mkdtemp under the system temporary directory and removes its whole
 * tree on destruction. The file helpers ignore errors and return empty values instead.
 */
#include "testing/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quelmo::testing {

TempDir::TempDir(std::string_view label) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / ("quelmo-" + std::string(label) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so tmpl becomes the directory's name; on failure path_
  // stays empty and the destructor removes nothing.
  if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Join(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, std::string_view text) {
  // The temporary stream is flushed and closed at the end of the statement; failures are ignored.
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code overload leaves the iterator at its end when the directory cannot be opened, so
  // the loop runs zero times.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // The mask 07777 keeps the permission, set-id and sticky bits and drops the file-type bits: a
  // 0644 regular file gives 0644.
  return st.st_mode & 07777;
}

}  // namespace quelmo::testing
