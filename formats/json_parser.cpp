// The JSON parser of the library's documents (formats/json_parser.hpp).
#include "formats/json_parser.hpp"

#include <algorithm>
#include <stdexcept>

namespace sonabrik {

namespace {

// substr() shortens at the end of s, so a word cut off there compares unequal.
bool starts(std::string_view s, std::size_t at, std::string_view word) {
  return s.substr(at, word.size()) == word;
}

// A reader that asks for a value of another kind than peek() told.
[[noreturn]] void misread(const char *what) {
  // A logic_error, not a json_error: the calling reader is at fault, so handlers of document
  // faults let it through.
  throw std::logic_error(std::string("the JSON reader reads ") + what +
                         " where the document holds another value");
}

} // namespace

json_kind json_parser::look() {
  // depth_ is that of the value about to be read, so an array at level 32 may be empty but hold no
  // element.
  if (depth_ > deepest) fail("JSON nested deeper than 32 levels");
  blanks();
  if (at_ >= s_.size()) fail("the JSON document ends before a value");
  // A misspelt word such as "nul" stays a number here and is refused by number().
  json_kind k = json_kind::number;
  switch (s_[at_]) {
  case '{':
    k = json_kind::object;
    break;
  case '[':
    k = json_kind::array;
    break;
  case '"':
    k = json_kind::text;
    break;
  case 'n':
    if (starts(s_, at_, "null")) k = json_kind::null;
    break;
  case 't':
    if (starts(s_, at_, "true")) k = json_kind::boolean;
    break;
  case 'f':
    if (starts(s_, at_, "false")) k = json_kind::boolean;
    break;
  default:
    break;
  }
  // Stored after the blanks are passed; any read moves at_ on, which makes this answer stale.
  peeked_at_ = at_;
  peeked_ = k;
  return k;
}

// The caller takes depth_ down again at the closing bracket.
void json_parser::open(json_kind k) {
  if (peek() != k) misread(k == json_kind::object ? "an object" : "an array");
  ++at_;
  ++depth_;
}

double json_parser::number() {
  if (peek() != json_kind::number) misread("a number");
  const std::size_t from = at_;
  // The run is taken greedily and judged as one text, so "1-2" is refused whole.
  while (at_ < s_.size() &&
         std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
    ++at_;
  const auto n = whole_number(s_.substr(from, at_ - from));
  // An empty run still quotes one character: "nul" is reported by its "n".
  if (at_ == from || !n || s_[from] == '+')
    fail("not a JSON value: " + quoted(s_.substr(from, std::max<std::size_t>(at_ - from, 1))));
  return *n;
}

bool json_parser::boolean() {
  if (peek() != json_kind::boolean) misread("true or false");
  // peek() has matched the whole word, so its first letter decides.
  const bool yes = s_[at_] == 't';
  at_ += yes ? 4 : 5;
  return yes;
}

void json_parser::null() {
  if (peek() != json_kind::null) misread("null");
  at_ += 4;
}

std::string json_parser::text(std::size_t limit) {
  if (peek() != json_kind::text) misread("a text");
  std::string out;
  string(&out, limit);
  return out;
}

void json_parser::skip() {
  switch (peek()) {
  case json_kind::object:
    // The recursion goes no deeper than look() lets values nest.
    object([this](const std::string &) { skip(); });
    return;
  case json_kind::array:
    array([this] { skip(); });
    return;
  case json_kind::text:
    string(nullptr, 0);
    return;
  case json_kind::boolean:
    boolean();
    return;
  case json_kind::null:
    null();
    return;
  case json_kind::number:
    number();
    return;
  }
}

void json_parser::end() {
  blanks();
  if (at_ < s_.size()) fail("text after the end of the JSON document");
}

void json_parser::string(std::string *out, std::size_t limit) {
  const auto keep = [&] { return out != nullptr && out->size() < limit; };
  ++at_; // the opening quote
  for (;;) {
    if (at_ >= s_.size()) fail("a JSON string without its closing quote");
    const char c = s_[at_++];
    if (c == '"') return;
    // Without the cast, bytes from 0x80 up would be negative where char is signed. Raw line breaks
    // are refused here, so line_ holds throughout a string.
    if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a JSON string");
    if (c != '\\') {
      if (keep()) *out += c;
      continue;
    }
    if (at_ >= s_.size()) fail("a JSON string without its closing quote");
    const char e = s_[at_++];
    // The two tables run in parallel: 'n' is at 5 in the first, the line feed at 5 in the second.
    constexpr std::string_view escapes = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
    if (const auto k = escapes.find(e); k != std::string_view::npos) {
      if (keep()) *out += meant[k];
      continue;
    }
    if (e != 'u') fail("an unknown escape \\" + std::string(1, e) + " in a JSON string");
    std::uint32_t cp = hex4();
    // A high and a low surrogate make one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && starts(s_, at_, "\\u")) {
      at_ += 2;
      const std::uint32_t low = hex4();
      cp =
          low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (keep()) append_utf8(*out, cp);
  }
}

std::uint32_t json_parser::hex4() {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    // Past the end, the zero byte is no digit and so reaches fail().
    const char c = at_ < s_.size() ? s_[at_] : '\0';
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      fail("\\u without four hexadecimal digits in a JSON string");
    ++at_;
    v = v * 16 + d;
  }
  return v;
}

} // namespace sonabrik
