#include "lib/sys/atomic_write.h"

#include <string>
#include <string_view>

#include "lib/format.h"
#include "lib/sys/directory.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/temp_file.h"

namespace quelmo::lib::sys {

namespace {

// The temporaries of `path` are named this followed by a decimal number.
std::string TemporaryPrefix(std::string_view path) { return BaseName(path) + ".tmp"; }

bool IsTemporary(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

}  // namespace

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
