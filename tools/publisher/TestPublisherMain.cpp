// test-publisher: the gate, file server and tracking endpoint of a local test publisher.
//   test-publisher --root <folder> [--port <n>] [--public-base <url>] [--scenario <name>]
//                  [--port-file <file>]
// Serves <folder>/files/ on 127.0.0.1 until SIGTERM or SIGINT. Scenarios: normal, cdn,
// force-launcher, no-dlcaddr, garbage, error, file, huge-body, control-text, never-answer.
// While it runs, POST /control/scenario, /control/fault and /control/reset change it and
// GET /control/stats reports the bytes served per file, the gate queries and the tracked
// bodies.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "publisher/Publisher.h"
#include "util/FileOps.h"

int main(int argc, char** argv) {
  std::string root;
  std::string publicBase;
  std::string portFile;
  std::string scenarioName = "normal";
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--root") {
      root = value;
    } else if (option == "--port") {
      port = std::atoi(value.c_str());
    } else if (option == "--public-base") {
      publicBase = value;
    } else if (option == "--scenario") {
      scenarioName = value;
    } else if (option == "--port-file") {
      portFile = value;
    } else {
      std::fprintf(stderr, "test-publisher: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  publisher::GateScenario scenario;
  if (root.empty() || !publisher::ParseGateScenario(scenarioName, scenario)) {
    std::fprintf(stderr,
                 "usage: test-publisher --root <folder> [--port <n>] [--public-base <url>] "
                 "[--scenario normal|cdn|force-launcher|no-dlcaddr|garbage|error|file|"
                 "huge-body|control-text|never-answer] "
                 "[--port-file <file>]\n");
    return 2;
  }
  // Signals are taken by sigwait below, not by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  publisher::Publisher server(root, port);
  if (!server.ok()) {
    std::fprintf(stderr, "test-publisher: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (!publicBase.empty()) server.SetPublicBase(publicBase);
  server.SetScenario(scenario);
  if (!portFile.empty()) util::WriteFileAtomically(portFile, std::to_string(server.port()) + "\n");
  std::printf("test-publisher: %s serves %s (gate answers name %s)\n", server.ownBase().c_str(),
              root.c_str(), server.PublicBase().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
