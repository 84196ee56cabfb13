/*
 * Repeats the check of a server certificate against the authorities of one file. The DER chain is
 * parsed into a leaf and a stack of intermediates, the file fills a store, and one OpenSSL
 * verification covers signatures, validity, purpose and host together. A failure at any step gives
 * false, so a certificate is accepted only by a complete pass.
 */
#include "browser/CertificateCheck.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace browser {

namespace {

struct Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
  // Frees the certificates along with the stack, so whatever is pushed belongs to it.
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

std::unique_ptr<X509, Free> FromDer(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  // Moves `bytes` past what it parsed, which is what the length test below relies on.
  X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  // Bytes past one certificate are not a certificate of the chain.
  if (certificate && bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(certificate);
    return nullptr;
  }
  return std::unique_ptr<X509, Free>(certificate);
}

}  // namespace

bool ChainTrustedByCaFile(const std::vector<std::string>& chain, const std::string& host,
                          const std::string& caFile) {
  if (chain.empty() || host.empty() || caFile.empty()) return false;
  std::unique_ptr<X509_STORE, Free> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), caFile.c_str()) != 1) return false;
  std::unique_ptr<X509, Free> leaf = FromDer(chain.front());
  std::unique_ptr<STACK_OF(X509), Free> intermediates(sk_X509_new_null());
  if (!leaf || !intermediates) return false;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    std::unique_ptr<X509, Free> certificate = FromDer(chain[i]);
    if (!certificate || !sk_X509_push(intermediates.get(), certificate.get())) return false;
    // The stack owns the certificate only once the push has succeeded; without the release it
    // would be freed twice.
    certificate.release();
  }
  std::unique_ptr<X509_STORE_CTX, Free> context(X509_STORE_CTX_new());
  if (!context ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
    return false;
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
  // An address is checked against the certificate's IP entries, a name against its DNS ones.
  if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1) {
    // A wildcard must fill its whole label: "*.example.com" can match, "w*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) != 1) return false;
  }
  // Errors can come back as negative numbers, so only exactly 1 counts as verified.
  return X509_verify_cert(context.get()) == 1;
}

}  // namespace browser
