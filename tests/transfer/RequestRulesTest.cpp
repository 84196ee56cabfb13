// The rules every request is set up with: which proxy it takes (as libcurl picks one from the
// standard variables, or the `Proxy` setting), how a proxy is shown, what counts as a local
// address, and TLS checked end to end through a CONNECT proxy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ConnectProxy.h"
#include "support/NginxServer.h"
#include "transfer/ConnectionGuard.h"
#include "transfer/HttpDownloader.h"
#include "transfer/ProxyChoice.h"
#include "util/FileOps.h"

namespace {

using transfer::AddressKind;
using transfer::HttpDownloader;
using transfer::ProxyChoice;

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

void ClearProxyVariables() {
  for (const char* name : kProxyVariables) unsetenv(name);
}

struct ProxyCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> variables;
  std::optional<std::string> setting;
  const char* url;
  const char* expected;  // the proxy the request takes; "" for none
};

void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }

class ProxyChoiceTest : public ::testing::TestWithParam<ProxyCase> {
 protected:
  ~ProxyChoiceTest() override { ClearProxyVariables(); }
};

TEST_P(ProxyChoiceTest, PicksAsLibcurlDoes) {
  const ProxyCase& c = GetParam();
  ClearProxyVariables();
  for (const auto& [name, value] : c.variables) setenv(name, value, 1);
  EXPECT_EQ(ProxyChoice::FromEnvironment(c.setting).For(c.url), c.expected);
}

const std::vector<std::pair<const char*, const char*>> kHttpsA = {{"https_proxy", "http://a:1"}};

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyChoiceTest,
    ::testing::Values(
        ProxyCase{"HttpsProxy", kHttpsA, std::nullopt, "https://cdn.example/x", "http://a:1"},
        ProxyCase{"UpperCaseHttpsProxy",
                  {{"HTTPS_PROXY", "http://a:1"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  "http://a:1"},
        ProxyCase{"HttpProxyOnlyInLowerCase",
                  {{"HTTP_PROXY", "http://a:1"}},
                  std::nullopt,
                  "http://cdn.example/x",
                  ""},
        ProxyCase{"HttpProxy",
                  {{"http_proxy", "http://a:1"}},
                  std::nullopt,
                  "http://cdn.example/x",
                  "http://a:1"},
        ProxyCase{"HttpProxyNotForHttps",
                  {{"http_proxy", "http://a:1"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  ""},
        ProxyCase{"AllProxy",
                  {{"all_proxy", "http://b:2"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  "http://b:2"},
        ProxyCase{"EmptyCountsAsUnset",
                  {{"https_proxy", ""}, {"all_proxy", "http://b:2"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  "http://b:2"},
        ProxyCase{"NoProxyDomain",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "other.test, example"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  ""},
        ProxyCase{"NoProxyNotASuffixOfTheName",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "example"}},
                  std::nullopt,
                  "https://cdnexample/x",
                  "http://a:1"},
        ProxyCase{"NoProxyLeadingDot",
                  {{"https_proxy", "http://a:1"}, {"NO_PROXY", ".example"}},
                  std::nullopt,
                  "https://example/x",
                  ""},
        ProxyCase{"NoProxyNetwork",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8"}},
                  std::nullopt,
                  "https://10.1.2.3/x",
                  ""},
        ProxyCase{"NoProxyOtherNetwork",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8"}},
                  std::nullopt,
                  "https://11.1.2.3/x",
                  "http://a:1"},
        ProxyCase{"NoProxyIpv6",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "::1"}},
                  std::nullopt,
                  "https://[::1]:8443/x",
                  ""},
        ProxyCase{"NoProxyBlankSeparated",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "other.test 10.1.2.3"}},
                  std::nullopt,
                  "https://10.1.2.3/x",
                  ""},
        ProxyCase{"NoProxyIpv6NotInBrackets",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "[::1]"}},
                  std::nullopt,
                  "https://[::1]:8443/x",
                  "http://a:1"},
        ProxyCase{"NoProxyEverything",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "*"}},
                  std::nullopt,
                  "https://cdn.example/x",
                  ""},
        ProxyCase{"SettingOverVariables",
                  {{"https_proxy", "http://a:1"}, {"no_proxy", "*"}},
                  "http://c:3",
                  "http://cdn.example/x",
                  "http://c:3"},
        ProxyCase{"EmptySettingMeansNone", kHttpsA, "", "https://cdn.example/x", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ShownProxyTest, LeavesOutUserAndPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://player:s3cret@proxy.lan:3128", "http://proxy.lan:3128"},
      {"player:s3cret@proxy.lan:3128", "proxy.lan:3128"},
      {"socks5h://player@proxy.lan:1080/", "socks5h://proxy.lan:1080/"},
      {"http://player:p@ss@proxy.lan:3128", "http://proxy.lan:3128"},
      {"http://proxy.lan:3128/a@b", "http://proxy.lan:3128/a@b"},
      {"http://proxy.lan:3128", "http://proxy.lan:3128"},
  };
  for (const auto& [proxy, shown] : cases) EXPECT_EQ(transfer::ShownProxy(proxy), shown) << proxy;
}

TEST(AddressKindTest, SortsAddressesAsTheRedirectRulesNeed) {
  const std::pair<const char*, AddressKind> cases[] = {
      {"127.0.0.1", AddressKind::kLoopback},
      {"127.255.0.9", AddressKind::kLoopback},
      {"0.0.0.0", AddressKind::kLoopback},
      {"::1", AddressKind::kLoopback},
      {"[::1]", AddressKind::kLoopback},
      {"::", AddressKind::kLoopback},
      {"::ffff:127.0.0.1", AddressKind::kLoopback},
      {"10.0.0.1", AddressKind::kPrivate},
      {"172.16.0.1", AddressKind::kPrivate},
      {"172.31.255.255", AddressKind::kPrivate},
      {"192.168.1.1", AddressKind::kPrivate},
      {"fd12:3456::1", AddressKind::kPrivate},
      {"fc00::1", AddressKind::kPrivate},
      {"::ffff:10.1.1.1", AddressKind::kPrivate},
      {"169.254.169.254", AddressKind::kLinkLocal},
      {"fe80::1", AddressKind::kLinkLocal},
      {"fe80::1%eth0", AddressKind::kLinkLocal},
      {"172.32.0.1", AddressKind::kPublic},
      {"172.15.255.255", AddressKind::kPublic},
      {"192.169.0.1", AddressKind::kPublic},
      {"8.8.8.8", AddressKind::kPublic},
      {"2001:db8::1", AddressKind::kPublic},
      {"::ffff:8.8.8.8", AddressKind::kPublic},
      {"localhost", AddressKind::kNotAnAddress},
      {"", AddressKind::kNotAnAddress},
  };
  for (const auto& [ip, kind] : cases) EXPECT_EQ(transfer::ClassifyAddress(ip), kind) << ip;
}

// Through a CONNECT proxy the origin's certificate is checked, against the configured
// authorities: the proxy only carries the tunnel.
TEST(ProxyTlsTest, CertificatesAreCheckedThroughTheTunnel) {
  ClearProxyVariables();
  testing_support::NginxServer nginx;
  ASSERT_TRUE(nginx.ok());
  testing_support::ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  util::WriteWholeFile(nginx.files() + "/version_map.txt", "{}");
  struct Case {
    bool trustTestAuthority;
    int code;
  };
  for (const Case c : {Case{true, 0}, Case{false, -2}}) {
    HttpDownloader::ResetForTesting();
    transfer::DownloaderSettings settings;
    if (c.trustTestAuthority) settings.caFile = nginx.caFile();
    settings.proxy = proxy.url();
    HttpDownloader& downloader = HttpDownloader::Instance();
    settings.attemptsPerBase = 1;
    downloader.InitializeDownloader(settings, {});
    const int tunnels = proxy.Tunnels();
    int code = 99;
    std::string error;
    downloader.DownloadMemory(
        {nginx.base()}, "version_map.txt", "",
        [&](std::uint32_t, int result, const std::string&, const char*, std::int64_t,
            const std::string& text) {
          code = result;
          error = text;
        },
        0);
    EXPECT_EQ(code, c.code) << error;
    EXPECT_EQ(proxy.Tunnels(), tunnels + 1);
    if (!c.trustTestAuthority) {
      EXPECT_NE(error.find("certificate"), std::string::npos) << error;
      EXPECT_NE(error.find("proxy " + proxy.url()), std::string::npos) << error;
    }
  }
  HttpDownloader::ResetForTesting();
}

}  // namespace
