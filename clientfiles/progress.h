// Progress reporting of a request: one emitter that serialises every report
// and fixes its percent, and a reader that reports the bytes passing through.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "clientfiles/request.h"
#include "lib/context.h"
#include "lib/io.h"

namespace quelmo::clientfiles {

using ProgressFunc = std::function<void(const Progress&)>;

class Emitter {
 public:
  // `report` may be empty: then nothing is reported.
  explicit Emitter(ProgressFunc report) : report_(std::move(report)) {}

  // Sets the percent and hands the report on. Reports from the upload and from
  // the request itself never overlap.
  void Report(Progress p);

 private:
  std::mutex mu_;
  ProgressFunc report_;
};

// The percent of a report: bytes of total, never 100 before "done".
int Percent(const Progress& p);

// Reports the running count of bytes read: on the first read, then at most
// every 200 ms, and at the end, on an error, or when `expected` (if > 0) is
// reached. A read after the context ended fails with its error, which is how a
// cancellation reaches an upload or a download.
class ProgressReader : public lib::Reader {
 public:
  ProgressReader(const lib::Context& ctx, lib::Reader& src, int64_t expected,
                 std::function<void(int64_t)> report)
      : ctx_(ctx), src_(src), expected_(expected), report_(std::move(report)) {}

  lib::ReadResult Read(char* buf, size_t size) override;

 private:
  const lib::Context& ctx_;
  lib::Reader& src_;
  int64_t count_ = 0;
  int64_t expected_;
  std::optional<lib::Clock::time_point> last_;
  std::function<void(int64_t)> report_;
};

}  // namespace quelmo::clientfiles
