/*
 * Turns skin attribute text into typed values. Whole numbers go through ToInt and comma lists
 * through IntList, so stray blanks or trailing characters make them fail; keywords must match
 * exactly, and colours are looked up in the current skin. Every parser except ParseString writes
 * `expected` before it checks the text, so it is filled on success too and only the returned bool
 * tells the outcome.
 */
#include "kit/AttributeParsers.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "kit/Skin.h"

namespace kit {

namespace {

// Accepts only a text that is a number from its first to its last character: "-5" passes, while
// "", "+5", " 5" and a value beyond int fail. `out` may change even on failure: "12px" stores 12
// and then returns false, because the parse stopped before the end.
bool ToInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && !text.empty();
}

bool IntList(const std::string& text, std::size_t count, std::vector<int>& out) {
  out.clear();
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    int value = 0;
    // For the last piece `comma` is npos, and substr cuts the oversized length at the end of the
    // text. An empty piece fails in ToInt, so "1,,2" and "1,2," are refused.
    if (!ToInt(text.substr(start, comma - start), value)) return false;
    out.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The length is checked last: "1,2,3" parses completely and still fails for a count of 2.
  return out.size() == count;
}

}  // namespace

bool ParseString(const std::string& text, std::string& out, std::string&) {
  out = text;
  return true;
}

bool ParseInt(const std::string& text, int& out, std::string& expected) {
  expected = "a whole number";
  return ToInt(text, out);
}

bool ParseBool(const std::string& text, bool& out, std::string& expected) {
  expected = "true or false";
  if (text != "true" && text != "false") return false;
  out = text == "true";
  return true;
}

bool ParseInsets(const std::string& text, Insets& out, std::string& expected) {
  expected = "four numbers \"l,t,r,b\"";
  std::vector<int> v;
  if (!IntList(text, 4, v)) return false;
  out = Insets(v[0], v[1], v[2], v[3]);
  return true;
}

bool ParsePair(const std::string& text, QSize& out, std::string& expected) {
  expected = "two numbers \"x,y\"";
  std::vector<int> v;
  if (!IntList(text, 2, v)) return false;
  out = QSize(v[0], v[1]);
  return true;
}

bool ParseSize(const std::string& text, SizeSpec& out, std::string& expected) {
  expected = "a number, auto or stretch";
  if (text == "auto") {
    out = {SizeKind::kAuto, 0, true};
    return true;
  }
  if (text == "stretch") {
    out = {SizeKind::kStretch, 0, true};
    return true;
  }
  int value = 0;
  // ToInt alone would let "-5" through, but a fixed size starts at 0.
  if (!ToInt(text, value) || value < 0) return false;
  out = {SizeKind::kFixed, value, true};
  return true;
}

bool ParseColor(const std::string& text, QColor& out, std::string& expected) {
  expected = "a colour name of global.xml or \"#AARRGGBB\"";
  const auto color = Skin::Current().Color(text);
  if (!color) return false;
  out = *color;
  return true;
}

bool ParseHAlign(const std::string& text, HAlign& out, std::string& expected) {
  expected = "left, center or right";
  if (text == "left")
    out = HAlign::kLeft;
  else if (text == "center")
    out = HAlign::kCenter;
  else if (text == "right")
    out = HAlign::kRight;
  else
    return false;
  return true;
}

bool ParseVAlign(const std::string& text, VAlign& out, std::string& expected) {
  expected = "top, center or bottom";
  if (text == "top")
    out = VAlign::kTop;
  else if (text == "center")
    out = VAlign::kCenter;
  else if (text == "bottom")
    out = VAlign::kBottom;
  else
    return false;
  return true;
}

// Each axis keeps the last word given for it, and an unnamed axis keeps its default: "top" gives
// left and top, "left right" gives right and vcenter. "center" sets only the horizontal axis.
bool ParseTextAlign(const std::string& text, int& out, std::string& expected) {
  expected = "left, center, right, top, vcenter or bottom, blank-separated";
  int horizontal = Qt::AlignLeft;
  int vertical = Qt::AlignVCenter;
  std::istringstream words(text);
  std::string word;
  bool any = false;
  while (words >> word) {
    any = true;
    if (word == "left")
      horizontal = Qt::AlignLeft;
    else if (word == "center")
      horizontal = Qt::AlignHCenter;
    else if (word == "right")
      horizontal = Qt::AlignRight;
    else if (word == "top")
      vertical = Qt::AlignTop;
    else if (word == "vcenter")
      vertical = Qt::AlignVCenter;
    else if (word == "bottom")
      vertical = Qt::AlignBottom;
    else
      return false;
  }
  out = horizontal | vertical;
  // Blank text stores the defaults but still fails; an unknown word has already returned with
  // `out` untouched.
  return any;
}

bool ParseCursor(const std::string& text, CursorKind& out, std::string& expected) {
  expected = "arrow, hand or ibeam";
  if (text == "arrow")
    out = CursorKind::kArrow;
  else if (text == "hand")
    out = CursorKind::kHand;
  else if (text == "ibeam")
    out = CursorKind::kIBeam;
  else
    return false;
  return true;
}

}  // namespace kit
