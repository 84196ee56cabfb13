// A small HTTP proxy on 127.0.0.1 for the proxy tests: it answers CONNECT by opening a tunnel
// to a loopback port (never to another address) and relays bytes both ways, counting the
// tunnels and the ports its own ends of them used. Started by the constructor, stopped by the
// destructor. Its threads are its own; the counters may be read from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ConnectProxy {
 public:
  enum class Mode {
    kTunnel,  // CONNECT to a loopback port gets "200" and a tunnel
    kRefuse,  // every CONNECT gets "403 Forbidden"
  };

  explicit ConnectProxy(Mode mode = Mode::kTunnel);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>"

  int Tunnels();  // CONNECTs answered with a tunnel
  // Tunnels that ended after the client sent bytes through them (a client may open a tunnel
  // and close it unused).
  int CarryingTunnels();
  int Refused();        // CONNECTs answered with an error
  int OtherRequests();  // requests that were not CONNECT (plain proxying: not offered)
  std::vector<std::string> Targets();  // "host:port" of each tunnel, in order
  // The local ports of the proxy's connections to the tunnels' targets: a server that sees a
  // client port outside this set was reached without the proxy.
  std::set<int> UpstreamPorts();

 private:
  void Accept();
  void Serve(int client);

  const Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;  // guards what follows
  std::vector<std::thread> connections_;
  int tunnels_ = 0;
  int carrying_ = 0;
  int refused_ = 0;
  int otherRequests_ = 0;
  std::vector<std::string> targets_;
  std::set<int> upstreamPorts_;
};

}  // namespace testing_support
