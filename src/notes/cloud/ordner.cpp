#include "notes/cloud/ordner.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_namen.h"
#include "notes/sprachnotizen/ablage_ordner.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;

namespace {

const text::Regex& kopf_re() {
  static const text::Regex r(text::perl_pattern(U"cloud_id:\\s*([0-9a-f-]{36})\\s*"));
  return r;
}

const text::Regex& kopf_roh_re() {
  static const text::Regex r(text::perl_pattern(U"^cloud_id:\\s*([0-9a-f-]{36})\\s*\\r?$"), {.multiline = true});
  return r;
}


std::optional<std::string> kopf_wert(std::string_view zeile) {
  const std::u32string z = text::from_utf8(zeile);
  const auto m = kopf_re().fullmatch(z);
  if (!m) return std::nullopt;
  return text::to_utf8(std::u32string_view(z).substr(m->start(1), m->end(1) - m->start(1)));
}

std::optional<std::string> roh_suchen(std::string_view text) {
  const std::u32string t = text::from_utf8(text);
  const auto m = kopf_roh_re().search(t);
  if (!m) return std::nullopt;
  return text::to_utf8(std::u32string_view(t).substr(m->start(1), m->end(1) - m->start(1)));
}

bool listbar(const fs::path& ordner) {
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  return !ec;
}

fs::path neu_pfad(const fs::path& pfad) {
  return pfad.parent_path() / (pfad.filename().string() + "." + std::to_string(::getpid()) + ".neu");
}

void atomar(const fs::path& pfad, std::string_view inhalt) {
  if (pfad.has_parent_path()) {
    if (auto ec = file_ops::create_directories(pfad.parent_path())) throw std::system_error(ec, pfad.parent_path().string());
  }
  atomic_file::Options o;
  o.partial = neu_pfad(pfad);
  if (auto ec = atomic_file::replace(pfad, inhalt, o)) throw std::system_error(ec, pfad.string());
}

}  // namespace

bool uuid_gueltig(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool strich = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = s[i];
    if (strich ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> kennung_aus_extra(const std::vector<std::string>& extra) {
  for (const auto& zeile : extra) {
    const auto wert = kopf_wert(zeile);
    if (wert && uuid_gueltig(*wert)) return wert;
  }
  return std::nullopt;
}

std::pair<std::optional<Lokal>, std::optional<std::string>> datei_lesen(const fs::path& ordner,
                                                                        std::string_view name) {
  const fs::path pfad = ordner / name;
  std::string roh;
  if (file_ops::read(pfad, roh)) return {std::nullopt, std::string(NICHT_LESBAR)};
  if (!text::is_valid_utf8(roh)) return {std::nullopt, roh_suchen(text::repair_utf8(roh))};
  typen::Notiz n = ablage::aus_text(std::string(name), roh, ablage::datei_zeit(pfad));
  if (!n.lesbar) return {std::nullopt, roh_suchen(roh)};
  const auto z = ablage::zerlegen(roh);
  std::optional<std::string> id = z ? kennung_aus_extra(z->kopf.extra) : std::nullopt;
  return {Lokal{std::string(name), std::move(n), std::move(roh), std::move(id)}, std::nullopt};
}

std::vector<std::string> namen(const fs::path& ordner) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) return out;
  for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.starts_with('.') || name.size() < 3 || text::lower_ascii(name.substr(name.size() - 3)) != ".md") continue;
    std::error_code f;
    if (!fs::is_regular_file(it->path(), f)) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());  // UTF-8 byte order is code-point order
  return out;
}

Scan lokal_scannen(const fs::path& ordner) {
  Scan s;
  if (!listbar(ordner)) s.unvollstaendig = true;
  for (const auto& name : namen(ordner)) {
    auto [lokal, id] = datei_lesen(ordner, name);
    if (!lokal) {
      if (id == NICHT_LESBAR) {
        s.unvollstaendig = true;
      } else if (id) {
        s.gesperrt.insert(*id);
      }
      continue;
    }
    if (!lokal->cloud_id) {
      s.ohne_id.push_back(std::move(*lokal));
    } else if (s.mit_id.contains(*lokal->cloud_id)) {
      s.doppelt.push_back(std::move(*lokal));
    } else {
      const std::string cid = *lokal->cloud_id;
      s.mit_id.emplace(cid, std::move(*lokal));
    }
  }
  const fs::path korb = ordner / ablage::PAPIERKORB;
  for (const auto& name : namen(korb)) {
    auto [lokal, id] = datei_lesen(korb, name);
    const std::optional<std::string> cid = lokal ? lokal->cloud_id : id;
    if (cid && *cid != NICHT_LESBAR && !s.korb.contains(*cid)) s.korb.emplace(*cid, name);
  }
  return s;
}

typen::NotizId schreiben_gegen(const fs::path& ordner, const typen::NotizId& id, const std::string& erwartet,
                               const std::function<void(typen::Notiz&)>& aendere, const std::string& cloud_id) {
  ablage::id_pruefen(id);
  const fs::path pfad = ordner / id;
  std::string alt;
  if (auto ec = file_ops::read(pfad, alt)) throw ablage::io_fehler("Notiz nicht lesbar", pfad, ec);
  if (alt != erwartet) throw ablage::AblageFehler(std::string(ablage::GEAENDERT));
  if (!text::is_valid_utf8(alt)) throw ablage::AblageFehler("Datei ist kein UTF-8, wird nicht überschrieben: " + pfad.string());
  const auto z = ablage::zerlegen(alt);
  if (!z || !z->kopf.titel || !z->kopf.prioritaet) throw ablage::AblageFehler(std::string(ablage::UNLESBAR));
  typen::Notiz n = ablage::aus_text(id, alt, ablage::datei_zeit(pfad));
  const std::string titel_vorher = n.titel;
  aendere(n);
  n.id = id;
  std::vector<std::string> extra;
  for (const auto& zeile : z->kopf.extra) {
    if (!kopf_wert(zeile)) extra.push_back(zeile);
  }
  extra.push_back(std::string(KOPF) + ": " + cloud_id);
  const std::string inhalt = ablage::inhalt_bauen(n, extra);
  const fs::path tmp = ablage::temp_schreiben(ordner, inhalt);
  std::string jetzt;
  if (file_ops::read(pfad, jetzt) || jetzt != alt) {
    ablage::sicher_entfernen(tmp);
    throw ablage::AblageFehler(std::string(ablage::GEAENDERT));
  }
  if (auto ec = ablage::mit_wiederholung([&] { return file_ops::rename(tmp, pfad); })) {
    ablage::sicher_entfernen(tmp);
    throw ablage::io_fehler("Ersetzen fehlgeschlagen", pfad, ec);
  }
  if (n.titel == titel_vorher) return id;
  return ablage::umbenennen_nach_titel(ordner, n);
}

typen::NotizId neu_mit_kopf(const fs::path& ordner, const typen::Notiz& n, const std::string& cloud_id) {
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, ordner.string());
  const std::string stamm = ablage::dateiname_stamm(n.titel, ablage::stamm_grenze(ordner));
  const std::string inhalt = ablage::inhalt_bauen(n, {std::string(KOPF) + ": " + cloud_id});
  const fs::path tmp = ablage::temp_schreiben(ordner, inhalt);
  try {
    for (int i = 1; i <= ablage::MAX_VERSUCHE; ++i) {
      const std::string name = ablage::kandidat(stamm, i);
      if (ablage::ohne_ueberschreiben_anlegen(tmp, ordner / name, inhalt)) {
        ablage::sicher_entfernen(tmp);
        return name;
      }
    }
  } catch (...) {
    ablage::sicher_entfernen(tmp);
    throw;
  }
  ablage::sicher_entfernen(tmp);
  throw ablage::AblageFehler("kein freier Dateiname für " + text::repr(stamm));
}

void json_atomar(const fs::path& pfad, const nlohmann::ordered_json& obj) {
  atomar(pfad, json_text::dump(obj, {.ensure_ascii = false}));
}

void bytes_atomar(const fs::path& pfad, std::string_view roh) { atomar(pfad, roh); }

}  // namespace quorvel::sprachnotizen::notizen_cloud
