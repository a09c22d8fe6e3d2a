#pragma once

// Reading what a client sends: the body must be one JSON object of at most
// 1 MiB (a path may allow more), valid UTF-8, nested no deeper than a request ever needs; text
// fields carry no control characters.

#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel::konto::eingabe {

inline constexpr size_t MAX_KOERPER = 1024 * 1024;
inline constexpr int MAX_TIEFE = 32;

struct Fehler {
  int status;
  std::string code;
};

// An empty body counts as an empty object; one over `max` bytes is 413.
std::variant<nlohmann::json, Fehler> koerper(std::string_view text, size_t max = MAX_KOERPER);

// The text member `name`, empty when absent; nothing when it is not text,
// longer than `max` bytes or holds a control character.
std::optional<std::string> text(const nlohmann::json& body, std::string_view name, size_t max = 256);

// Surrounding white space removed.
std::string getrimmt(std::string_view text);

// A plausible address: one "@" with text on both sides, no blanks or
// control characters, at most 254 bytes.
bool ist_adresse(std::string_view email);

// Lower-cased ASCII letters: the unique key of an address.
std::string normiert(std::string_view email);

// The boolean member `name`, false when absent or null; nothing when it is
// of another type: a text such as "false" or a number says no yes or no.
std::optional<bool> wahr(const nlohmann::json& body, std::string_view name);

// The integer member `name`: true with `wert` left empty when absent or
// null, true with the value when it is a whole number that fits, false
// for anything else.
bool ganzzahl(const nlohmann::json& body, std::string_view name, std::optional<int64_t>& wert);

}  // namespace quorvel::konto::eingabe
