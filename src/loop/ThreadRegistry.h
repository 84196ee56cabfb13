// Message loops registered by thread id: 0 is the UI thread, 1 the worker thread. All work
// that crosses threads is posted by id. Posting to an id with no loop drops the task.
#pragma once

#include <chrono>

#include "loop/MessageLoop.h"

namespace kit {

inline constexpr int kUiThread = 0;
inline constexpr int kWorkerThread = 1;

// Registers `loop` for `id` and marks the calling thread as that id. Called on the loop's
// thread during its start-up.
void RegisterThread(int id, MessageLoop* loop);
// Removes the loop of `id`; tasks posted afterwards are dropped.
void UnregisterThread(int id);

// The id the calling thread registered as, or -1.
int CurrentThreadId();

// Any thread. False when no loop is registered for `id` (the task is dropped).
bool PostTask(int id, Task task);
bool PostDelayedTask(int id, Task task, std::chrono::microseconds delay);
bool PostRepeatingTask(int id, Task task, std::chrono::microseconds period, int count);

}  // namespace kit
