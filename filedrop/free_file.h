// A new file under the first free candidate of a name in a directory: an
// existing file is never overwritten, whoever creates one meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/sys/stream_file.h"

namespace quelmo::filedrop {

struct FreeFile {
  lib::sys::File file;
  std::string path;
};

// Tries candidates 1 to `candidates` of `name` (see Candidate), each created
// exclusively with `mode`. nullopt when all of them exist; any other creation
// error is returned.
lib::Result<std::optional<FreeFile>> CreateFreeFile(const std::string& dir, std::string_view name,
                                                    int candidates, uint32_t mode);

// How a filled file is finished.
struct FillOptions {
  // When not negative, the length the copy must have; else `size_mismatch`.
  int64_t expected_size = -1;
  lib::Error size_mismatch;
  // Flush to stable storage before closing: wanted when the source is about
  // to go, so a crash cannot lose the only copy.
  bool flush = true;
};

// Copies `src` into the new file and closes it. On any failure the file is
// deleted, so nothing partial stays behind.
lib::Error FillFreeFile(FreeFile& f, lib::Reader& src, const FillOptions& opts);

}  // namespace quelmo::filedrop
