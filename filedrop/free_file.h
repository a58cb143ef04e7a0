// A received file under the first free candidate of its name in a directory.
// It is written without a name and only takes one once it is whole on disk,
// so a file under a final name is never half there, however the process
// ends; and an existing file is never overwritten, whoever creates one
// meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/sys/file.h"

namespace quelmo::filedrop {

struct FreeFile {
  lib::sys::TempFile file;
  std::string dir;
  std::string name;
  int candidates = 0;
};

// A new file in `dir` with `mode`, still without a name; nullopt when all
// `candidates` of `name` (see Candidate) exist already. A creation error is
// returned.
lib::Result<std::optional<FreeFile>> CreateFreeFile(const std::string& dir, std::string_view name,
                                                    int candidates, uint32_t mode);

// How a filled file is finished.
struct FillOptions {
  // When not negative, the length the copy must have; else `size_mismatch`.
  int64_t expected_size = -1;
  lib::Error size_mismatch;
  // What the fill fails with when every candidate name exists by the time the
  // file is whole.
  lib::Error no_free_name;
  // Flush to stable storage before naming: wanted when the source is about to
  // go, so a crash cannot lose the only copy.
  bool flush = true;
};

// Copies `src` into the file, flushes it when asked and gives it the first
// candidate name that is free by then; returns that path. On any failure,
// `no_free_name` included, nothing stays behind.
lib::Result<std::string> FillFreeFile(FreeFile& f, lib::Reader& src, const FillOptions& opts);

}  // namespace quelmo::filedrop
