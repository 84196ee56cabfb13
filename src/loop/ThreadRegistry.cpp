/*
 * Keeps one process-wide map from ids to message loops. The post functions look a loop up through
 * WithLoop and hand it the task. False means that no loop was found; a loop that has quit and
 * drops the task still gives true.
 */
#include "loop/ThreadRegistry.h"

#include <map>
#include <mutex>

namespace kit {

namespace {

// The registry lock is held while posting, so a loop cannot be unregistered and destroyed
// between the lookup and the post.
std::mutex registryMutex;
std::map<int, MessageLoop*> loops;
thread_local int currentId = -1;

template <typename Post>
bool WithLoop(int id, Post post) {
  // The mutex is not recursive: `post` must not call back into the registry.
  std::lock_guard lock(registryMutex);
  const auto it = loops.find(id);
  if (it == loops.end()) return false;
  post(*it->second);
  return true;
}

}  // namespace

void RegisterThread(int id, MessageLoop* loop) {
  std::lock_guard lock(registryMutex);
  loops[id] = loop;
  currentId = id;
}

void UnregisterThread(int id) {
  std::lock_guard lock(registryMutex);
  loops.erase(id);
  // currentId belongs to the calling thread, so only that thread's own mark is cleared.
  if (currentId == id) currentId = -1;
}

int CurrentThreadId() { return currentId; }

bool PostTask(int id, Task task) {
  return WithLoop(id, [&](MessageLoop& loop) { loop.PostTask(std::move(task)); });
}

bool PostDelayedTask(int id, Task task, std::chrono::microseconds delay) {
  return WithLoop(id, [&](MessageLoop& loop) { loop.PostDelayedTask(std::move(task), delay); });
}

bool PostRepeatingTask(int id, Task task, std::chrono::microseconds period, int count) {
  return WithLoop(
      id, [&](MessageLoop& loop) { loop.PostRepeatingTask(std::move(task), period, count); });
}

}  // namespace kit
