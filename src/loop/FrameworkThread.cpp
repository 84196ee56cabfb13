/*
 * Runs Init, a message loop and Cleanup in that order, on a new thread or on the caller's; Start
 * blocks on a future until the new thread has finished Init.
 */
#include "loop/FrameworkThread.h"

#include <pthread.h>

#include <future>

namespace kit {

FrameworkThread::FrameworkThread(std::string name, std::unique_ptr<MessageLoop> loop)
    : name_(std::move(name)), loop_(std::move(loop)) {}

FrameworkThread::~FrameworkThread() { Stop(); }

bool FrameworkThread::Start() {
  if (thread_.joinable()) return false;
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, &started] {
    // Linux takes at most 15 characters plus the terminator; a longer name would be refused.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    Init();
    started.set_value();
    loop_->Run();
    Cleanup();
  });
  ready.wait();
  return true;
}

void FrameworkThread::Stop() {
  if (!thread_.joinable()) return;
  loop_->Quit();
  thread_.join();
}

void FrameworkThread::RunOnCurrentThread() {
  Init();
  loop_->Run();
  Cleanup();
}

}  // namespace kit
