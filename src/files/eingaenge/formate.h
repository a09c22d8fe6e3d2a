#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/path_shape.h"

// Which files the inputs accept: by the name's extension alone, from the
// converter's format table, so an input answers at once even on a network
// drive; only sortiere asks the disk, and only when told to.
namespace quorvel::eingaenge::formate {

// Whether HEIC/HEIF images can be read; probed once per process.
bool heic_lesbar();
std::set<std::string> gesperrte_formate();
// Lower case with the dot, each once, sorted.
std::vector<std::string> alle_endungen();
std::vector<std::string> medien_endungen();

// A download or editor's temporary name (x.mp4.part, ~$a.docx, ._b.mov).
bool ist_temporaer(std::string_view name);
bool ist_unterstuetzt(std::string_view pfad);
bool ist_medium(std::string_view pfad);

// One handed-over entry: a text (a path or a URL text), or the local-file
// form of an interface URL object (empty for a URL that is no local file).
struct Eintrag {
  std::optional<std::string> text;
  std::optional<std::string> lokale_datei;
};
inline Eintrag als_text(std::string t) { return Eintrag{std::move(t), std::nullopt}; }

// The path of an entry, normalised by `regeln`; none for what names no
// local file (another scheme, a blank text, a file URL of another machine
// under the POSIX rules, which no path here reaches).
std::optional<std::string> pfad_aus(const Eintrag& eintrag,
                                    platform::PathRules regeln = platform::NATIVE_PATH_RULES);

struct Abgelehnt {
  std::string pfad;
  std::string grund;  // "fehlt", "ordner", "unbekannt", "leer"
  bool operator==(const Abgelehnt&) const = default;
};
struct SortierOptionen {
  bool nur_medien = false;
  bool pruefe_platte = true;
  platform::PathRules regeln = platform::NATIVE_PATH_RULES;
  std::string_view ordner = {};  // for relative paths; empty: the current folder
};
// The accepted absolute paths and the refused ones with their reason, each
// path once, in order of first mention.
std::pair<std::vector<std::string>, std::vector<Abgelehnt>> sortiere(const std::vector<Eintrag>& eintraege,
                                                                     const SortierOptionen& opt = {});

}  // namespace quorvel::eingaenge::formate
