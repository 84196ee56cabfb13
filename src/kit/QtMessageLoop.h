// The UI thread's loop when windows exist: Qt's event loop behind the MessageLoop interface.
// A QCoreApplication (or QGuiApplication) must exist on the loop's thread before Run.
#pragma once

#include "loop/MessageLoop.h"

namespace kit {

class QtMessageLoop : public MessageLoop {
 public:
  void PostTask(Task task) override;
  void PostDelayedTask(Task task, std::chrono::microseconds delay) override;
  void PostRepeatingTask(Task task, std::chrono::microseconds period, int count) override;
  void Run() override;
  void Quit() override;
};

}  // namespace kit
