#pragma once

#include "notes/sprachnotizen/ablage.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// An in-memory note store for the service tests: notes named after their
// titles, a trash, counted accesses and a switch that makes storing fail.
namespace quorvel::sprachnotizen::testdienst {

using ablage::AblageFehler;
using typen::Notiz;
using typen::NotizId;

class AblageAttrappe final : public ablage::Ablage {
 public:
  enum class Fehler { KEINER, ABLAGE, SYSTEM };

  std::vector<Notiz> lesen(const std::filesystem::path&) override {
    std::lock_guard l(m);
    ++zugriffe;
    return notizen;
  }
  Notiz aendern(const std::filesystem::path&, const NotizId& id, const ablage::Aenderung& a) override {
    std::lock_guard l(m);
    ++zugriffe;
    if (fremd_geaendert) throw AblageFehler("Notiz wurde gerade woanders geändert");
    Notiz& n = finden(id);
    Notiz kopie = n;
    a(kopie);
    kopie.id = n.id;
    kopie.lesbar = n.lesbar;
    n = kopie;
    return n;
  }
  NotizId aendern_und_umbenennen(const std::filesystem::path& o, const NotizId& id,
                                 const ablage::Aenderung& a) override {
    Notiz n = aendern(o, id, a);
    std::lock_guard l(m);
    finden(id).id = n.titel + ".md";
    return n.titel + ".md";
  }
  NotizId in_papierkorb(const std::filesystem::path&, const NotizId& id) override {
    std::lock_guard l(m);
    ++zugriffe;
    Notiz n = finden(id);
    std::erase_if(notizen, [&](const Notiz& x) { return x.id == id; });
    korb.push_back(n);
    return id + " ~1";
  }
  NotizId aus_papierkorb(const std::filesystem::path&, const NotizId& im_korb) override {
    std::lock_guard l(m);
    ++zugriffe;
    for (auto it = korb.begin(); it != korb.end(); ++it) {
      if (it->id + " ~1" != im_korb) continue;
      Notiz n = *it;
      korb.erase(it);
      if (vorhanden(n.id)) n.id = n.titel + " (2).md";
      notizen.push_back(n);
      return n.id;
    }
    throw AblageFehler("Nicht im Papierkorb: " + im_korb);
  }
  Notiz neu(const std::string& titel, typen::Prioritaet p, typen::Quelle q, const std::string& text) override {
    return Notiz{"", titel, p, typen::Status::OFFEN, q, "2026-12-31T12:00:00+01:00", text};
  }
  NotizId speichern_neu(const std::filesystem::path&, const Notiz& n) override {
    std::lock_guard l(m);
    ++zugriffe;
    if (fehler == Fehler::ABLAGE) throw AblageFehler("Der Notizordner ist nicht beschreibbar");
    if (fehler == Fehler::SYSTEM) throw std::system_error(std::make_error_code(std::errc::read_only_file_system), "Schreiben");
    Notiz neu = n;
    neu.id = n.titel + ".md";
    notizen.push_back(neu);
    return neu.id;
  }

  Notiz* gefunden(const NotizId& id) {
    for (auto& n : notizen) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }

  std::mutex m;
  std::vector<Notiz> notizen;
  std::vector<Notiz> korb;
  int zugriffe = 0;
  bool fremd_geaendert = false;
  Fehler fehler = Fehler::KEINER;

 private:
  bool vorhanden(const NotizId& id) const {
    for (const auto& n : notizen) {
      if (n.id == id) return true;
    }
    return false;
  }
  Notiz& finden(const NotizId& id) {
    if (auto* n = gefunden(id)) return *n;
    throw AblageFehler("Notiz nicht mehr da");
  }
};

inline Notiz notiz(const std::string& titel, const std::string& text = "") {
  return Notiz{titel + ".md", titel, typen::Prioritaet::ZWEI, typen::Status::OFFEN, typen::Quelle::SPRACHE,
               "2026-11-12T21:30:00+01:00", text};
}

}  // namespace quorvel::sprachnotizen::testdienst
