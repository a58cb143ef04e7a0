#include "testing/fault_modes.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "lib/format.h"

namespace quelmo::testing {
namespace {

using std::chrono::milliseconds;

// What the client reads of an answer; it cuts off the rest.
constexpr int64_t kMaxBody = 32 << 20;
constexpr int64_t kPiece = 64 << 10;

std::string Answer(int status, std::string_view reason, std::string_view type,
                   std::string_view body) {
  std::string head = lib::Sprintf("HTTP/1.1 %d %s\r\nConnection: close\r\n", status, reason);
  if (!type.empty()) head += lib::Sprintf("Content-Type: %s\r\n", type);
  return head + lib::Sprintf("Content-Length: %d\r\n\r\n", body.size()) + std::string(body);
}

std::string Head200(int64_t length, std::string_view type = "application/json") {
  return lib::Sprintf(
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n",
      type, length);
}

// A JSON object of about `size` bytes with a long list of strings under a
// member nobody reads: cheap to decode whole, and not JSON when cut short.
class LongJSON {
 public:
  explicit LongJSON(int64_t size)
      : elements_(std::max<int64_t>(0, size - kFrame) / kElement),
        size_(kFrame + elements_ * kElement) {}

  int64_t size() const { return size_; }

  // Bytes [from, to) of the text, written piece by piece; false once the
  // client is gone.
  bool Send(RawConn& c, int64_t from, int64_t to) const {
    for (int64_t at = from; at < to; at += kPiece) {
      const int64_t end = std::min(to, at + kPiece);
      std::string piece(static_cast<size_t>(end - at), 'a');
      for (int64_t i = at; i < end; i++) piece[static_cast<size_t>(i - at)] = Byte(i);
      if (!c.Write(piece)) return false;
    }
    return true;
  }

 private:
  static constexpr std::string_view kStart = R"({"Version":"1.2.3","Padding":[)";
  static constexpr std::string_view kEnd = R"("end"]})";
  static constexpr int64_t kFrame = static_cast<int64_t>(kStart.size() + kEnd.size());
  // '"', 1020 letters, '"', ','.
  static constexpr int64_t kElement = 1023;

  char Byte(int64_t i) const {
    const int64_t start = static_cast<int64_t>(kStart.size());
    if (i < start) return kStart[static_cast<size_t>(i)];
    if (i >= size_ - static_cast<int64_t>(kEnd.size())) {
      return kEnd[static_cast<size_t>(i - (size_ - static_cast<int64_t>(kEnd.size())))];
    }
    const int64_t k = (i - start) % kElement;
    if (k == 0 || k == kElement - 2) return '"';
    return k == kElement - 1 ? ',' : 'a';
  }

  int64_t elements_;
  int64_t size_;
};

using Fault = std::function<void(RawConn&)>;

const std::map<std::string, Fault, std::less<>>& Faults() {
  static const auto* faults = new std::map<std::string, Fault, std::less<>>{
      // Takes the request and never answers.
      {"hang", [](RawConn& c) { c.Stall(std::chrono::hours(1)); }},
      // A whole error record, one byte at a time.
      {"trickle",
       [](RawConn& c) {
         const std::string answer = Answer(500, "Internal Server Error", "application/json",
                                           R"({"Error":"trickled refusal"})");
         for (char b : answer) {
           if (!c.Write(std::string_view(&b, 1))) return;
           c.Stall(milliseconds(8));
         }
       }},
      // An answer whose body starts and then never ends.
      {"drip",
       [](RawConn& c) {
         const LongJSON body(1 << 20);
         if (!c.Write(Head200(body.size()))) return;
         for (int64_t at = 0; at < body.size(); at++) {
           if (!body.Send(c, at, at + 1)) return;
           c.Stall(milliseconds(100));
         }
       }},
      // Half of the announced body, then a reset.
      {"reset",
       [](RawConn& c) {
         const LongJSON body(100000);
         if (c.Write(Head200(body.size()))) body.Send(c, 0, body.size() / 2);
         c.Stall(milliseconds(50));
         c.Reset();
       }},
      {"record",
       [](RawConn& c) {
         c.Write(Answer(500, "Internal Server Error", "application/json",
                        R"j({"Error":"daemon refused (record)"})j"));
       }},
      {"plain",
       [](RawConn& c) {
         c.Write(Answer(500, "Internal Server Error", "text/plain; charset=utf-8",
                        "  plain refusal  \n"));
       }},
      {"empty", [](RawConn& c) { c.Write(Answer(500, "Internal Server Error", "", "")); }},
      {"notjson",
       [](RawConn& c) { c.Write(Answer(200, "OK", "text/html", "<html>not json</html>")); }},
      {"truncated",
       [](RawConn& c) { c.Write(Answer(200, "OK", "application/json", R"({"Version":"1.2)")); }},
      // A JSON object that is whole only past the 32 MiB the client reads.
      {"huge",
       [](RawConn& c) {
         const LongJSON body(kMaxBody + (1 << 20));
         if (c.Write(Head200(body.size()))) body.Send(c, 0, body.size());
       }},
      // The coordination server's refusals, in its error envelope.
      {"unauthorized",
       [](RawConn& c) {
         c.Write(Answer(401, "Unauthorized", "application/json",
                        R"({"error":"session expired or revoked","mfaRequired":false,"code":""})"));
       }},
      {"unavailable",
       [](RawConn& c) {
         c.Write(Answer(500, "Internal Server Error", "application/json",
                        R"({"error":"coordination server unavailable","mfaRequired":false})"));
       }},
  };
  return *faults;
}

std::string_view RequestTarget(std::string_view request) {
  const size_t start = request.find(' ');
  if (start == std::string_view::npos) return {};
  const size_t end = request.find(' ', start + 1);
  return request.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
}

}  // namespace

const std::vector<std::string>& FaultModes() {
  static const auto* names = [] {
    auto* v = new std::vector<std::string>;
    for (const auto& [name, fault] : Faults()) v->push_back(name);
    return v;
  }();
  return *names;
}

std::optional<RawServer::Script> FaultScript(std::string_view mode,
                                             const std::optional<InboxItemFlag>& inbox) {
  auto it = Faults().find(mode);
  if (it == Faults().end()) return std::nullopt;
  std::string listing;
  if (inbox) {
    const std::string body =
        lib::Sprintf(R"([{"name":%q,"size":%d,"from":"phone","received":"2026-01-02T03:04:05Z"}])",
                     inbox->name, inbox->size);
    listing = lib::Sprintf(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s",
        body.size(), body);
  }
  return [fault = it->second, listing](RawConn& c, int) {
    for (;;) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      if (!listing.empty() && request.starts_with("GET ") &&
          RequestTarget(request) == "/localapi/file/inbox") {
        if (!c.Write(listing)) return;
        continue;
      }
      fault(c);
      return;
    }
  };
}

}  // namespace quelmo::testing
