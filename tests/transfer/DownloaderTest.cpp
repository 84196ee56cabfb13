#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "core/Messages.h"
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/FileRequests.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"
#include "transfer/HttpDownloader.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"
#include "util/TickClock.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Faults;
using testing_support::FaultServer;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;
using transfer::HttpDownloader;

// Compares contents by digest, so a failure does not print megabytes.
std::string Digest(const std::string& bytes) { return util::Md5OfBytes(bytes); }

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random());
  return bytes;
}

using transfer::FileOutcome;

// A file's result as its completion saw it.
struct Outcome {
  bool reported = false;
  FileOutcome kind = FileOutcome::kCancelled;
  std::string path;
  std::string text;
  int systemError = 0;
};

// A request into memory's result: its code (99 until it came), request and error text.
struct MemoryOutcome {
  int code = 99;
  std::string path;
  std::string text;
};

// A completion that keeps the result in `into`.
transfer::FileCompletion Into(Outcome& into) {
  return [&into](const transfer::FileResult& result) {
    into = {true, result.outcome, result.path, result.detail, result.systemError};
  };
}

class DownloaderTest : public ::testing::Test {
 protected:
  DownloaderTest() {
    HttpDownloader::ResetForTesting();
    transfer::DownloaderHooks hooks;
    downloader().InitializeDownloader({}, RecordingHooks());
    bases = {server.base()};
  }
  ~DownloaderTest() override { HttpDownloader::ResetForTesting(); }
  HttpDownloader& downloader() { return HttpDownloader::Instance(); }

  // The request of `name` in the temporary folder, from `bases` as they are now.
  transfer::FileRequest Request(const std::string& name, const std::string& md5, std::int64_t size,
                                transfer::FileCompletion done = {}) {
    return testing_support::FileRequestInto(temp.path(), name, md5, size, bases, std::move(done));
  }
  // Queues one file and pumps until it reports.
  Outcome Fetch(const std::string& name, const std::string& md5, std::int64_t size) {
    Outcome outcome;
    downloader().DownloadFile(Request(name, md5, size, Into(outcome)));
    PumpUntil([&] { return outcome.reported; });
    return outcome;
  }
  std::int64_t Done() const { return HttpDownloader::Instance().Progress().doneBytes; }
  std::int64_t Total() const { return HttpDownloader::Instance().Progress().totalBytes; }
  template <typename Done>
  void PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "download hung";
      downloader().Pump();
    }
  }

  FaultServer server;
  TempFolder temp;
  std::vector<std::string> bases;  // where the next request goes
  // The engine's news, recorded as the window messages the core turns them into.
  std::vector<std::array<std::int64_t, 3>> messages;
  transfer::DownloaderHooks RecordingHooks() {
    transfer::DownloaderHooks hooks;
    hooks.onProgress = [this](std::int64_t total, std::int64_t done) {
      messages.push_back({core::WM_DOWNLOAD_PROGRESS, total, done});
    };
    hooks.onSpeed = [this](std::int64_t seconds, std::int64_t speed) {
      messages.push_back({core::WM_DOWNLOAD_SPEED, seconds, speed});
    };
    hooks.onPaused = [this](bool paused) {
      messages.push_back({core::WM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0});
    };
    return hooks;
  }
};

TEST(TransferTextTest, JoinUrlAndSizeText) {
  EXPECT_EQ(transfer::JoinUrl("https://a/b/", "c.txt"), "https://a/b/c.txt");
  EXPECT_EQ(transfer::JoinUrl("https://a/b", "c.txt"), "https://a/b/c.txt");
  EXPECT_EQ(transfer::JoinUrl("", "c.txt"), "c.txt");
  EXPECT_EQ(util::SizeText(100000000000LL), "93.13G");
  EXPECT_EQ(util::SizeText(0), " 0.00KB");
  EXPECT_EQ(util::SizeText(3 << 20), " 3.00M");
}

TEST_F(DownloaderTest, MemoryRequestsTryEachBaseThreeTimes) {
  server.Put("gate.json", "{\"ok\":1}");
  std::vector<std::pair<int, std::string>> calls;
  auto record = [&](std::uint32_t user, int code, const std::string& request, const char* data,
                    std::int64_t size, const std::string& error) {
    EXPECT_EQ(user, 5u);
    calls.emplace_back(code, code == 0 ? std::string(data, size) : error);
    EXPECT_EQ(request, "gate.json/");
  };
  // A dead first base, then a working one.
  bases = {"http://127.0.0.1:1/", server.base()};
  EXPECT_TRUE(downloader().DownloadMemory(bases, "gate.json", "", record, 5));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<int, std::string>{0, "{\"ok\":1}"}));
  EXPECT_EQ(server.Requests("gate.json"), 1);

  // Two equal failing bases: six attempts, then -2 with the status.
  server.SetFaults("gate.json", Faults{.failFirst = 100, .failStatus = 500});
  bases = {server.base(), server.base()};
  calls.clear();
  downloader().DownloadMemory(bases, "gate.json", "", record, 5);
  EXPECT_EQ(server.Requests("gate.json"), 6);
  EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{-2, "500"}}));

  // An error page first, then the answer: only the answer is delivered. 206 is a failure.
  server.SetFaults("gate.json", Faults{.failFirst = 1, .failStatus = 503});
  calls.clear();
  downloader().DownloadMemory(bases, "gate.json", "", record, 5);
  EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{0, "{\"ok\":1}"}}));
  server.SetFaults("gate.json", Faults{.failFirst = 100, .failStatus = 206});
  calls.clear();
  downloader().DownloadMemory(bases, "gate.json", "", record, 5);
  EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{-2, "206"}}));

  bases.clear();
  calls.clear();
  EXPECT_FALSE(downloader().DownloadMemory(bases, "gate.json", "", record, 5));
  EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{-1, "DownloadMemory URL is empty"}}));

  bases = {server.base()};
  downloader().Stop();
  calls.clear();
  downloader().DownloadMemory(bases, "gate.json", "", record, 5);
  EXPECT_TRUE(calls.empty()) << "no callback once shut-down began";
}

TEST_F(DownloaderTest, FilesArriveVerifiedInSegmentsAndLeaveNoRecord) {
  const std::string big = RandomBytes(transfer::kSegmentSize + 1, 1);
  const std::string small = RandomBytes(100000, 2);
  server.Put("data/big.bin", big);
  server.Put("small.bin", small);
  const Outcome first = Fetch("data/big.bin", util::Md5OfBytes(big), big.size());
  EXPECT_EQ(first.kind, FileOutcome::kDone) << first.text;
  EXPECT_EQ(first.path, "data/big.bin");
  EXPECT_EQ(Fetch("small.bin", util::Md5OfBytes(small), small.size()).kind, FileOutcome::kDone);
  EXPECT_EQ(Digest(ReadText(temp / "data/big.bin")), Digest(big));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(temp / "data/big.bin")));
  EXPECT_EQ(server.Requests("data/big.bin"), 2) << "two segments, the second of one byte";
  // Each file counts in the batch's total as it is queued.
  EXPECT_EQ(Total(), static_cast<std::int64_t>(big.size() + small.size()));
  EXPECT_EQ(server.TotalBytesServed(), Total());
  EXPECT_EQ(Done(), Total());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            (std::array<std::int64_t, 3>{core::WM_DOWNLOAD_PROGRESS, Total(), Total()}));

  // Present with the right MD5: reported at once, counted, nothing fetched.
  const int before = server.Requests("small.bin");
  EXPECT_EQ(Fetch("small.bin", util::Md5OfBytes(small), small.size()).kind, FileOutcome::kDone);
  EXPECT_EQ(server.Requests("small.bin"), before);
  // Size 0: created empty without a transfer.
  EXPECT_EQ(Fetch("empty/zero.bin", util::Md5OfBytes(""), 0).kind, FileOutcome::kDone);
  EXPECT_TRUE(util::IsFile(temp / "empty/zero.bin"));
}

TEST_F(DownloaderTest, FaultsAreRetriedAndEndInTheirCodes) {
  const std::string bytes = RandomBytes(300000, 3);
  const std::string md5 = util::Md5OfBytes(bytes);
  const auto size = static_cast<std::int64_t>(bytes.size());
  struct Case {
    const char* label;
    Faults faults;
    FileOutcome kind;
    const char* text;
    int requests;
  } cases[] = {
      {"500 twice, then served", {.failFirst = 2}, FileOutcome::kDone, "", 3},
      {"404 always",
       {.failFirst = 100, .failStatus = 404},
       FileOutcome::kTransferFailed,
       "0,404",
       3},
      {"dropped twice mid-body", {.dropAfter = 70000, .dropTimes = 2}, FileOutcome::kDone, "", 3},
      {"range ignored: the whole file with 200", {.ignoreRange = true}, FileOutcome::kDone, "", 1},
      {"wrong bytes always", {.wrongBytes = true}, FileOutcome::kMd5Mismatch, "check md5 error", 3},
      // After a drop, a 206 that labels and fills the rest from byte 0: never written at the
      // requested offset; each such attempt fails.
      {"206 from another start after a drop",
       {.dropAfter = 70000, .dropTimes = 1, .rangeFromStart = true},
       FileOutcome::kTransferFailed,
       "23,206",
       3},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".bin";
    server.Put(name, bytes, c.faults);
    const Outcome outcome = Fetch(name, md5, size);
    EXPECT_EQ(outcome.kind, c.kind) << c.label;
    EXPECT_EQ(outcome.text, c.text) << c.label;
    EXPECT_EQ(outcome.systemError, 0) << c.label;
    EXPECT_EQ(server.Requests(name), c.requests) << c.label;
    if (c.kind == FileOutcome::kDone) {
      EXPECT_EQ(Digest(ReadText(temp / name)), Digest(bytes)) << c.label;
    }
  }
  // A dropped transfer continues from the byte it reached, not from the start.
  EXPECT_LT(server.BytesServed("f2.bin"), size + 2 * 70000 + 1);

  // Two bases: an MD5 that never matches is fetched six times.
  server.Put("bad.bin", bytes, {.wrongBytes = true});
  bases = {server.base(), server.base()};
  EXPECT_EQ(Fetch("bad.bin", md5, size).kind, FileOutcome::kMd5Mismatch);
  EXPECT_EQ(server.Requests("bad.bin"), 6);
}

TEST_F(DownloaderTest, QueuedSegmentsKeepTheBaseAddressesTheyWereQueuedWith) {
  // The ready state's periodic check asks the gate while pre-download segments still wait for
  // a slot; whatever list the caller holds next, they are fetched from the servers they were
  // queued for, and their retries move along that list only.
  FaultServer second;
  FaultServer gate;  // serves none of the files
  const std::string bytes = RandomBytes(200000, 12);
  const std::string md5 = util::Md5OfBytes(bytes);
  const auto size = static_cast<std::int64_t>(bytes.size());
  struct Case {
    const char* label;
    std::vector<std::string> swappedIn;
    int firstServerFailures;  // answers of 500 from the first server, per file
  } cases[] = {
      {"the gate's list", {gate.base(), gate.base(), gate.base()}, 0},
      {"an empty list", {}, 0},
      {"a shorter list, while retries move to the second server", {gate.base()}, 3},
  };
  constexpr int kFiles = 7;  // more than run at once: some wait while others transfer
  int n = 0;
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::map<std::string, Outcome> outcomes;
    bases = {server.base(), second.base()};
    for (int i = 0; i < kFiles; ++i) {
      names.push_back("q" + std::to_string(n) + "_" + std::to_string(i) + ".bin");
      server.Put(names.back(), bytes, {.failFirst = c.firstServerFailures});
      second.Put(names.back(), bytes);
      downloader().DownloadFile(
          Request(names.back(), md5, size, [&](const transfer::FileResult& result) {
            outcomes[result.path] = {true, result.outcome, result.path, result.detail, 0};
          }));
    }
    bases = c.swappedIn;
    PumpUntil([&] { return outcomes.size() == kFiles; });
    for (const auto& name : names) {
      EXPECT_EQ(outcomes[name].kind, FileOutcome::kDone)
          << c.label << " " << name << " " << outcomes[name].text;
      EXPECT_EQ(Digest(ReadText(temp / name)), Digest(bytes)) << c.label << " " << name;
      EXPECT_EQ(server.Requests(name), c.firstServerFailures == 0 ? 1 : 3) << c.label;
      EXPECT_EQ(second.Requests(name), c.firstServerFailures == 0 ? 0 : 1) << c.label;
    }
    ++n;
  }
}

TEST_F(DownloaderTest, LocalPathThatCannotBeOpened) {
  server.Put("x.bin", "abc");
  util::CreateFolderTree(temp / "x.bin");  // a folder where the file should go
  const Outcome outcome = Fetch("x.bin", util::Md5OfBytes("abc"), 3);
  EXPECT_EQ(outcome.kind, FileOutcome::kLocalFile);
  EXPECT_EQ(outcome.text, "open:(" + temp / "x.bin" + ") failed,errno:21");
  EXPECT_EQ(outcome.systemError, EISDIR);
  bases.clear();
  const Outcome none = Fetch("x.bin", "", 3);
  EXPECT_EQ(none.kind, FileOutcome::kNoBase);
  EXPECT_EQ(none.text, "DownloadFile URL is empty");
}

TEST_F(DownloaderTest, ResumeRecordsDecideWhatIsFetched) {
  const std::int64_t size = 3 * transfer::kSegmentSize - 5;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 4);
  const std::string md5 = util::Md5OfBytes(bytes);
  server.Put("r.bin", bytes);
  // Segment 0 finished, segment 1 half done, segment 2 untouched.
  const std::int64_t half = transfer::kSegmentSize + transfer::kSegmentSize / 2;
  util::WriteWholeFile(temp / "r.bin", bytes.substr(0, static_cast<std::size_t>(half)));
  transfer::WriteResumeFile(temp / "r.bin", md5,
                            {{0, transfer::kSegmentSize, transfer::kSegmentSize - 1},
                             {1, half, 2 * transfer::kSegmentSize - 1},
                             {2, 2 * transfer::kSegmentSize, size - 1}});
  EXPECT_EQ(Fetch("r.bin", md5, size).kind, FileOutcome::kDone);
  EXPECT_EQ(server.BytesServed("r.bin"), size - half) << "only the missing bytes";
  EXPECT_EQ(Digest(ReadText(temp / "r.bin")), Digest(bytes));

  // A last range that runs past its own segment to the end of the file names the part not
  // planned yet (a download cut before all its segments started, or one a whole-file answer
  // served): it is fetched segment by segment, and only its missing bytes.
  const std::vector<transfer::SegmentRecord> tails[] = {
      {{0, transfer::kSegmentSize, transfer::kSegmentSize - 1}, {1, half, size - 1}},
      {{0, half, size - 1}},
  };
  for (const auto& records : tails) {
    util::WriteWholeFile(temp / "r.bin", bytes.substr(0, static_cast<std::size_t>(half)));
    transfer::WriteResumeFile(temp / "r.bin", md5, records);
    const auto served = server.BytesServed("r.bin");
    const int requests = server.Requests("r.bin");
    EXPECT_EQ(Fetch("r.bin", md5, size).kind, FileOutcome::kDone) << records.size();
    EXPECT_EQ(server.BytesServed("r.bin") - served, size - half) << records.size();
    EXPECT_EQ(server.Requests("r.bin") - requests, 2) << "the rest of segment 1, and segment 2";
    EXPECT_EQ(Digest(ReadText(temp / "r.bin")), Digest(bytes)) << records.size();
  }

  // Records that cannot be trusted: the partial file goes and the file comes whole.
  const char* bad[] = {
      R"({"md5": "other", "infoList": [{"index": 0, "begin": 0, "end": 9}]})",
      R"({"md5": "MD5", "infoList": [{"index": 0, "begin": "0", "end": 9}]})",
      R"({"md5": "MD5", "infoList": [{"index": 0, "begin": -4, "end": 9}]})",
      R"({"md5": "MD5", "infoList": [{"index": 0, "begin": 0, "end": 9}, {"index": 1, "begin": 5, "end": 20}]})",
      R"({"md5": "MD5", "infoList": [{"index": 0, "begin": 0, "end": 999999999999}]})",
      R"({"md5": "MD5", "infoList": []})",
  };
  const std::string little = RandomBytes(5000, 5);
  server.Put("l.bin", little);
  for (const char* text : bad) {
    std::string record = text;
    record.replace(record.find("MD5") == std::string::npos ? 0 : record.find("MD5"),
                   record.find("MD5") == std::string::npos ? 0 : 3, util::Md5OfBytes(little));
    util::WriteWholeFile(temp / "l.bin", "garbage that must not survive");
    util::WriteWholeFile(transfer::ResumePath(temp / "l.bin"), record);
    const auto served = server.BytesServed("l.bin");
    EXPECT_EQ(Fetch("l.bin", util::Md5OfBytes(little), 5000).kind, FileOutcome::kDone) << text;
    EXPECT_EQ(server.BytesServed("l.bin") - served, 5000) << text;
    EXPECT_EQ(Digest(ReadText(temp / "l.bin")), Digest(little)) << text;
  }
}

// Records written before they had names of their own lay at "<file>.cfg". Such a record of the
// file is taken over and the download goes on from it; a file at that name that is no record
// of this file (a file of the release may be named so) is never moved, deleted or trusted.
TEST_F(DownloaderTest, OldFormRecordsAreTakenOverAndOtherFilesThereLeftAlone) {
  const std::int64_t size = 2 * transfer::kSegmentSize + 7;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 11);
  const std::string md5 = util::Md5OfBytes(bytes);
  server.Put("o.bin", bytes);
  WriteText(temp / "o.bin", bytes.substr(0, transfer::kSegmentSize));
  WriteText(temp / "o.bin.cfg",
            transfer::ResumeText(md5, {{0, transfer::kSegmentSize, transfer::kSegmentSize - 1},
                                       {1, transfer::kSegmentSize, 2 * transfer::kSegmentSize - 1},
                                       {2, 2 * transfer::kSegmentSize, size - 1}}));
  EXPECT_EQ(Fetch("o.bin", md5, size).kind, FileOutcome::kDone);
  EXPECT_EQ(server.BytesServed("o.bin"), size - transfer::kSegmentSize);
  EXPECT_EQ(Digest(ReadText(temp / "o.bin")), Digest(bytes));
  EXPECT_FALSE(util::IsFile(temp / "o.bin.cfg"));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(temp / "o.bin")));

  const std::string little = RandomBytes(5000, 12);
  server.Put("p.bin", little);
  const std::string others[] = {
      transfer::ResumeText(util::Md5OfBytes("another file"), {{0, 0, 4999}}),
      "the settings of p.bin\n",
  };
  for (const std::string& other : others) {
    WriteText(temp / "p.bin", little.substr(0, 2000));
    WriteText(temp / "p.bin.cfg", other);
    const auto served = server.BytesServed("p.bin");
    EXPECT_EQ(Fetch("p.bin", util::Md5OfBytes(little), 5000).kind, FileOutcome::kDone) << other;
    EXPECT_EQ(server.BytesServed("p.bin") - served, 5000) << other;
    EXPECT_EQ(Digest(ReadText(temp / "p.bin")), Digest(little)) << other;
    EXPECT_EQ(ReadText(temp / "p.bin.cfg"), other);
  }
}

TEST_F(DownloaderTest, CancelKeepsPartialFilesAndRecords) {
  const std::int64_t size = 2 * transfer::kSegmentSize;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 6);
  const std::string md5 = util::Md5OfBytes(bytes);
  // Paced, so that no segment is complete by the time the cancel comes.
  server.Put("c.bin", bytes, {.dropAfter = 1000000, .dropTimes = 2, .bytesPerSecond = 20000000});
  bool reported = false;
  downloader().DownloadFile(
      Request("c.bin", md5, size, [&](const transfer::FileResult&) { reported = true; }));
  PumpUntil(
      [&] { return server.Requests("c.bin") >= 2 && server.BytesServed("c.bin") >= 2000000; });
  downloader().CancelAll();
  EXPECT_FALSE(reported) << "a cancel reports nothing";
  EXPECT_TRUE(downloader().Idle());
  std::vector<transfer::SegmentRecord> records;
  ASSERT_EQ(
      transfer::ParseResumeText(ReadText(transfer::ResumePath(temp / "c.bin")), md5, size, records),
      transfer::ResumeRead::kRecords);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GT(records[0].next, 0);

  server.SetFaults("c.bin", {});
  // The server may still count a chunk of a transfer the cancel cut: wait until it settles.
  auto served = server.BytesServed("c.bin");
  for (const auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(200ms);
    const auto now = server.BytesServed("c.bin");
    if (now == served) break;
    served = now;
  }
  EXPECT_EQ(Fetch("c.bin", md5, size).kind, FileOutcome::kDone);
  EXPECT_LE(server.BytesServed("c.bin") - served,
            size - records[0].next - (records[1].next - records[1].index * transfer::kSegmentSize));
  EXPECT_EQ(Digest(ReadText(temp / "c.bin")), Digest(bytes));
}

TEST_F(DownloaderTest, ResumeRecordsNameOnlySyncedBytes) {
  // A record is written only after the bytes it names were synced, so after a power loss it
  // never claims bytes the disk lost. Each sync (on the record thread) checks the record then
  // on disk against the file as the sync before left it, then takes the file as it is now.
  const std::int64_t size = transfer::kSegmentSize + 300000;  // the short second segment ends
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 13);
  const std::string md5 = util::Md5OfBytes(bytes);
  server.Put("s.bin", bytes);
  transfer::DownloaderSettings settings;
  settings.downloadLimit = true;
  settings.downloadSpeed = 400;  // 408,000 bytes per second
  HttpDownloader::ResetForTesting();
  downloader().InitializeDownloader(settings, {});
  bases = {server.base()};
  const std::string local = temp / "s.bin";
  std::string synced;  // the file as the last sync left it
  std::atomic<int> syncs{0};
  std::int64_t claimed = 0;  // bytes named by the records checked
  auto checkRecord = [&] {
    Json::Value root;
    std::string text, error;
    ASSERT_TRUE(util::ReadWholeFile(transfer::ResumePath(local), text));
    ASSERT_TRUE(util::ParseJsonText(text, root, error)) << error;
    for (const Json::Value& record : root["infoList"]) {
      const std::int64_t start = record["index"].asInt64() * transfer::kSegmentSize;
      const std::int64_t named = record["begin"].asInt64() - start;
      if (named == 0) continue;
      ASSERT_LE(start + named, static_cast<std::int64_t>(synced.size())) << text;
      EXPECT_EQ(Digest(synced.substr(start, named)), Digest(bytes.substr(start, named)))
          << "the record names bytes that were not synced: " << text;
      claimed += named;
    }
  };
  downloader().SetSyncForTesting([&](int fd) {
    checkRecord();
    ASSERT_EQ(::fdatasync(fd), 0);
    ++syncs;
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    synced.assign(static_cast<std::size_t>(st.st_size), '\0');
    ASSERT_EQ(::pread(fd, synced.data(), synced.size(), 0), st.st_size);
  });
  downloader().DownloadFile(Request("s.bin", md5, size));
  PumpUntil([&] { return syncs >= 3; });
  downloader().CancelAll();  // the last record, after a sync
  checkRecord();
  downloader().SetSyncForTesting(nullptr);
  EXPECT_GT(claimed, 0);
}

// A resume record costs a sync of the file. A file queued behind others counts its second to
// the first record from its own start, not from the queueing: files that each take well under
// a second need none, however long they waited.
TEST_F(DownloaderTest, FilesThatTakeUnderASecondWriteNoRecord) {
  constexpr int kFiles = 21;  // five waves of transfers: the last ones start after a second
  int syncs = 0;
  downloader().SetSyncForTesting([&](int) { ++syncs; });
  int done = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "q" + std::to_string(i) + ".bin";
    const std::string bytes = RandomBytes(300000, 40 + i);
    server.Put(name, bytes, {.bytesPerSecond = 1000000});
    downloader().DownloadFile(Request(name, util::Md5OfBytes(bytes),
                                      static_cast<std::int64_t>(bytes.size()),
                                      [&](const transfer::FileResult& result) {
                                        EXPECT_EQ(result.outcome, FileOutcome::kDone);
                                        ++done;
                                      }));
  }
  PumpUntil([&] { return done == kFiles; });
  downloader().SetSyncForTesting(nullptr);
  EXPECT_EQ(syncs, 0);
}

TEST_F(DownloaderTest, AServerThatIgnoresRangesServesTheFileOnce) {
  // Every segment's range is answered with the whole file and 200: the first such answer
  // serves the whole file, the other segments are dropped, and nothing is written past the
  // file's end.
  const std::int64_t size = 3 * transfer::kSegmentSize + 777;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 9);
  server.Put("w.bin", bytes, {.ignoreRange = true});
  EXPECT_EQ(Fetch("w.bin", util::Md5OfBytes(bytes), size).kind, FileOutcome::kDone);
  EXPECT_EQ(Digest(ReadText(temp / "w.bin")), Digest(bytes));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(temp / "w.bin")));
  struct stat st {};
  ::stat((temp / "w.bin").c_str(), &st);
  EXPECT_EQ(st.st_size, size) << "nothing written past the last segment";
  EXPECT_EQ(Done(), size);
  // The dropped transfers may have received what was in flight when they were ended: far
  // less than a segment each on this machine's loopback.
  const std::int64_t served = server.BytesServed("w.bin");
  EXPECT_LE(served, size + static_cast<std::int64_t>(transfer::kFirstFlight - 1) *
                               transfer::kSegmentSize / 2);
  std::printf("whole-file answers: %lld bytes served for a file of %lld\n",
              static_cast<long long>(served), static_cast<long long>(size));
}

TEST_F(DownloaderTest, SizesTheServerContradictsFailAtOnce) {
  // A map size the server does not have fails the file with its own result, without retries
  // and without planning a segment per 32 MiB of the claimed size. Run in a child process: a
  // download that hangs is ended there by the deadline.
  const std::string bytes = RandomBytes(300000, 14);
  const std::string md5 = util::Md5OfBytes(bytes);
  struct Case {
    const char* label;
    Faults faults;
    std::int64_t mapSize;
    int maxRequests;  // the transfers started before the first answer: no retry among them
    // A resume record left by an earlier run, for a file whose first bytes are on disk.
    std::vector<transfer::SegmentRecord> record = {};
  } cases[] = {
      {"absurd size",
       {},
       std::numeric_limits<std::int64_t>::max(),
       static_cast<int>(transfer::kFirstFlight)},
      {"one TiB", {}, std::int64_t{1} << 40, static_cast<int>(transfer::kFirstFlight)},
      {"416", {.failFirst = 100, .failStatus = 416}, 300000, 1},
      {"Content-Range total differs", {}, 200000, 1},
      // A record that stops short of the file's end is not this file's: it starts over.
      {"absurd size, a record without its tail",
       {},
       std::numeric_limits<std::int64_t>::max(),
       static_cast<int>(transfer::kFirstFlight),
       {{0, 100, 299999}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "z" + std::to_string(n++) + ".bin";
    server.Put(name, bytes, c.faults);
    if (!c.record.empty()) {
      WriteText(temp / name, bytes.substr(0, 100));
      transfer::WriteResumeFile(temp / name, md5, c.record);
    }
    const auto started = std::chrono::steady_clock::now();
    testing_support::ChildProcess child(
        TEST_HELPER_EXE,
        {"download", server.base(), name, temp / name, md5, std::to_string(c.mapSize), "0"});
    EXPECT_EQ(child.Wait(20s), 10 + static_cast<int>(FileOutcome::kSizeMismatch)) << c.label;
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(seconds, 10s) << c.label;
    EXPECT_GE(server.Requests(name), 1) << c.label;
    EXPECT_LE(server.Requests(name), c.maxRequests) << c.label;
    std::printf("%s: %.2f s, %d requests, %lld bytes\n", c.label, seconds.count(),
                server.Requests(name), static_cast<long long>(server.BytesServed(name)));
  }
}

TEST_F(DownloaderTest, PauseStopsProgressAndResumeResetsTheSpeedFigures) {
  const std::string bytes = RandomBytes(1500000, 10);
  server.Put("p.bin", bytes);
  transfer::DownloaderSettings settings;
  settings.downloadLimit = true;
  settings.downloadSpeed = 400;  // 408,000 bytes per second
  HttpDownloader::ResetForTesting();
  downloader().InitializeDownloader(settings, RecordingHooks());
  bases = {server.base()};
  Outcome outcome;
  downloader().DownloadFile(Request("p.bin", util::Md5OfBytes(bytes),
                                    static_cast<std::int64_t>(bytes.size()), Into(outcome)));
  // The engine samples the speed of its own transfers.
  PumpUntil([&] { return Done() > 100000 && downloader().Progress().bytesPerSecond > 0; });
  downloader().TogglePause();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), (std::array<std::int64_t, 3>{core::WM_DOWNLOAD_PAUSED, 0, 1}));
  const std::size_t atPause = messages.size();
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) downloader().Pump();
  EXPECT_EQ(messages.size(), atPause) << "no progress while paused";
  downloader().TogglePause();
  EXPECT_EQ(messages.back(), (std::array<std::int64_t, 3>{core::WM_DOWNLOAD_PAUSED, 0, 0}));
  EXPECT_EQ(downloader().Progress().bytesPerSecond, 0);
  EXPECT_EQ(downloader().Progress().lowestSpeed, 100000000000LL);
  PumpUntil([&] { return outcome.reported; });
  EXPECT_EQ(outcome.kind, FileOutcome::kDone);
}

// The engine's periods (progress, speed, resume records each second) run on a clock that
// never wraps. A millisecond tick of 31 bits wraps after about 24.8 days of uptime; a batch
// running across that moment must go on reporting. The test clock stands just before the
// wrap and moves a quarter second with every Pump; it drives the process-wide tick as well,
// so an engine that went back to the tick would fail here.
TEST_F(DownloaderTest, ProgressSpeedAndRecordsGoOnAcrossTheTickWrap) {
  constexpr std::uint64_t kWrap = 2147483647ULL;
  testing_support::TestClock clock(kWrap - 1000);
  util::SetTickClockForTesting(&clock);
  downloader().SetClockForTesting(&clock);
  const std::string bytes = RandomBytes(2500000, 31);
  server.Put("w.bin", bytes, {.bytesPerSecond = 500000});
  std::vector<std::uint64_t> progress, speed;  // when each was reported
  transfer::DownloaderHooks hooks;
  hooks.onProgress = [&](std::int64_t, std::int64_t) { progress.push_back(clock.NowMs()); };
  hooks.onSpeed = [&](std::int64_t, std::int64_t) { speed.push_back(clock.NowMs()); };
  downloader().InitializeDownloader({}, hooks);
  bases = {server.base()};
  std::vector<std::uint64_t> records;
  downloader().SetSyncForTesting([&](int) { records.push_back(clock.NowMs()); });
  Outcome outcome;
  downloader().DownloadFile(Request("w.bin", util::Md5OfBytes(bytes),
                                    static_cast<std::int64_t>(bytes.size()), Into(outcome)));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!outcome.reported && std::chrono::steady_clock::now() < deadline) {
    downloader().Pump();
    clock.Advance(250);
  }
  downloader().SetSyncForTesting(nullptr);
  downloader().SetClockForTesting(nullptr);
  util::SetTickClockForTesting(nullptr);
  ASSERT_EQ(outcome.kind, FileOutcome::kDone);
  auto afterWrap = [&](const std::vector<std::uint64_t>& times) {
    return std::count_if(times.begin(), times.end(), [&](std::uint64_t t) { return t > kWrap; });
  };
  // The download runs for seconds past the wrap: a report of each kind every second of it.
  EXPECT_GE(afterWrap(progress), 4) << "progress reports in all: " << progress.size();
  EXPECT_GE(afterWrap(speed), 4) << "speed reports in all: " << speed.size();
  EXPECT_GE(afterWrap(records), 2) << "records in all: " << records.size();
}

// A large file found complete in place counts as the digest stage reads it, so the progress
// of a batch moves during its check instead of sitting still until the check ends. The test
// clock lets every Pump report.
TEST_F(DownloaderTest, AFileFoundInPlaceCountsAsItIsChecked) {
  testing_support::TestClock clock(1000000);
  downloader().SetClockForTesting(&clock);
  constexpr std::int64_t kSize = 192 << 20;
  const std::string block = RandomBytes(1 << 20, 32);
  {
    std::FILE* file = std::fopen((temp / "big.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (std::int64_t at = 0; at < kSize; at += static_cast<std::int64_t>(block.size()))
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  const std::string md5 = util::Md5OfFile(temp / "big.bin").md5;
  Outcome outcome;
  downloader().DownloadFile(Request("big.bin", md5, kSize, Into(outcome)));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!outcome.reported && std::chrono::steady_clock::now() < deadline) {
    downloader().Pump();
    clock.Advance(1000);
  }
  downloader().SetClockForTesting(nullptr);
  ASSERT_EQ(outcome.kind, FileOutcome::kDone);
  EXPECT_EQ(server.Requests("big.bin"), 0) << "found in place, nothing fetched";
  std::vector<std::int64_t> done;
  for (const auto& message : messages)
    if (message[0] == core::WM_DOWNLOAD_PROGRESS) done.push_back(message[2]);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), kSize);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_GE(std::count_if(done.begin(), done.end(),
                          [](std::int64_t bytes) { return bytes > 0 && bytes < kSize; }),
            5)
      << "progress reports while the file was checked, of " << done.size();
}

TEST_F(DownloaderTest, ALimitLoweredBetweenBatchesStartsFromNothing) {
  // Under a limit each request takes its share of the budget when it starts, so a batch ends
  // with the budget owing the last share. A limit lowered while nothing runs must not make the
  // next batch repay that at the new rate: here 5 MB owed at 51 KB/s would hold an 8 KiB file
  // for 100 s.
  const std::string big = RandomBytes(10200000, 41);
  const std::string small = RandomBytes(8192, 42);
  server.Put("owed.bin", big);
  server.Put("next.bin", small);
  transfer::DownloaderSettings settings;
  settings.downloadLimit = true;
  settings.downloadSpeed = 20000;  // 20.4 MB/s: shares of 5.1 MB
  HttpDownloader::ResetForTesting();
  downloader().InitializeDownloader(settings, {});
  bases = {server.base()};
  EXPECT_EQ(Fetch("owed.bin", util::Md5OfBytes(big), 10200000).kind, FileOutcome::kDone);
  downloader().SetSpeedLimit(transfer::LimitMode::kGameFiles, true, 50);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch("next.bin", util::Md5OfBytes(small), 8192).kind, FileOutcome::kDone);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the old share was repaid";
}

TEST_F(DownloaderTest, SlowTransfersOutlastTheirTimeLimit) {
  // At the lowest limit a segment needs longer than a transfer may take: it goes on from
  // where it stands instead of failing after three time-outs.
  const std::string bytes = RandomBytes(120000, 11);
  server.Put("slow.bin", bytes);
  HttpDownloader::ResetForTesting();
  transfer::DownloaderSettings settings;
  settings.downloadLimit = true;
  settings.downloadSpeed = 20;  // 20,400 bytes per second
  settings.transferTimeout = std::chrono::seconds(1);
  downloader().InitializeDownloader(settings, {});
  bases = {server.base()};
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = Fetch("slow.bin", util::Md5OfBytes(bytes), 120000);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 4s) << "the limit held across restarts";
  EXPECT_EQ(outcome.kind, FileOutcome::kDone) << outcome.text;
  EXPECT_GT(server.Requests("slow.bin"), 3) << "it took several time-limited transfers";
}

TEST_F(DownloaderTest, ADigestPoolTooSmallForTheTransfersHoldsThemBack) {
  // Two buffers of 4 KiB for five transfers: they wait for the digest in turn and all arrive.
  downloader().SetDigestPoolForTesting({.buffers = 2, .bufferSize = 4096, .threads = 1});
  std::string restarted;  // the file whose failed check made it start afresh
  transfer::DownloaderHooks hooks = RecordingHooks();
  hooks.onRetry = [&](const std::string& path, int, int, const std::string& reason) {
    if (reason != "check md5 error") return;
    restarted = path;
    server.SetFaults(path, {});  // the next attempt brings the right bytes
  };
  downloader().InitializeDownloader({}, hooks);
  bases = {server.base()};
  const std::string big = RandomBytes(transfer::kSegmentSize + 300000, 21);
  server.Put("big.bin", big, {.wrongBytes = true});
  std::map<std::string, std::string> files{{"big.bin", big}};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i) + ".bin";
    files[name] = RandomBytes(static_cast<std::size_t>(1000 + 37000 * i), 30 + i);
    server.Put(name, files[name]);
  }
  std::map<std::string, FileOutcome> codes;
  auto queueAll = [&] {
    for (const auto& [name, bytes] : files)
      downloader().DownloadFile(Request(
          name, util::Md5OfBytes(bytes), static_cast<std::int64_t>(bytes.size()),
          [&](const transfer::FileResult& result) { codes[result.path] = result.outcome; }));
  };
  // Cancelled mid-file first: the digests of the dropped files report nothing later.
  queueAll();
  PumpUntil([&] { return server.BytesServed("big.bin") > 2000000; });
  downloader().CancelAll();
  const auto cancelledAt = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - cancelledAt < 300ms) downloader().Pump();
  EXPECT_EQ(codes.count("big.bin"), 0u);

  codes.clear();
  queueAll();
  PumpUntil([&] { return codes.size() == files.size() && downloader().Idle(); });
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(codes[name], FileOutcome::kDone) << name;
    EXPECT_EQ(Digest(ReadText(temp / name)), Digest(bytes)) << name;
  }
  EXPECT_EQ(restarted, "big.bin") << "the first whole attempt had a wrong byte per segment";
}

TEST_F(DownloaderTest, KilledDownloadResumesFromItsRecords) {
  const std::int64_t size = 4 * transfer::kSegmentSize + 12345;
  const std::string bytes = RandomBytes(static_cast<std::size_t>(size), 8);
  const std::string md5 = util::Md5OfBytes(bytes);
  server.Put("k.bin", bytes);
  const std::string local = temp / "k.bin";
  const std::string sizeText = std::to_string(size);
  {
    // 20 MB/s over five paced transfers: slow enough to be killed in the middle.
    testing_support::ChildProcess first(
        TEST_HELPER_EXE, {"download", server.base(), "k.bin", local, md5, sizeText, "20000"});
    ASSERT_TRUE(
        testing_support::WaitFor([&] { return server.BytesServed("k.bin") > size / 3; }, 60s));
    first.Signal(SIGKILL);
    first.Wait(10s);
  }
  const std::int64_t firstRun = server.BytesServed("k.bin");
  ASSERT_LT(firstRun, size) << "killed before the end";
  testing_support::ChildProcess second(
      TEST_HELPER_EXE, {"download", server.base(), "k.bin", local, md5, sizeText, "0"});
  ASSERT_EQ(second.Wait(120s), 0);
  const std::int64_t secondRun = server.BytesServed("k.bin") - firstRun;
  EXPECT_EQ(Digest(ReadText(local)), md5);
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(local)));
  // What both runs fetched stays within the file plus one segment per interrupted transfer.
  EXPECT_LT(firstRun + secondRun, size + 5 * transfer::kSegmentSize);
  std::printf("resume after SIGKILL: first run %lld bytes, second run %lld bytes, file %lld\n",
              static_cast<long long>(firstRun), static_cast<long long>(secondRun),
              static_cast<long long>(size));
}

// A transfer that brings (almost) nothing within the stall time is a failed attempt: the next
// one starts at once instead of after the transfer's total time limit, and a pause is no stall.
class StallTest : public DownloaderTest {
 protected:
  StallTest() {
    HttpDownloader::ResetForTesting();
    transfer::DownloaderSettings settings;
    settings.stallTime = 1500ms;
    transfer::DownloaderHooks hooks = RecordingHooks();
    hooks.onRetry = [this](const std::string& path, int attempt, int attempts,
                           const std::string& reason) {
      retries.push_back(path + " " + std::to_string(attempt) + "/" + std::to_string(attempts) +
                        " " + reason);
    };
    downloader().InitializeDownloader(settings, std::move(hooks));
    bases = {server.base()};
  }
  std::vector<std::string> retries;
};

TEST_F(StallTest, StalledAttemptsEndAfterTheStallTime) {
  const std::string bytes = RandomBytes(300000, 15);
  const std::string md5 = util::Md5OfBytes(bytes);
  struct Case {
    const char* label;
    Faults faults;
    const char* reason;  // of the retry: the stall time rounded up, and the answer's status
  } cases[] = {
      {"no answer at all", {.neverAnswer = true, .slowTimes = 1}, "stalled 2 s,0"},
      {"headers, then nothing",
       {.neverAnswer = true, .headersOnly = true, .slowTimes = 1},
       "stalled 2 s,206"},
      {"one byte a second", {.drip = true, .slowTimes = 1}, "stalled 2 s,206"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "st" + std::to_string(n++) + ".bin";
    server.Put(name, bytes, c.faults);
    retries.clear();
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = Fetch(name, md5, static_cast<std::int64_t>(bytes.size()));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(outcome.kind, FileOutcome::kDone) << c.label << ": " << outcome.text;
    EXPECT_EQ(Digest(ReadText(temp / name)), Digest(bytes)) << c.label;
    EXPECT_EQ(server.Requests(name), 2) << c.label;
    EXPECT_GE(seconds, 1.5s) << c.label;
    EXPECT_LT(seconds, 6s) << c.label;
    EXPECT_EQ(retries, std::vector<std::string>{name + " 2/3 " + c.reason}) << c.label;
    std::printf("%s: %.2f s with a stall time of 1.5 s\n", c.label, seconds.count());
  }

  // Requests into memory too.
  server.Put("gate.json", "{\"ok\":1}", {.neverAnswer = true, .slowTimes = 1});
  retries.clear();
  int code = 99;
  const auto started = std::chrono::steady_clock::now();
  downloader().DownloadMemory(
      bases, "gate.json", "",
      [&](std::uint32_t, int result, const std::string&, const char*, std::int64_t,
          const std::string&) { code = result; },
      0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(server.Requests("gate.json"), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
  EXPECT_EQ(retries, std::vector<std::string>{"gate.json 2/3 stalled 2 s,0"});
}

// Requests into memory on the engine's multi handle: their answers come from Pump, with the
// attempts and results of the blocking form, and file transfers go on meanwhile.
TEST_F(StallTest, RequestsIntoMemoryCompleteFromPump) {
  const std::vector<std::string> twice = {server.base(), server.base()};
  struct Case {
    const char* path;
    Faults faults;
    std::vector<std::string> bases;
    int code;
    std::string answer;  // the body, or the error text; empty: not compared
    int requests;
    std::size_t retries;
  } cases[] = {
      {"gate.json", {}, twice, 0, "{\"ok\":1}", 1, 0},
      {"drop.json", {.dropAfter = 100, .dropTimes = 1}, twice, 0, std::string(5000, 'd'), 2, 1},
      {"fail.json", {.failFirst = 100, .failStatus = 500}, twice, -2, "500", 6, 5},
      {"gate.json", {}, {"http://127.0.0.1:1/"}, -2, "", 0, 2},
      {"gate.json", {}, {}, -1, "DownloadMemory URL is empty", 0, 0},
  };
  for (const auto& c : cases) {
    server.Put(c.path, c.path == std::string("gate.json") ? "{\"ok\":1}" : std::string(5000, 'd'),
               c.faults);
    bases = c.bases;
    retries.clear();
    MemoryOutcome outcome;
    std::string answer;
    downloader().RequestMemory(
        bases, c.path, "",
        [&](std::uint32_t user, int code, const std::string& request, const char* data,
            std::int64_t size, const std::string& error) {
          EXPECT_EQ(user, 9u);
          outcome = {code, request, error};
          answer = code == 0 ? std::string(data, static_cast<std::size_t>(size)) : error;
        },
        9);
    EXPECT_EQ(outcome.code, 99) << c.path << ": the answer comes from Pump, not from the call";
    PumpUntil([&] { return outcome.code != 99; });
    EXPECT_EQ(outcome.code, c.code) << c.path;
    EXPECT_EQ(outcome.path, c.path + std::string("/")) << c.path;
    if (!c.answer.empty()) {
      EXPECT_EQ(answer, c.answer) << c.path;
    }
    EXPECT_EQ(server.Requests(c.path), c.requests) << c.path;
    EXPECT_EQ(retries.size(), c.retries) << c.path;
    EXPECT_EQ(downloader().MemoryRequestCount(), 0u) << c.path;
  }

  // A silent gate spends its three attempts while a file on the same engine arrives whole.
  bases = {server.base()};
  server.Put("silent.json", "{}", {.neverAnswer = true});
  const std::string bytes = RandomBytes(1500000, 21);
  server.Put("beside.bin", bytes, {.bytesPerSecond = 1000000});
  retries.clear();
  Outcome file;
  downloader().DownloadFile(Request("beside.bin", util::Md5OfBytes(bytes),
                                    static_cast<std::int64_t>(bytes.size()), Into(file)));
  MemoryOutcome gate;
  bool fileDoneFirst = false;
  downloader().RequestMemory(
      bases, "silent.json", "",
      [&](std::uint32_t, int code, const std::string&, const char*, std::int64_t,
          const std::string& error) {
        gate = {code, "", error};
        fileDoneFirst = file.reported;
      },
      0);
  PumpUntil([&] { return gate.code != 99 && file.reported; });
  EXPECT_EQ(file.kind, FileOutcome::kDone);
  EXPECT_TRUE(fileDoneFirst) << "the file waited for the silent request";
  EXPECT_EQ(gate.code, -2);
  EXPECT_EQ(gate.text, "stalled 2 s,0");
  EXPECT_EQ(server.Requests("silent.json"), 3);
  EXPECT_EQ(retries, (std::vector<std::string>{"silent.json 2/3 stalled 2 s,0",
                                               "silent.json 3/3 stalled 2 s,0"}));

  // A cancelled request and one pending at shut-down never call back.
  int calls = 0;
  auto count = [&](std::uint32_t, int, const std::string&, const char*, std::int64_t,
                   const std::string&) { ++calls; };
  const transfer::MemoryRequestId cancelled =
      downloader().RequestMemory(bases, "silent.json", "", count, 0);
  downloader().Pump();
  downloader().CancelMemoryRequest(cancelled);
  bases.clear();
  downloader().CancelMemoryRequest(downloader().RequestMemory(bases, "gate.json", "", count, 0));
  bases = {server.base()};
  downloader().RequestMemory(bases, "silent.json", "", count, 0);
  downloader().Pump();
  const auto stopping = std::chrono::steady_clock::now();
  downloader().ShutdownDownloader();
  downloader().Pump();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(downloader().MemoryRequestCount(), 0u);
}

TEST_F(StallTest, APausedTransferHasNotStalled) {
  const std::string bytes = RandomBytes(2000000, 16);
  server.Put("pause.bin", bytes, {.bytesPerSecond = 1000000});
  Outcome outcome;
  downloader().DownloadFile(Request("pause.bin", util::Md5OfBytes(bytes),
                                    static_cast<std::int64_t>(bytes.size()), Into(outcome)));
  PumpUntil([&] { return Done() > 100000; });
  downloader().TogglePause();
  for (const auto until = std::chrono::steady_clock::now() + 2500ms;
       std::chrono::steady_clock::now() < until;)
    downloader().Pump();
  downloader().TogglePause();
  PumpUntil([&] { return outcome.reported; });
  EXPECT_EQ(outcome.kind, FileOutcome::kDone);
  // The pause ended the transfer where it stood; the resume went on from there.
  EXPECT_EQ(server.Requests("pause.bin"), 2);
  EXPECT_LT(server.BytesServed("pause.bin"), static_cast<std::int64_t>(bytes.size()) * 3 / 2);
  EXPECT_TRUE(retries.empty()) << retries.front();
}

TEST_F(DownloaderTest, MemoryAnswersAreCapped) {
  // A game map of 200,000 files with long names fits well below the cap.
  Json::Value map(Json::objectValue);
  map["version"]["md5"] = "1_0_0";
  map["version"]["size"] = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string key = "data/streaming/world_" + std::to_string(i % 97) +
                            "/textures/high_resolution_terrain_tile_" + std::to_string(i) + ".pak";
    map[key]["md5"] = util::Md5OfBytes(key);
    map[key]["size"] = static_cast<Json::Int64>(1000000000 + i);
  }
  const std::string mapText = util::WriteJsonText(map);
  server.Put("big_map.txt", mapText);
  server.Put("huge.bin",
             std::string(static_cast<std::size_t>(transfer::kMaxMemoryAnswer) + 1, 'h'));
  std::printf("a map of 200,000 files: %zu bytes; cap %lld\n", mapText.size(),
              static_cast<long long>(transfer::kMaxMemoryAnswer));
  EXPECT_LT(mapText.size() * 2, static_cast<std::size_t>(transfer::kMaxMemoryAnswer));
  struct Case {
    const char* path;
    int code;
    std::int64_t size;
    const char* error;
    int requests;
  } cases[] = {
      {"big_map.txt", 0, static_cast<std::int64_t>(mapText.size()), "", 1},
      {"huge.bin", -2, 0, "answer larger than 64 MiB", 3},
  };
  for (const auto& c : cases) {
    MemoryOutcome outcome;
    std::int64_t size = -1;
    downloader().DownloadMemory(
        bases, c.path, "",
        [&](std::uint32_t, int code, const std::string&, const char*, std::int64_t bytes,
            const std::string& error) {
          outcome = {code, "", error};
          size = bytes;
        },
        0);
    EXPECT_EQ(outcome.code, c.code) << c.path;
    EXPECT_EQ(outcome.text, c.error) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
    EXPECT_EQ(server.Requests(c.path), c.requests) << c.path;
  }
}

TEST_F(DownloaderTest, LocalFilesAreCheckedBeforeTheyCount) {
  const std::string bytes = RandomBytes(5000, 17);
  const std::string md5 = util::Md5OfBytes(bytes);
  const std::string emptyMd5 = util::Md5OfBytes("");
  const std::string outside = temp / "outside.bin";
  constexpr FileOutcome kDone = FileOutcome::kDone;
  struct Case {
    const char* label;
    std::function<void(const std::string& local)> arrange;
    std::string md5;
    std::int64_t size;
    FileOutcome kind;
    std::int64_t served;  // bytes the server sent
  } cases[] = {
      // Size 0: nothing to fetch, but the entry is checked and the file made empty.
      {"empty entry, no file", [](const std::string&) {}, emptyMd5, 0, kDone, 0},
      {"empty entry, a file with bytes", [](const std::string& l) { WriteText(l, "old"); },
       emptyMd5, 0, kDone, 0},
      {"empty entry whose digest is of content", [](const std::string&) {}, util::Md5OfBytes("x"),
       0, FileOutcome::kMd5Mismatch, 0},
      {"empty entry, a link at its name",
       [&](const std::string& l) { ASSERT_EQ(::symlink(outside.c_str(), l.c_str()), 0); }, emptyMd5,
       0, kDone, 0},
      // Found without a record: counted only when its digest matches.
      {"its own bytes, no record", [&](const std::string& l) { WriteText(l, bytes); }, md5, 5000,
       kDone, 0},
      {"other bytes of the same size, no record",
       [&](const std::string& l) { WriteText(l, RandomBytes(5000, 18)); }, md5, 5000, kDone, 5000},
      // A link at a partial file's name is never written through.
      {"a link to a file elsewhere",
       [&](const std::string& l) { ASSERT_EQ(::symlink(outside.c_str(), l.c_str()), 0); }, md5,
       5000, kDone, 5000},
      {"a link to a file elsewhere, with a record",
       [&](const std::string& l) {
         ASSERT_EQ(::symlink(outside.c_str(), l.c_str()), 0);
         transfer::WriteResumeFile(l, md5, {{0, 100, 4999}});
       },
       md5, 5000, kDone, 5000},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "lc" + std::to_string(n++) + ".bin";
    const std::string local = temp / name;
    server.Put(name, bytes);
    WriteText(outside, "not the launcher's");
    c.arrange(local);
    const Outcome outcome = Fetch(name, c.md5, c.size);
    EXPECT_EQ(outcome.kind, c.kind) << c.label << ": " << outcome.text;
    EXPECT_EQ(server.BytesServed(name), c.served) << c.label;
    EXPECT_EQ(ReadText(outside), "not the launcher's") << c.label << ": written through a link";
    struct stat info {};
    if (c.kind == kDone) {
      ASSERT_EQ(::lstat(local.c_str(), &info), 0) << c.label;
      EXPECT_TRUE(S_ISREG(info.st_mode)) << c.label;
      EXPECT_EQ(Digest(ReadText(local)), c.size == 0 ? Digest("") : Digest(bytes)) << c.label;
    }
  }
  // The check of a file in place runs on the digest stage: DownloadFile returns first, and the
  // file counts from a later Pump.
  const std::string inPlace = temp / "inplace.bin";
  WriteText(inPlace, bytes);
  Outcome reported;
  downloader().DownloadFile(Request("inplace.bin", md5, 5000, Into(reported)));
  EXPECT_FALSE(reported.reported) << "checked on the calling thread";
  EXPECT_FALSE(downloader().Idle());
  PumpUntil([&] { return reported.reported; });
  EXPECT_EQ(reported.kind, kDone);
  EXPECT_EQ(server.BytesServed("inplace.bin"), 0);
  // A link planted while the file downloads (between the check and the open) is removed,
  // not followed: the transfer opens the partial file without following links.
  ::unlink(outside.c_str());
  server.Put("late.bin", bytes);
  downloader().DownloadFile(Request("late.bin", md5, 5000));
  ASSERT_EQ(::symlink(outside.c_str(), (temp / "late.bin").c_str()), 0);
  PumpUntil([&] { return downloader().Idle(); });
  EXPECT_FALSE(util::IsFile(outside)) << "created through a dangling link";
  EXPECT_EQ(Digest(ReadText(temp / "late.bin")), Digest(bytes));
}

}  // namespace
