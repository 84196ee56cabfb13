// launcher-cli through a CONNECT proxy: every request of an install (the launcher's own check,
// the gate, the maps, the files, the telemetry) goes through the proxy that the `Proxy`
// setting or the standard variables name, and a proxy that fails is named in the error.
#include <json/json.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "e2e/EndToEndFixture.h"
#include "support/ChildProcess.h"
#include "support/ConnectProxy.h"
#include "support/NginxServer.h"
#include "util/Json.h"

namespace {

using testing_support::ConnectProxy;
using testing_support::EndToEndTest;
using testing_support::PatternBytes;
using testing_support::ReadText;
using testing_support::WriteText;

constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets the proxy variables for the scope (the launcher-cli started inherits them); the others
// are unset, whatever the machine had.
class ScopedProxyVariables {
 public:
  explicit ScopedProxyVariables(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const char* name : kProxyVariables) unsetenv(name);
    for (const auto& [name, value] : values) setenv(name, value.c_str(), 1);
  }
  ~ScopedProxyVariables() {
    for (const char* name : kProxyVariables) unsetenv(name);
  }
};

class ProxyEndToEndTest : public EndToEndTest {
 protected:
  ProxyEndToEndTest() : nginx_(publisher_->port()) {
    publisher_->SetPublicBase(nginx_.origin());
    WriteSettings(nginx_.origin(), nginx_.caFile());
    PublishGame({{"TALO_Data/level0", PatternBytes(300000, 1)}, {"readme.txt", "release 1\n"}},
                "1_0_0");
  }

  // Adds "Proxy" to setting.json; null leaves it out.
  void SetProxySetting(const char* proxy) {
    if (!proxy) return;
    const std::string path = launcherFolder() + "/save/setting.json";
    Json::Value settings;
    std::string error;
    ASSERT_TRUE(util::ParseJsonText(ReadText(path), settings, error)) << error;
    settings["Proxy"] = proxy;
    WriteText(path, util::WriteJsonText(settings));
  }

  // The connections nginx saw that made at least one request, and their client ports.
  std::set<std::string> NginxConnections() const {
    std::istringstream log(nginx_.AccessLog());
    std::set<std::string> connections;
    std::string line;
    while (std::getline(log, line)) connections.insert(line.substr(0, line.find(' ')));
    return connections;
  }
  std::set<int> NginxClientPorts() const {
    std::istringstream log(nginx_.PortLog());
    std::set<int> ports;
    int serverPort = 0, clientPort = 0, status = 0;
    std::string uri;
    while (log >> serverPort >> clientPort >> status >> uri) ports.insert(clientPort);
    return ports;
  }

  testing_support::NginxServer nginx_;
};

// Which proxy a case names: none, the test's working proxy, or one where nothing listens.
enum class Named { kNone, kWorking, kDead, kEmpty };

struct InstallCase {
  const char* name;
  Named setting;        // the "Proxy" member (kNone: absent, kEmpty: "")
  Named httpsProxy;     // https_proxy
  Named allProxy;       // all_proxy
  const char* noProxy;  // no_proxy; null: unset
  bool throughProxy;    // every request goes through the working proxy; else none does
};

void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class ProxyInstallTest : public ProxyEndToEndTest,
                         public ::testing::WithParamInterface<InstallCase> {};

TEST_P(ProxyInstallTest, EveryRequestTakesTheChosenWay) {
  const InstallCase& c = GetParam();
  ASSERT_TRUE(nginx_.ok());
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  const std::string dead =
      "http://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort());
  const auto text = [&](Named named) {
    return named == Named::kWorking ? proxy.url() : named == Named::kDead ? dead : std::string();
  };
  if (c.setting != Named::kNone) SetProxySetting(text(c.setting).c_str());
  std::vector<std::pair<const char*, std::string>> variables;
  if (c.httpsProxy != Named::kNone) variables.emplace_back("https_proxy", text(c.httpsProxy));
  if (c.allProxy != Named::kNone) variables.emplace_back("all_proxy", text(c.allProxy));
  if (c.noProxy) variables.emplace_back("no_proxy", c.noProxy);
  ScopedProxyVariables scoped(variables);

  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  EXPECT_EQ(ReadText(gameFolder() + "/readme.txt"), "release 1\n");
  EXPECT_FALSE(publisher_->TrackedBodies().empty()) << "telemetry was sent";
  ASSERT_FALSE(NginxClientPorts().empty());
  if (!c.throughProxy) {
    EXPECT_EQ(proxy.Tunnels(), 0);
    return;
  }
  // Each connection the server served came from the proxy's end of a tunnel. nginx logs a
  // request once it has answered it, so the last line may come a moment after launcher-cli
  // ended.
  testing_support::WaitFor(
      [&] { return static_cast<int>(NginxConnections().size()) >= proxy.CarryingTunnels(); },
      std::chrono::seconds(10));
  const std::set<int> upstream = proxy.UpstreamPorts();
  for (int port : NginxClientPorts()) {
    EXPECT_TRUE(upstream.count(port)) << "not through the proxy: " << port;
  }
  // A tunnel may close before its first request (a telemetry post cut short as the process
  // ends), so the server may see fewer connections than the proxy made tunnels.
  const int connections = static_cast<int>(NginxConnections().size());
  EXPECT_LE(connections, proxy.Tunnels());
  EXPECT_GE(connections, 1);
  std::printf("%d tunnels (%d carried bytes), %d connections served\n", proxy.Tunnels(),
              proxy.CarryingTunnels(), connections);
  for (const std::string& target : proxy.Targets()) {
    EXPECT_EQ(target, "127.0.0.1:" + std::to_string(nginx_.port()));
  }
  EXPECT_EQ(proxy.OtherRequests(), 0);
}

const InstallCase kInstallCases[] = {
    {"Setting", Named::kWorking, Named::kNone, Named::kNone, nullptr, true},
    {"Variable", Named::kNone, Named::kWorking, Named::kNone, nullptr, true},
    {"AllProxyVariable", Named::kNone, Named::kNone, Named::kWorking, nullptr, true},
    {"SettingOverVariables", Named::kWorking, Named::kDead, Named::kDead, nullptr, true},
    {"SettingOverNoProxy", Named::kWorking, Named::kNone, Named::kNone, "*", true},
    {"NoProxyVariable", Named::kNone, Named::kDead, Named::kNone, "127.0.0.1", false},
    {"EmptySettingMeansNone", Named::kEmpty, Named::kDead, Named::kDead, nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyInstallTest, ::testing::ValuesIn(kInstallCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct FailureCase {
  const char* name;
  bool inSetting;  // the proxy is named by the setting; else by https_proxy
  ConnectProxy::Mode mode;
  bool listening;    // false: nothing listens at the proxy's address
  const char* says;  // also in the error
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ProxyFailureTest : public ProxyEndToEndTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProxyFailureTest, TheErrorNamesTheProxyWithoutItsPassword) {
  const FailureCase& c = GetParam();
  ASSERT_TRUE(nginx_.ok());
  ConnectProxy proxy(c.mode);
  ASSERT_TRUE(proxy.ok());
  const int port = c.listening ? proxy.port() : testing_support::FreeLoopbackPort();
  const std::string shown = "http://127.0.0.1:" + std::to_string(port);
  const std::string withPassword = "http://player:s3cret@127.0.0.1:" + std::to_string(port);
  if (c.inSetting) SetProxySetting(withPassword.c_str());
  ScopedProxyVariables scoped(c.inSetting ? std::vector<std::pair<const char*, std::string>>{}
                                          : std::vector<std::pair<const char*, std::string>>{
                                                {"https_proxy", withPassword}});
  std::string output;
  EXPECT_EQ(RunCli({"install", gameFolder()}, &output), 1);
  const std::size_t error = output.find("Error: ");
  ASSERT_NE(error, std::string::npos) << output;
  const std::string errorLine = output.substr(error, output.find('\n', error) - error);
  EXPECT_NE(errorLine.find("proxy " + shown), std::string::npos) << errorLine;
  EXPECT_NE(errorLine.find(c.says), std::string::npos) << errorLine;
  EXPECT_EQ(output.find("s3cret"), std::string::npos) << "the password is never shown";
  EXPECT_EQ(proxy.Tunnels(), 0);
}

const FailureCase kFailureCases[] = {
    {"SettingUnreachable", true, ConnectProxy::Mode::kTunnel, false, "connect"},
    {"VariableUnreachable", false, ConnectProxy::Mode::kTunnel, false, "connect"},
    {"SettingRefusesTheTunnel", true, ConnectProxy::Mode::kRefuse, true, "403"},
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
