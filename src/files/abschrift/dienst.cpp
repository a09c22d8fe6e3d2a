#include "files/abschrift/dienst.h"

#include "core/logging.h"

#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace quorvel::abschrift::dienst {

namespace {

void log_fehler(const char* was, const std::exception* e) {
  logging::get("quorvel.abschrift").error("{} hat geworfen ({})", was, e ? typeid(*e).name() : "unbekannt");
}

}  // namespace

const T& NICHT_BEREIT() {
  static const T t("abschrift.m.nichtBereit",
                   "Die Spracherkennung ist noch nicht bereit. Versuche es in einem Moment noch einmal.");
  return t;
}

Dienst::Dienst() : a_(std::make_shared<const Anbieter>()) {}

void Dienst::aendere(const std::function<void(Anbieter&)>& aenderung) {
  auto alt = a_.load();
  for (;;) {
    Anbieter neu = *alt;
    aenderung(neu);
    auto teil = std::make_shared<const Anbieter>(std::move(neu));
    if (a_.compare_exchange_weak(alt, teil)) return;
  }
}

std::pair<bool, T> Dienst::pruefe_bereit() const {
  const auto a = anbieter();
  if (!a->weg || !a->basis) return {false, NICHT_BEREIT()};
  if (!a->bereit) return {true, T()};
  try {
    auto [ok, grund] = a->bereit();
    return {ok, grund};
  } catch (const std::exception& e) {
    log_fehler("bereit", &e);
  } catch (...) {
    log_fehler("bereit", nullptr);
  }
  return {false, NICHT_BEREIT()};
}

std::optional<double> Dienst::schaetzung_s(std::optional<double> dauer_s) const {
  if (!dauer_s || !(*dauer_s > 0)) return std::nullopt;
  const auto a = anbieter();
  double faktor = FAKTOR;
  if (a->faktor) {
    try {
      const auto f = a->faktor();
      if (!f) throw std::invalid_argument("kein Faktor");
      faktor = *f;
    } catch (const std::exception& e) {
      log_fehler("faktor", &e);
    } catch (...) {
      log_fehler("faktor", nullptr);
    }
  }
  return *dauer_s * std::max(FAKTOR_MIN, faktor);
}

std::optional<Json> Dienst::pruefe_modell(std::optional<double> dauer_s, std::optional<std::int64_t> groesse,
                                          bool hat_video) const {
  const auto a = anbieter();
  if (!a->modell_pruefung) return std::nullopt;
  Json info = Json::object();
  if (dauer_s) info["dauer_s"] = *dauer_s;
  if (groesse) info["bytes"] = *groesse;
  info["hat_video"] = hat_video;
  try {
    Json r = a->modell_pruefung(info);
    if (r.is_object()) return r;
  } catch (const std::exception& e) {
    log_fehler("modell_pruefung", &e);
  } catch (...) {
    log_fehler("modell_pruefung", nullptr);
  }
  return std::nullopt;
}

std::filesystem::path Dienst::sitzungen_ordner() const {
  const auto a = anbieter();
  if (!a->basis) throw std::runtime_error("kein Sitzungsordner");
  return a->basis();
}

void Dienst::melde_fertig(const std::string& kennung) const noexcept {
  try {
    const auto a = anbieter();
    if (a->fertig) a->fertig(kennung);
  } catch (const std::exception& e) {
    log_fehler("fertig", &e);
  } catch (...) {
    log_fehler("fertig", nullptr);
  }
}

Dienst& dienst() {
  static Dienst d;
  return d;
}

}  // namespace quorvel::abschrift::dienst
