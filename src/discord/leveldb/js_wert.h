#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The data model of Discord's stored values and of our receipt, read and
// written exactly as the browser's script reads and writes JSON: integers
// of any size, object keys in their order, strings as UTF-16 units (so a
// surrogate pair is always one character and a lone one stays itself), and
// ECMAScript's undefined.
namespace quorvel::discord::leveldb {

struct JsWert;

struct Undefined {
  bool operator==(const Undefined&) const = default;
};
// An integer as its decimal digits with an optional '-', never "-0".
struct Ganzzahl {
  std::string ziffern;
  bool operator==(const Ganzzahl&) const = default;
};
using JsArray = std::vector<JsWert>;

// Keys in insertion order; replacing a value keeps its place.
class JsObjekt {
 public:
  using Eintrag = std::pair<std::u16string, JsWert>;
  const JsWert* find(std::u16string_view key) const;
  JsWert* find(std::u16string_view key);
  void set(std::u16string key, JsWert wert);
  bool erase(std::u16string_view key);
  const std::vector<Eintrag>& eintraege() const { return eintraege_; }
  bool operator==(const JsObjekt&) const;

 private:
  std::vector<Eintrag> eintraege_;
};

struct JsWert {
  std::variant<Undefined, std::nullptr_t, bool, Ganzzahl, double, std::u16string, JsArray, JsObjekt> v;

  JsWert() : v(nullptr) {}
  template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, JsWert>)
  JsWert(T wert) : v(std::move(wert)) {}  // NOLINT: the value kinds convert as JSON literals do
  JsWert(const char16_t* s) : v(std::u16string(s)) {}
  JsWert(int i) : v(Ganzzahl{std::to_string(i)}) {}

  template <typename T>
  bool ist() const {
    return std::holds_alternative<T>(v);
  }
  template <typename T>
  const T* als() const {
    return std::get_if<T>(&v);
  }
  template <typename T>
  T* als() {
    return std::get_if<T>(&v);
  }
  bool operator==(const JsWert&) const = default;
};

inline const JsWert UNDEFINED{Undefined{}};

// A syntax error of js_parse; what() names the place or the refused literal
// ("NaN", "Infinity", "-Infinity").
class JsParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// RFC 8259 JSON, any value on top; NaN and Infinity are refused.
JsWert js_parse(std::u16string_view text);
// JSON.stringify's compact text; the undefined marker alone gives no text
// (the empty string, which no other value gives).
std::u16string js_stringify(const JsWert& wert);

// ECMAScript's Number-to-String of an integer (of any size) or a double.
std::u16string js_number(const JsWert& zahl);
// The keys of `obj` in ECMAScript's enumeration order.
std::vector<std::u16string> js_keys(const JsObjekt& obj);

// UTF-8 text (strictly checked: JsParseError "utf-8") as UTF-16 and back;
// the way back meets only text that js_stringify wrote, which escapes lone
// surrogates.
std::u16string aus_utf8(std::string_view text);
std::string nach_utf8(std::u16string_view text);

}  // namespace quorvel::discord::leveldb
