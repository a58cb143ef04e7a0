/*
 * Records httplib requests as plain copies under a mutex, so server threads can add entries while
 * a test reads. Readers get copies of the list, so a test can inspect them while requests keep
 * arriving.
 */
#include "testing/request_log.h"

#include <algorithm>
#include <cctype>

namespace quelmo::testing {
namespace {

// Checks the sizes first, then compares character by character in lower case; "Content-Type"
// equals "content-type".
bool EqualFold(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  // Scans in the order stored and returns the first match; a missing header and a header sent
  // empty both give "".
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

void RequestLog::Add(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  // The query is the raw text after the first "?" of the target, not decoded: "/a?x=1&y" gives
  // "x=1&y", and a target without "?" leaves the query empty.
  if (size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
  r.headers.assign(req.headers.begin(), req.headers.end());
  r.body_size = static_cast<int64_t>(req.body.size());
  r.body = req.body;
  r.remote_port = req.remote_port;
  // The record is built before locking, so the lock covers only the push.
  std::lock_guard<std::mutex> lock(mu_);
  requests_.push_back(std::move(r));
}

std::vector<RecordedRequest> RequestLog::All() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<RecordedRequest> RequestLog::ForPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RecordedRequest> out;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
               [&](const RecordedRequest& r) { return r.path == path; });
  return out;
}

void RequestLog::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

}  // namespace quelmo::testing
