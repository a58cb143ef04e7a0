// The stand-in daemon's transfer queue: tasks that move through their phases
// as time passes, with speed, remaining time and the routes taken, and the
// actions and policy the commands send.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelmo::testing {

class TransferQueue {
 public:
  using Json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  // How long a queued task takes from "queued" to "done".
  void set_duration(std::chrono::milliseconds d);

  // Queues an item already received in full from this side. `target` is the
  // device record it goes to; an offline device makes the task fail.
  Json Add(const std::string& name, const Json& target, int64_t size, bool text);
  // Every task as it stands now.
  Json Tasks();
  Json Policy();
  void SetPolicy(const Json& policy);
  // Applies pause, resume, retry, cancel or remove; the refusal text, or
  // nullopt when done.
  std::optional<std::string> Act(const std::string& id, const std::string& action);
  // Replaces the whole list (tests that need fixed tasks).
  void Replace(Json tasks);
  // What a failed task says instead of the usual text.
  void set_failure_message(std::string message);

 private:
  struct Item {
    Json task;                                 // fields that do not move
    Clock::time_point start;                   // when the current run began
    std::chrono::milliseconds done_before{0};  // progress of earlier runs
    bool paused = false;
    bool offline = false;
    std::string ended;  // "", "done", "failed", "cancelled"
  };
  Json View(const Item& item, Clock::time_point now) const;

  std::mutex mu_;
  std::chrono::milliseconds duration_{3000};
  std::vector<Item> items_;
  std::optional<Json> fixed_;
  std::optional<std::string> failure_message_;
  Json policy_ = {{"wifiOnly", false}, {"limitBps", 0}};
};

}  // namespace quelmo::testing
