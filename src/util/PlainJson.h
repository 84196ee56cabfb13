// A reader of plain JSON over a text in memory that builds no tree: it walks the text value by
// value, so a reader of a large document keeps only what it takes out of it.
//
// "Plain" is JSON as the launcher's own writer and every common tool writes it: no comments,
// no comma before a closing bracket, no raw control character inside a string, no "\u0000"
// or surrogate escape, numbers only as integers of at most 18 digits, at most 64 levels of
// nesting, nothing but white space after the value. jsoncpp's reader takes every plain text
// and reads it alike, and it takes more (the project's readers run with its default
// settings). So a caller that meets anything else here is told so (failed()) and reads the
// text with jsoncpp instead, which then decides: the outcome is jsoncpp's for every text.
//
// One reader per text; any thread. Views handed out point into the text or into the caller's
// scratch text, and live as long as those do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

class PlainJsonReader {
 public:
  enum class Kind {
    kObject,
    kArray,
    kString,
    kNumber,
    kTrue,
    kFalse,
    kNull,
    kOther,  // anything no plain value starts with, the end of the text among them
  };

  explicit PlainJsonReader(std::string_view text) : text_(text) {}

  // The kind of the value that comes next (white space skipped).
  Kind Peek();

  // Consumes the "{" of an object. Then, while NextMember gives a name, the member's value is
  // read (or skipped) before the next call. `first` starts true and is the object's own.
  bool BeginObject();
  bool NextMember(bool& first, std::string_view& name, std::string& scratch);

  // The string that comes next, unescaped: a view into the text when it holds no escape,
  // otherwise into `scratch`.
  bool ReadString(std::string_view& value, std::string& scratch);
  // The integer that comes next.
  bool ReadInteger(std::int64_t& value);
  // Passes over the value that comes next, whatever its kind.
  bool Skip();
  // True when only white space is left and nothing failed.
  bool Finish();

  // The text is not plain JSON (or the caller gave up on it): read it with jsoncpp instead.
  bool failed() const { return failed_; }
  bool Fail() {
    failed_ = true;
    return false;
  }

 private:
  static constexpr int kMaxDepth = 64;

  void SkipSpace();
  bool Expect(char c);
  bool ReadLiteral(std::string_view word);
  bool SkipValue(int depth);
  bool ReadEscape(std::string& out);

  std::string_view text_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace util
