// A received file under the first free candidate of its name in a directory.
// It is written without a name and only takes one once it is whole on disk,
// so a file under a final name is never half there, however the process
// ends; and an existing file is never overwritten, whoever creates one
// meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/sys/temp_file.h"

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
  // When set, the length the copy must have; else the fill fails with what
  // `size_mismatch` makes of the bytes copied.
  std::optional<int64_t> expected_size;
  std::function<lib::Error(int64_t copied)> size_mismatch;
  // What the fill fails with when every candidate name exists by the time the
  // file is whole.
  lib::Error no_free_name;
  // Flush to stable storage before naming: wanted when the source is about to
  // go, so a crash cannot lose the only copy.
  bool flush = true;
};

// Copies `src` (with an expected size, at most one byte past it) into the file, flushes it when
// asked and gives it the first candidate name that is free by then; returns that path. Only a taken
// name moves on to the next: any other error of naming ends the fill with it. On any failure,
// `no_free_name` included, nothing stays behind.
lib::Result<std::string> FillFreeFile(FreeFile& f, lib::Reader& src, const FillOptions& opts);

}  // namespace quelmo::filedrop
