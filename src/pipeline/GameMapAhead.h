// The game's version map asked beside the launcher's. The launcher's gate answer names the
// game's download addresses too, so the game's map and its signature need not wait for the
// launcher's own update and the game's gate question: they go out with the launcher's map, and
// the game's RequestRemoteState of the same run takes the answer when it asks the same
// addresses while the answer is young. Anything else (other addresses, an older answer, a
// failed one, a launcher that replaced itself, another run) drops it, and the game's state asks
// as it always did, with every attempt and message of its own.
//
// One per process, owned by the worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/MapTrust.h"
#include "transfer/MemoryRequest.h"

namespace pipeline {

// What the game's state finds when it looks for the map asked ahead.
enum class AheadAnswer : int {
  kNone = 0,     // nothing it may take: it asks itself
  kWaiting = 1,  // asked for its addresses and still on its way: it looks again later
  kTaken = 2,    // handed to its callback
};

class GameMapAhead {
 public:
  using Clock = std::chrono::steady_clock;
  // An answer older than this is not taken: the publisher may have moved on.
  static constexpr std::chrono::seconds kMaxAge{60};
  // Starts the request of the map "version_map.txt" at `bases`, once at the first base; its
  // answer goes to the callback. Returns the request's id (0: none to cancel).
  using Asker = std::function<transfer::MemoryRequestId(const std::vector<std::string>& bases,
                                                        RemoteMapCallback callback)>;

  static GameMapAhead& Instance();
  // Tests: asks through `asker` instead of the transfer engine (nullptr: the engine again).
  void SetAskerForTesting(Asker asker) { asker_ = std::move(asker); }

  // The launcher's run begins: what an earlier run asked goes, and no addresses are known.
  void BeginRun();
  // The game's addresses of the launcher's gate answer (its "DlcAddr"); empty when it gave none
  // or carried the game's map itself.
  void NoteAddresses(std::vector<std::string> addresses);
  // The launcher's map is asked: the game's goes out beside it, to the noted addresses.
  void Ask(Clock::time_point now);
  // A game-mode run begins its check: the first one after the ask may take the answer; a later
  // one belongs to another run and drops it.
  void NoteGamePrepare();
  // Nothing asked ahead is taken any more (its request, if running, is cancelled).
  void Drop();
  // Drops an answer past kMaxAge: the ready state calls it, so a run that never reaches the
  // game's check (a window waiting for the player) holds no map.
  void Expire(Clock::time_point now);
  // The game's RequestRemoteState asks "version_map.txt" at `bases`: kTaken hands the answer
  // to `callback` through DeliverRemoteMap, kWaiting asks the caller to look again.
  AheadAnswer Take(const std::vector<std::string>& bases, Clock::time_point now,
                   const transfer::MemoryResultCallback& callback, std::uint32_t userData);

  // Tests: whether something asked ahead is still held.
  bool Holding() const { return asked_; }

 private:
  Asker asker_;
  std::vector<std::string> noted_;
  std::vector<std::string> bases_;  // where it was asked
  Clock::time_point askedAt_{};
  bool asked_ = false;  // asked, and neither taken nor dropped
  int gamePrepares_ = 0;
  transfer::MemoryRequestId request_ = 0;
  std::shared_ptr<RemoteMapAnswer> answer_;  // null while on its way
  std::uint64_t generation_ = 0;             // an answer of a dropped ask is ignored
};

}  // namespace pipeline
