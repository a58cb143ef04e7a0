/*
 * Streams one inbox item from the daemon into a new file in `dir`, under the first free name. The
 * daemon stream is opened first, then a free file is created with owner-only permissions. Bytes
 * are copied through a ProgressReader that calls `report`, and the received size is checked
 * against the size the inbox declares.
 */
#include <memory>
#include <optional>

#include "clientfiles/run.h"
#include "filedrop/free_file.h"

namespace quelmo::clientfiles {

namespace {

constexpr int kCandidates = 1000;

}  // namespace

lib::Result<std::string> saveOne(const lib::Context& ctx, const Client& client,
                                 const std::string& dir, const filedrop::Entry& item,
                                 const std::function<void(int64_t)>& report) {
  lib::Result<std::unique_ptr<lib::ReadCloser>> stream = client.OpenReceived(ctx, item.Name);
  if (stream.err) return {{}, stream.err};
  // Closes the daemon stream on every return below, the early errors included.
  struct Closer {
    lib::ReadCloser& r;
    ~Closer() { r.Close(); }
  } closer{*stream.value};

  // An empty optional means all 1000 names are taken; err covers any other failure to create the
  // file.
  lib::Result<std::optional<filedrop::FreeFile>> f =
      filedrop::CreateFreeFile(dir, item.Name, kCandidates, 0600);
  if (f.err) return {{}, f.err};
  // The same error is handed to FillFreeFile, so a name race during the fill fails with the same
  // message.
  const lib::Error no_free_name = lib::Error::New("同名文件过多，请选择其他文件夹");
  if (!f.value) return {{}, no_free_name};

  ProgressReader progress(ctx, *stream.value, 0, report);
  return filedrop::FillFreeFile(
      *f.value, progress,
      {.expected_size = item.Size,
       .size_mismatch = [](int64_t) { return lib::Error::New("接收文件大小不一致"); },
       .no_free_name = no_free_name});
}

}  // namespace quelmo::clientfiles
