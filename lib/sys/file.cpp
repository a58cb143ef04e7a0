#include "lib/sys/file.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "lib/format.h"
#include "lib/sys/random.h"
#include "lib/sys/stream_file.h"

namespace quelmo::lib::sys {

namespace {

bool IsSeparator(char c) { return c == '/' || c == PathSeparator(); }

size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// The temporaries of `path` are named this followed by a decimal number.
std::string TemporaryPrefix(std::string_view path) { return BaseName(path) + ".tmp"; }

bool IsTemporary(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

}  // namespace

const Error& ErrNotExist() {
  static const Error e = Error::New("file does not exist");
  return e;
}

const Error& ErrNotRegular() {
  static const Error e = Error::New("not a regular file");
  return e;
}

const Error& ErrTooLarge() {
  static const Error e = Error::New("file too large");
  return e;
}

const Error& ErrExist() {
  static const Error e = Error::New("file already exists");
  return e;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !IsSeparator(out.back())) out += PathSeparator();
  out += name;
  return out;
}

std::string DirName(std::string_view path) {
  size_t i = LastSeparator(path);
  if (i == std::string_view::npos) return ".";
  std::string_view dir = path.substr(0, i);
  // Keep the separator of a root ("/", "C:\").
  if (dir.empty() || dir.back() == ':') return std::string(path.substr(0, i + 1));
  return std::string(dir);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  if (path.empty()) return std::string(1, PathSeparator());
  size_t i = LastSeparator(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

Result<std::string> TempFile::NewPath() const {
  std::array<uint8_t, 4> bytes{};
  if (Error e = RandomBytes(bytes)) return {{}, e};
  uint32_t n = 0;
  std::memcpy(&n, bytes.data(), sizeof(n));
  return {JoinPath(dir_, prefix_ + std::to_string(n)), {}};
}

TempFile::TempFile(TempFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      prefix_(std::move(other.prefix_)),
      path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      named_(other.named_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    dir_ = std::move(other.dir_);
    prefix_ = std::move(other.prefix_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    named_ = other.named_;
  }
  return *this;
}

TempFile::~TempFile() { Abandon(); }

Error WriteFileAtomic(const std::string& path, std::string_view bytes, uint32_t mode) {
  const std::string dir = DirName(path);
  auto [tmp, create_err] = TempFile::Create(dir, TemporaryPrefix(path));
  if (create_err) return Errorf("creating a temporary file in %s: %w", dir, create_err);

  // Closed first, so that the name can go on every platform.
  struct RemoveUnlessPlaced {
    TempFile& file;
    bool placed = false;
    ~RemoveUnlessPlaced() {
      file.Abandon();
      // The write's own error is what the caller hears of; a leftover goes next time.
      if (file.named() && !placed) (void)Remove(file.path());
    }
  } cleanup{tmp};

  Error err = tmp.Write(bytes);
  if (!err) err = tmp.Sync();
  if (err) return Errorf("writing %s: %w", tmp.path(), err);
  // Only now, with the contents complete, may the bits let others in.
  if (Error e = tmp.Chmod(mode)) return Errorf("setting permissions on %s: %w", tmp.path(), e);
  if (Error e = tmp.Close()) return Errorf("writing %s: %w", tmp.path(), e);
  if (Error e = Rename(tmp.path(), path)) return Errorf("replacing %s: %w", path, e);
  cleanup.placed = true;
  // The new file is in place; a leftover that cannot go now goes next time.
  (void)RemoveTemporaries(path);
  return {};
}

Error WriteFileOrDevice(const std::string& path, std::string_view bytes, uint32_t mode) {
  auto [device, err] = File::OpenDevice(path);
  if (err) return err;
  if (!device) return WriteFileAtomic(FollowLinks(path), bytes, mode);
  if (Error e = device->Write(bytes)) return e;
  return device->Close();
}

Error RemoveTemporaries(const std::string& path) {
  const std::string dir = DirName(path);
  const std::string prefix = TemporaryPrefix(path);
  auto [names, err] = ReadDirNames(dir);
  if (err.Is(ErrNotExist())) return {};
  if (err) return err;
  for (const std::string& name : names) {
    if (!IsTemporary(name, prefix)) continue;
    Error e = Remove(JoinPath(dir, name));
    if (e && !e.Is(ErrNotExist())) return e;
  }
  return {};
}

}  // namespace quelmo::lib::sys
