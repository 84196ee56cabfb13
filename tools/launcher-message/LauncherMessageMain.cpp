// launcher-message <message> <wParam> <lParam>
// Sends one window message to the running launcher of this user through its message port, as
// another program on the desktop would (the demo starts installs, updates and the game this
// way: 2026 1 0 runs the game pipeline, 2026 1 1 also plays, 2028 0 0 ends the launcher). The
// launcher takes only the messages a client sends (core::IsClientMessage) and drops the rest.
// Exit code 0 when sent, 1 when no launcher runs, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/FileLock.h"
#include "platform/MessagePort.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: launcher-message <message> <wParam> <lParam>\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const long message = std::strtol(argv[1], &end, 10);
  if (*end || message <= 0) {
    std::fputs("launcher-message: the message is a positive number\n", stderr);
    return 2;
  }
  platform::MessagePortClient client;
  if (!client.Connect(platform::RuntimePath(platform::kMessagePortName), "launcher-message")) {
    std::fputs("launcher-message: no launcher runs for this user\n", stderr);
    return 1;
  }
  return client.Send(static_cast<std::uint32_t>(message), std::atoll(argv[2]), std::atoll(argv[3]))
             ? 0
             : 1;
}
