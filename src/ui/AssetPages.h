// The asset panel's pages in the main window's "tab_assets": nothing (0), the install
// location (1), the download (2), the check of the installed files (3) and the offline
// notice (4). Each is filled from its own skin file, binds its controls once and is refreshed
// when the panel shows it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/Progress.h"
#include "kit/VBox.h"

namespace ui {

class TabAsset : public kit::VBox {
 public:
  // The skin file the page is filled from.
  virtual const char* SkinFile() const { return "main/tab_asset_none.xml"; }
  virtual void Bind() {}
  virtual void Unbind() {}
  virtual void Refresh() {}
};

class TabAssetSetup : public TabAsset {
 public:
  const char* SkinFile() const override { return "main/tab_asset_setup.xml"; }
  void Bind() override;
  void Unbind() override { path_ = nullptr; }
  void Refresh() override;

 private:
  void OpenSetupPath();
  kit::Control* path_ = nullptr;
};

class TabAssetDownload : public TabAsset {
 public:
  const char* SkinFile() const override { return "main/tab_asset_download.xml"; }
  void Bind() override;
  void Unbind() override;
  void Refresh() override;
  void ShowDownloadProgress(std::int64_t total, std::int64_t done);
  void ShowDownloadSpeed(std::int64_t seconds, std::int64_t bytesPerSecond);
  void ShowDownloadPaused(bool paused);

 private:
  kit::Control* info_ = nullptr;
  kit::Control* time_ = nullptr;
  kit::Control* speed_ = nullptr;
  kit::Progress* progress_ = nullptr;
  kit::Control* control_ = nullptr;
};

class TabAssetCheck : public TabAsset {
 public:
  const char* SkinFile() const override { return "main/tab_asset_check.xml"; }
  void Bind() override;
  void Unbind() override;
  // `counter`: files checked in the low 16 bits, files in all in the high 16 bits.
  void ShowCheckProgress(std::int64_t counter, std::int64_t percent);

 private:
  kit::Control* text_ = nullptr;
  kit::Progress* progress_ = nullptr;
};

// The publisher is silent: the notice that the launcher is offline and the installed game can
// be played as it is.
class TabAssetOffline : public TabAsset {
 public:
  const char* SkinFile() const override { return "main/tab_asset_offline.xml"; }
  void Bind() override;
  void Unbind() override { text_ = nullptr; }

 private:
  kit::Control* text_ = nullptr;
};

// The pages in panel order, filled from their files; a page whose file does not build
// stays empty. `error` keeps the first failure.
std::unique_ptr<TabAsset> MakeAssetPage(int index, std::string& error);

}  // namespace ui
