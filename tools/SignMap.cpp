// sign-map: signs version maps where releases are built.
//   sign-map <map file> <private key PEM> [--expires <YYYY-MM-DD | YYYY-MM-DDTHH:MM:SSZ>]
//       writes <map file>.sig (default expiry: 90 days from now)
//   sign-map --new-key <file>      makes an Ed25519 private key (PEM, mode 0600) and prints
//                                  its public key
//   sign-map --public <private key PEM>
//                                  prints the public key as the launcher takes it (base64 of
//                                  the raw 32 bytes)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "MapSigning.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: sign-map <map file> <private key PEM> [--expires <date>]\n"
               "       sign-map --new-key <file>\n"
               "       sign-map --public <private key PEM>\n");
  return 2;
}

int PrintPublic(const std::string& pem) {
  std::string text;
  std::string error;
  if (!core::MapPublicKeyText(pem, text, error)) {
    std::fprintf(stderr, "sign-map: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", text.c_str());
  return 0;
}

int NewKey(const std::string& path) {
  std::string pem;
  std::string error;
  if (!core::MakeMapKey(pem, error)) {
    std::fprintf(stderr, "sign-map: %s\n", error.c_str());
    return 1;
  }
  // Never over an existing key, and readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "sign-map: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  if (::close(fd) != 0 || !written) {
    std::fprintf(stderr, "sign-map: cannot write %s\n", path.c_str());
    ::unlink(path.c_str());
    return 1;
  }
  return PrintPublic(pem);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--new-key") == 0) return NewKey(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--public") == 0) {
    std::string pem;
    if (!util::ReadWholeFile(argv[2], pem)) {
      std::fprintf(stderr, "sign-map: cannot read %s\n", argv[2]);
      return 1;
    }
    return PrintPublic(pem);
  }
  if (argc != 3 && argc != 5) return Usage();
  std::int64_t expires = tools::DefaultExpiry();
  if (argc == 5) {
    if (std::strcmp(argv[3], "--expires") != 0) return Usage();
    if (!tools::ParseExpiry(argv[4], expires)) {
      std::fprintf(stderr, "sign-map: \"%s\" is not a date like 2027-03-31\n", argv[4]);
      return 2;
    }
  }
  std::string summary;
  std::string error;
  if (!tools::SignMapFile(argv[1], argv[2], expires, summary, error)) {
    std::fprintf(stderr, "sign-map: %s\n", error.c_str());
    return 1;
  }
  std::printf("signed %s\n", summary.c_str());
  return 0;
}
