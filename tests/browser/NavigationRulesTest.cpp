// Where the activity view may go: web addresses only, the first load and the page's frames
// wherever they lead, and after the first load the page's own origin; everything a page asks
// to open in a window of its own is handed on only when the player clicked for it.
#include <gtest/gtest.h>

#include "browser/NavigationRules.h"

namespace {

using browser::DecideNavigation;
using browser::DecideNewWindow;
using browser::NavigationAnswer;
using browser::NavigationCause;
using browser::NavigationFacts;

// The address the view shows in each case. Its origin is https, news.publisher.example and the
// default port 443; path and query play no part, as "/other.html" below shows.
constexpr const char* kPage = "https://news.publisher.example/activity/?page=news";

// One row of the table below. `name` becomes the last part of the test's name, so it must be
// unique and made of letters and digits.
struct NavigationCase {
  const char* name;
  const char* target;
  NavigationCause cause;
  bool mainFrame;
  bool firstLoadDone;
  NavigationAnswer answer;
};

class NavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, AnswerAsTheRulesSay) {
  const NavigationCase& c = GetParam();
  NavigationFacts facts;
  facts.target = QUrl(QString::fromUtf8(c.target));
  facts.cause = c.cause;
  facts.mainFrame = c.mainFrame;
  facts.firstLoadDone = c.firstLoadDone;
  // The page is set even for the rows where the first load is not done, so those show that its
  // origin does not yet bind the navigation.
  facts.page = QUrl(kPage);
  EXPECT_EQ(DecideNavigation(facts), c.answer) << c.target;
}

constexpr auto kLauncher = NavigationCause::kLauncher;
// Named kByPage because kPage is already the address above.
constexpr auto kByPage = NavigationCause::kPage;
constexpr auto kFollow = NavigationAnswer::kFollow;
constexpr auto kOutside = NavigationAnswer::kOpenOutside;
constexpr auto kRefuse = NavigationAnswer::kRefuse;

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationTest,
    ::testing::Values(
        NavigationCase{"LauncherLoad", kPage, kLauncher, true, false, kFollow},
        NavigationCase{"LauncherLoadElsewhereLater", "http://other.example/", kLauncher, true, true,
                       kFollow},
        NavigationCase{"RedirectDuringFirstLoad", "https://cdn.example/a", kByPage, true, false,
                       kFollow},
        NavigationCase{"SameOriginAfterFirstLoad", "https://news.publisher.example/other.html",
                       kByPage, true, true, kFollow},
        NavigationCase{"DefaultPortIsTheSameOrigin", "https://NEWS.publisher.example:443/more.html",
                       kByPage, true, true, kFollow},
        NavigationCase{"OtherHostAfterFirstLoad", "https://shop.example/", kByPage, true, true,
                       kOutside},
        NavigationCase{"OtherSchemeAfterFirstLoad", "http://news.publisher.example/", kByPage, true,
                       true, kOutside},
        NavigationCase{"OtherPortAfterFirstLoad", "https://news.publisher.example:8443/", kByPage,
                       true, true, kOutside},
        NavigationCase{"FrameElsewhere", "https://video.example/embed", kByPage, false, true,
                       kFollow},
        NavigationCase{"EmptyFrame", "about:blank", kByPage, false, true, kFollow},
        NavigationCase{"EmptyMainFrame", "about:blank", kByPage, true, true, kRefuse},
        NavigationCase{"Script", "javascript:alert(1)", kByPage, true, true, kRefuse},
        NavigationCase{"ScriptFromTheLauncher", "javascript:alert(1)", kLauncher, true, false,
                       kRefuse},
        NavigationCase{"ScriptInAFrame", "javascript:alert(1)", kByPage, false, true, kRefuse},
        NavigationCase{"LocalFile", "file:///etc/passwd", kByPage, true, true, kRefuse},
        NavigationCase{"LocalFileDuringFirstLoad", "file:///etc/passwd", kByPage, true, false,
                       kRefuse},
        NavigationCase{"LocalFileFromTheLauncher", "file:///etc/passwd", kLauncher, true, false,
                       kRefuse},
        NavigationCase{"LocalFileInAFrame", "file:///etc/passwd", kByPage, false, true, kRefuse},
        NavigationCase{"DataAddress", "data:text/html,<b>x</b>", kByPage, true, true, kRefuse},
        NavigationCase{"Mail", "mailto:someone@example.org", kByPage, true, true, kRefuse},
        NavigationCase{"WebWithoutHost", "https:///nohost", kByPage, true, false, kRefuse}),
    [](const ::testing::TestParamInfo<NavigationCase>& test) { return test.param.name; });

// DecideNewWindow is given no page to compare with, so a clicked link to the page's own host is
// handed outside like one to any other host.
TEST(NewWindowTest, OnlyClickedWebAddressesAreHandedOn) {
  EXPECT_EQ(DecideNewWindow(QUrl("https://shop.example/"), true), kOutside);
  EXPECT_EQ(DecideNewWindow(QUrl("http://news.publisher.example/notes"), true), kOutside);
  EXPECT_EQ(DecideNewWindow(QUrl("https://shop.example/"), false), kRefuse)
      << "a window the page opens by itself";
  // The click is given as true here, so the refusal has to come from the address. The ftp address
  // has a host like a web address and fails on its scheme.
  for (const char* target :
       {"javascript:alert(1)", "file:///etc/passwd", "about:blank", "data:text/html,x",
        "mailto:someone@example.org", "ftp://files.example/"}) {
    EXPECT_EQ(DecideNewWindow(QUrl(target), true), kRefuse) << target;
  }
}

}  // namespace
