// A thread with a portable loop registered under a kit thread id for its lifetime, standing
// in for the launcher's UI or worker thread in tests.
#pragma once

#include <memory>

#include "loop/FrameworkThread.h"
#include "loop/ThreadRegistry.h"

namespace testing_support {

class RegisteredThread : public kit::FrameworkThread {
 public:
  explicit RegisteredThread(int id)
      : FrameworkThread("Registered", std::make_unique<kit::PortableLoop>()), id_(id) {}
  ~RegisteredThread() override { Stop(); }

 protected:
  void Init() override { kit::RegisterThread(id_, &loop()); }
  void Cleanup() override { kit::UnregisterThread(id_); }

 private:
  int id_;
};

}  // namespace testing_support
