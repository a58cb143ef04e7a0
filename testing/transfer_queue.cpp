/*
 * Simulates outgoing transfers whose progress is computed on demand, never stored. Each Item keeps
 * the steady-clock start of its current run and the milliseconds of its earlier runs. View turns
 * these into a fraction of duration_ and derives phase, bytes, percent, speeds, remaining time and
 * routes from it. Tasks renders every item at one instant, unless Replace has set a fixed list,
 * which it returns as given. Act changes only the timing fields and the ended marker, so pause,
 * resume and retry reshape later views. mu_ guards all state, and View expects its caller to hold
 * it.
 */
#include "testing/transfer_queue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "lib/format.h"
#include "lib/time.h"

namespace quelmo::testing {

namespace {

using Json = nlohmann::json;

std::string NewID() {
  // One generator, seeded once per process; two draws are formatted as a 32-digit hexadecimal id.
  static std::mt19937_64 rng{std::random_device{}()};
  return lib::Sprintf("%016x%016x", rng(), rng());
}

std::string WallNow() { return lib::Time::Now().UTC().FormatRFC3339Nano(); }

// The fraction at which a send to an offline device gives up.
constexpr double kOfflineFailsAt = 0.3;

Json RouteJSON(const char* kind, const char* label, const std::string& at) {
  return {{"kind", kind}, {"label", label}, {"at", at}};
}

}  // namespace

void TransferQueue::set_duration(std::chrono::milliseconds d) {
  std::lock_guard<std::mutex> lock(mu_);
  duration_ = d;
}

// The task's fixed fields are set at queue time: the current policy_ is copied in, and text items
// are marked not resumable.
Json TransferQueue::Add(const std::string& name, const Json& target, int64_t size, bool text) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string now = WallNow();
  Item item;
  item.task = {{"id", NewID()},
               {"direction", "outgoing"},
               {"name", name},
               {"peerId", target.value("dnsName", "")},
               {"peerName", target.value("name", "")},
               {"address", target.value("address", "")},
               {"size", size},
               {"policy", policy_},
               {"resumable", !text},
               {"text", text},
               {"created", now}};
  item.start = Clock::now();
  // A target without an "online" field counts as offline.
  item.offline = !target.value("online", false);
  items_.push_back(item);
  // The view is taken at the item's own start, so with a positive duration a new task shows 0
  // percent and the phase preparing.
  return View(items_.back(), item.start);
}

Json TransferQueue::View(const Item& item, Clock::time_point now) const {
  Json t = item.task;
  auto ran = item.done_before;
  // Time in the current run counts only while the item is running; a paused or ended item shows
  // only done_before.
  if (item.ended.empty() && !item.paused) {
    ran += std::chrono::duration_cast<std::chrono::milliseconds>(now - item.start);
  }
  // A duration of zero or less makes every task complete at once. Example: a run of 1500 ms
  // against the default 3000 ms gives 0.5.
  double fraction =
      duration_.count() <= 0 ? 1.0 : std::min(1.0, double(ran.count()) / duration_.count());
  std::string phase = item.ended;
  if (phase.empty()) {
    // The order of the tests sets precedence: an offline task fails at 30 percent even while
    // paused, and a paused task never reads done. A running task below 10 percent is preparing.
    if (item.offline && fraction >= kOfflineFailsAt) {
      phase = "failed";
    } else if (item.paused) {
      phase = "paused";
    } else if (fraction >= 1) {
      phase = "done";
    } else if (fraction < 0.1) {
      phase = "preparing";
    } else {
      phase = "sending";
    }
  }
  // Offline progress stops at the failure point, so bytes and percent never pass 30 percent of the
  // total.
  if (item.offline) fraction = std::min(fraction, kOfflineFailsAt);
  const int64_t size = t.value("size", int64_t{0});
  const std::string created = t.value("created", "");
  const double seconds = duration_.count() / 1000.0;
  // Speed is the nominal rate of size over duration, not a measured one, and is nonzero only while
  // sending: 3000 bytes over 3000 ms gives 1000 bytes per second.
  const double speed = phase == "sending" && seconds > 0 ? size / seconds : 0.0;
  Json relay = RouteJSON("relay", "中继", created);
  Json routes = Json::array({relay});
  // The direct route appears from halfway on, for online tasks only; routes.back() then makes it
  // the current route.
  if (fraction >= 0.5 && !item.offline) routes.push_back(RouteJSON("direct", "直连", created));
  static const std::map<std::string, std::pair<const char*, std::string>> kWords = {
      {"preparing", {"准备中", ""}},
      {"sending", {"发送中", ""}},
      {"paused", {"已暂停", ""}},
      {"done", {"已完成", "已发送到 "}},
      {"failed", {"失败", "对方不在线，传输未完成"}},
      {"cancelled", {"已取消", "已取消"}},
  };
  // kWords has an entry for every phase this file produces.
  const auto& words = kWords.at(phase);
  std::string message = words.second;
  if (phase == "done") message += t.value("peerName", "");
  if (phase == "failed" && failure_message_) message = *failure_message_;
  // floor keeps bytes at or below the exact share: 1000 bytes at fraction 0.337 gives 337 bytes
  // and 33 percent.
  const int64_t bytes = static_cast<int64_t>(std::floor(size * fraction));
  t["bytes"] = phase == "done" ? size : bytes;
  t["prepared"] = size;
  t["percent"] = phase == "done" ? 100 : static_cast<int>(fraction * 100);
  t["phase"] = phase;
  t["label"] = words.first;
  t["message"] = message;
  t["speedBps"] = speed;
  t["averageBps"] = ran.count() > 0 ? bytes / (ran.count() / 1000.0) : 0.0;
  // The estimate is the remaining fraction of the nominal duration, rounded up: 3 s at 0.5 leaves
  // 1.5, which gives 2. The value -1 marks phases that have no estimate.
  t["etaSeconds"] = phase == "sending" ? static_cast<int64_t>(std::ceil(seconds * (1 - fraction)))
                    : phase == "done"  ? 0
                                       : -1;
  t["elapsedSeconds"] = ran.count() / 1000.0;
  t["route"] = routes.back();
  t["routes"] = routes;
  t["updated"] = WallNow();
  // Unfinished tasks carry the zero time in RFC 3339 form.
  t["completed"] = phase == "done" ? t["updated"].get<std::string>() : "0001-01-01T00:00:00Z";
  return t;
}

Json TransferQueue::Tasks() {
  std::lock_guard<std::mutex> lock(mu_);
  // A replaced list takes precedence over the live items, while Add and Act keep working on items_
  // underneath it.
  if (fixed_) return *fixed_;
  Json out = Json::array();
  const Clock::time_point now = Clock::now();
  for (const Item& item : items_) out.push_back(View(item, now));
  return out;
}

Json TransferQueue::Policy() {
  std::lock_guard<std::mutex> lock(mu_);
  return policy_;
}

void TransferQueue::SetPolicy(const Json& policy) {
  std::lock_guard<std::mutex> lock(mu_);
  policy_ = policy;
}

void TransferQueue::Replace(Json tasks) {
  std::lock_guard<std::mutex> lock(mu_);
  fixed_ = std::move(tasks);
}

void TransferQueue::set_failure_message(std::string message) {
  std::lock_guard<std::mutex> lock(mu_);
  failure_message_ = std::move(message);
}

std::optional<std::string> TransferQueue::Act(const std::string& id, const std::string& action) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const Item& i) { return i.task.value("id", "") == id; });
  if (it == items_.end()) return lib::Sprintf("no such task %q", id);
  const Clock::time_point now = Clock::now();
  // The phase is computed at the same instant used for the timing changes, so finished means
  // finished now, not when last viewed.
  const std::string phase = View(*it, now).value("phase", "");
  const bool finished = phase == "done" || phase == "failed" || phase == "cancelled";
  // Remove is accepted in any phase.
  if (action == "remove") {
    items_.erase(it);
  } else if (action == "cancel") {
    if (finished) return "任务已结束";
    it->ended = "cancelled";
  } else if (action == "pause") {
    if (finished || it->paused) return "任务无法暂停";
    // Pausing adds the current run to done_before; resume then resets start, so time spent paused
    // never counts.
    it->done_before += std::chrono::duration_cast<std::chrono::milliseconds>(now - it->start);
    it->paused = true;
  } else if (action == "resume") {
    if (!it->paused) return "任务未暂停";
    it->paused = false;
    it->start = now;
  } else if (action == "retry") {
    if (phase != "failed") return "只能重试失败的任务";
    // Retry resets progress completely, but offline stays set, so a retried offline task fails
    // again at 30 percent.
    it->done_before = std::chrono::milliseconds(0);
    it->start = now;
  } else {
    return lib::Sprintf("unknown action %q", action);
  }
  return std::nullopt;
}

}  // namespace quelmo::testing
