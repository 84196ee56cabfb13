// The transfer engine against nginx over HTTPS and HTTP/2 on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "support/FileRequests.h"
#include "support/NginxServer.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using transfer::HttpDownloader;

class Http2IntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.ok()) << "nginx did not start";
    HttpDownloader::ResetForTesting();
  }
  void TearDown() override { HttpDownloader::ResetForTesting(); }
  void Init(transfer::DownloaderSettings settings) {
    HttpDownloader::Instance().InitializeDownloader(settings, {});
    bases = {nginx.base()};
  }
  // The request of `name` into the temporary folder, from the server.
  transfer::FileRequest Request(const std::string& name, const std::string& md5, std::int64_t size,
                                transfer::FileCompletion done = {}) {
    return testing_support::FileRequestInto(temp.path(), name, md5, size, bases, std::move(done));
  }
  // Writes a file of `size` bytes under the served folder and returns its MD5.
  std::string Publish(const std::string& name, std::int64_t size, char fill) {
    const std::string path = nginx.files() + "/" + name;
    util::CreateFolderTree(path.substr(0, path.rfind('/')));
    util::WriteWholeFile(path, std::string(static_cast<std::size_t>(size), fill));
    return util::Md5OfFile(path).md5;
  }

  testing_support::NginxServer nginx;
  testing_support::TempFolder temp;
  std::vector<std::string> bases;
};

TEST_F(Http2IntegrationTest, BatchOnOneConnection) {
  transfer::DownloaderSettings settings;
  settings.caFile = nginx.caFile();
  Init(settings);
  HttpDownloader& downloader = HttpDownloader::Instance();
  int done = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "batch/f" + std::to_string(i) + ".bin";
    const std::int64_t size = 3000000 + i;
    const std::string md5 = Publish(name, size, static_cast<char>('a' + i));
    downloader.DownloadFile(Request(name, md5, size, [&](const transfer::FileResult& result) {
      EXPECT_EQ(result.outcome, transfer::FileOutcome::kDone)
          << result.path << " " << result.detail;
      ++done;
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (done < 12 && std::chrono::steady_clock::now() < deadline) downloader.Pump();
  ASSERT_EQ(done, 12);

  std::istringstream log(nginx.AccessLog());
  std::string connection, protocol;
  double start = 0, duration = 0;
  int status = 0;
  std::string uri;
  std::set<std::string> connections;
  std::vector<std::pair<double, double>> spans;
  while (log >> connection >> protocol >> start >> duration >> status >> uri) {
    connections.insert(connection);
    EXPECT_EQ(protocol, "HTTP/2.0");
    EXPECT_EQ(status, 206);
    spans.emplace_back(start - duration, start);
  }
  EXPECT_EQ(spans.size(), 12u);
  EXPECT_EQ(connections.size(), 1u) << "one connection carries the batch";
}

TEST_F(Http2IntegrationTest, MemoryRequestsTrustOnlyTheConfiguredAuthority) {
  Publish("version_map.txt", 100, '{');
  transfer::DownloaderSettings settings;
  settings.caFile = nginx.caFile();
  Init(settings);
  int code = 99;
  std::string error;
  auto record = [&](std::uint32_t, int c, const std::string&, const char*, std::int64_t,
                    const std::string& e) {
    code = c;
    error = e;
  };
  HttpDownloader::Instance().DownloadMemory(bases, "version_map.txt", "", record, 0);
  EXPECT_EQ(code, 0) << error;

  HttpDownloader::ResetForTesting();
  transfer::DownloaderSettings once;  // the system's authorities do not know the test authority
  once.attemptsPerBase = 1;
  Init(once);
  HttpDownloader::Instance().DownloadMemory(bases, "version_map.txt", "", record, 0);
  EXPECT_EQ(code, -2);
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

TEST_F(Http2IntegrationTest, SpeedLimitHoldsAgainstAnHttp2Server) {
  constexpr int kLimitKB = 10240;
  constexpr std::int64_t kFileSize = 30000000;
  transfer::DownloaderSettings settings;
  settings.caFile = nginx.caFile();
  settings.downloadLimit = true;
  settings.downloadSpeed = kLimitKB;
  Init(settings);
  HttpDownloader& downloader = HttpDownloader::Instance();
  std::vector<std::string> locals;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "limit/f" + std::to_string(i) + ".bin";
    const std::string md5 = Publish(name, kFileSize, static_cast<char>('k' + i));
    locals.push_back(temp / name);
    downloader.DownloadFile(Request(name, md5, kFileSize));
  }
  auto sizes = [&] {
    std::vector<std::int64_t> result;
    for (const auto& path : locals) {
      struct stat st {};
      result.push_back(::stat(path.c_str(), &st) == 0 ? st.st_size : 0);
    }
    return result;
  };
  auto pumpFor = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      downloader.Pump();
      std::this_thread::sleep_for(2ms);
    }
  };
  pumpFor(2s);
  const auto before = sizes();
  const auto windowStart = std::chrono::steady_clock::now();
  pumpFor(10s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - windowStart).count();
  const auto after = sizes();
  const double limit = kLimitKB * 1020.0;  // for all transfers together
  double total = 0;
  for (std::size_t i = 0; i < locals.size(); ++i)
    total += static_cast<double>(after[i] - before[i]) / seconds;
  std::printf("aggregate %.0f B/s, limit %.0f B/s (%.1f %%)\n", total, limit,
              100.0 * total / limit);
  EXPECT_NEAR(total, limit, limit * 0.05);
  downloader.CancelAll();
}

TEST_F(Http2IntegrationTest, SpeedLimitSwitchedOnHoldsForRunningTransfers) {
  // The transfers start unlimited, multiplexed on one connection; the limit switched on in
  // the middle holds for them from that moment, not only for segments that start later.
  constexpr int kLimitKB = 10240;
  constexpr std::int64_t kFileSize = 5 * transfer::kSegmentSize;  // five segments at once
  transfer::DownloaderSettings settings;
  settings.caFile = nginx.caFile();
  Init(settings);
  HttpDownloader& downloader = HttpDownloader::Instance();
  const std::string md5 = Publish("switch/big.bin", kFileSize, 's');
  downloader.DownloadFile(Request("switch/big.bin", md5, kFileSize));
  auto done = [&downloader] { return downloader.Progress().doneBytes; };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (done() < 8 * 1048576 && std::chrono::steady_clock::now() < deadline) downloader.Pump();
  ASSERT_GE(downloader.ActiveCount(), 2u) << "the segments run";
  ASSERT_LT(done(), kFileSize / 2) << "the file is still far from done";

  downloader.SetSpeedLimit(transfer::LimitMode::kGameFiles, true, kLimitKB);
  const std::int64_t atSwitch = done();
  const auto switched = std::chrono::steady_clock::now();
  const auto until = switched + 4s;
  while (std::chrono::steady_clock::now() < until) {
    downloader.Pump();
    std::this_thread::sleep_for(2ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - switched).count();
  const double rate = static_cast<double>(done() - atSwitch) / seconds;
  const double limit = kLimitKB * 1020.0;
  std::printf("after the switch: %.0f B/s, limit %.0f B/s (%.1f %%)\n", rate, limit,
              100.0 * rate / limit);
  EXPECT_LE(rate, limit * 1.1);
  EXPECT_GE(rate, limit / 2) << "the transfers starved";
  downloader.CancelAll();
}

}  // namespace
