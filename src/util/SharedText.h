// A text written by one thread and read by another: readers get a snapshot of the whole text,
// never a torn one.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace util {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) { Set(std::move(text)); }  // NOLINT: reads like a string field
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const {
    std::shared_ptr<const std::string> text;
    {
      std::lock_guard lock(mutex_);
      text = text_;
    }
    return text ? *text : std::string();
  }
  void Set(std::string text) {
    auto next = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(mutex_);
    text_.swap(next);
  }
  SharedText& operator=(std::string text) {
    Set(std::move(text));
    return *this;
  }
  bool empty() const { return Get().empty(); }

 private:
  // Held only to copy or swap the pointer; the texts are copied and freed outside it. (The
  // standard library's atomic shared_ptr of GCC 12 is a lock too, and its load gives the lock
  // back without ordering its read of the pointer before the next store.)
  mutable std::mutex mutex_;
  std::shared_ptr<const std::string> text_;
};

}  // namespace util
