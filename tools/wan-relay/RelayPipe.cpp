/*
 * Carries one direction from socket to socket, giving each byte a release time when it is read.
 * ReadFrom takes no more than Allowance permits and Stamp puts the bytes in the delay line;
 * WriteTo sends what the line has released. Advance must run with the current time before the
 * writes, since it releases bytes and counts acknowledgements. Download pipes share one link, so a
 * read on one connection delays the others.
 */
#include "RelayPipe.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace wan_relay {

namespace {
// Bytes of one direction toward the server that may wait in the relay before it stops reading.
constexpr std::uint64_t kUploadHold = 1 << 20;
// The bottleneck takes bytes in runs of at most this size, each with its own time of leaving,
// so a large read does not leave as one burst.
constexpr std::size_t kSlice = 16 << 10;
// A full bottleneck is read from again once this much room is free (fewer, larger reads).
constexpr std::uint64_t kRoomToRead = 16 << 10;

IoStatus FailedOrBlocked() {
  return errno == EAGAIN || errno == EWOULDBLOCK ? IoStatus::kWouldBlock : IoStatus::kFailed;
}
}  // namespace

RelayPipe::RelayPipe(Direction direction, const LinkShape& shape, SharedLink& link,
                     Clock::time_point opened)
    : direction_(direction),
      oneWay_(shape.oneWay),
      link_(link),
      established_(opened + 2 * shape.oneWay),
      window_(shape.initialWindow, shape.largestWindow, shape.oneWay) {}

void RelayPipe::Advance(Clock::time_point now) {
  line_.Advance(now);
  window_.Advance(now);
}

// Leaving bytes unread is what slows the sender, as its own TCP then fills up. An upload is held
// by bytes waiting in the line, a download by the smaller of queue room and window room.
std::uint64_t RelayPipe::Allowance(Clock::time_point now) const {
  if (line_.endPushed()) return 0;
  if (direction_ == Direction::kUpload) {
    return line_.held() < kUploadHold ? kUploadHold - line_.held() : 0;
  }
  const std::uint64_t room = link_.Room(now);
  if (link_.limited() && room < kRoomToRead) return 0;
  return std::min(room, window_.Room());
}

void RelayPipe::Stamp(const char* bytes, std::size_t size, Clock::time_point now) {
  if (direction_ == Direction::kUpload) {
    line_.Push(bytes, size, std::max(now, established_) + oneWay_);
    return;
  }
  window_.OnTaken(size);
  // A read of 40000 bytes enters as 16384, 16384 and 7232, each released one way after it leaves
  // the bottleneck.
  for (std::size_t at = 0; at < size; at += kSlice) {
    const std::size_t slice = std::min(kSlice, size - at);
    line_.Push(bytes + at, slice, link_.Send(slice, now) + oneWay_);
  }
}

IoStatus RelayPipe::ReadFrom(int fd, std::span<char> scratch, Clock::time_point now) {
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::uint64_t>(Allowance(now), scratch.size()));
  // A recv of 0 bytes would return 0 and be taken for the end of the source.
  if (size == 0) return IoStatus::kWouldBlock;
  ssize_t got;
  do {
    got = ::recv(fd, scratch.data(), size, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return FailedOrBlocked();
  if (got == 0) {
    // An early end waits for the handshake like the bytes before it, so it is not stamped ahead of
    // them.
    const Clock::time_point start =
        direction_ == Direction::kUpload ? std::max(now, established_) : now;
    line_.PushEnd(start + oneWay_);
    return IoStatus::kEnd;
  }
  Stamp(scratch.data(), static_cast<std::size_t>(got), now);
  return IoStatus::kProgress;
}

IoStatus RelayPipe::WriteTo(int fd, Clock::time_point now) {
  const std::span<const char> bytes = line_.Writable();
  if (bytes.empty()) return IoStatus::kWouldBlock;
  ssize_t sent;
  do {
    // With MSG_NOSIGNAL a closed peer comes back as an error, thus kFailed, instead of a SIGPIPE
    // that would end the process.
    sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FailedOrBlocked();
  line_.Consume(static_cast<std::size_t>(sent));
  written_ += static_cast<std::uint64_t>(sent);
  if (direction_ == Direction::kDownload) window_.OnDelivered(static_cast<std::size_t>(sent), now);
  return IoStatus::kProgress;
}

std::optional<Clock::time_point> RelayPipe::NextEvent(Clock::time_point now) const {
  std::optional<Clock::time_point> next = line_.NextRelease();
  const auto earliest = [&next](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  if (const auto ack = window_.NextAcknowledgement()) earliest(*ack);
  // No socket event tells that the queue has drained, so the loop needs this time to resume
  // reading.
  if (direction_ == Direction::kDownload && !line_.endPushed() && link_.limited() &&
      link_.Room(now) < kRoomToRead) {
    earliest(link_.RoomAt(kRoomToRead));
  }
  return next;
}

}  // namespace wan_relay
