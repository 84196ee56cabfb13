// Requests into memory and file transfers share their connections: the gate, the maps and
// their signatures asked together open one connection, and the files ride it after them; over
// HTTP/1.1 the connections of one stage are still there for the next.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "support/FileRequests.h"
#include "support/NginxServer.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using transfer::HttpDownloader;

class ConnectionReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.ok()) << "nginx did not start";
    HttpDownloader::ResetForTesting();
    transfer::DownloaderSettings settings;
    settings.caFile = nginx.caFile();
    HttpDownloader::Instance().InitializeDownloader(settings, {});
  }
  void TearDown() override { HttpDownloader::ResetForTesting(); }

  // Writes `name` under the served folder and returns its MD5.
  std::string Publish(const std::string& name, std::int64_t size, char fill) {
    const std::string path = nginx.files() + "/" + name;
    util::CreateFolderTree(path.substr(0, path.rfind('/')));
    util::WriteWholeFile(path, std::string(static_cast<std::size_t>(size), fill));
    return util::Md5OfFile(path).md5;
  }
  // Asks `paths` into memory all at once and pumps until every answer came.
  void AskTogether(const std::vector<std::string>& bases, const std::vector<std::string>& paths) {
    HttpDownloader& downloader = HttpDownloader::Instance();
    std::size_t answered = 0;
    for (const std::string& path : paths)
      downloader.RequestMemory(
          bases, path, "",
          [&](std::uint32_t, int code, const std::string& request, const char*, std::int64_t,
              const std::string& error) {
            EXPECT_EQ(code, 0) << request << " " << error;
            ++answered;
          },
          0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (answered < paths.size() && std::chrono::steady_clock::now() < deadline)
      downloader.Pump();
    ASSERT_EQ(answered, paths.size());
  }
  // Downloads `count` files of the batch `batch` and pumps until all are done.
  void Download(const std::vector<std::string>& bases, const std::string& batch, int count) {
    HttpDownloader& downloader = HttpDownloader::Instance();
    int done = 0;
    for (int i = 0; i < count; ++i) {
      const std::string name = batch + "/f" + std::to_string(i) + ".bin";
      const std::int64_t size = 200000 + i;
      const std::string md5 = Publish(name, size, static_cast<char>('a' + i));
      downloader.DownloadFile(testing_support::FileRequestInto(
          temp.path(), name, md5, size, bases, [&](const transfer::FileResult& result) {
            EXPECT_EQ(result.outcome, transfer::FileOutcome::kDone) << result.detail;
            ++done;
          }));
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (done < count && std::chrono::steady_clock::now() < deadline) downloader.Pump();
    ASSERT_EQ(done, count);
  }

  int plainPort = testing_support::FreeLoopbackPort();
  testing_support::NginxServer nginx{testing_support::NginxOptions{0, {}, {plainPort}, {}}};
  testing_support::TempFolder temp;
};

TEST_F(ConnectionReuseTest, RequestsAskedTogetherAndTheFilesAfterThemShareOneConnection) {
  for (const char* name : {"gate.json", "version_map.txt", "version_map.txt.sig"})
    Publish(name, 3000, '{');
  AskTogether({nginx.base()}, {"gate.json", "version_map.txt", "version_map.txt.sig"});
  Download({nginx.base()}, "files", 3);
  std::istringstream log(nginx.AccessLog());
  std::string connection, protocol, uri;
  double end = 0, took = 0;
  int status = 0;
  std::set<std::string> connections;
  int requests = 0;
  while (log >> connection >> protocol >> end >> took >> status >> uri) {
    EXPECT_EQ(protocol, "HTTP/2.0") << uri;
    connections.insert(connection);
    ++requests;
  }
  EXPECT_EQ(requests, 6);
  EXPECT_EQ(connections.size(), 1u) << nginx.AccessLog();
}

// Over HTTP/1.1 requests asked together may each open a connection of their own; a stage of
// one request between two of six must not leave the second stage to open any again.
TEST_F(ConnectionReuseTest, Http11ConnectionsOfOneStageServeTheNext) {
  const std::vector<std::string> plain = {"http://127.0.0.1:" + std::to_string(plainPort) +
                                          "/files/"};
  std::vector<std::string> six;
  for (int i = 0; i < 6; ++i) {
    six.push_back("part" + std::to_string(i));
    Publish(six.back(), 3000, '{');
  }
  AskTogether(plain, six);
  AskTogether(plain, {six.front()});
  AskTogether(plain, six);
  std::istringstream log(nginx.PortLog());
  std::string serverPort, clientPort, status, uri;
  std::set<std::string> connections;
  while (log >> serverPort >> clientPort >> status >> uri) connections.insert(clientPort);
  EXPECT_LE(connections.size(), 6u) << nginx.PortLog();
}

}  // namespace
