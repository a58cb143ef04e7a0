#include "filedrop/free_file.h"

#include <algorithm>
#include <utility>

#include "filedrop/name_parts.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/temp_file.h"

namespace quelmo::filedrop {

namespace {

// Where the platform gives the unfinished file a name at all, it is this
// followed by digits.
constexpr char kUnfinished[] = ".quelmo-receiving-";

// Only what is there is passed over. A name that cannot even be looked at
// (too long, say) is tried all the same, so that naming the file reports why.
bool Taken(const std::string& path) { return !lib::sys::Stat(path).err; }

}  // namespace

lib::Result<std::optional<FreeFile>> CreateFreeFile(const std::string& dir, std::string_view name,
                                                    int candidates, uint32_t mode) {
  int n = 1;
  while (n <= candidates && Taken(lib::sys::JoinPath(dir, Candidate(name, n)))) n++;
  if (n > candidates) return {std::nullopt, {}};
  lib::Result<lib::sys::TempFile> f = lib::sys::TempFile::Create(dir, kUnfinished, mode);
  if (f.err) return {std::nullopt, f.err};
  return {FreeFile{std::move(f.value), dir, std::string(name), candidates}, {}};
}

lib::Result<std::string> FillFreeFile(FreeFile& f, lib::Reader& src, const FillOptions& opts) {
  // With a length to meet, one byte past it is enough to tell a longer source.
  const int64_t limit = opts.expected_size
                            ? std::clamp<int64_t>(*opts.expected_size, -1, INT64_MAX - 1) + 1
                            : INT64_MAX;
  lib::LimitReader limited(src, limit);
  lib::Result<int64_t> copied = lib::Copy(f.file, limited);
  lib::Error err = copied.err;
  if (!err && opts.expected_size && copied.value != *opts.expected_size) {
    err = opts.size_mismatch(copied.value);
  }
  if (!err && opts.flush) err = f.file.Sync();
  for (int n = 1; !err && n <= f.candidates; n++) {
    std::string path = lib::sys::JoinPath(f.dir, Candidate(f.name, n));
    lib::Error placed = f.file.Place(path);
    if (!placed) return {std::move(path), {}};
    if (!placed.Is(lib::sys::ErrExist())) err = placed;
  }
  f.file.Abandon();
  // The failure is what the caller hears of; a temporary that stays is only clutter.
  if (f.file.named()) (void)lib::sys::Remove(f.file.path());
  return {"", err ? err : opts.no_free_name};
}

}  // namespace quelmo::filedrop
