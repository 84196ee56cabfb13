// A unit of work posted to a message loop, optionally bound weakly to an owner: a task whose
// owner is gone when it comes to run is dropped, and a repeating one stops.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace kit {

class Task {
 public:
  Task() = default;
  // Unbound: always runs.
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&>>>
  Task(F function) : function_(std::move(function)) {}  // NOLINT: implicit from callables
  // Bound to the owner behind `owner`; checked on the thread that runs it.
  Task(std::function<void()> function, std::weak_ptr<const void> owner)
      : function_(std::move(function)), owner_(std::move(owner)), bound_(true) {}

  bool Expired() const { return !function_ || (bound_ && owner_.expired()); }
  // Runs the function unless the task expired; returns whether it ran.
  bool Run() const {
    if (Expired()) return false;
    function_();
    return true;
  }

 private:
  std::function<void()> function_;
  std::weak_ptr<const void> owner_;
  bool bound_ = false;
};

// Base for objects whose callbacks must not outlive them. The flag is the last thing the
// object gives up; derived classes that post work from their destructor must not rely on it.
class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  SupportWeakCallback(const SupportWeakCallback&) : SupportWeakCallback() {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  // A task that runs `function` only while this object lives.
  Task ToWeakCallback(std::function<void()> function) const {
    return Task(std::move(function), std::weak_ptr<const void>(flag_));
  }
  std::weak_ptr<const void> GetWeakFlag() const { return flag_; }

 private:
  std::shared_ptr<const char> flag_ = std::make_shared<const char>(0);
};

}  // namespace kit
