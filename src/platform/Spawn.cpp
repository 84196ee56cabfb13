/*
 * Starts child processes through posix_spawn and hands web and mail addresses to the desktop the
 * same way. A spawn builds the argument vector, prepares the child's descriptors, folder and
 * signals, then leaves a detached thread to collect the exit status. An address has its scheme
 * checked first and then takes the same spawn path.
 */
#include "platform/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

pid_t SpawnProgram(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::string& workingFolder) {
  if (executable.empty()) return -1;
  std::vector<std::string> words;
  words.push_back(executable);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `words`, so `words` must stay unchanged until
  // posix_spawn returns.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The launcher may block signals on its threads; a started program begins clean.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return -1;
  // Without a waitpid the ended child would stay a zombie; the call is repeated when a signal
  // interrupts it.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

bool OpenAddress(const std::string& address) {
  const auto colon = address.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  if (address.find_first_of("\r\n") != std::string::npos) return false;
  return SpawnProgram("/usr/bin/xdg-open", {address}, "") > 0;
}

}  // namespace platform
