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

// Copies `src` into the file, flushes it to stable storage and gives it the
// first candidate name that is free by then; returns that path, or "" when
// every candidate exists. On any failure, and without a free name, nothing
// stays behind. `expected_size`, when not negative, is the length the copy
// must have.
lib::Result<std::string> FillFreeFile(FreeFile& f, lib::Reader& src, int64_t expected_size,
                                      const lib::Error& size_mismatch);

}  // namespace quelmo::filedrop
