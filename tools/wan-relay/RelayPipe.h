// One direction of a relayed connection: the bytes read from its source socket go through a
// delay line to its destination socket. The download direction (server to client) also passes
// the shared bottleneck and the sender's window. Owned by the relay's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "DelayLine.h"
#include "SendWindow.h"
#include "SharedLink.h"

namespace wan_relay {

enum class Direction {
  kUpload,    // client to server: delay only
  kDownload,  // server to client: the shared rate, its queue and the sender's window too
};

// What a read or a write on a socket came to.
enum class IoStatus {
  kProgress,    // bytes moved
  kWouldBlock,  // the socket has nothing to give or no room now
  kEnd,         // the source closed its side
  kFailed,      // the socket failed (reset, refused)
};

// The link's shape, the same for every connection.
struct LinkShape {
  Clock::duration oneWay{};         // delay of each direction
  std::uint64_t initialWindow = 0;  // the sender's first window (0: no slow start)
  std::uint64_t largestWindow = 0;  // the receiver's largest window
};

class RelayPipe {
 public:
  // `opened`: when the client's connection came in; its handshake takes one round trip.
  RelayPipe(Direction direction, const LinkShape& shape, SharedLink& link,
            Clock::time_point opened);

  void Advance(Clock::time_point now);
  // How many bytes may be read from the source now.
  std::uint64_t Allowance(Clock::time_point now) const;
  IoStatus ReadFrom(int fd, std::span<char> scratch, Clock::time_point now);
  IoStatus WriteTo(int fd, Clock::time_point now);
  bool HasWritable() const { return !line_.Writable().empty(); }
  bool sourceEnded() const { return line_.endPushed(); }
  // Everything, the end included, has been written.
  bool Finished() const { return line_.EndReached(); }
  // The next time something changes without any socket event: a release, an acknowledgement,
  // room in the bottleneck's queue.
  std::optional<Clock::time_point> NextEvent(Clock::time_point now) const;
  std::uint64_t bytesWritten() const { return written_; }

 private:
  void Stamp(const char* bytes, std::size_t size, Clock::time_point now);

  Direction direction_;
  Clock::duration oneWay_;
  SharedLink& link_;
  // Bytes the client sends before its handshake would have finished leave when it has.
  Clock::time_point established_;
  DelayLine line_;
  SendWindow window_;
  std::uint64_t written_ = 0;
};

}  // namespace wan_relay
