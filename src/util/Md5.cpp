/*
 * Computes MD5 digests through OpenSSL's EVP interface, over a stream, a file, a byte string or
 * pieces handed in one at a time. Every path feeds one Digest: building it starts the hash, Add
 * takes the bytes in order, and one Finish closes it and writes the hexadecimal text. The stream
 * and file loops reuse a single block buffer, so memory does not grow with the input.
 */
#include "util/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace util {

namespace {

class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr);
  }
  void Add(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  // Finalising ends the context, so Finish is called once and no Add may follow it.
  std::string Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
      // High half first: the byte 0x3a becomes "3a".
      text.push_back(kHex[digest[i] >> 4]);
      text.push_back(kHex[digest[i] & 15]);
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

constexpr std::size_t kBlock = 1 << 20;

}  // namespace

Md5Result Md5OfStream(std::istream& stream) {
  Md5Result result;
  Digest digest;
  std::vector<char> buffer(kBlock);
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // belong to the digest; gcount tells how many there are.
    const std::streamsize got = stream.gcount();
    if (got > 0) {
      digest.Add(buffer.data(), static_cast<std::size_t>(got));
      result.count += got;
    }
  }
  result.ok = stream.eof();
  result.md5 = digest.Finish();
  return result;
}

int OpenFileToHash(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // The type is taken from the open descriptor, not the path, so the file judged is the file read
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Md5Result Md5OfFile(const std::string& path, std::atomic<std::int64_t>* hashed,
                    const std::atomic<bool>* keepGoing) {
  Md5Result result;
  const int fd = OpenFileToHash(path);
  if (fd < 0) return result;
  Digest digest;
  std::vector<char> buffer(kBlock);
  bool ok = true;
  for (;;) {
    if (keepGoing && !keepGoing->load()) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read, so nothing is lost by reading again.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    digest.Add(buffer.data(), static_cast<std::size_t>(n));
    result.count += n;
    if (hashed) *hashed += n;
  }
  ::close(fd);
  result.ok = ok;
  // Filled in even when `ok` is false; it then covers only the first `count` bytes, so `ok` must
  // be looked at first.
  result.md5 = digest.Finish();
  return result;
}

std::string Md5OfBytes(const std::string& bytes) {
  Digest digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.Finish();
}

struct Md5Hasher::State {
  Digest digest;
};

Md5Hasher::Md5Hasher() : state_(std::make_unique<State>()) {}
// Defaulted here, not in the header, because unique_ptr needs the complete State to delete it.
Md5Hasher::~Md5Hasher() = default;
void Md5Hasher::Add(const void* data, std::size_t size) { state_->digest.Add(data, size); }
std::string Md5Hasher::Finish() { return state_->digest.Finish(); }

}  // namespace util
