#include "dictation/injection/injector/bilanz.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::injector {
namespace {

struct Bilanzstand {
  std::mutex sperre;
  std::shared_ptr<Zustellbilanz> bilanz = std::make_shared<Zustellbilanz>();
  std::string letzter_ausfall;
};

Bilanzstand& bilanzstand() {
  static Bilanzstand s;
  return s;
}

void ersetze(std::string& text, const std::string& platz, const std::string& wert) {
  for (auto at = text.find(platz); at != std::string::npos; at = text.find(platz, at + wert.size())) {
    text.replace(at, platz.size(), wert);
  }
}

std::string fehlmeldung(std::string vorlage, const Zustellbilanz& bilanz) {
  ersetze(vorlage, "{ist}", std::to_string(bilanz.ist.load()));
  ersetze(vorlage, "{soll}", std::to_string(bilanz.soll.load()));
  return vorlage;
}

}  // namespace

void Zustellbilanz::gefordert(std::int64_t n) { soll += std::max<std::int64_t>(0, n); }
void Zustellbilanz::zugestellt(std::int64_t n) { ist += std::max<std::int64_t>(0, n); }
std::int64_t Zustellbilanz::fehlend() const {
  return std::max<std::int64_t>(0, soll.load() - ist.load());
}
bool Zustellbilanz::stimmt() const { return fehlend() == 0; }

std::string Zustellbilanz::text() const {
  return "Zustellbilanz(" + std::to_string(ist.load()) + "/" + std::to_string(soll.load()) + ")";
}

std::shared_ptr<Zustellbilanz> _bilanz() {
  auto& s = bilanzstand();
  std::lock_guard guard(s.sperre);
  return s.bilanz;
}

std::shared_ptr<Zustellbilanz> _neue_bilanz(const std::string& grund) {
  auto neu = std::make_shared<Zustellbilanz>();
  std::shared_ptr<Zustellbilanz> alt;
  {
    auto& s = bilanzstand();
    std::lock_guard guard(s.sperre);
    alt = std::exchange(s.bilanz, neu);
    s.letzter_ausfall.clear();
  }
  if (alt && alt->soll > 0 && !alt->geprueft) {
    protokoll_zeile("BILANZ NIE ABGERECHNET" + (grund.empty() ? "" : " (" + grund + ")") + ": " +
                    alt->text() + ", " + std::to_string(alt->fehlend()) +
                    " Zeichen offen - eine neue Zustellung hat sie ersetzt");
  }
  return neu;
}

void _merke_ausfall(const std::string& grund) {
  auto& s = bilanzstand();
  std::lock_guard guard(s.sperre);
  if (s.letzter_ausfall.empty()) s.letzter_ausfall = grund;
}

std::string _letzter_ausfall() {
  auto& s = bilanzstand();
  std::lock_guard guard(s.sperre);
  return s.letzter_ausfall;
}

std::string _ausfalltext(const std::string& status) {
  if (status == PUMPT_RECHTE) {
    _merke_ausfall(GRUND_RECHTE);
    return "Zielfenster laeuft mit hoeheren Rechten, Eingaben verworfen";
  }
  return "Zielfenster holt nichts ab";
}

void Zustellausgang::_blockiere(const std::string& grund_) {
  blocked = true;
  grund = grund_;
}

std::int64_t Zustellausgang::_pruefe_bilanz() {
  bilanz->geprueft = true;
  const std::int64_t fehlend = bilanz->fehlend();
  const std::string offen = std::to_string(fehlend);
  if (_salat) {
    protokoll_zeile("BILANZ: Salat-Riegel, " + offen +
                    " Zeichen bewusst nicht geschrieben - die Meldung bleibt stehen");
    return fehlend;
  }
  if (_kein_ziel && _rest_in_ablage) {
    meldung.clear();
    protokoll_zeile("BILANZ: kein Einfuegeziel, " + offen +
                    " Zeichen liegen zum Einfuegen bereit - gemeldet wird '" + grund + "'");
    return fehlend;
  }
  if (fehlend == 0) {
    meldung.clear();
    return 0;
  }
  if (grund == GRUND_PASSWORTFELD) {
    protokoll_zeile("BILANZ: Passwortfeld-Schutz, " + offen + " Zeichen bewusst nicht geschrieben");
    return fehlend;
  }
  if (abweichung && abweichung->genommen.empty()) {
    meldung.clear();
    _blockiere(_rest_in_ablage ? GRUND_ZWISCHENABLAGE : GRUND_STRENG);
    protokoll_zeile("BILANZ: Zwangsmodus, " + offen +
                    " Zeichen NICHT auf einem anderen Weg ausgegeben (gewaehlt=" +
                    abweichung->gewaehlt + ", grund=" + abweichung->grund +
                    (_rest_in_ablage ? ", Rest liegt zum Einfuegen in der Zwischenablage" : "") +
                    ")");
    return fehlend;
  }
  const std::string ursache = _letzter_ausfall();
  meldung = fehlmeldung(ursache == GRUND_RECHTE ? MELDUNG_RECHTE : MELDUNG_UNVOLLSTAENDIG, *bilanz);
  protokoll_zeile("BILANZ: nur " + std::to_string(bilanz->ist.load()) + " von " +
                  std::to_string(bilanz->soll.load()) + " Zeichen bestaetigt zugestellt, " + offen +
                  " fehlen" + (ursache.empty() ? "" : " (Grund: " + ursache + ")"));
  protokoll_zeile("meldung: " + meldung);
  if (ursache == GRUND_RECHTE) {
    _blockiere(GRUND_RECHTE);
  } else if (!blocked) {
    _blockiere(_rest_in_ablage ? GRUND_ZWISCHENABLAGE : GRUND_GESCHEITERT);
  }
  return fehlend;
}

}  // namespace quorvel::injector
