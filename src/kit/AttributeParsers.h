// Parsers of skin attribute values. Each returns false and names what it expected when the
// value does not fit. Colours resolve through the skin's global.xml. UI thread.
#pragma once

#include <QColor>
#include <QSize>
#include <string>

#include "kit/Control.h"
#include "kit/Geometry.h"

namespace kit {

bool ParseString(const std::string& text, std::string& out, std::string& expected);
bool ParseInt(const std::string& text, int& out, std::string& expected);
bool ParseBool(const std::string& text, bool& out, std::string& expected);
bool ParseInsets(const std::string& text, Insets& out, std::string& expected);
bool ParsePair(const std::string& text, QSize& out, std::string& expected);
bool ParseSize(const std::string& text, SizeSpec& out, std::string& expected);
bool ParseColor(const std::string& text, QColor& out, std::string& expected);
bool ParseHAlign(const std::string& text, HAlign& out, std::string& expected);
bool ParseVAlign(const std::string& text, VAlign& out, std::string& expected);
// "left", "center", "right" and/or "top", "vcenter", "bottom", blank-separated: Qt alignment.
bool ParseTextAlign(const std::string& text, int& out, std::string& expected);
bool ParseCursor(const std::string& text, CursorKind& out, std::string& expected);

}  // namespace kit
