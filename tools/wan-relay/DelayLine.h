// One direction of a relayed connection as a delay line: every run of bytes carries the time
// it may leave, and the bytes leave in the order they came. Owned by the relay's one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

namespace wan_relay {

using Clock = std::chrono::steady_clock;

class DelayLine {
 public:
  // Appends bytes that may leave from `release` on; a run is never released before the runs
  // pushed ahead of it.
  void Push(const char* bytes, std::size_t size, Clock::time_point release);
  // The end of the stream: it leaves at `release`, after every byte pushed before it.
  void PushEnd(Clock::time_point release);
  // Releases every run whose time has come.
  void Advance(Clock::time_point now);
  // Released bytes not written yet.
  std::span<const char> Writable() const;
  void Consume(std::size_t size);
  // The end has been released and every byte before it consumed.
  bool EndReached() const { return endReleased_ && consumed_ == pushed_; }
  bool endPushed() const { return endPushed_; }
  // Bytes pushed and not consumed: on their way or released and waiting for the writer.
  std::uint64_t held() const { return pushed_ - consumed_; }
  std::optional<Clock::time_point> NextRelease() const;

 private:
  struct Mark {
    std::uint64_t end;          // the count of bytes pushed when this run ended
    Clock::time_point release;  // when those bytes may leave
    bool streamEnd;             // the run is the end of the stream
  };
  std::string bytes_;  // bytes_[head_...] are pushed and not consumed
  std::size_t head_ = 0;
  std::uint64_t pushed_ = 0;  // counts since the start of the stream
  std::uint64_t released_ = 0;
  std::uint64_t consumed_ = 0;
  std::deque<Mark> marks_;  // runs not released yet, oldest first
  bool endPushed_ = false;
  bool endReleased_ = false;
};

}  // namespace wan_relay
