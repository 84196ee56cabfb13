// MD5 digests (RFC 1321) of streams and byte blocks. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace util {

struct Md5Result {
  bool ok = false;
  std::string md5;         // 32 lowercase hexadecimal digits
  std::int64_t count = 0;  // bytes read; 64-bit so files of 2 GiB and more count right
};

// Reads the stream to its end. `ok` is false only when the stream fails other than at its end.
Md5Result Md5OfStream(std::istream& stream);

// Opens a file for reading its bytes into a digest: only a regular file, reached without
// following a link and opened without blocking (a FIFO, a socket or a device where a file is
// expected would otherwise hold a check forever). -1 otherwise; the caller closes the rest.
int OpenFileToHash(const std::string& path);

// Digest of a file read in large blocks; `ok` false when it cannot be opened (OpenFileToHash)
// or read. With `hashed`, each block's bytes are added to it as they are hashed, so another
// thread can show how far the check of a large file has come. With `keepGoing`, the read stops
// at the next block once another thread clears it (`ok` false then): a check of a file of
// gigabytes ends within a block when the process shuts down.
Md5Result Md5OfFile(const std::string& path, std::atomic<std::int64_t>* hashed = nullptr,
                    const std::atomic<bool>* keepGoing = nullptr);

std::string Md5OfBytes(const std::string& bytes);

// An MD5 fed piece by piece, for data that arrives in order.
class Md5Hasher {
 public:
  Md5Hasher();
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;
  void Add(const void* data, std::size_t size);
  std::string Finish();  // 32 lowercase hexadecimal digits; the hasher is spent

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace util
