#include "support/FaultServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace testing_support {


FaultServer::FaultServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/files/(.+))", [this](const httplib::Request& request,
                                        httplib::Response& response) {
    const std::string path = request.matches[1];
    std::unique_lock lock(mutex_);
    const auto it = files_.find(path);
    if (it == files_.end()) {
      response.status = 404;
      return;
    }
    File& file = it->second;
    const int number = ++file.requests;
    const Faults faults = file.faults;
    if (number <= faults.failFirst) {
      response.status = faults.failStatus;
      response.set_content("error page", "text/plain");
      return;
    }
    const std::string* bytes = &file.bytes;  // files are not replaced while a test fetches them
    lock.unlock();
    // Per answer: bytes sent so far, for the drop and wrong-byte faults.
    auto sent = std::make_shared<std::int64_t>(0);
    const std::int64_t limit = faults.dropAfter >= 0 && number <= faults.dropTimes
                                   ? faults.dropAfter
                                   : -1;
    auto provide = [this, bytes, sent, limit, faults, path](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
      std::size_t chunk = std::min<std::size_t>(length, 65536);
      if (limit >= 0) {
        if (*sent >= limit) return false;  // drop the connection mid-body
        chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(limit - *sent));
      }
      std::string piece = bytes->substr(offset, chunk);
      if (faults.wrongBytes && *sent == 0 && !piece.empty())
        piece[0] = static_cast<char>(piece[0] ^ 0x5a);
      // Counted before the write: the client may have the bytes before write returns.
      {
        std::lock_guard guard(mutex_);
        files_[path].served += static_cast<std::int64_t>(piece.size());
      }
      *sent += static_cast<std::int64_t>(piece.size());
      return sink.write(piece.data(), piece.size());
    };
    if (faults.ignoreRange) {
      // The whole file with 200, whatever range was asked for.
      response.status = 200;
      auto offset = std::make_shared<std::size_t>(0);
      response.set_chunked_content_provider(
          "application/octet-stream",
          [provide, offset, bytes](std::size_t, httplib::DataSink& sink) {
            if (*offset >= bytes->size()) {
              sink.done();
              return true;
            }
            const std::size_t before = *offset;
            if (!provide(before, bytes->size() - before, sink)) return false;
            *offset = before + std::min<std::size_t>(bytes->size() - before, 65536);
            return true;
          });
      return;
    }
    // Ranges are cut by the server library from the whole content.
    response.set_content_provider(bytes->size(), "application/octet-stream", provide);
  });
  server_->Post("/track", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    tracked_.push_back(request.body);
    response.set_content("{}", "application/json");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FaultServer::~FaultServer() {
  server_->stop();
  thread_.join();
}

std::string FaultServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/files/";
}

void FaultServer::Put(const std::string& path, std::string bytes, Faults faults) {
  std::lock_guard lock(mutex_);
  files_[path] = File{std::move(bytes), faults, 0, 0};
}

void FaultServer::SetFaults(const std::string& path, Faults faults) {
  std::lock_guard lock(mutex_);
  files_[path].faults = faults;
  files_[path].requests = 0;
}

std::int64_t FaultServer::BytesServed(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_[path].served;
}

int FaultServer::Requests(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_[path].requests;
}

std::int64_t FaultServer::TotalBytesServed() {
  std::lock_guard lock(mutex_);
  std::int64_t total = 0;
  for (const auto& [path, file] : files_) total += file.served;
  return total;
}

std::vector<std::string> FaultServer::TrackedBodies() {
  std::lock_guard lock(mutex_);
  return tracked_;
}

}  // namespace testing_support
