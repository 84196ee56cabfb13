/*
 * Walks a JSON text with one position, `at_`, that only moves forward, and hands out names,
 * strings and integers as it passes them. The public reading calls skip white space, check what
 * stands there and step over it. The first mismatch sets `failed_`, which is never cleared: every
 * later read then refuses, so a caller may test failed() once at the end. Skip uses the same calls
 * recursively, so a value passed over meets the same rules as one that is read.
 */
#include "util/PlainJson.h"

namespace util {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes points up to 0xFFFF, all that four hexadecimal digits can give, so no four-byte form is
// needed. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::uint32_t point, std::string& out) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace

void PlainJsonReader::SkipSpace() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++at_;
  }
}

bool PlainJsonReader::Expect(char c) {
  SkipSpace();
  if (failed_ || at_ >= text_.size() || text_[at_] != c) return Fail();
  ++at_;
  return true;
}

// Judges by the first character alone and consumes only white space: "txt" is reported as kTrue,
// and it is ReadLiteral that then refuses it.
PlainJsonReader::Kind PlainJsonReader::Peek() {
  SkipSpace();
  if (failed_ || at_ >= text_.size()) return Kind::kOther;
  switch (text_[at_]) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
      return Kind::kTrue;
    case 'f':
      return Kind::kFalse;
    case 'n':
      return Kind::kNull;
    default:
      break;
  }
  const char c = text_[at_];
  return c == '-' || (c >= '0' && c <= '9') ? Kind::kNumber : Kind::kOther;
}

bool PlainJsonReader::BeginObject() { return Expect('{'); }

// False means either the end of the object or a failure; failed() tells them apart, as SkipValue
// does after its loop.
bool PlainJsonReader::NextMember(bool& first, std::string_view& name, std::string& scratch) {
  SkipSpace();
  if (failed_ || at_ >= text_.size()) return Fail();
  if (text_[at_] == '}' && first) {
    ++at_;
    return false;
  }
  if (!first) {
    if (text_[at_] == '}') {
      ++at_;
      return false;
    }
    if (text_[at_] != ',') return Fail();
    ++at_;
    SkipSpace();
  }
  first = false;
  // A comma before the closing bracket is jsoncpp's to take.
  if (at_ >= text_.size() || text_[at_] != '"') return Fail();
  // Leaves the position after the colon, so the value must be consumed before the next call, which
  // expects "," or "}". `name` may point into `scratch`: reading the value into the same scratch
  // would overwrite it.
  return ReadString(name, scratch) && Expect(':');
}

bool PlainJsonReader::ReadEscape(std::string& out) {
  // At the character after the backslash.
  if (at_ >= text_.size()) return Fail();
  const char c = text_[at_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(c);
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return Fail();
  }
  if (at_ + 4 > text_.size()) return Fail();
  std::uint32_t point = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexValue(text_[at_++]);
    if (digit < 0) return Fail();
    // For "0041" the value goes 0, 0, 4, 65, which is "A".
    point = point * 16 + static_cast<std::uint32_t>(digit);
  }
  // A NUL or half of a surrogate pair: jsoncpp's own rules decide those.
  if (point == 0 || (point >= 0xD800 && point <= 0xDFFF)) return Fail();
  AppendUtf8(point, out);
  return true;
}

bool PlainJsonReader::ReadString(std::string_view& value, std::string& scratch) {
  if (!Expect('"')) return false;
  const std::size_t start = at_;
  // Most strings hold no escape: they are handed out as they stand in the text.
  while (at_ < text_.size()) {
    // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass for
    // control characters below 0x20. They are taken as they stand, without a UTF-8 check.
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') {
      value = text_.substr(start, at_ - start);
      ++at_;
      return true;
    }
    if (c == '\\') break;
    if (c < 0x20) return Fail();
    ++at_;
  }
  // The loop also ends when the text runs out before a closing quote; only a backslash goes on to
  // the copying loop.
  if (at_ >= text_.size()) return Fail();
  // The position still stands on the backslash. The part before it is copied in one go, and the
  // loop below continues with the escape itself.
  scratch.assign(text_.substr(start, at_ - start));
  while (at_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') {
      ++at_;
      value = scratch;
      return true;
    }
    if (c < 0x20) return Fail();
    ++at_;
    if (c == '\\') {
      if (!ReadEscape(scratch)) return false;
    } else {
      scratch.push_back(static_cast<char>(c));
    }
  }
  return Fail();
}

bool PlainJsonReader::ReadInteger(std::int64_t& value) {
  SkipSpace();
  if (failed_) return false;
  const bool negative = at_ < text_.size() && text_[at_] == '-';
  if (negative) ++at_;
  const std::size_t start = at_;
  std::int64_t magnitude = 0;
  while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
    // Eighteen digits stay below 10^18, well within 64 bits. The nineteenth is refused before it
    // is multiplied in, so `magnitude` cannot overflow.
    if (at_ - start == 18) return Fail();  // beyond what surely fits: jsoncpp's to read
    magnitude = magnitude * 10 + (text_[at_] - '0');
    ++at_;
  }
  const std::size_t digits = at_ - start;
  // Refuses a lone "-" and leading zeros such as "007"; "0" passes, and "-0" gives 0.
  if (digits == 0 || (digits > 1 && text_[start] == '0')) return Fail();
  // A fraction or an exponent: a number jsoncpp reads as a double, or refuses.
  if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
    return Fail();
  value = negative ? -magnitude : magnitude;
  return true;
}

bool PlainJsonReader::ReadLiteral(std::string_view word) {
  SkipSpace();
  // At the end of the text substr gives an empty view, which matches no word. What follows the
  // word is not looked at: in "trues" the "s" is left for the next call to refuse.
  if (failed_ || text_.substr(at_, word.size()) != word) return Fail();
  at_ += word.size();
  return true;
}

bool PlainJsonReader::SkipValue(int depth) {
  // Bounds the recursion, and so the stack. Scalars count as a level too: a number inside 63
  // arrays is at depth 64 and passes, one array more and it fails.
  if (depth > kMaxDepth) return Fail();
  std::string scratch;
  switch (Peek()) {
    case Kind::kObject: {
      if (!BeginObject()) return false;
      bool first = true;
      std::string_view name;
      while (NextMember(first, name, scratch))
        if (!SkipValue(depth + 1)) return false;
      return !failed_;
    }
    case Kind::kArray: {
      ++at_;
      SkipSpace();
      // The empty array is settled here, because the loop below demands a value first.
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
      }
      for (;;) {
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (at_ >= text_.size()) return Fail();
        const char c = text_[at_++];
        if (c == ']') return true;
        if (c != ',') return Fail();
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == ']') return Fail();  // a trailing comma
      }
    }
    case Kind::kString: {
      std::string_view value;
      return ReadString(value, scratch);
    }
    case Kind::kNumber: {
      std::int64_t value = 0;
      // The number is parsed although its value is dropped, so a skipped 1.5 still sends the
      // caller to jsoncpp.
      return ReadInteger(value);
    }
    case Kind::kTrue:
      return ReadLiteral("true");
    case Kind::kFalse:
      return ReadLiteral("false");
    case Kind::kNull:
      return ReadLiteral("null");
    case Kind::kOther:
      break;
  }
  return Fail();
}

// Counts from 1 at each call; levels the caller entered itself through BeginObject are not
// included.
bool PlainJsonReader::Skip() { return SkipValue(1); }

bool PlainJsonReader::Finish() {
  SkipSpace();
  // Text left after the value marks the reader failed, so failed() agrees with the result returned
  // here.
  if (at_ != text_.size()) return Fail();
  return !failed_;
}

}  // namespace util
