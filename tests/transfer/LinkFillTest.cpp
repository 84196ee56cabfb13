// The transfers in flight follow the link and the server: nginx over HTTPS and HTTP/2 in front
// of the test publisher, which holds every request for a while (a server far away), so that
// what the server sees at once shows in nginx's log as overlapping requests.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "publisher/Publisher.h"
#include "support/FaultServer.h"
#include "support/FileRequests.h"
#include "support/NginxServer.h"
#include "transfer/HttpDownloader.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using transfer::FileOutcome;
using transfer::HttpDownloader;

// One request as nginx logged it: its connection, when it began and ended (milliseconds), its
// status and what it asked for.
struct Span {
  std::string connection;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  int status = 0;
  std::string uri;
};

// nginx's "seconds.milliseconds" as whole milliseconds: a request that begins in the
// millisecond another ends does not overlap it, which the difference of two doubles near
// 1.8e9 would get wrong.
std::int64_t Milliseconds(const std::string& text) {
  const auto dot = text.find('.');
  std::int64_t ms = std::stoll(text.substr(0, dot)) * 1000;
  if (dot != std::string::npos) ms += std::stoll((text.substr(dot + 1) + "000").substr(0, 3));
  return ms;
}

std::vector<Span> ReadSpans(const std::string& log) {
  std::vector<Span> spans;
  std::istringstream lines(log);
  std::string connection, protocol, end, duration, uri;
  int status = 0;
  while (lines >> connection >> protocol >> end >> duration >> status >> uri)
    spans.push_back(
        {connection, Milliseconds(end) - Milliseconds(duration), Milliseconds(end), status, uri});
  return spans;
}

// The most requests under way at once, of those `counted` takes.
template <typename Filter>
int MostAtOnce(const std::vector<Span>& spans, Filter counted) {
  int most = 0;
  for (const Span& span : spans) {
    if (!counted(span)) continue;
    int overlapping = 0;
    for (const Span& other : spans)
      if (counted(other) && other.begin <= span.begin && span.begin < other.end) ++overlapping;
    most = std::max(most, overlapping);
  }
  return most;
}

class LinkFillTest : public ::testing::Test {
 protected:
  void SetUp() override { HttpDownloader::ResetForTesting(); }
  void TearDown() override { HttpDownloader::ResetForTesting(); }

  // Starts nginx in front of the publisher, allowing `maxStreams` streams (0: nginx's own).
  void Start(int maxStreams, transfer::DownloaderSettings settings = {},
             transfer::DownloaderHooks hooks = {}) {
    ASSERT_TRUE(publisher.ok());
    testing_support::NginxOptions options;
    options.upstreamPort = publisher.port();
    options.maxStreams = maxStreams;
    options.upstreamKeepalive = true;
    nginx = std::make_unique<testing_support::NginxServer>(options);
    ASSERT_TRUE(nginx->ok()) << "nginx did not start";
    settings.caFile = nginx->caFile();
    HttpDownloader::Instance().InitializeDownloader(settings, std::move(hooks));
  }
  // Files `prefix`0 .. `prefix`<count-1> of `size` bytes each, under the publisher's folder.
  void Publish(const std::string& prefix, int count, std::int64_t size) {
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i) + ".bin";
      const std::string path = root.path() + "/files/" + name;
      util::CreateFolderTree(path.substr(0, path.rfind('/')));
      std::string bytes(static_cast<std::size_t>(size), '\0');
      for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>((at * 131 + static_cast<std::size_t>(i) * 7) >> 3);
      util::WriteWholeFile(path, bytes);
      published[name] = {util::Md5OfBytes(bytes), size};
    }
  }
  // Queues every published file; results go to `results`.
  void QueueAll() {
    for (const auto& [name, file] : published)
      HttpDownloader::Instance().DownloadFile(testing_support::FileRequestInto(
          into, name, file.first, file.second, {nginx->base()},
          [this](const transfer::FileResult& result) { results[result.path] = result; }));
  }
  bool PumpUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      HttpDownloader::Instance().Pump();
      std::this_thread::sleep_for(1ms);
    }
    return condition();
  }
  bool AllDone() const { return results.size() == published.size(); }
  void ExpectAllDone() {
    ASSERT_TRUE(AllDone()) << results.size() << " of " << published.size();
    for (const auto& [path, result] : results)
      EXPECT_EQ(result.outcome, FileOutcome::kDone) << path << " " << result.detail;
  }
  // The resume record of each file in the temporary folder names bytes that are the file's.
  int CheckRecords() {
    int checked = 0;
    for (const auto& [name, file] : published) {
      const std::string local = into + "/" + name;
      std::string text, error;
      if (!util::ReadWholeFile(transfer::ResumePath(local), text)) continue;
      Json::Value record;
      EXPECT_TRUE(util::ParseJsonText(text, record, error)) << error;
      std::string onDisk;
      util::ReadWholeFile(local, onDisk);
      std::string source;
      util::ReadWholeFile(root.path() + "/files/" + name, source);
      for (const Json::Value& segment : record["infoList"]) {
        const std::int64_t start = segment["index"].asInt64() * transfer::kSegmentSize;
        const std::int64_t named = segment["begin"].asInt64() - start;
        EXPECT_LE(start + named, static_cast<std::int64_t>(onDisk.size())) << name << ": " << text;
        if (start + named > static_cast<std::int64_t>(onDisk.size())) continue;
        EXPECT_EQ(
            onDisk.compare(static_cast<std::size_t>(start), static_cast<std::size_t>(named), source,
                           static_cast<std::size_t>(start), static_cast<std::size_t>(named)),
            0)
            << name << ": the record names bytes that are not the file's: " << text;
      }
      ++checked;
    }
    return checked;
  }

  testing_support::TempFolder root;
  // A handler thread for every stream nginx passes on at once.
  publisher::Publisher publisher{root.path(), 0, 320};
  std::unique_ptr<testing_support::NginxServer> nginx;
  testing_support::TempFolder temp;
  std::string into = temp.path();                                         // where the files go
  std::map<std::string, std::pair<std::string, std::int64_t>> published;  // md5, size
  std::map<std::string, transfer::FileResult> results;
};

TEST_F(LinkFillTest, ManySmallFilesRideAsStreamsWithinTheServersLimit) {
  // Each request takes 150 ms at the server: five transfers at a time would fetch 33 files a
  // second. The engine sees the time to a first byte and keeps far more streams going, on one
  // connection, never more than the server allows.
  struct Case {
    int serverLimit;  // 0: nginx's own, 128
    int allowed;
    int least;  // what the server must see at once, at least
  } cases[] = {{0, 128, 32}, {16, 16, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("server limit " + std::to_string(c.allowed));
    HttpDownloader::ResetForTesting();
    published.clear();
    results.clear();
    into = temp / ("limit" + std::to_string(c.allowed));
    publisher.SetRequestDelay(150ms);
    Start(c.serverLimit);
    Publish("small/f", 400, 8192);
    QueueAll();
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    ExpectAllDone();
    const auto spans = ReadSpans(nginx->AccessLog());
    std::set<std::string> connections;
    for (const Span& span : spans) {
      connections.insert(span.connection);
      EXPECT_EQ(span.status, 206) << span.uri << ": no stream refused or cut";
    }
    EXPECT_EQ(spans.size(), 400u);
    const int most = MostAtOnce(spans, [](const Span&) { return true; });
    int mostOnOne = 0;
    for (const std::string& connection : connections)
      mostOnOne = std::max(mostOnOne, MostAtOnce(spans, [&](const Span& span) {
                             return span.connection == connection;
                           }));
    const transfer::FlightFigures figures = HttpDownloader::Instance().Flight();
    std::printf(
        "limit %d: at once %d (on one connection %d), %zu connections; engine: most %zu, "
        "settled %zu, first byte %.0f ms\n",
        c.allowed, most, mostOnOne, connections.size(), figures.mostTransfers,
        figures.settledTransfers, figures.firstByte.count() / 1000.0);
    EXPECT_GE(most, c.least);
    EXPECT_LE(mostOnOne, c.allowed);
    EXPECT_LE(most, c.allowed) << "no second connection carries more streams meanwhile";
    EXPECT_EQ(connections.size(), 1u);
    nginx.reset();
  }
}

TEST_F(LinkFillTest, ABigFileKeepsFewTransfersOfWholeSegments) {
  Start(0);
  Publish("big/f", 1, 7 * transfer::kSegmentSize + 1000);
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
  ExpectAllDone();
  const auto spans = ReadSpans(nginx->AccessLog());
  EXPECT_EQ(spans.size(), 8u) << "one request per segment";
  const int most = MostAtOnce(spans, [](const Span&) { return true; });
  std::printf("a file of eight segments: %d at once\n", most);
  EXPECT_LE(most, 5);
  EXPECT_LE(HttpDownloader::Instance().Flight().mostTransfers, 5u);
}

TEST_F(LinkFillTest, TheLimitHoldsAsATotalOverOneConnection) {
  // 8,000 KB/s with requests that wait 800 ms at the server: about a hundred streams run at
  // once under the limit, on the one connection, and together they keep to it.
  constexpr int kLimitKB = 8000;
  constexpr std::int64_t kSize = 65536;
  constexpr int kFiles = 700;
  publisher.SetRequestDelay(800ms);
  transfer::DownloaderSettings settings;
  settings.downloadLimit = true;
  settings.downloadSpeed = kLimitKB;
  Start(0, settings);
  Publish("limit/f", kFiles, kSize);
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
  ExpectAllDone();
  auto spans = ReadSpans(nginx->AccessLog());
  std::set<std::string> connections;
  for (const Span& span : spans) connections.insert(span.connection);
  EXPECT_EQ(connections.size(), 1u) << "no connection of their own for limited transfers";
  const int most = MostAtOnce(spans, [](const Span&) { return true; });
  // The rate over the middle of the run: bytes of the requests that ended in it.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.end < b.end; });
  const std::int64_t from = spans.front().end + 1000;
  const std::int64_t to = spans.back().end - 1000;
  ASSERT_GT(to - from, 2000);
  const auto ended = std::count_if(spans.begin(), spans.end(), [&](const Span& span) {
    return span.end > from && span.end <= to;
  });
  const double rate = static_cast<double>(ended) * kSize / ((to - from) / 1000.0);
  const double limit = kLimitKB * 1020.0;
  std::printf("limit %.0f B/s: %.0f B/s (%.1f %%), %d streams at once\n", limit, rate,
              100.0 * rate / limit, most);
  EXPECT_GE(most, 60);
  // Never above the limit; below it only by what a loaded machine's late rounds cost.
  EXPECT_LE(rate, limit * 1.05);
  EXPECT_GE(rate, limit * 0.8);
}

TEST_F(LinkFillTest, AnHttp1ServerAfterAnHttp2BatchGetsItsConnections) {
  // While an HTTP/2 server's stream limit is not known the engine keeps to one connection per
  // server, so that more streams than it allows wait instead of opening connections. A batch too
  // small to learn the limit must not leave that in place for a server speaking HTTP/1.1 after
  // it: its transfers would wait in turn, and those waiting longest would count as stalled.
  transfer::DownloaderSettings settings;
  settings.stallTime = 3s;
  std::vector<std::string> retried;
  transfer::DownloaderHooks hooks;
  hooks.onRetry = [&](const std::string& path, int, int, const std::string& reason) {
    retried.push_back(path + " " + reason);
  };
  Start(0, settings, hooks);
  Publish("one/f", 1, 1 << 20);
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
  ExpectAllDone();

  testing_support::FaultServer plain;
  std::map<std::string, std::string> md5s;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "s" + std::to_string(i) + ".bin";
    const std::string bytes(400000, static_cast<char>('a' + i));
    plain.Put(name, bytes, {.bytesPerSecond = 200000});
    md5s[name] = util::Md5OfBytes(bytes);
  }
  int done = 0;
  for (const auto& [name, md5] : md5s)
    HttpDownloader::Instance().DownloadFile(testing_support::FileRequestInto(
        into, name, md5, 400000, {plain.base()}, [&](const transfer::FileResult& result) {
          EXPECT_EQ(result.outcome, FileOutcome::kDone) << result.path << " " << result.detail;
          ++done;
        }));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return done == 6; }));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("six files at 200 KB/s each from an HTTP/1.1 server: %.1f s\n", seconds);
  EXPECT_TRUE(retried.empty()) << retried.front();
  EXPECT_LT(seconds, 8.0) << "they ran one after another";
}

TEST_F(LinkFillTest, AStalledStreamAmongManyIsRetriedAlone) {
  std::vector<std::string> retried;
  transfer::DownloaderHooks hooks;
  hooks.onRetry = [&](const std::string& path, int, int, const std::string&) {
    retried.push_back(path);
  };
  transfer::DownloaderSettings settings;
  settings.stallTime = 2s;
  publisher.SetRequestDelay(100ms);
  Start(0, settings, hooks);
  Publish("stall/f", 100, 8192);
  publisher::Faults silent;
  silent.neverAnswer = true;
  silent.slowTimes = 1;  // the first request only
  publisher.SetFaults("stall/f37.bin", silent);
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
  ExpectAllDone();
  EXPECT_EQ(retried, std::vector<std::string>{"stall/f37.bin"});
  std::map<std::string, int> requests;
  std::set<std::string> connections;
  for (const Span& span : ReadSpans(nginx->AccessLog())) {
    ++requests[span.uri];
    connections.insert(span.connection);
  }
  for (const auto& [uri, count] : requests)
    EXPECT_EQ(count, uri == "/files/stall/f37.bin" ? 2 : 1) << uri;
  EXPECT_EQ(connections.size(), 1u) << "the stalled stream went, its connection stayed";
}

TEST_F(LinkFillTest, PauseAndCancelWithManyStreamsKeepEveryRecordTrue) {
  // A hundred files of 1 MiB, each request held 1 s and then sent at 1 MB/s: a few dozen run
  // at once, each with part of its bytes on disk.
  publisher.SetRequestDelay(1s);
  Start(0);
  Publish("many/f", 100, 1 << 20);
  for (const auto& [name, file] : published) {
    publisher::Faults slow;
    slow.bytesPerSecond = 1000000;
    publisher.SetFaults(name, slow);
  }
  QueueAll();
  HttpDownloader& downloader = HttpDownloader::Instance();
  ASSERT_TRUE(PumpUntil(
      [&] { return downloader.ActiveCount() >= 30 && downloader.Progress().doneBytes > 8 << 20; },
      60s));
  downloader.TogglePause();
  EXPECT_EQ(downloader.ActiveCount(), 0u) << "the pause ends the transfers";
  // The records are written on their own thread, each after its file's bytes are synced.
  auto recorded = [&] {
    int count = 0;
    for (const auto& [name, file] : published)
      count += util::IsFile(transfer::ResumePath(into + "/" + name)) ? 1 : 0;
    return count;
  };
  PumpUntil([&] { return recorded() >= 20; }, 10s);
  EXPECT_GE(CheckRecords(), 20) << "the files under way have their records";
  const std::int64_t atPause = downloader.Progress().doneBytes;
  for (const auto until = std::chrono::steady_clock::now() + 1s;
       std::chrono::steady_clock::now() < until;)
    downloader.Pump();
  EXPECT_EQ(downloader.Progress().doneBytes, atPause) << "nothing arrives while paused";
  downloader.TogglePause();
  ASSERT_TRUE(PumpUntil([&] {
    return downloader.ActiveCount() >= 30 && downloader.Progress().doneBytes > atPause + (8 << 20);
  }));
  const std::size_t reported = results.size();
  const std::int64_t atCancel = downloader.Progress().doneBytes;
  downloader.CancelAll();
  EXPECT_GE(CheckRecords(), 20);
  EXPECT_EQ(results.size(), reported) << "a cancel reports nothing";

  // A new batch goes on from the records and brings every file whole.
  publisher.ClearFaults();
  publisher.SetRequestDelay(0ms);
  publisher.ResetStats();
  results.clear();
  QueueAll();
  ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
  ExpectAllDone();
  for (const auto& [name, file] : published)
    EXPECT_EQ(util::Md5OfFile(into + "/" + name).md5, file.first) << name;
  // Only what was not on disk at the cancel comes again (and what was in flight then).
  EXPECT_LT(publisher.TotalBytes(), 100 * (1 << 20) - atCancel + (4 << 20))
      << "resumed, not fetched again";
}

}  // namespace
