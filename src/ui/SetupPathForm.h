// The install location: the folder the game goes to, its required and free space, a button
// to choose another folder and the install button. Answers 1 (install) or 0.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ModalDialog.h"
#include "ui/UiModule.h"

namespace ui {

// The game always installs into its own folder inside the chosen one.
inline constexpr const char* kGameFolderName = "Vantora Game";
// What the game needs on disk before its release is known: 8 GiB.
inline constexpr std::uint64_t kRequiredSpace = 8ull << 30;
// What the dialog shows as needed: the room the last planned game update requires, once a
// remote map was planned; kRequiredSpace before.
std::uint64_t RequiredSpace();

// The chosen folder with "Vantora Game" appended after exactly one separator.
std::string InstallFolderFor(const std::string& chosen);

class SetupPathForm : public ModalDialog {
 public:
  std::string GetWindowClassName() const override { return kSetupPathFormClass; }
  std::string GetSkinFolder() const override { return "setup"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  bool OnKeyDown(int virtualKey) override;

  // Shows `folder` with its space; with `apply` the game folder becomes `folder`/Vantora Game,
  // is saved and the main window refreshed. An unqueryable drive shows an error and changes
  // nothing.
  void ShowFolder(const std::string& folder, bool apply);
  // The colour name the free space is shown in ("red" below the required space).
  const std::string& freeSpaceColour() const { return freeSpaceColour_; }

 protected:
  void InitDialog() override;
  bool OnClick(const std::string& name) override;

 private:
  std::string freeSpaceColour_;
};

}  // namespace ui
