#include "dictation/triggers/zuhoeren/anschluss/empfang.h"

#include <algorithm>

#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"

namespace quorvel::zuhoeren {
namespace {

std::optional<std::string> art_von(const QString& name) {
  const std::string n = name.toStdString();
  for (const auto& [taste, art] : TASTEN) {
    if (taste == n) return art;
  }
  return std::nullopt;
}

}  // namespace

Empfang::Empfang(Gastgeber& host, Zuhoeren& kern) : host_(host), kern_(kern) {
  postfach_->ziel = this;
  connect(this, &Empfang::_gemeldet, this, &Empfang::_meldung);
}

Empfang::~Empfang() {
  std::lock_guard l(postfach_->sperre);
  postfach_->ziel = nullptr;
}

Melde Empfang::melde_rueckruf() {
  return [postfach = postfach_](const std::string& art, const std::string& wert) {
    std::lock_guard l(postfach->sperre);
    if (postfach->ziel != nullptr) postfach->ziel->melde(art, wert);
  };
}

void Empfang::melde(const std::string& art, const std::string& wert) {
  if (art != "fehler") return;
  Q_EMIT _gemeldet(QString::fromStdString(art), QString::fromStdString(wert));
}

void Empfang::_meldung(const QString& art, const QString& wert) {
  const std::string code = wert.toStdString();
  if (art != "fehler" || std::find(FEHLERCODES.begin(), FEHLERCODES.end(), code) == FEHLERCODES.end()) return;
  _hinweis(host_, "zuhoeren.err_" + code);
}

void Empfang::klang(int nummer) {
  try {
    const auto beep = host_.einstellung("beep", true);
    if (beep.is_boolean() && !beep.get<bool>()) return;
    host_.play(nummer);
  } catch (...) {
  }
}

void Empfang::gedrueckt(const QString& name) {
  const auto art = art_von(name);
  if (!art) return;
  const std::string vorher = kern_.zustand();
  // A press during a run always goes through, so a run can be stopped while
  // dictation is paused.
  if (vorher == "aus" && !_darf(host_)) return;
  kern_.taste(*art, true);
  const std::string nachher = kern_.zustand();
  if (nachher == vorher) return;
  if (nachher == "hoert") {
    klang(0);
    _hinweis(host_, "zuhoeren.an_" + *art);
  } else {
    klang(1);
    _hinweis(host_, "zuhoeren.aus");
  }
}

void Empfang::losgelassen(const QString& name) {
  const auto art = art_von(name);
  if (!art) return;
  const std::string vorher = kern_.zustand();
  kern_.taste(*art, false);
  if (kern_.zustand() != vorher) klang(1);
}

}  // namespace quorvel::zuhoeren
