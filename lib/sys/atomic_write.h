// Files replaced whole: readers see the old file or the new one, never a part,
// and a write cut short leaves the old file as it was. Temporary files hold
// the new contents until they are complete and on stable storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

// Replaces the file at `path` with `bytes` and gives it the permission bits
// `mode`. Readers see the old file or the new one, never a part. The bytes go
// to an owner-only temporary file beside `path` and reach stable storage
// before it takes the name; a process killed meanwhile leaves nothing behind
// where the platform allows it. Temporaries that interrupted earlier writes of
// `path` left are removed once the new file is in place.
Error WriteFileAtomic(const std::string& path, std::string_view bytes, uint32_t mode);

// Writes `bytes` into what `path` names when that is a device, a pipe or a
// socket (see File::OpenDevice), which is never replaced; otherwise replaces
// the file as WriteFileAtomic does, at the end of any symbolic links, so a link
// stays a link. For files the user names: "/dev/stdout" prints, "/dev/null"
// stays the device.
Error WriteFileOrDevice(const std::string& path, std::string_view bytes, uint32_t mode);

// Deletes the temporaries that interrupted WriteFileAtomic calls for `path`
// left beside it; other files are left alone.
Error RemoveTemporaries(const std::string& path);

}  // namespace quelmo::lib::sys
