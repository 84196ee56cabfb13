// The launcher's own verdict on a certificate the browser engine refused: the chain must lead
// to an authority of "CaFile" and name the host the page came from, with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/CertificateCheck.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using browser::ChainTrustedByCaFile;

// The DER bytes of the first certificate of a PEM file; empty when there is none.
std::string DerOf(const std::string& pemFile) {
  std::string der;
  if (FILE* file = std::fopen(pemFile.c_str(), "r")) {
    // PEM_read_X509 stops after one certificate and returns null when it finds none, which leaves
    // `der` empty.
    if (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
      unsigned char* bytes = nullptr;
      // With `bytes` null, i2d_X509 allocates the buffer itself, so it has to go back through
      // OPENSSL_free. On failure the size is negative and `bytes` stays null, which OPENSSL_free
      // accepts.
      const int size = i2d_X509(certificate, &bytes);
      if (size > 0) der.assign(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(size));
      OPENSSL_free(bytes);
      X509_free(certificate);
    }
    std::fclose(file);
  }
  return der;
}

// Runs the script through `/bin/sh -c`. The minute's limit leaves room for the RSA keys the set-up
// generates.
int Shell(const std::string& script) {
  testing_support::ChildProcess shell("/bin/sh", {"-c", script});
  return shell.Wait(60s);
}

// The certificates are made once for the whole suite, because generating keys is slow; the tests
// only read them.
class CertificateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing_support::TempFolder;
    // "a" and "b" get an authority each, so a certificate from one can be held against the other.
    // The quotes keep a path with spaces one shell word.
    ASSERT_EQ(Shell(std::string(MAKE_TEST_CA) + " '" + (*folder_ / "a") + "'"), 0);
    ASSERT_EQ(Shell(std::string(MAKE_TEST_CA) + " '" + (*folder_ / "b") + "'"), 0);
    // A server certificate for "news.example" issued by an intermediate authority that the
    // authority of "a" signed.
    const std::string dir = *folder_ / "a";
    // The steps are joined with `&&`, so the first one that fails gives the non-zero result the
    // assertion reports. The extension files matter: without CA:true the intermediate could not
    // act as an issuer, and the host name has to stand in subjectAltName.
    ASSERT_EQ(Shell("cd '" + dir + "' && " +
                    "printf 'basicConstraints=critical,CA:true\\nkeyUsage=keyCertSign\\n' "
                    ">ca-ext.cnf && "
                    "openssl req -newkey rsa:2048 -nodes -subj /CN=Intermediate "
                    "-keyout mid.key -out mid.csr 2>/dev/null && "
                    "openssl x509 -req -in mid.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                    "-days 30 -extfile ca-ext.cnf -out mid.pem 2>/dev/null && "
                    "printf 'subjectAltName=DNS:news.example\\n' >news-ext.cnf && "
                    "openssl req -newkey rsa:2048 -nodes -subj /CN=news.example "
                    "-keyout news.key -out news.csr 2>/dev/null && "
                    "openssl x509 -req -in news.csr -CA mid.pem -CAkey mid.key -CAcreateserial "
                    "-days 30 -extfile news-ext.cnf -out news.pem 2>/dev/null"),
              0);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Path(const char* name) { return *folder_ / name; }

  static testing_support::TempFolder* folder_;
};

testing_support::TempFolder* CertificateCheckTest::folder_ = nullptr;

TEST_F(CertificateCheckTest, ChainOfTheCaFileForItsHostIsTrusted) {
  const std::vector<std::string> server{DerOf(Path("a/server.pem"))};
  // DerOf reports trouble as an empty string, so a broken set-up stops here instead of looking
  // like a wrong verdict.
  ASSERT_FALSE(server[0].empty());
  EXPECT_TRUE(ChainTrustedByCaFile(server, "127.0.0.1", Path("a/ca.pem")));
  EXPECT_TRUE(ChainTrustedByCaFile(server, "localhost", Path("a/ca.pem")));
  // The server's own certificate comes first and its issuer after it, the order in which a TLS
  // server sends them. The CaFile holds the authority but not the intermediate.
  const std::vector<std::string> chain{DerOf(Path("a/news.pem")), DerOf(Path("a/mid.pem"))};
  EXPECT_TRUE(ChainTrustedByCaFile(chain, "news.example", Path("a/ca.pem")))
      << "through the intermediate the server sent";
}

TEST_F(CertificateCheckTest, AnythingElseIsRefused) {
  const std::vector<std::string> server{DerOf(Path("a/server.pem"))};
  const std::string ca = Path("a/ca.pem");
  // Differs from the accepted call above in the CaFile alone, so the refusal can come from nothing
  // else.
  EXPECT_FALSE(ChainTrustedByCaFile(server, "127.0.0.1", Path("b/ca.pem"))) << "another authority";
  EXPECT_FALSE(ChainTrustedByCaFile(server, "127.0.0.2", ca)) << "another address";
  EXPECT_FALSE(ChainTrustedByCaFile(server, "news.example", ca)) << "another name";
  EXPECT_FALSE(ChainTrustedByCaFile(server, "", ca));
  EXPECT_FALSE(ChainTrustedByCaFile(server, "127.0.0.1", "")) << "no CaFile";
  EXPECT_FALSE(ChainTrustedByCaFile(server, "127.0.0.1", Path("missing.pem")));
  EXPECT_FALSE(ChainTrustedByCaFile({}, "127.0.0.1", ca));
  EXPECT_FALSE(ChainTrustedByCaFile({"not a certificate"}, "127.0.0.1", ca));
  // The certificate in front is intact, so a DER parser would read it and stop one byte early; the
  // verdict has to notice the leftover "x".
  EXPECT_FALSE(ChainTrustedByCaFile({server[0] + "x"}, "127.0.0.1", ca)) << "bytes past it";
  EXPECT_FALSE(ChainTrustedByCaFile({DerOf(Path("a/news.pem"))}, "news.example", ca))
      << "the intermediate missing";
  EXPECT_FALSE(ChainTrustedByCaFile({DerOf(ca)}, "127.0.0.1", ca))
      << "the authority itself is no server of that address";
  // The intermediate does lead to the authority, but it is named "Intermediate" and carries no
  // subjectAltName for the host.
  EXPECT_FALSE(ChainTrustedByCaFile({DerOf(Path("a/mid.pem"))}, "news.example", ca));
}

}  // namespace
