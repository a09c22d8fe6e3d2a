#include "sessions/sitzung_erkennung/diktatweg.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/logging.h"

namespace quorvel::sitzung_erkennung {

namespace {

logging::Channel& log() { return logging::get("sitzung_erkennung"); }

double stetig() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TuerSperre final : public Nebensperre {
 public:
  explicit TuerSperre(sitzung_steuerung::Nebentuer tuer) : tuer_(std::move(tuer)) {}
  std::shared_ptr<void> versuche() override { return tuer_(0.0); }
  bool besetzt() override { return tuer_(0.0) == nullptr; }

 private:
  sitzung_steuerung::Nebentuer tuer_;
};

}  // namespace

std::shared_ptr<Nebensperre> sperre_ueber(sitzung_steuerung::Nebentuer tuer) {
  if (!tuer) return nullptr;
  return std::make_shared<TuerSperre>(std::move(tuer));
}

DiktatWeg::DiktatWeg(DiktatWegTeile teile) : t_(std::move(teile)) {
  if (!t_.erkenne) throw std::invalid_argument("erkenne fehlt");
  if (!(t_.takt_s > 0.0)) t_.takt_s = 0.05;
  if (!t_.schlafe) t_.schlafe = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  if (!t_.uhr) t_.uhr = stetig;
}

void DiktatWeg::setze_halt(std::function<bool()> halt) {
  std::lock_guard g(m_);
  halt_ = std::move(halt);
}

double DiktatWeg::gewartet_s() const {
  std::lock_guard g(m_);
  return gewartet_s_;
}

bool DiktatWeg::darf_weiter() {
  if (t_.beschaeftigt && t_.beschaeftigt()) return false;
  if (!t_.sperre) return true;
  return !t_.sperre->besetzt();
}

std::shared_ptr<void> DiktatWeg::nimm() {
  const double beginn = t_.uhr();
  std::shared_ptr<void> gehalten;
  if (t_.sperre) {
    for (;;) {
      if ((gehalten = t_.sperre->versuche())) break;
      std::function<bool()> halt;
      {
        std::lock_guard g(m_);
        halt = halt_;
      }
      if (halt && halt()) throw Unterbrochen();
      t_.schlafe(t_.takt_s);
    }
  }
  std::lock_guard g(m_);
  gewartet_s_ = std::max(0.0, t_.uhr() - beginn);
  return gehalten;
}

void DiktatWeg::arbeit() noexcept {
  if (!t_.auf_arbeit) return;
  try {
    t_.auf_arbeit();
  } catch (const std::exception& e) {
    log().error("auf_arbeit hat geworfen: {}", e.what());
  } catch (...) {
    log().error("auf_arbeit hat geworfen");
  }
}

void DiktatWeg::lade() {
  auto gehalten = nimm();
  arbeit();
  if (t_.lade) t_.lade();
}

Json DiktatWeg::operator()(const std::vector<float>& ton) {
  auto gehalten = nimm();
  Antwort antwort;
  try {
    arbeit();
    if (t_.lade) t_.lade();
    Anfrage anfrage;
    anfrage.sprache = t_.sprache ? t_.sprache() : std::string("auto");
    if (t_.prompt) {
      anfrage.initial_prompt = t_.prompt(anfrage.sprache);
      if (anfrage.initial_prompt && anfrage.initial_prompt->empty()) anfrage.initial_prompt.reset();
    }
    antwort = t_.erkenne(ton, anfrage);
  } catch (...) {
    arbeit();
    throw;
  }
  arbeit();
  gehalten.reset();
  if (antwort.segmente.is_array() && !antwort.segmente.empty()) return std::move(antwort.segmente);
  return antwort.text;
}

void binde(ErkennungOptionen& o, std::shared_ptr<DiktatWeg> weg) {
  if (!weg) throw std::invalid_argument("kein Weg");
  o.erkenne = [weg](const std::vector<float>& ton) { return (*weg)(ton); };
  o.darf_weiter = [weg] { return weg->darf_weiter(); };
  o.vor_start = [weg] { weg->lade(); };
  o.halt_an = [weg](std::function<bool()> halt) { weg->setze_halt(std::move(halt)); };
  o.wartezeit_s = [weg] { return weg->gewartet_s(); };
}

std::shared_ptr<DiktatWeg> weg_fuer_steuerung(sitzung_steuerung::Erkennung erkenne, sitzung_steuerung::Nebentuer tuer,
                                              Diktatlage lage) {
  if (!erkenne) throw std::invalid_argument("erkenne fehlt");
  DiktatWegTeile t;
  // The controller's recognition goes through the dictation's own call with
  // a throw-away state, so loop detection works as for a dictation and no
  // retry is counted for the user's dictation; it answers text only. The
  // dictionary's prompt goes along where the controller takes one.
  if (lage.erkenne) {
    t.erkenne = [erkenne = std::move(lage.erkenne)](const std::vector<float>& ton, const Anfrage& a) {
      return Antwort{erkenne(ton, a.sprache, a.initial_prompt), nullptr};
    };
    t.prompt = std::move(lage.prompt);
  } else {
    t.erkenne = [erkenne = std::move(erkenne)](const std::vector<float>& ton, const Anfrage& a) {
      return Antwort{erkenne(ton, a.sprache), nullptr};
    };
  }
  t.lade = std::move(lage.lade);
  t.sprache = std::move(lage.sprache);
  t.beschaeftigt = std::move(lage.beschaeftigt);
  t.auf_arbeit = std::move(lage.auf_arbeit);
  t.sperre = sperre_ueber(std::move(tuer));
  return std::make_shared<DiktatWeg>(std::move(t));
}

}  // namespace quorvel::sitzung_erkennung
