// What a stand-in server was asked, for tests to inspect.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quelmo::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t body_size = 0;
  std::string body;
  int remote_port = 0;  // tells connections apart

  // The first value of a header, names compared ignoring case.
  std::string Header(const std::string& name) const;
};

class RequestLog {
 public:
  void Add(const httplib::Request& req);
  std::vector<RecordedRequest> All();
  // Requests to one path, in arrival order.
  std::vector<RecordedRequest> ForPath(const std::string& path);
  void Clear();

 private:
  std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quelmo::testing
