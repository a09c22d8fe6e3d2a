#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A sentence for the user: the German text (placeholders filled in), so logs,
// errors and tests read German, plus the translation key and the named values
// the interface needs to show it in the user's language.
namespace quorvel::nutzersatz {

class T;

// A placeholder value: a text, a whole or a real number, or a sentence of its
// own (a catalogue entry the interface translates before filling it in).
using Wert = std::variant<std::string, std::int64_t, double, std::shared_ptr<const T>>;
using Werte = std::vector<std::pair<std::string, Wert>>;

// A number as the sentence writes it: digits for a whole number, the shortest
// form that reads back with a point for a real one ("2.5", "3.0").
std::string als_text(const Wert& wert);

class T {
 public:
  T() = default;
  // Plain text without a key.
  T(std::string text) : text_(std::move(text)) {}  // NOLINT: a sentence stands wherever a text does
  T(const char* text) : text_(text) {}             // NOLINT
  // The German template `deutsch` under `key`. With values, each "{name}" is
  // filled and "{{"/"}}" become single braces; a missing name, a positional
  // or empty placeholder or a stray brace leaves the template as written.
  T(std::string key, std::string deutsch, Werte werte = {});

  const std::string& text() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT
  const std::string& k() const { return k_; }
  const Werte& p() const { return p_; }
  bool empty() const { return text_.empty(); }

  // Equal by text alone: key and values take no part.
  friend bool operator==(const T& a, const T& b) { return a.text_ == b.text_; }
  friend bool operator==(const T& a, const std::string& b) { return a.text_ == b; }
  friend bool operator==(const T& a, const char* b) { return a.text_ == b; }

 private:
  std::string text_;
  std::string k_;
  Werte p_;
};

// A nested sentence as a placeholder value.
inline Wert satz(T t) { return std::make_shared<const T>(std::move(t)); }

// {"k": key, "p": {name: text}} for the interface; a keyed nested sentence
// goes as "@" and its key. Without a key: {"k": "", "p": {}}.
nlohmann::ordered_json als_dict(const T& s);

}  // namespace quorvel::nutzersatz
