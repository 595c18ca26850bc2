// The JSON parser of the library's documents (the patterns, the excitation
// over time), for their readers in formats/ alone.  It is a pull parser:
// peek() tells the kind of the value at the cursor, which the reader then
// reads (number(), boolean(), null(), text()) or walks through (object()
// hands each member's name over, array() each element), each value on the
// line peek() leaves the cursor on.  What a reader does not want, skip()
// reads, checks as JSON and drops without building it.  A value nests at
// most 32 levels below the document and a member's name is kept only as
// far as it can match a name of the documents, so that the memory taken is
// that of what the readers keep.  A fault of the syntax throws json_error
// at the line where it is found.
#pragma once

#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonabrik {

enum class json_kind { null, boolean, number, text, array, object };

// A value as peek() finds it: its kind and the line it starts on.
struct json_value {
  json_kind kind = json_kind::null;
  std::size_t line = 1;
};

// An array of numbers as json_parser::numbers() finds it: whether the
// member was there, what stood in its place, how many elements it holds
// and where the first of them that is not a number lies.
struct json_number_array {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  bool present = false;
  json_value v;
  std::size_t count = 0;
  std::size_t other = none, other_line = 0;
};

class json_parser {
public:
  // The deepest a value lies: the document is at 0, a member or an
  // element one below what holds it.  Deeper than any document nests.
  static constexpr int deepest = 32;
  // A member's name is kept up to this many bytes (and at most three more,
  // to end a character): enough to match the names of the documents and to
  // be quoted in a message as quoted() cuts it.
  static constexpr std::size_t name_kept = 128;
  static constexpr std::size_t whole = static_cast<std::size_t>(-1);

  explicit json_parser(std::string_view bytes) : s_(bytes) {}

  // The line of the cursor, from 1: after peek(), that of the next value.
  std::size_t line() const { return line_; }

  // The kind of the next value, the blanks before it passed over; it may
  // be asked again.  What is neither an object, an array, a text nor one
  // of the words is taken for a number, which number() checks.
  json_kind peek() {
    // Asked again before anything is read: the same value.
    return at_ == peeked_at_ ? peeked_ : look();
  }
  // The same with the line the value starts on.
  json_value next() {
    const json_kind k = peek();
    return {k, line_};
  }

  // The value at the cursor, of the kind peek() told: an object, whose
  // member(name) reads each member's value; an array, whose element()
  // reads each element; a number in JSON's form, read as the C locale's;
  // true or false; null; a text, its escapes resolved (\u as UTF-8, a lone
  // surrogate as U+FFFD), of which the first `limit` bytes are kept (and at
  // most three more, to end a character).
  template <class Member>
  void object(Member &&member);
  template <class Element>
  void array(Element &&element);
  double number();
  bool boolean();
  void null();
  std::string text(std::size_t limit = whole);

  // The value at the cursor, whatever its kind, read, checked and dropped.
  void skip();

  // The value at the cursor, found: read by read() when it is of kind k,
  // else read, checked and dropped.
  template <class Read>
  json_value read_if(json_kind k, Read &&read) {
    const json_value v = next();
    if (v.kind == k)
      read();
    else
      skip();
    return v;
  }

  // The value at the cursor as an array of numbers, found into `a`: each
  // number before the first element that is not one is handed to
  // take(number, line, index); the rest is read and checked (and so is a
  // value that is not an array).
  template <class Take>
  void numbers(json_number_array &a, Take &&take);

  // Nothing but blanks after the document.
  void end();

  [[noreturn]] void fail(const std::string &what) const { throw json_error(line_, what); }

private:
  // peek() without what it found last.
  json_kind look();
  // Past the opening of an object or an array, one level down.
  void open(json_kind k);

  // Past the blanks, whether the next byte is c, taken when it is.
  bool next_is(char c) {
    blanks();
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }

  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) {
      if (s_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  // The string at the cursor, kept in *out when asked.
  void string(std::string *out, std::size_t limit);
  std::uint32_t hex4();

  std::string_view s_;
  std::size_t at_ = 0, line_ = 1;
  int depth_ = 0; // of the values that the cursor reads next
  // Where peek() last found a value, and its kind.
  std::size_t peeked_at_ = whole;
  json_kind peeked_ = json_kind::null;
};

template <class Member>
void json_parser::object(Member &&member) {
  open(json_kind::object);
  if (next_is('}')) return void(--depth_);
  for (;;) {
    blanks();
    if (at_ >= s_.size() || s_[at_] != '"') fail("a JSON object's member without its name");
    std::string name;
    string(&name, name_kept);
    if (!next_is(':')) fail("no ':' after the member name " + quoted(name));
    member(static_cast<const std::string &>(name));
    if (next_is(',')) continue;
    if (next_is('}')) return void(--depth_);
    fail("neither ',' nor '}' after a member of a JSON object");
  }
}

template <class Element>
void json_parser::array(Element &&element) {
  open(json_kind::array);
  if (next_is(']')) return void(--depth_);
  for (;;) {
    element();
    if (next_is(',')) continue;
    if (next_is(']')) return void(--depth_);
    fail("neither ',' nor ']' after an element of a JSON array");
  }
}

template <class Take>
void json_parser::numbers(json_number_array &a, Take &&take) {
  a.present = true;
  a.v = read_if(json_kind::array, [&] {
    array([&] {
      const json_value e = next();
      if (e.kind == json_kind::number && a.other == json_number_array::none) {
        take(number(), e.line, a.count);
      } else {
        if (e.kind != json_kind::number && a.other == json_number_array::none) {
          a.other = a.count;
          a.other_line = e.line;
        }
        skip();
      }
      ++a.count;
    });
  });
}

} // namespace sonabrik
