#include "browser/NavigationRules.h"

namespace browser {

namespace {

int PortOf(const QUrl& address) { return address.port(address.scheme() == "https" ? 443 : 80); }

// Frames inside a page start as these before their own address loads.
bool IsEmptyFrame(const QUrl& address) {
  return address.scheme() == "about" && (address.path() == "blank" || address.path() == "srcdoc");
}

}  // namespace

bool IsWebAddress(const QUrl& address) {
  const QString scheme = address.scheme();
  return address.isValid() && (scheme == "http" || scheme == "https") && !address.host().isEmpty();
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         PortOf(a) == PortOf(b);
}

NavigationAnswer DecideNavigation(const NavigationFacts& facts) {
  if (!IsWebAddress(facts.target))
    return !facts.mainFrame && IsEmptyFrame(facts.target) ? NavigationAnswer::kFollow
                                                          : NavigationAnswer::kRefuse;
  // The page's frames and the first load (with its redirects) go where they lead.
  if (!facts.mainFrame || facts.cause == NavigationCause::kLauncher || !facts.firstLoadDone)
    return NavigationAnswer::kFollow;
  return SameOrigin(facts.target, facts.page) ? NavigationAnswer::kFollow
                                              : NavigationAnswer::kOpenOutside;
}

NavigationAnswer DecideNewWindow(const QUrl& target, bool userInitiated) {
  if (!userInitiated || !IsWebAddress(target)) return NavigationAnswer::kRefuse;
  return NavigationAnswer::kOpenOutside;
}

}  // namespace browser
