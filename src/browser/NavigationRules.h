// Where the activity view may go. The page is the publisher's remote content: it stays in its
// view on its own origin, hands web addresses it wants opened to the system's browser, and
// reaches nothing else (no script or local-file address is ever loaded or handed on).
// Pure rules over addresses, so they are tested without a browser.
#pragma once

#include <QUrl>

namespace browser {

// What the view does with a navigation or a new window.
enum class NavigationAnswer {
  kFollow,       // the view goes there
  kOpenOutside,  // handed to the host as an address to open elsewhere; the view keeps its page
  kRefuse,       // dropped: neither loaded nor handed on
};

// Who asked for a navigation of the view.
enum class NavigationCause {
  kLauncher,  // the launcher loads the activity address
  kPage,      // the page or its server: a redirect, a link, a form, a script, the history
};

struct NavigationFacts {
  QUrl target;
  NavigationCause cause = NavigationCause::kPage;
  bool mainFrame = true;
  // The launcher's last load has finished: from then on the page stays on its origin.
  bool firstLoadDone = false;
  // The activity page's address once its first load has finished.
  QUrl page;
};

// An http or https address with a host: the only kind the view loads or hands on.
bool IsWebAddress(const QUrl& address);
// Same scheme, host and port (the scheme's default port when none is written).
bool SameOrigin(const QUrl& a, const QUrl& b);

NavigationAnswer DecideNavigation(const NavigationFacts& facts);
// A link with a target or window.open: never a window of the view's own. Only what the player
// asked for (a click) is handed on, so a page cannot open the system's browser by itself.
NavigationAnswer DecideNewWindow(const QUrl& target, bool userInitiated);

}  // namespace browser
