#include "ui/UiText.h"

#include <cstdio>
#include <map>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/State.h"
#include "kit/Control.h"
#include "kit/ControlRegistry.h"
#include "kit/FormatText.h"
#include "kit/Skin.h"
#include "loop/ThreadRegistry.h"
#include "transfer/HttpDownloader.h"
#include "ui/UiModule.h"

namespace ui {

namespace {

// The class each control was last given; controls have no slot of their own for it. Entries
// are keyed by address and overwritten, so a reused address simply takes the new class.
std::map<const kit::Control*, std::string>& AppliedClasses() {
  static std::map<const kit::Control*, std::string> classes;
  return classes;
}

std::string Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string Text(const std::string& key) { return kit::Skin::Current().Text(key); }

std::string FormatKey(const std::string& key, const std::vector<std::string>& args) {
  return kit::FormatText(Text(key), args);
}

// Text that is no key resolves to nothing and is returned as it came, so callers may pass either
// kind.
std::string KeyOrPlain(const std::string& text) {
  if (text.empty()) return text;
  std::string resolved = Text(text);
  return resolved.empty() ? text : resolved;
}

// The unit is chosen on the exact byte count; the float serves only for display. 1536 bytes give "
// 1.50KB", padded to five characters, and exactly 8 GiB gives " 8.00G".
std::string FormatByteSize(std::uint64_t bytes) {
  const float value = static_cast<float>(bytes);
  if (bytes >= (1ull << 30)) return Printf("%5.2fG", value / static_cast<float>(1ull << 30));
  if (bytes < (1ull << 20)) return Printf("%5.2fKB", value / 1024.0f);
  return Printf("%5.2fM", value / static_cast<float>(1ull << 20));
}

bool IsTurkish() {
  return core::LauncherCore::Instance().User().userSettings.languageType == kTurkishLanguage;
}

bool IsArabic() {
  return core::LauncherCore::Instance().User().userSettings.languageType == kArabicLanguage;
}

// 12.5 becomes "12.50%", or "%12.50" in Turkish; the doubled percent sign in the format prints
// one.
std::string PercentText(double percent) {
  return Printf(IsTurkish() ? "%%%5.2f" : "%5.2f%%", percent);
}

// The cast cuts the fraction off, so 99.9 shows as 99 and 100 appears only once it is reached.
std::string WholePercentText(double percent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, IsTurkish() ? "%%%d" : "%d%%", static_cast<int>(percent));
  return buffer;
}

void ApplyClass(kit::Control& control, const std::string& className, ClassSize size) {
  const kit::AttributeList* attributes = kit::Skin::Current().global().Class(className);
  if (!attributes) return;
  // The size is noted before the attributes run, since a class may set width and height itself and
  // kKeep has to restore them. An unknown class has already returned, leaving the control and its
  // recorded class as they were.
  const kit::SizeSpec width = control.width();
  const kit::SizeSpec height = control.height();
  for (const auto& [name, value] : *attributes) {
    std::string expected;
    kit::ControlRegistry::Instance().Apply(control, name, value, expected);
  }
  if (size == ClassSize::kKeep) {
    control.SetWidth(width);
    control.SetHeight(height);
  }
  AppliedClasses()[&control] = className;
  control.Invalidate();
}

std::string AppliedClass(const kit::Control& control) {
  const auto found = AppliedClasses().find(&control);
  return found == AppliedClasses().end() ? std::string() : found->second;
}

namespace {
std::function<util::DiskSpace(const std::string&)>& DiskSpaceQuery() {
  static std::function<util::DiskSpace(const std::string&)> query;
  return query;
}
}  // namespace

// A query set by a test replaces the real one; an empty function brings the real one back.
util::DiskSpace QueryDiskSpace(const std::string& path) {
  return DiskSpaceQuery() ? DiskSpaceQuery()(path) : util::GetDiskSpace(path);
}

void SetDiskSpaceQueryForTesting(std::function<util::DiskSpace(const std::string&)> query) {
  DiskSpaceQuery() = std::move(query);
}

bool PipelineBusy() {
  return core::IsBusyKind(core::LauncherCore::Instance().Snapshot().currentKind.load());
}

// The path is set before saving so that the saved settings contain it. The version is loaded on
// the worker thread, and the state change is sent only afterwards, so windows that refresh on it
// find the new version.
void UseGameFolder(const std::string& folder) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.SetGamePath(folder);
  core.SaveUserSettings();
  core.PublishUserFacts();
  kit::PostTask(kit::kWorkerThread, [] {
    core::LauncherCore& worker = core::LauncherCore::Instance();
    worker.LoadLocalGameVersion();
    worker.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  });
}

bool PipelineIdle() {
  const core::LauncherCore& core = core::LauncherCore::Instance();
  const int kind = core.Snapshot().currentKind.load();
  return kind == core::kNoState ||
         (core.Snapshot().currentMode.load() == core::kGameMode && !core::IsBusyKind(kind));
}

bool PredownloadTransfers() {
  return core::LauncherCore::Instance().Snapshot().predownloadStage.load() ==
         core::PreDownloadStage::kDownloading;
}

bool BytesMoving() {
  if (transfer::HttpDownloader::Instance().Paused()) return false;
  return core::LauncherCore::Instance().Snapshot().currentKind.load() == core::kDownloadFiles ||
         PredownloadTransfers();
}

}  // namespace ui
