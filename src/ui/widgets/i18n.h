#pragma once

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The program's texts by key, one JSON catalogue per language with English as
// the base: a missing translation shows the English text, a key no catalogue
// knows shows the key itself.
namespace quorvel::ui::i18n {

// A named value for a placeholder. Floating-point values appear with two
// decimals and the separator of the language in force.
using Wert = std::variant<std::string, std::int64_t, double>;
using Werte = std::map<std::string, Wert, std::less<>>;

// Never touches the disk and never fails. Without values the text comes back
// as it stands; with values its placeholders are filled, and a text that
// cannot be filled comes back whole and unfilled.
std::string t(std::string_view key);
std::string t(std::string_view key, const Werte& werte);

// Whether a catalogue in force has the key (an empty English text counts).
bool hat(std::string_view key);

// Chooses and loads the interface language: the preference cut at the first
// "-" and lower-cased, the system's language without one, "en" when the
// choice has no catalogue. Calls no listener.
std::string init(const std::optional<std::string>& preferred = std::nullopt);

// As init, then every listener with the code in force (also when it did not
// change: the catalogues are read again).
void set_language(std::string_view lang);

// Listeners run on the thread that switches; dropped once `context`, when
// given, is destroyed.
void on_change(std::function<void(const std::string&)> cb, QObject* context = nullptr);

std::string current();
// Goes up whenever other catalogues come into force: texts formed from them
// and kept are formed again once it moved.
std::uint64_t katalog_stand();
// Stems of the folder's .json files, sorted; "en" alone without the folder.
std::vector<std::string> available();
std::string system_lang();
// English base and the language's own catalogue, put in force together.
void load(std::string_view lang);

// The catalogue folder, worked out once.
const std::filesystem::path& _locale_dir();
// One catalogue's string members; empty for a missing, unreadable, non-UTF-8,
// BOM-led or non-object file.
std::map<std::string, std::string> _read(std::string_view lang);
std::string _zahl_lokalisieren(double wert, std::string_view lang);

// Fills "{name}" and "{name:spec}" placeholders, "{{" and "}}" standing for
// single braces, decimals written the way of `lang`; none when any
// placeholder cannot be filled.
std::optional<std::string> fuellen(std::string_view text, const Werte& werte, std::string_view lang = "en");

// Test seam: points the catalogue folder elsewhere and loads "en".
void _set_locale_dir_for_tests(const std::filesystem::path& dir);

}  // namespace quorvel::ui::i18n
