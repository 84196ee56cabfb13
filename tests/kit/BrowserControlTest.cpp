// The browser host of the kit with a runtime of the test's own (plain widgets for views): the
// placeholder until the runtime is up, the view over the host's rectangle following layout,
// visibility and the window's scale, the address and callbacks kept for the view, the
// developer tools joined whichever view comes first, and nothing left after the close.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "kit/Box.h"
#include "kit/BrowserControl.h"
#include "kit/BrowserSupport.h"
#include "kit/KitTestSupport.h"

namespace {

// Declared ahead because the record keeps pointers to views while each view keeps a reference to
// the record.
struct FakeView;

// What the views of the fake runtime were asked; shared by all its views.
struct Record {
  // Addresses in the order of the calls, without the view that got them.
  std::vector<std::string> loads;
  std::vector<std::pair<FakeView*, FakeView*>> devTools;  // (tools, inspected)
  // Not owned. A view enters in its constructor and leaves in its destructor, so the size is the
  // number of views existing at that moment.
  std::vector<FakeView*> alive;
};

struct FakeView : kit::BrowserView {
  // Hidden explicitly, so Qt does not reveal the widget along with its parent; when a test finds
  // it visible, the host has shown it.
  FakeView(QWidget* parent, kit::BrowserViewHooks h, Record& r)
      : widget_(new QWidget(parent)), hooks(std::move(h)), record(r) {
    widget_->hide();
    record.alive.push_back(this);
  }
  ~FakeView() override {
    // The parent widget owns this one too, so the view has to go before its parent does: Qt
    // deletes children with the parent, and this would then be a second delete.
    delete widget_;
    std::erase(record.alive, this);
  }
  QWidget* widget() override { return widget_; }
  bool Load(const std::string& address) override {
    record.loads.push_back(address);
    return true;
  }
  void ShowDevToolsOf(kit::BrowserView& inspected) override {
    // The cast holds because all views in these tests come from FakeRuntime.
    record.devTools.emplace_back(this, static_cast<FakeView*>(&inspected));
  }
  void SetZoom(double factor) override { zoom = factor; }

  QWidget* widget_;
  kit::BrowserViewHooks hooks;
  Record& record;
  // Starts at a value no test expects, so a zoom of 1 proves that the host set it.
  double zoom = 0;
};

// Views refer to the record in here and write to it when destroyed, so the runtime has to outlive
// them.
struct FakeRuntime : kit::BrowserRuntime {
  std::unique_ptr<kit::BrowserView> CreateView(QWidget* parent,
                                               kit::BrowserViewHooks hooks) override {
    return std::make_unique<FakeView>(parent, std::move(hooks), record);
  }
  Record record;
};

// The tests' rectangles follow from these sizes: the middle row starts at y = 50 and is 120 high,
// the page covers x from 0 to 200 and the tools the next 150.
const char* kSkin = R"(<Window size="400,300" shadowattached="false">
  <VBox>
    <Control height="50"/>
    <HBox name="middle" height="120">
      <CefControl name="page" width="200"/>
      <CefControl name="tools" width="150"/>
    </HBox>
    <Control/>
  </VBox>
</Window>)";

class BrowserWindow : public kit_test::TestWindow {
 public:
  // Answers for the browser host alone; null for other names means this window makes no control of
  // its own for them.
  std::unique_ptr<kit::Control> CreateControl(const std::string& className) override {
    if (className == "CefControl") return std::make_unique<kit::BrowserControl>();
    return nullptr;
  }
};

class BrowserControlTest : public ::testing::Test {
 protected:
  // Lays the window out with no runtime set, so both hosts start as placeholders and each test
  // chooses when the runtime arrives.
  void SetUp() override {
    window_ = std::make_unique<BrowserWindow>();
    ASSERT_TRUE(window_->CreateFromText(nullptr, kSkin, "test/skin.xml"));
    window_->ShowWindow(false);
    window_->LayoutNow();
    page_ = dynamic_cast<kit::BrowserControl*>(window_->FindControl("page"));
    tools_ = dynamic_cast<kit::BrowserControl*>(window_->FindControl("tools"));
    ASSERT_TRUE(page_ && tools_);
  }
  void TearDown() override {
    // The runtime is set through a static call, so it is taken back here, before the fixture's own
    // runtime object goes away.
    kit::BrowserSupport::SetRuntimeForTesting(nullptr);
    window_.reset();
  }
  // Matches by widget pointer. A host without a view has a null widget, which equals none of the
  // live ones, so the answer is null.
  FakeView* ViewOf(kit::BrowserControl* host) {
    for (FakeView* view : runtime_.record.alive) {
      if (view->widget() == host->viewWidget()) return view;
    }
    return nullptr;
  }

  kit_test::SkinScope skin_;
  // Declared before the window, hence destroyed after it: views dying with the window can still
  // write to the record.
  FakeRuntime runtime_;
  std::unique_ptr<BrowserWindow> window_;
  kit::BrowserControl* page_ = nullptr;
  kit::BrowserControl* tools_ = nullptr;
};

TEST_F(BrowserControlTest, PlaceholderUntilTheRuntimeThenAViewOverTheHost) {
  page_->LoadUrl("https://publisher.example/activity/");
  EXPECT_EQ(page_->viewWidget(), nullptr) << "a placeholder without a runtime";
  kit::BrowserSupport::SetRuntimeForTesting(&runtime_);
  QWidget* view = page_->viewWidget();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parentWidget(), window_.get());
  // Two hosts got views but there is one load: the tools host was given no address and asks for
  // none.
  EXPECT_EQ(runtime_.record.loads, std::vector<std::string>{"https://publisher.example/activity/"})
      << "the address asked for before the view came";
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->geometry(), window_->ToWidget(page_->rect()));
  EXPECT_EQ(page_->rect(), QRect(0, 50, 200, 120));
  EXPECT_EQ(ViewOf(page_)->zoom, 1);
  page_->LoadUrl("https://publisher.example/activity/?lang=en");
  EXPECT_EQ(runtime_.record.loads.back(), "https://publisher.example/activity/?lang=en");
}

TEST_F(BrowserControlTest, ViewFollowsVisibilityAndLayout) {
  kit::BrowserSupport::SetRuntimeForTesting(&runtime_);
  QWidget* view = page_->viewWidget();
  ASSERT_TRUE(view);
  page_->SetVisible(false);
  window_->LayoutNow();
  EXPECT_FALSE(view->isVisible()) << "the host hidden";
  page_->SetVisible(true);
  window_->FindControl("middle")->SetVisible(false);
  window_->LayoutNow();
  EXPECT_FALSE(view->isVisible()) << "its container hidden";
  window_->FindControl("middle")->SetVisible(true);
  // Widening the page from 200 to 260 also pushes the tools host from x = 200 to 260, so both
  // views have to move.
  page_->SetFixedWidth(260);
  window_->LayoutNow();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->geometry(), window_->ToWidget(QRect(0, 50, 260, 120)));
  EXPECT_EQ(tools_->viewWidget()->geometry(), window_->ToWidget(QRect(260, 50, 150, 120)));
}

TEST_F(BrowserControlTest, HooksReachTheHandlersGivenBeforeTheView) {
  std::vector<bool> ends;
  std::vector<std::string> asked;
  page_->AttachLoadEnd([&](bool ok) { ends.push_back(ok); });
  page_->AttachOpenAddress([&](const std::string& address) {
    asked.push_back(address);
    return false;
  });
  kit::BrowserSupport::SetRuntimeForTesting(&runtime_);
  FakeView* view = ViewOf(page_);
  ASSERT_TRUE(view);
  view->hooks.loadFinished(true);
  view->hooks.loadFinished(false);
  EXPECT_FALSE(view->hooks.openAddress("https://elsewhere.example/"));
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
  EXPECT_EQ(asked, std::vector<std::string>{"https://elsewhere.example/"});
}

TEST_F(BrowserControlTest, DeveloperToolsJoinWhicheverViewComesFirst) {
  // Asked while neither host has a view; the request has to be kept until both exist, and then
  // carried out once.
  tools_->ShowDevToolsOf(page_);
  kit::BrowserSupport::SetRuntimeForTesting(&runtime_);
  ASSERT_EQ(runtime_.record.devTools.size(), 1u);
  EXPECT_EQ(runtime_.record.devTools[0].first, ViewOf(tools_));
  EXPECT_EQ(runtime_.record.devTools[0].second, ViewOf(page_));
}

TEST_F(BrowserControlTest, CloseLeavesNoViewAndNoneComesBack) {
  kit::BrowserSupport::SetRuntimeForTesting(&runtime_);
  ASSERT_EQ(runtime_.record.alive.size(), 2u);
  kit::BrowserSupport::CloseAll();
  EXPECT_TRUE(runtime_.record.alive.empty());
  EXPECT_EQ(page_->viewWidget(), nullptr);
  // A layout and a new address are both occasions on which a host might ask for a view again.
  window_->LayoutNow();
  page_->LoadUrl("https://publisher.example/again");
  EXPECT_TRUE(runtime_.record.alive.empty()) << "no view after the close";
  // Hosts made while a runtime runs get their views at their first layout, and a window
  // destroyed with its views takes them along.
  {
    BrowserWindow other;
    ASSERT_TRUE(other.CreateFromText(nullptr, kSkin, "test/skin.xml"));
    other.LayoutNow();
    // These are the two hosts of the second window. The runtime is still set, so the close bound
    // the hosts it reached and not ones made later.
    EXPECT_EQ(runtime_.record.alive.size(), 2u);
  }
  EXPECT_TRUE(runtime_.record.alive.empty());
}

}  // namespace
