#include <algorithm>

#include "core/file_ops.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

using intern::Json;

void neueste_zuerst(std::vector<Eintrag>& eintraege) {
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.zeit > b.zeit; });
}

bool wahr(const Json& w) {
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w != 0;
  if (w.is_string() || w.is_structured()) return !w.empty() && w != "";
  return false;
}

std::vector<Eintrag> des_owners(std::vector<Eintrag> eintraege, const std::string& owner) {
  std::erase_if(eintraege, [&](const Eintrag& e) { return e.owner_key != owner; });
  return eintraege;
}

}  // namespace

std::vector<fs::path> _aufnahmen() {
  const fs::path dir = ordner();
  std::vector<fs::path> out;
  for (const auto& p : intern::passende(dir, ".wav")) {
    if (fs::is_regular_file(p)) out.push_back(p);
  }
  for (const auto& p : intern::passende(dir, ".qva")) {
    if (fs::is_directory(p)) out.push_back(p);
  }
  return out;
}

std::vector<Eintrag> _alle_ungefiltert() noexcept {
  try {
    std::vector<Eintrag> out;
    for (const auto& p : _aufnahmen()) {
      if (auto e = _eintrag(p, true)) out.push_back(std::move(*e));
    }
    neueste_zuerst(out);
    return out;
  } catch (...) {
    return {};
  }
}

std::vector<Eintrag> alle(const std::optional<std::string>& owner_key) noexcept {
  try {
    const std::string owner = _owner(owner_key);
    if (owner.empty()) return {};
    return des_owners(_alle_ungefiltert(), owner);
  } catch (...) {
    return {};
  }
}

std::vector<Eintrag> liste(const std::optional<std::string>& owner_key) noexcept {
  try {
    std::vector<Eintrag> out = alle(owner_key);
    std::erase_if(out, [](const Eintrag& e) { return versteckt(e.pfad); });
    return out;
  } catch (...) {
    return {};
  }
}

std::optional<Eintrag> neueste(const std::optional<std::string>& owner_key) noexcept {
  auto eintraege = liste(owner_key);
  if (eintraege.empty()) return std::nullopt;
  return std::move(eintraege.front());
}

bool versteckt(const fs::path& pfad) noexcept {
  try {
    const Json d = intern::lies_neben(pfad);
    return d.contains("versteckt") && wahr(d["versteckt"]);
  } catch (...) {
    return false;
  }
}

void verstecke(const fs::path& pfad) {
  try {
    std::lock_guard lock(intern::SPERRE());
    if (!_gehoert_aktivem_konto(pfad)) return;
    Json d = intern::lies_neben(pfad);
    d["versteckt"] = true;
    intern::schreibe_neben(pfad, d);
  } catch (const std::system_error&) {
    // The card shows it again; nothing else changed.
  }
}

bool markiere_unsicher(const fs::path& pfad, const std::string& owner_key) noexcept {
  try {
    if (owner_key.empty()) return false;
    std::lock_guard lock(intern::SPERRE());
    const auto p = intern::im_ordner(pfad);
    if (!p || !intern::ist_aufnahme_name(*p)) return false;
    Json d = intern::lies_neben(*p);
    if (!d.contains("owner_key") || d["owner_key"] != owner_key) return false;
    d["retry_unsafe"] = true;
    intern::schreibe_neben(*p, d);
    return true;
  } catch (...) {
    return false;
  }
}

void entferne(const fs::path& pfad) noexcept {
  if (_gehoert_aktivem_konto(pfad)) _entferne_ungefiltert(pfad);
}

void _entferne_ungefiltert(const fs::path& pfad) noexcept {
  try {
    const auto p = intern::im_ordner(pfad);
    if (!p || !intern::ist_aufnahme_name(*p)) return;
    if (fs::is_directory(*p) && file_ops::remove_all(*p)) return;
    file_ops::remove(*p);
    file_ops::remove(_neben(*p));
  } catch (...) {
  }
}

}  // namespace quorvel::rettung
