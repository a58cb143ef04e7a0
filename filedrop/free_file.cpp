#include "filedrop/free_file.h"

#include <utility>

#include "filedrop/name_parts.h"
#include "lib/sys/file.h"

namespace quelmo::filedrop {

lib::Result<std::optional<FreeFile>> CreateFreeFile(const std::string& dir, std::string_view name,
                                                    int candidates, uint32_t mode) {
  for (int n = 1; n <= candidates; n++) {
    std::string path = lib::sys::JoinPath(dir, Candidate(name, n));
    lib::Result<lib::sys::File> f = lib::sys::File::CreateNew(path, mode);
    if (!f.err) return {FreeFile{std::move(f.value), std::move(path)}, {}};
    if (!f.err.Is(lib::sys::ErrExist())) return {std::nullopt, f.err};
  }
  return {std::nullopt, {}};
}

lib::Error FillFreeFile(FreeFile& f, lib::Reader& src, const FillOptions& opts) {
  lib::Result<int64_t> copied = lib::Copy(f.file, src);
  lib::Error err = copied.err;
  if (!err && opts.expected_size >= 0 && copied.value != opts.expected_size) {
    err = opts.size_mismatch;
  }
  if (!err && opts.flush) err = f.file.Sync();
  lib::Error closed = f.file.Close();
  if (!err) err = closed;
  if (err) (void)lib::sys::Remove(f.path);
  return err;
}

}  // namespace quelmo::filedrop
