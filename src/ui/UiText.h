// Small helpers the windows share: language texts, the formatting of sizes and percentages,
// applying a class of global.xml at run time, and the pipeline's state as the UI may read it.
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/FileOps.h"

namespace kit {
class Control;
}

namespace ui {

// The text of a language key in the skin's language; empty when the table lacks it.
std::string Text(const std::string& key);
// The text of `key` with its "%ls"/"%s" markers filled in order.
std::string FormatKey(const std::string& key, const std::vector<std::string>& args);
// A request text that may be a language key or a plain text: the key's text when the table
// knows it, else the text itself.
std::string KeyOrPlain(const std::string& text);

// "%5.2fG" from 2^30 bytes, "%5.2fM" from 2^20, else "%5.2fKB", of a 32-bit float.
std::string FormatByteSize(std::uint64_t bytes);
// "50.00%" (Turkish "%50.00") of `percent` with two decimals.
std::string PercentText(double percent);
// "50%" (Turkish "%50") of `percent` cut to an integer.
std::string WholePercentText(double percent);
bool IsTurkish();
bool IsArabic();

enum class ClassSize {
  kKeep,  // the control keeps its width and height (a state class swaps images, not the size)
  kTake,  // the class's width and height apply (a control made by the program)
};
// Applies the attributes of a class of global.xml to `control`.
void ApplyClass(kit::Control& control, const std::string& className,
                ClassSize size = ClassSize::kKeep);
// The class last applied through ApplyClass (tests and accessibility read it).
std::string AppliedClass(const kit::Control& control);

// The free space of the file system holding `path`; tests put their own figures in.
util::DiskSpace QueryDiskSpace(const std::string& path);
void SetDiskSpaceQueryForTesting(std::function<util::DiskSpace(const std::string&)> query);

// The game folder becomes `folder`: saved at once and handed to the worker, which reads the
// version installed there and has the windows refreshed.
void UseGameFolder(const std::string& folder);

// The pipeline as the UI sees it, from the atomics the worker publishes.
bool PipelineBusy();
// No current state, or a game-mode state that is not busy.
bool PipelineIdle();
// The pre-download transfers files (its downloading stage).
bool PredownloadTransfers();
// Bytes are moving: a download of the game's or the launcher's files, or the pre-download,
// transfers and is not paused (a check, a wait for a silent server or a pause moves none).
bool BytesMoving();

}  // namespace ui
