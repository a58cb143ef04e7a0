#include "lib/sys/file.h"

#include <cstdint>
#include <string>
#include <utility>

#include "lib/format.h"

namespace quelmo::lib::sys {

Result<std::string> ReadRegularFile(const std::string& path, int64_t limit) {
  auto [f, open_err] = File::OpenRegular(path);
  if (open_err) return {{}, open_err};
  auto [info, info_err] = f.Info();
  if (info_err) return {{}, info_err};
  const Error too_large = Errorf("open %s: %w", path, ErrTooLarge());
  if (info.size > limit) return {{}, too_large};
  // One byte past the limit: the file may have grown since it was looked at.
  auto [text, read_err] = ReadAll(f, limit < INT64_MAX ? limit + 1 : limit);
  if (read_err) return {{}, read_err};
  if (static_cast<int64_t>(text.size()) > limit) return {{}, too_large};
  return {std::move(text), {}};
}

}  // namespace quelmo::lib::sys
