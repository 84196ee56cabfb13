/*
 * Holds at most one early request for the game's map, from the ask until it is taken or dropped.
 * BeginRun clears the noted addresses, NoteAddresses sets them, and Ask copies them so that Take
 * can compare them with the caller's. Drop is the common way back to the empty state.
 */
#include "pipeline/GameMapAhead.h"

#include "transfer/HttpDownloader.h"

namespace pipeline {

namespace {

constexpr char kGameMapName[] = "version_map.txt";

// The map asked ahead and its signature count only when both came in one attempt at the first
// base, where the game's own request would have found them first.
bool Usable(const RemoteMapAnswer& answer) {
  return answer.code >= 0 && (!answer.signatureAsked || answer.signatureFetched);
}

}  // namespace

GameMapAhead& GameMapAhead::Instance() {
  static GameMapAhead ahead;  // worker thread
  return ahead;
}

void GameMapAhead::BeginRun() {
  Drop();
  noted_.clear();
}

void GameMapAhead::NoteAddresses(std::vector<std::string> addresses) {
  noted_ = std::move(addresses);
}

void GameMapAhead::Ask(Clock::time_point now) {
  Drop();
  if (noted_.empty()) return;
  bases_ = noted_;
  askedAt_ = now;
  asked_ = true;
  gamePrepares_ = 0;
  const std::uint64_t generation = ++generation_;
  RemoteMapCallback done = [this, generation](std::shared_ptr<RemoteMapAnswer> answer) {
    // Drop and Ask both raise generation_, so a late answer to an ask numbered 5 finds 6 or more
    // and is ignored.
    if (generation != generation_ || !asked_) return;
    request_ = 0;
    answer_ = std::move(answer);
  };
  if (asker_) {
    request_ = asker_(bases_, std::move(done));
  } else {
    request_ = RequestRemoteMapAnswer(bases_, kGameMapName, transfer::MemoryTries::kFirstOnly,
                                      std::move(done));
  }
}

void GameMapAhead::NoteGamePrepare() {
  // The first prepare after an ask reads 0 and keeps the answer; the second reads 1 and drops it.
  if (asked_ && gamePrepares_++ > 0) Drop();
}

void GameMapAhead::Drop() {
  if (request_ != 0 && !asker_) transfer::HttpDownloader::Instance().CancelMemoryRequest(request_);
  request_ = 0;
  answer_.reset();
  bases_.clear();
  asked_ = false;
  ++generation_;
}

void GameMapAhead::Expire(Clock::time_point now) {
  if (asked_ && now - askedAt_ > kMaxAge) Drop();
}

AheadAnswer GameMapAhead::Take(const std::vector<std::string>& bases, Clock::time_point now,
                               const transfer::MemoryResultCallback& callback,
                               std::uint32_t userData) {
  if (!asked_) return AheadAnswer::kNone;
  // Age counts from the ask, not the arrival, so waiting ends too: a Take more than 60 seconds
  // later returns kNone.
  if (bases != bases_ || now - askedAt_ > kMaxAge || (answer_ && !Usable(*answer_))) {
    Drop();
    return AheadAnswer::kNone;
  }
  if (!answer_) return AheadAnswer::kWaiting;
  // Moved out first because Drop resets answer_; the callback then runs with nothing held here.
  const std::shared_ptr<RemoteMapAnswer> answer = std::move(answer_);
  Drop();
  DeliverRemoteMap(*answer, kGameMapName, callback, userData);
  return AheadAnswer::kTaken;
}

}  // namespace pipeline
