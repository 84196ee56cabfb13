/*
 * Runs a real nginx with TLS and HTTP/2 on loopback, with its configuration, certificates, logs
 * and served files in one temporary folder. The constructor prepares them in the order nginx needs
 * them, starts it as a child process and polls the port until it answers. If the certificates
 * cannot be made it returns early, with no process started. The destructor asks nginx to finish,
 * and the log methods read the files as they are at that moment.
 */
#include "support/NginxServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "util/FileOps.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// The first word is the program and the rest are its arguments; the output is thrown away. A
// time-out gives -1 and a failed start does too, so both count as failure.
bool Run(const std::vector<std::string>& arguments) {
  ChildProcess child(arguments[0], {arguments.begin() + 1, arguments.end()}, "", "/dev/null");
  return child.Wait(60s) == 0;
}

bool PortOpen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

}  // namespace

// Binding to port 0 makes the system choose a free port. It is released again before the return
// and not reserved, so it should be used soon.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The other options stay empty, zero or false, which leaves their parts out of the configuration.
NginxServer::NginxServer(int upstreamPort)
    : NginxServer(NginxOptions{upstreamPort, {}, {}, {}, 0, false}) {}

NginxServer::NginxServer(const NginxOptions& options) {
  const int upstreamPort = options.upstreamPort;
  const std::string dir = root_.path();
  ::chmod(dir.c_str(), 0755);  // nginx's workers read the served files as another user
  util::CreateFolderTree(dir + "/www/files");
  // nginx opens its logs at the start and does not make this folder itself. Its standard output
  // goes here too.
  util::CreateFolderTree(dir + "/logs");
  // A test authority and a server certificate for 127.0.0.1 signed by it.
  if (!Run({"/bin/bash", MAKE_TEST_CA, dir})) return;
  port_ = FreeLoopbackPort();
  // The listen lines are gathered first because they all belong to the one server block: every
  // port serves the same content, with or without TLS.
  std::string listen = "    listen 127.0.0.1:" + std::to_string(port_) + " ssl http2;\n";
  for (int more : options.moreTlsPorts)
    listen += "    listen 127.0.0.1:" + std::to_string(more) + " ssl http2;\n";
  for (int plain : options.plainPorts)
    listen += "    listen 127.0.0.1:" + std::to_string(plain) + ";\n";
  WriteText(
      dir + "/nginx.conf",
      "worker_processes 1;\n"
      "pid " +
          dir +
          "/nginx.pid;\n"
          "error_log " +
          dir +
          "/logs/error.log;\n"
          "events { worker_connections 1024; }\n"
          "http {\n"
          "  log_format streams '$connection $server_protocol $msec $request_time $status $uri';\n"
          "  access_log " +
          dir +
          "/logs/access.log streams;\n"
          "  log_format ports '$server_port $remote_port $status $uri';\n"
          "  access_log " +
          dir +
          "/logs/ports.log ports;\n"
          "  client_body_temp_path " +
          dir + "/tmp; proxy_temp_path " + dir +
          "/tmp;\n"
          "  fastcgi_temp_path " +
          dir + "/tmp; uwsgi_temp_path " + dir +
          "/tmp;\n"
          "  scgi_temp_path " +
          dir + "/tmp;\n" +
          (options.upstreamKeepalive && upstreamPort > 0
               ? "  upstream kept { server 127.0.0.1:" + std::to_string(upstreamPort) +
                     "; keepalive 320; }\n"
               : std::string()) +
          "  server {\n" + listen + "    ssl_certificate " + dir +
          "/server.pem;\n"
          "    ssl_certificate_key " +
          dir +
          "/server.key;\n"
          "    root " +
          dir +
          "/www;\n"
          "    sendfile on;\n" +
          (options.maxStreams > 0
               ? "    http2_max_concurrent_streams " + std::to_string(options.maxStreams) + ";\n"
               : std::string()) +
          (upstreamPort > 0
               ? "    location / {\n"
                 "      proxy_pass http://" +
                     (options.upstreamKeepalive ? std::string("kept")
                                                : "127.0.0.1:" + std::to_string(upstreamPort)) +
                     ";\n"
                     "      proxy_http_version 1.1;\n"
                     "      proxy_set_header Connection \"\";\n"
                     "      proxy_buffering off;\n"
                     "      proxy_request_buffering off;\n"
                     "      proxy_max_temp_file_size 0;\n"
                     "    }\n"
               : std::string()) +
          options.locations +
          "  }\n"
          "}\n");
  // The temporary paths above point here, so the folder is made before nginx starts.
  util::CreateFolderTree(dir + "/tmp");
  // With the daemon off the master process stays our direct child. Otherwise the started process
  // would exit at once, and Signal and Wait would not reach the server.
  process_ = std::make_unique<ChildProcess>(
      "/usr/sbin/nginx",
      std::vector<std::string>{"-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"}, "",
      dir + "/logs/stdout.log");
  // nginx needs a moment before it listens. If it ends early, for example on a bad configuration,
  // nobody answers and the wait runs its full 20 seconds.
  ok_ = WaitFor([this] { return PortOpen(port_); }, 20s);
}

NginxServer::~NginxServer() {
  if (process_) {
    // SIGQUIT lets nginx finish the requests in progress. A child that is still there after 10
    // seconds is killed by Wait itself.
    process_->Signal(SIGQUIT);
    if (process_->Wait(10s) < 0) process_->Signal(SIGKILL);
  }
}

std::string NginxServer::base() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/files/";
}
std::string NginxServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}
// Without an upstream or extra locations, a file "a.bin" put here is served at base() + "a.bin".
std::string NginxServer::files() const { return root_.path() + "/www/files"; }
std::string NginxServer::caFile() const { return root_.path() + "/ca.pem"; }
// nginx writes a line when the request ends, so a test may have to poll for it after the response.
std::string NginxServer::AccessLog() const { return ReadText(root_.path() + "/logs/access.log"); }
std::string NginxServer::PortLog() const { return ReadText(root_.path() + "/logs/ports.log"); }

}  // namespace testing_support
