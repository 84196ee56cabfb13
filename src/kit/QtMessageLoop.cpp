#include "kit/QtMessageLoop.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace kit {

namespace {

int ToMs(std::chrono::microseconds delay) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Runs `function` on the application's thread; queued, so safe from any thread.
template <typename F>
void OnAppThread(F function) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

}  // namespace

void QtMessageLoop::PostTask(Task task) {
  OnAppThread([task = std::move(task)] { task.Run(); });
}

void QtMessageLoop::PostDelayedTask(Task task, std::chrono::microseconds delay) {
  const int ms = ToMs(delay);
  OnAppThread([task = std::move(task), ms] {
    QTimer::singleShot(ms, QCoreApplication::instance(), [task] { task.Run(); });
  });
}

void QtMessageLoop::PostRepeatingTask(Task task, std::chrono::microseconds period, int count) {
  if (count == 0) return;
  const int ms = ToMs(period);
  OnAppThread([task = std::move(task), ms, count] {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(ms);
    auto remaining = std::make_shared<int>(count);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, task, remaining] {
      const bool ran = task.Run();
      if (!ran || (*remaining > 0 && --*remaining == 0)) {
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start();
  });
}

void QtMessageLoop::Run() { QCoreApplication::exec(); }

// exit, not quit: a GUI application's quit first asks every window to close, and a window
// that turns its close into a question (the main window's first close) would cancel it.
void QtMessageLoop::Quit() {
  OnAppThread([] { QCoreApplication::exit(0); });
}

}  // namespace kit
