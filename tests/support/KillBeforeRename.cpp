// Preloaded (LD_PRELOAD) into a launcher process by the crash tests: the process kills itself
// with SIGKILL right before it renames anything to the path named by KILL_BEFORE_RENAME_TO, as
// a crash at exactly that step of its work would. Every file the launcher puts in place ends
// with such a rename (a move, or a copy to a temporary name), so each step can be a kill point.
// Without the variable it only passes the calls on.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  const char* target = std::getenv("KILL_BEFORE_RENAME_TO");
  if (target && to && std::strcmp(target, to) == 0) ::kill(::getpid(), SIGKILL);
  return next(from, to);
}
