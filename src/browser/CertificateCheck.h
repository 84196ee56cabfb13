// The second opinion on a certificate the browser engine's own store refused: the launcher
// trusts the authorities of its "CaFile" setting for the activity page as for every request
// it makes itself. Pure OpenSSL, so it is tested without a browser.
#pragma once

#include <string>
#include <vector>

namespace browser {

// Whether `chain` (DER, the server's own certificate first, then the intermediates it sent)
// verifies now, for TLS servers, up to an authority of `caFile` (PEM) and names `host` (a
// DNS name or an IP address). False for an empty chain, an unreadable file or an empty host.
bool ChainTrustedByCaFile(const std::vector<std::string>& chain, const std::string& host,
                          const std::string& caFile);

}  // namespace browser
