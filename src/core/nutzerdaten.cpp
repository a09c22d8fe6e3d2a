#include "core/nutzerdaten.h"

#include <algorithm>
#include <functional>

#include "core/text/utf8_text.h"

namespace quorvel::nutzerdaten {
namespace {

namespace fs = std::filesystem;

// Endings of work files, which never count anywhere.
constexpr std::string_view NIE_ENDUNGEN[] = {".tmp", ".part"};

bool endet_mit(std::string_view text, std::string_view ende) {
  return text.size() >= ende.size() && text.substr(text.size() - ende.size()) == ende;
}

bool ist_link(const fs::path& pfad) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(pfad, ec));
}

}  // namespace

bool LokalerOrt::operator==(const LokalerOrt& other) const {
  return ordner == other.ordner && std::ranges::equal(endungen, other.endungen) &&
         rekursiv == other.rekursiv && sicherung == other.sicherung && umzug == other.umzug &&
         grund == other.grund;
}

std::size_t LokalerOrtHash::operator()(const LokalerOrt& o) const {
  std::hash<std::string_view> text;
  std::size_t h = text(o.ordner);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  for (auto endung : o.endungen) mix(text(endung));
  mix(o.rekursiv);
  mix(text(o.sicherung));
  mix(o.umzug);
  mix(text(o.grund));
  return h;
}

const LokalerOrt* ort(std::string_view name) {
  for (const auto& o : LOKAL) {
    if (o.ordner == name) return &o;
  }
  return nullptr;
}

bool datei_zaehlt(const LokalerOrt& o, std::string_view name) {
  std::string klein = text::lower_utf8(name);
  if (klein.empty() || klein.front() == '.' || klein.find(".tmp") != std::string::npos) return false;
  for (auto nie : NIE_ENDUNGEN) {
    if (endet_mit(klein, nie)) return false;
  }
  if (o.endungen.empty()) return true;
  return std::ranges::any_of(o.endungen, [&](std::string_view e) { return endet_mit(klein, e); });
}

std::vector<std::string> dateien(const fs::path& wurzel, const LokalerOrt& o) {
  std::vector<std::string> result;
  fs::path ort_ordner = fs::path(wurzel.string()) / o.ordner;
  std::error_code ec;
  if (ist_link(ort_ordner) || !fs::is_directory(ort_ordner, ec)) return result;
  auto aufnehmen = [&](const fs::directory_entry& entry) {
    if (ist_link(entry.path()) || entry.is_directory(ec)) return;
    if (!datei_zaehlt(o, entry.path().filename().string())) return;
    result.push_back(entry.path().lexically_relative(ort_ordner).generic_string());
  };
  if (o.rekursiv) {
    fs::recursive_directory_iterator it(ort_ordner, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) aufnehmen(*it);
  } else {
    fs::directory_iterator it(ort_ordner, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) aufnehmen(*it);
  }
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace quorvel::nutzerdaten
