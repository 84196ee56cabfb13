// Where a redirect may lead a request, for both kinds of request that follow redirects: memory
// requests (gate, maps, signatures) and file transfers. (Telemetry posts follow none.) nginx on
// loopback answers with redirects to its other ports; one loopback port counts as public
// through the engine's test-only switch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/ConnectProxy.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ConnectProxy;
using testing_support::FreeLoopbackPort;
using testing_support::NginxOptions;
using testing_support::NginxServer;
using transfer::HttpDownloader;

constexpr const char* kPublicPortVariable = "LAUNCHER_TEST_ONLY_PUBLIC_LOOPBACK_PORT";
const std::string kData(5000, 'd');

void ClearProxyVariables() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    unsetenv(name);
}

enum class Kind {
  kMemory,  // DownloadMemory: the gate, maps and signatures
  kFile,    // DownloadFile
};

const char* KindName(Kind kind) { return kind == Kind::kMemory ? "memory" : "file"; }

// Which of the server's ports a case uses.
enum class Port {
  kNone,
  kMain,    // HTTPS
  kSecond,  // HTTPS, another port
  kPlain,   // HTTP
  kPlain2,  // HTTP, another port
};

struct RedirectCase {
  const char* name;
  Port start;        // where the request starts
  const char* path;  // the redirecting path there
  Port target;       // where the redirect leads (serves /files/data.bin)
  Port publicPort;   // the loopback port that counts as public
  bool viaProxy;     // the proxy variables name a CONNECT proxy
  bool warmTarget;   // the target was fetched directly just before (a connection to reuse)
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

using RedirectParam = std::tuple<RedirectCase, Kind>;

std::string CaseName(const ::testing::TestParamInfo<RedirectParam>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + KindName(std::get<1>(info.param));
}

class RedirectRulesTest : public ::testing::TestWithParam<RedirectParam> {
 protected:
  RedirectRulesTest()
      : second_(FreeLoopbackPort()),
        plain_(FreeLoopbackPort()),
        plain2_(FreeLoopbackPort()),
        nginx_(Options()) {
    ClearProxyVariables();
    unsetenv(kPublicPortVariable);
    HttpDownloader::ResetForTesting();
    util::WriteWholeFile(nginx_.files() + "/data.bin", kData);
  }
  ~RedirectRulesTest() override {
    HttpDownloader::ResetForTesting();
    ClearProxyVariables();
    unsetenv(kPublicPortVariable);
  }

  NginxOptions Options() const {
    NginxOptions options;
    options.moreTlsPorts = {second_};
    options.plainPorts = {plain_, plain2_};
    const auto to = [](const std::string& url) { return " { return 302 " + url + "; }\n"; };
    const std::string data = "/files/data.bin";
    options.locations =
        "    location = /r/to-plain" + to("http://127.0.0.1:" + std::to_string(plain_) + data) +
        "    location = /r/to-second" + to("https://127.0.0.1:" + std::to_string(second_) + data) +
        "    location = /r/to-plain2" + to("http://127.0.0.1:" + std::to_string(plain2_) + data) +
        "    location = /r/to-localhost" +
        to("http://localhost:" + std::to_string(plain2_) + data) + "    location = /r/to-self" +
        to(data);
    return options;
  }

  int PortOf(Port port) const {
    switch (port) {
      case Port::kNone:
        return 0;
      case Port::kMain:
        return nginx_.port();
      case Port::kSecond:
        return second_;
      case Port::kPlain:
        return plain_;
      case Port::kPlain2:
        return plain2_;
    }
    return 0;
  }
  std::string Origin(Port port) const {
    const bool tls = port == Port::kMain || port == Port::kSecond;
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(PortOf(port)) +
           "/";
  }

  // Requests for /files/data.bin that reached `port`. nginx logs a request once it has
  // answered it, a moment after the client may have its answer: the log is read once it has
  // been still for a while.
  int Served(Port port) const {
    testing_support::WaitForSteady([this] { return nginx_.PortLog().size(); }, 300ms, 10s);
    std::istringstream log(nginx_.PortLog());
    int serverPort = 0, clientPort = 0, status = 0, served = 0;
    std::string uri;
    while (log >> serverPort >> clientPort >> status >> uri)
      if (serverPort == PortOf(port) && uri == "/files/data.bin") ++served;
    return served;
  }

  struct Result {
    bool reported = false;
    bool ok = false;  // the answer, or the file in place
    std::string text;
    std::string body;
  };

  Result Run(Kind kind, const std::string& origin, const std::string& path) {
    HttpDownloader& downloader = HttpDownloader::Instance();
    Result result;
    if (kind == Kind::kMemory) {
      downloader.DownloadMemory(
          {origin}, path, "",
          [&](std::uint32_t, int code, const std::string&, const char* data, std::int64_t size,
              const std::string& error) {
            result.reported = true;
            result.ok = code == 0;
            result.text = error;
            if (data) result.body.assign(data, static_cast<std::size_t>(size));
          },
          0);
    } else {
      const std::string local = temp_ / ("f" + std::to_string(++files_));
      downloader.DownloadFile({path, local, util::Md5OfBytes(kData),
                               static_cast<std::int64_t>(kData.size()),
                               transfer::MakeBaseList({origin}), transfer::LimitMode::kGameFiles,
                               [&](const transfer::FileResult& file) {
                                 result.reported = true;
                                 result.ok = file.Done();
                                 result.text = file.detail;
                               }});
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      while (!result.reported && std::chrono::steady_clock::now() < deadline) downloader.Pump();
      if (result.ok) util::ReadWholeFile(local, result.body);
    }
    return result;
  }

  void Start(const RedirectCase& c, const ConnectProxy& proxy) {
    if (c.publicPort != Port::kNone)
      setenv(kPublicPortVariable, std::to_string(PortOf(c.publicPort)).c_str(), 1);
    if (c.viaProxy) setenv("https_proxy", proxy.url().c_str(), 1);
    transfer::DownloaderSettings settings;
    settings.caFile = nginx_.caFile();
    settings.attemptsPerBase = 1;
    HttpDownloader::Instance().InitializeDownloader(settings, {});
  }

  const int second_;
  const int plain_;
  const int plain2_;
  NginxServer nginx_;
  testing_support::TempFolder temp_;
  int files_ = 0;
};

// Each of these was followed before: the request ended where the redirect led.
const RedirectCase kRefused[] = {
    {"HttpsToHttp", Port::kMain, "r/to-plain", Port::kPlain, Port::kNone, false, false},
    {"PublicToAnotherLoopbackPort", Port::kMain, "r/to-second", Port::kSecond, Port::kMain, false,
     false},
    {"PublicToANameOfLoopback", Port::kPlain, "r/to-localhost", Port::kPlain2, Port::kPlain, false,
     false},
    {"PublicToAConnectionAlreadyOpen", Port::kMain, "r/to-second", Port::kSecond, Port::kMain,
     false, true},
    {"PublicToLoopbackThroughAProxy", Port::kMain, "r/to-second", Port::kSecond, Port::kMain, true,
     false},
};

class RefusedRedirectTest : public RedirectRulesTest {};

TEST_P(RefusedRedirectTest, EndsBeforeTheTargetIsAsked) {
  const auto& [c, kind] = GetParam();
  ASSERT_TRUE(nginx_.ok());
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  Start(c, proxy);
  if (c.warmTarget) {
    ASSERT_TRUE(Run(kind, Origin(c.target), "files/data.bin").ok);
    ASSERT_EQ(Served(c.target), 1);
  }
  const int before = Served(c.target);
  const Result result = Run(kind, Origin(c.start), c.path);
  EXPECT_EQ(Served(c.target), before) << "the redirect's target was asked";
  EXPECT_TRUE(result.reported && !result.ok) << result.text;
  EXPECT_NE(result.text.find("refused"), std::string::npos) << result.text;
  if (c.viaProxy) {
    EXPECT_GE(proxy.Tunnels(), 1) << "the start went through the proxy";
  }
}

INSTANTIATE_TEST_SUITE_P(Redirects, RefusedRedirectTest,
                         ::testing::Combine(::testing::ValuesIn(kRefused),
                                            ::testing::Values(Kind::kMemory, Kind::kFile)),
                         CaseName);

// Redirects that stay allowed: a request that starts at a private address may stay private, an
// upgrade to https, and a public start that stays where it started.
const RedirectCase kAllowed[] = {
    {"PrivateToAnotherPrivatePort", Port::kMain, "r/to-second", Port::kSecond, Port::kNone, false,
     false},
    {"HttpToHttps", Port::kPlain, "r/to-second", Port::kSecond, Port::kNone, false, false},
    {"PublicToItself", Port::kMain, "r/to-self", Port::kMain, Port::kMain, false, false},
    {"PrivateToPrivateThroughAProxy", Port::kMain, "r/to-second", Port::kSecond, Port::kNone, true,
     false},
};

class AllowedRedirectTest : public RedirectRulesTest {};

TEST_P(AllowedRedirectTest, ReachesTheTarget) {
  const auto& [c, kind] = GetParam();
  ASSERT_TRUE(nginx_.ok());
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  Start(c, proxy);
  const int before = Served(c.target);
  const Result result = Run(kind, Origin(c.start), c.path);
  EXPECT_EQ(Served(c.target), before + 1);
  EXPECT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.body, kData);
  if (c.viaProxy) {
    EXPECT_EQ(proxy.Tunnels(), 2) << "the start and the target through the proxy";
  }
}

INSTANTIATE_TEST_SUITE_P(Redirects, AllowedRedirectTest,
                         ::testing::Combine(::testing::ValuesIn(kAllowed),
                                            ::testing::Values(Kind::kMemory, Kind::kFile)),
                         CaseName);

}  // namespace
