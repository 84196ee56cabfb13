#include "util/JsonRecovery.h"

#include <string>

#include "util/Json.h"

namespace util {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks the text once, front to back, recognising the few JSON tokens a flat object is made
// of. Every step moves forward or fails, so the work is linear in the text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t position() const { return position_; }
  bool AtEnd() const { return position_ >= text_.size(); }
  // The next character; '\0' at the end (never taken for a token).
  char Next() const { return AtEnd() ? '\0' : text_[position_]; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[position_])) ++position_;
  }
  bool Take(char c) {
    if (AtEnd() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  // A string from its opening quote to its closing one, escapes checked; no raw control
  // characters.
  bool String() {
    if (!Take('"')) return false;
    while (!AtEnd()) {
      const unsigned char c = static_cast<unsigned char>(text_[position_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (AtEnd()) return false;
      const char escape = text_[position_++];
      if (escape == 'u') {
        for (int i = 0; i < 4; ++i, ++position_)
          if (!IsHexDigit(Next())) return false;
      } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
        return false;
      }
    }
    return false;  // the text ends inside the string
  }

  // A number in JSON's form: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number() {
    Take('-');
    if (!Take('0')) {
      if (!IsDigit(Next())) return false;
      Digits();
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

 private:
  // One digit or more.
  bool Digits() {
    const std::size_t start = position_;
    while (IsDigit(Next())) ++position_;
    return position_ > start;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Adds the member `key: value` (both as JSON text) to `members`, read by jsoncpp itself so
// keys, escapes and numbers mean exactly what the full reader makes of them. False when
// jsoncpp refuses it.
bool AddMember(std::string_view key, std::string_view value, Json::Value& members) {
  std::string text = "{";
  text.append(key).append(":").append(value).append("}");
  Json::Value parsed;
  std::string error;
  if (!ParseJsonText(text, parsed, error) || !parsed.isObject() || parsed.size() != 1) return false;
  const auto member = parsed.begin();
  members[member.name()] = *member;
  return true;
}

}  // namespace

Json::Value LeadingMembers(std::string_view text) {
  Json::Value members(Json::objectValue);
  if (text.size() > kMaxRecoveredText) text = text.substr(0, kMaxRecoveredText);
  Scanner scan(text);
  scan.TakeWord("\xEF\xBB\xBF");
  scan.SkipBlanks();
  if (!scan.Take('{')) return members;
  for (std::size_t count = 0; count < kMaxRecoveredMembers; ++count) {
    scan.SkipBlanks();
    const std::size_t keyStart = scan.position();
    if (!scan.String()) return members;
    const std::string_view key = text.substr(keyStart, scan.position() - keyStart);
    scan.SkipBlanks();
    if (!scan.Take(':')) return members;
    scan.SkipBlanks();
    const std::size_t valueStart = scan.position();
    const char first = scan.Next();
    const bool number = first == '-' || IsDigit(first);
    bool scanned = false;
    if (first == '"')
      scanned = scan.String();
    else if (number)
      scanned = scan.Number();
    else
      scanned = scan.TakeWord("true") || scan.TakeWord("false") || scan.TakeWord("null");
    if (!scanned) return members;  // a nested value, a stray word, or the end
    const std::size_t valueEnd = scan.position();
    scan.SkipBlanks();
    const bool more = scan.Take(',');
    const bool closed = !more && scan.Take('}');
    // The end of the text right after a number may have cut its last digits off.
    const bool endsTheText =
        !more && !closed && scan.AtEnd() && !(number && valueEnd == text.size());
    if (!more && !closed && !endsTheText) return members;
    if (!AddMember(key, text.substr(valueStart, valueEnd - valueStart), members)) return members;
    if (!more) return members;
  }
  return members;
}

}  // namespace util
