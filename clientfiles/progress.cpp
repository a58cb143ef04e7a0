/*
 * Computes the percent of a progress report, and throttles the byte counts a ProgressReader passes
 * to its callback.
 */
#include "clientfiles/progress.h"

#include <chrono>

namespace quelmo::clientfiles {

namespace {

constexpr auto kReportEvery = std::chrono::milliseconds(200);

}  // namespace

int Percent(const Progress& p) {
  if (p.Phase == "done") return 100;
  if (p.Total <= 0) return 0;
  // Truncates, then caps at 99: 999 of 1000 bytes gives 99, and so does 1000 of 1000 until the
  // phase is done.
  int percent = static_cast<int>(static_cast<double>(p.Bytes) / static_cast<double>(p.Total) * 100);
  return percent > 99 ? 99 : percent;
}

void Emitter::Report(Progress p) {
  std::lock_guard<std::mutex> lock(mu_);
  p.Percent = Percent(p);
  if (report_) report_(p);
}

lib::ReadResult ProgressReader::Read(char* buf, size_t size) {
  // A context that has ended fails the read before the source is touched.
  if (lib::Error e = ctx_.Err()) return {0, false, e};
  lib::ReadResult r = src_.Read(buf, size);
  count_ += static_cast<int64_t>(r.n);
  const lib::Clock::time_point now = lib::Clock::now();
  if (!last_ || now - *last_ >= kReportEvery || r.err || r.eof ||
      (expected_ > 0 && count_ == expected_)) {
    last_ = now;
    report_(count_);
  }
  return r;
}

}  // namespace quelmo::clientfiles
