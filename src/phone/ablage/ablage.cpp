#include "phone/ablage/ablage.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "phone/handy/schluessel.h"

namespace quorvel::handy::ablage {
namespace fs = std::filesystem;
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool gueltige_kennung(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return ascii_alnum(c) || c == '-'; });
}

bool gueltige_endung(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), ascii_alnum); }

// Whether `kind` lies inside `ordner` at any depth (both already resolved).
bool liegt_in(const fs::path& kind, const fs::path& ordner) {
  auto k = kind.begin();
  for (auto o = ordner.begin(); o != ordner.end(); ++o, ++k) {
    if (o->empty() && std::next(o) == ordner.end()) break;  // a trailing separator
    if (k == kind.end() || *k != *o) return false;
  }
  return k != kind.end();
}

void audio_entfernen(const fs::path& datei) noexcept {
  try {
    file_ops::remove(datei);
  } catch (...) {
    // The failure that brought us here is what the caller hears about.
  }
}

}  // namespace

std::string text_von(const Eintrag& e, const char* schluessel) {
  const auto it = e.find(schluessel);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string als_text(const std::vector<Eintrag>& liste) {
  if (liste.empty()) return "[]";
  return json_text::dump(Eintrag(liste),
                         {.indent = 1, .ensure_ascii = false, .item_separator = ",", .key_separator = ": "});
}

Ablage::Ablage(const fs::path& basis, std::function<std::int64_t()> jetzt_ms)
    : ordner_(schluessel::handy_ordner(basis)),
      ton_(ordner_ / TON_ORDNER),
      pfad_(ordner_ / NOTIZEN_DATEI),
      jetzt_ms_(std::move(jetzt_ms)) {
  auto liste = std::make_shared<Liste>();
  std::string inhalt;
  const std::error_code ec = file_ops::read(pfad_, inhalt);
  if (ec != std::errc::no_such_file_or_directory) {
    bool gut = !ec;
    if (gut) {
      const Eintrag wert = json_text::parse_or_discarded(inhalt);
      // Only a list of objects is a list of notes; anything else would lose
      // its entries at the next write, so it is set aside like a broken file.
      gut = wert.is_array() && std::all_of(wert.begin(), wert.end(), [](const Eintrag& e) { return e.is_object(); });
      if (gut) liste->assign(wert.begin(), wert.end());
    }
    if (!gut) beiseite_legen();
  }
  eintraege_.store(std::move(liste));
}

std::int64_t Ablage::jetzt() const {
  if (jetzt_ms_) return jetzt_ms_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Ablage::beiseite_legen() {
  const auto sekunden = jetzt() / 1000;
  // A counter after the seconds: an earlier damaged list set aside in the
  // same second is never replaced.
  for (int nr = 0; nr < 1000; ++nr) {
    const std::string name = "notizen.kaputt-" + std::to_string(sekunden) + (nr ? "-" + std::to_string(nr) : "") +
                             ".json";
    const std::error_code ec = file_ops::rename_no_replace(pfad_, ordner_ / name);
    if (!ec) {
      kaputt_offen_ = false;
      return;
    }
    if (ec != std::errc::file_exists) break;
  }
  kaputt_offen_ = true;
}

void Ablage::schreibe(const Liste& liste) {
  if (kaputt_offen_) {
    beiseite_legen();
    if (kaputt_offen_) {
      throw std::system_error(std::make_error_code(std::errc::file_exists),
                              "[handy] beschaedigte Notizliste liegt noch im Weg");
    }
  }
  schluessel::schreibe_atomar(pfad_, als_text(liste));
}

std::optional<Eintrag> Ablage::suche(const Liste& liste, const std::string& notiz_id) const {
  for (const auto& e : liste) {
    const auto it = e.find("notiz_id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == notiz_id) return e;
  }
  return std::nullopt;
}

std::vector<Eintrag> Ablage::liste() const { return *schnappschuss(); }

std::optional<Eintrag> Ablage::finde(const std::string& notiz_id) const { return suche(*schnappschuss(), notiz_id); }

std::optional<Eintrag> Ablage::reservieren(std::unique_lock<std::mutex>& lock, const std::string& notiz_id) {
  while (true) {
    if (auto alt = suche(*schnappschuss(), notiz_id)) return alt;
    if (!in_arbeit_.contains(notiz_id)) break;
    frei_.wait(lock);
  }
  in_arbeit_.insert(notiz_id);
  return std::nullopt;
}

void Ablage::freigeben(const std::string& notiz_id) {
  {
    std::lock_guard lock(schreib_);
    in_arbeit_.erase(notiz_id);
  }
  frei_.notify_all();
}

std::pair<Eintrag, bool> Ablage::anhaengen(const std::string& notiz_id, Eintrag eintrag,
                                           const std::optional<fs::path>& audio_datei) {
  std::unique_lock lock(schreib_);
  auto neu = std::make_shared<Liste>(*schnappschuss());
  neu->push_back(eintrag);
  try {
    schreibe(*neu);
  } catch (...) {
    if (audio_datei) audio_entfernen(*audio_datei);
    in_arbeit_.erase(notiz_id);
    lock.unlock();
    frei_.notify_all();
    throw;
  }
  eintraege_.store(std::move(neu));
  in_arbeit_.erase(notiz_id);
  lock.unlock();
  frei_.notify_all();
  return {std::move(eintrag), true};
}

std::pair<Eintrag, bool> Ablage::lege_ab(const umschlag::Kopf& kopf, const std::string& geraet_name,
                                         std::string_view audio) {
  // The id comes from outside; only the canonical form may name a file.
  if (!umschlag::ist_uuid4(kopf.notiz_id)) throw umschlag::UmschlagFormat("notiz_id ungueltig");
  const std::string name = kopf.notiz_id + "." + kopf.endung();
  {
    std::unique_lock lock(schreib_);
    if (auto alt = reservieren(lock, kopf.notiz_id)) {
      if (text_von(*alt, "geraet_id") != kopf.geraet_id || !alt->contains("geraet_id")) {
        throw umschlag::UmschlagFormat("notiz_id gehoert einem anderen Geraet");
      }
      return {std::move(*alt), false};
    }
  }
  const fs::path datei = ton_ / name;
  try {
    schluessel::schreibe_atomar(datei, audio);
  } catch (...) {
    freigeben(kopf.notiz_id);
    throw;
  }
  Eintrag e;
  e["notiz_id"] = kopf.notiz_id;
  e["geraet_id"] = kopf.geraet_id;
  e["geraet_name"] = geraet_name;
  e["erstellt"] = kopf.erstellt;
  e["dauer_ms"] = kopf.dauer_ms;
  e["mime"] = kopf.mime;
  e["datei"] = std::string(TON_ORDNER) + "/" + name;
  e["angekommen"] = jetzt();
  e["status"] = WARTET;
  e["text"] = "";
  return anhaengen(kopf.notiz_id, std::move(e), datei);
}

std::pair<Eintrag, bool> Ablage::lege_ab_frei(const FreieNotiz& n) {
  if (!gueltige_kennung(n.notiz_id) || (n.audio && !gueltige_endung(n.endung))) {
    throw std::invalid_argument("Kennung oder Endung ungueltig");
  }
  {
    std::unique_lock lock(schreib_);
    if (auto alt = reservieren(lock, n.notiz_id)) return {std::move(*alt), false};
  }
  std::optional<fs::path> datei;
  std::string name;
  if (n.audio) {
    name = n.notiz_id + "." + n.endung;
    datei = ton_ / name;
    try {
      schluessel::schreibe_atomar(*datei, *n.audio);
    } catch (...) {
      freigeben(n.notiz_id);
      throw;
    }
  }
  Eintrag e;
  e["notiz_id"] = n.notiz_id;
  e["geraet_id"] = n.quelle;
  e["geraet_name"] = n.quelle_name;
  e["quelle"] = n.quelle;
  e["erstellt"] = n.erstellt_ms;
  e["dauer_ms"] = n.dauer_ms;
  e["mime"] = n.mime;
  e["datei"] = datei ? std::string(TON_ORDNER) + "/" + name : std::string();
  e["angekommen"] = jetzt();
  e["status"] = datei ? WARTET : FERTIG;
  e["text"] = datei ? std::string() : n.text;
  if (!datei) {
    e["text_roh"] = n.text;
    e["abgeschrieben"] = jetzt();
  }
  return anhaengen(n.notiz_id, std::move(e), datei);
}

std::optional<Eintrag> Ablage::aktualisiere(const std::string& notiz_id, const Eintrag& felder) {
  std::lock_guard lock(schreib_);
  const auto alt = schnappschuss();
  auto neu = std::make_shared<Liste>(*alt);
  for (auto& e : *neu) {
    const auto it = e.find("notiz_id");
    if (it == e.end() || !it->is_string() || it->get_ref<const std::string&>() != notiz_id) continue;
    for (const auto& [k, v] : felder.items()) e[k] = v;
    Eintrag ergebnis = e;
    schreibe(*neu);
    eintraege_.store(std::move(neu));
    return ergebnis;
  }
  return std::nullopt;
}

bool Ablage::loesche(const std::string& notiz_id) {
  std::lock_guard lock(schreib_);
  const auto alt_liste = schnappschuss();
  const auto alt = suche(*alt_liste, notiz_id);
  if (!alt) return false;
  auto neu = std::make_shared<Liste>();
  for (const auto& e : *alt_liste) {
    if (text_von(e, "notiz_id") != notiz_id || !e.contains("notiz_id")) neu->push_back(e);
  }
  schreibe(*neu);
  eintraege_.store(std::move(neu));
  const std::string datei = text_von(*alt, "datei");
  if (datei.empty()) return true;
  std::error_code ec;
  const fs::path ziel = fs::weakly_canonical(ordner_ / fs::path(datei), ec);
  if (ec) return true;
  const fs::path ton = fs::weakly_canonical(ton_, ec);
  if (ec || !liegt_in(ziel, ton)) return true;
  audio_entfernen(ziel);
  return true;
}

}  // namespace quorvel::handy::ablage
