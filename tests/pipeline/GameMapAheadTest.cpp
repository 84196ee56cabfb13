// When the game's check takes the map asked beside the launcher's, and when it asks itself.
#include <gtest/gtest.h>

#include <functional>

#include "pipeline/GameMapAhead.h"

namespace {

using pipeline::AheadAnswer;
using pipeline::GameMapAhead;
using pipeline::RemoteMapAnswer;
using namespace std::chrono_literals;

// Two addresses, so that a case can ask with only the first and show that a partly matching list
// gets no answer.
const std::vector<std::string> kGame = {"https://a/game/", "https://b/game/"};

// Stands in for the engine and the clock: the asker set here sends nothing and keeps the callback,
// so a test decides when the map arrives, and times are passed in, so no test sleeps. The asker
// captures `this`, so a run must stay where it was constructed.
struct AheadRun {
  GameMapAhead ahead;
  GameMapAhead::Clock::time_point start{};
  int asks = 0;
  std::vector<std::string> askedBases;
  pipeline::RemoteMapCallback answer;  // the engine's side of the request asked last
  int delivered = 0;
  std::string body;

  AheadRun() {
    ahead.SetAskerForTesting(
        [this](const std::vector<std::string>& bases, pipeline::RemoteMapCallback callback) {
          ++asks;
          askedBases = bases;
          answer = std::move(callback);
          return transfer::MemoryRequestId{0};
        });
  }
  // The launcher's run: its gate answer named `game`, and its map is asked.
  void AskAhead(const std::vector<std::string>& game = kGame) {
    ahead.BeginRun();
    ahead.NoteAddresses(game);
    ahead.Ask(start);
  }
  // Code 0 stands for a map that came. The body is the same for a failing code, so a refusal comes
  // from the code or the signature flags, not from missing text.
  void Answer(int code, bool signatureAsked = false, bool signatureFetched = false) {
    auto reply = std::make_shared<RemoteMapAnswer>();
    reply->code = code;
    reply->body = "{\"version\": {\"md5\": \"1_0_0\"}}";
    reply->signatureAsked = signatureAsked;
    reply->signatureFetched = signatureFetched;
    // Empty until something is asked; it is not cleared after the call.
    if (answer) answer(reply);
  }
  AheadAnswer Take(const std::vector<std::string>& bases = kGame, std::chrono::seconds after = 1s) {
    return ahead.Take(
        bases, start + after,
        [this](std::uint32_t, int, const std::string&, const char* data, std::int64_t size,
               const std::string&) {
          ++delivered;
          // Copied by the given size, so the bytes need no terminating zero.
          body.assign(data, static_cast<std::size_t>(size));
        },
        7);
  }
};

TEST(GameMapAheadTest, TheGameTakesTheAnswerOnceForTheSameAddressesWhileYoung) {
  AheadRun run;
  run.AskAhead();
  ASSERT_EQ(run.asks, 1);
  EXPECT_EQ(run.askedBases, kGame);
  // One prepare leaves the answer to be taken; the "second game run" case below shows that another
  // one gives it up.
  run.ahead.NoteGamePrepare();
  // A Take that finds the request under way does not use it up: the same call succeeds once the
  // answer is in.
  EXPECT_EQ(run.Take(), AheadAnswer::kWaiting) << "still on its way";
  run.Answer(0, true, true);
  EXPECT_EQ(run.Take(), AheadAnswer::kTaken);
  EXPECT_EQ(run.delivered, 1);
  EXPECT_EQ(run.body, "{\"version\": {\"md5\": \"1_0_0\"}}");
  EXPECT_EQ(run.Take(), AheadAnswer::kNone) << "one answer, taken once";
  EXPECT_FALSE(run.ahead.Holding());
}

TEST(GameMapAheadTest, AnythingElseLeavesTheGameToAskItself) {
  struct Case {
    const char* name;
    std::function<AheadAnswer(AheadRun&)> steps;
    AheadAnswer expected = AheadAnswer::kNone;
  } cases[] = {
      {"other addresses",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0);
         return run.Take({"https://a/game/"});
       }},
      {"older than the age",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0);
         // The age counts from the time given to Ask, so this is one second past the limit.
         return run.Take(kGame, GameMapAhead::kMaxAge + 1s);
       }},
      {"the map failed",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(-2);
         return run.Take();
       }},
      {"the signature did not come",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0, true, false);
         return run.Take();
       }},
      {"a second game run",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0);
         run.ahead.NoteGamePrepare();
         run.ahead.NoteGamePrepare();
         return run.Take();
       }},
      {"dropped (the launcher replaced itself)",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0);
         run.ahead.Drop();
         return run.Take();
       }},
      {"expired while the ready state waited",
       [](AheadRun& run) {
         run.AskAhead();
         run.Answer(0);
         run.ahead.Expire(run.start + 1s);
         EXPECT_TRUE(run.ahead.Holding()) << "still young";
         run.ahead.Expire(run.start + GameMapAhead::kMaxAge + 1s);
         return run.Take();
       }},
      {"a new launcher run, its answer not yet in",
       [](AheadRun& run) {
         run.AskAhead();
         // Copied before the second AskAhead overwrites `run.answer` with the new request's
         // callback.
         pipeline::RemoteMapCallback first = run.answer;
         run.AskAhead({"https://c/game/"});
         auto late = std::make_shared<RemoteMapAnswer>();
         // The late reply must neither be taken for the new addresses nor end the wait for their
         // own answer, hence kWaiting below.
         first(late);  // the earlier run's answer arrives now: not this run's
         return run.Take({"https://c/game/"});
       },
       AheadAnswer::kWaiting},
      {"no game addresses in the launcher's gate answer",
       [](AheadRun& run) {
         run.AskAhead({});
         EXPECT_EQ(run.asks, 0) << "nothing asked";
         return run.Take({});
       }},
  };
  for (const Case& c : cases) {
    AheadRun run;
    EXPECT_EQ(c.steps(run), c.expected) << c.name;
    EXPECT_EQ(run.delivered, 0) << c.name;
    // Holding is also true for a request still under way. In the other cases nothing is left, so a
    // Take that refuses an answer drops it too: "other addresses" had a good one in hand.
    EXPECT_EQ(run.ahead.Holding(), c.expected == AheadAnswer::kWaiting) << c.name;
  }
}

}  // namespace
