// TelemetryQueue: usage events that wait for the ready state, which posts them one per
// check; the console's exit posts what is left. It belongs to the telemetry reports of the
// core (QueuedReports); the transfer engine only posts the bodies it is handed.
// Worker thread only: the report operations post their bodies there.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace core {

class TelemetryQueue {
 public:
  void Push(std::string body) { bodies_.push_back(std::move(body)); }
  // The oldest body, taken out of the queue; nullopt when none waits.
  std::optional<std::string> TakeFront() {
    if (bodies_.empty()) return std::nullopt;
    std::string body = std::move(bodies_.front());
    bodies_.pop_front();
    return body;
  }
  bool Empty() const { return bodies_.empty(); }
  std::size_t Size() const { return bodies_.size(); }
  // Oldest first.
  const std::deque<std::string>& Bodies() const { return bodies_; }
  void Clear() { bodies_.clear(); }

 private:
  std::deque<std::string> bodies_;
};

}  // namespace core
