// A text written by one thread and read by another without a lock: readers get a snapshot
// of the whole text, never a torn one.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace util {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) { Set(std::move(text)); }  // NOLINT: reads like a string field
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const {
    const auto text = text_.load();
    return text ? *text : std::string();
  }
  void Set(std::string text) { text_.store(std::make_shared<const std::string>(std::move(text))); }
  SharedText& operator=(std::string text) {
    Set(std::move(text));
    return *this;
  }
  bool empty() const { return Get().empty(); }

 private:
  std::atomic<std::shared_ptr<const std::string>> text_;
};

}  // namespace util
