// A named thread with its own message loop and start-up and clean-up steps that run on it.
// Start waits until Init has finished on the new thread; Stop ends the loop, lets Cleanup run
// on the thread and joins it. RunOnCurrentThread runs the same sequence on the caller's
// thread (the UI thread runs on the process's initial thread).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "loop/MessageLoop.h"

namespace kit {

class FrameworkThread {
 public:
  FrameworkThread(std::string name, std::unique_ptr<MessageLoop> loop);
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;
  virtual ~FrameworkThread();

  // Starts the thread and waits without time limit until Init has run on it.
  bool Start();
  // Quits the loop, waits for Cleanup and the end of the thread. Any thread but its own.
  void Stop();
  // Init, the loop until Quit, Cleanup, all on the calling thread.
  void RunOnCurrentThread();

  MessageLoop& loop() { return *loop_; }
  const std::string& name() const { return name_; }

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  std::string name_;
  std::unique_ptr<MessageLoop> loop_;
  std::thread thread_;
};

}  // namespace kit
