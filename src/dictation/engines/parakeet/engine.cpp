#include "dictation/engines/parakeet/engine.h"

#include <algorithm>

#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/parakeet/dateien.h"
#include "dictation/engines/parakeet/fehler.h"
#include "dictation/engines/parakeet/konstanten.h"
#include "dictation/engines/parakeet/stuecke.h"

namespace quorvel::parakeet {

namespace {

std::string oder(const std::optional<std::string>& wert, const std::string& ersatz) {
  return wert && !wert->empty() ? *wert : ersatz;
}

int threads_aus(std::optional<int> gewuenscht) {
  int n = gewuenscht.value_or(0);
  if (n == 0) {
    try {
      n = engines::thread_count();
    } catch (...) {
      n = 4;
    }
  }
  return std::max(1, n);
}

// Well-formed exactly when decoding and encoding again changes nothing.
bool gueltiges_utf8(const std::string& s) { return text::to_utf8(text::from_utf8(s)) == s; }

}  // namespace

std::string pruefe(const Antwort& ergebnis) {
  if (!ergebnis.text) {
    return {};
  }
  if (!gueltiges_utf8(*ergebnis.text)) {
    throw Unbrauchbar("Die zweite Spracherkennung lieferte kein Ergebnis, mit dem sich arbeiten lässt (Bytefolge ohne gültiges UTF-8).");
  }
  return std::string(text::strip_utf8(*ergebnis.text));
}

namespace {

// Runs on the load thread with copies of what it needs: an abandoned run
// may outlive the engine.
std::shared_ptr<Modell> baue(const Runner& runner, const std::string& laufzeit_dir, const LadeAuftrag& auftrag) {
  laufzeit_einhaengen(laufzeit_dir);
  try {
    runner.laufzeit();
  } catch (const std::exception& e) {
    std::throw_with_nested(LaufzeitFehlt("Die Rechenbibliothek der zweiten Spracherkennung fehlt (" +
                                         engines::fehlerart(e) + ": " + e.what() + ")."));
  }
  return runner.laden(auftrag);
}

// The run takes the model when it begins: a stop before that leaves none.
// A stop after it ends the computation through the run's mark.
std::vector<std::string> erkenne_alle(const ModellZelle& zelle, std::span<const float> audio,
                                      const std::vector<Grenze>& grenzen, Abbruch& abbruch) {
  auto modell = zelle->load();
  if (!modell) {
    throw Abgebrochen("Die zweite Spracherkennung wurde beendet.");
  }
  std::vector<std::string> texte;
  for (auto [a, b] : grenzen) {
    texte.push_back(pruefe(modell->erkenne(audio.subspan(a, b - a), ABTASTRATE, abbruch)));
  }
  return texte;
}

}  // namespace

ParakeetEngine::ParakeetEngine(const ParakeetArgs& args, Runner runner)
    : modell_dir_(oder(args.modell_dir, "")),
      laufzeit_dir_(oder(args.laufzeit_dir, "")),
      language_(oder(args.language, "de")),
      quantisierung_(oder(args.quantisierung, "int8")),
      beam_size_(args.beam_size.value_or(0) == 0 ? 5 : *args.beam_size),
      cpu_threads_(threads_aus(args.cpu_threads)),
      runner_(std::move(runner)) {}

std::pair<long, AbbruchMarke> ParakeetEngine::_lauf_anmelden() {
  auto marke = std::make_shared<Abbruch>();
  std::lock_guard lock(_zustand);
  _laeufe.insert(marke);
  return {_gen, marke};
}

void ParakeetEngine::_lauf_abmelden(const AbbruchMarke& abbruch) {
  std::lock_guard lock(_zustand);
  _laeufe.erase(abbruch);
}

void ParakeetEngine::_kaputt_werfen() const { throw KeineAntwort(*_kaputt.load()); }

void ParakeetEngine::ensure_loaded() {
  if (_kaputt.load()) {
    _kaputt_werfen();
  }
  if (loaded()) {
    return;
  }
  std::lock_guard laden(_load_lock);
  if (_kaputt.load()) {
    _kaputt_werfen();
  }
  if (loaded()) {
    return;
  }
  _laden();
}

void ParakeetEngine::_laden() {
  auto fehlt = fehlende_dateien(modell_dir_);
  if (!fehlt.empty()) {
    std::string namen;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, fehlt.size()); ++i) {
      namen += (i ? ", " : "") + fehlt[i];
    }
    throw ModellFehlt("Das Modell der zweiten Spracherkennung ist nicht vollständig (es fehlt: " + namen + ").");
  }
  auto [marke, abbruch] = _lauf_anmelden();
  std::shared_ptr<Modell> neu;
  try {
    LadeAuftrag auftrag{std::string(MODELL_NAME), modell_dir_, quantisierung_, cpu_threads_, 1};
    neu = mit_frist_wert<std::shared_ptr<Modell>>(
        [runner = runner_, dir = laufzeit_dir_, auftrag] { return baue(runner, dir, auftrag); }, LADEN_HOECHSTENS_S,
        "laden", abbruch);
  } catch (const KeineAntwort& e) {
    _lauf_abmelden(abbruch);
    _kaputt.store(std::make_shared<const std::string>(e.what()));
    throw;
  } catch (const Abgebrochen&) {
    _lauf_abmelden(abbruch);
    return;
  } catch (...) {
    _lauf_abmelden(abbruch);
    throw;
  }
  _lauf_abmelden(abbruch);
  bool angenommen = false;
  {
    std::lock_guard lock(_zustand);
    if (_gen == marke) {
      _model->store(neu);
      angenommen = true;
    }
  }
  if (!angenommen) {
    neu.reset();
    engines::sammeln();
  }
}

std::string ParakeetEngine::_sprache(const std::optional<std::string>& language) const {
  std::string wert = language ? *language : language_;
  return wert == "auto" ? std::string() : wert;
}

std::pair<std::string, std::optional<std::string>> ParakeetEngine::transcribe(std::span<const float> audio,
                                                                              const recogniser::Aufruf& aufruf) {
  ensure_loaded();
  if (audio.empty()) {
    return {"", _sprache(aufruf.language)};
  }
  // Shared with the run: an abandoned run may still read it after we return.
  auto pegel = std::make_shared<const std::vector<float>>(engines::normalisiere_pegel(audio));
  auto grenzen = stuecke(*pegel);
  double dauer_s = static_cast<double>(pegel->size()) / ABTASTRATE;
  double frist = std::min(ERKENNEN_HOECHSTENS_S, ERKENNEN_GRUND_S + ERKENNEN_JE_SEKUNDE * dauer_s);
  auto abbruch = _lauf_anmelden().second;
  std::vector<std::string> texte;
  try {
    texte = mit_frist_wert<std::vector<std::string>>(
        [zelle = _model, pegel, grenzen, abbruch] { return erkenne_alle(zelle, *pegel, grenzen, *abbruch); }, frist,
        "erkennen", abbruch);
  } catch (const KeineAntwort& e) {
    _lauf_abmelden(abbruch);
    _kaputt.store(std::make_shared<const std::string>(e.what()));
    {
      std::lock_guard lock(_zustand);
      _model->store(nullptr);
    }
    throw;
  } catch (...) {
    _lauf_abmelden(abbruch);
    throw;
  }
  _lauf_abmelden(abbruch);
  std::string text;
  for (const auto& t : texte) {
    if (!t.empty()) {
      text += (text.empty() ? "" : " ") + t;
    }
  }
  return {std::string(text::strip_utf8(text)), _sprache(aufruf.language)};
}

void ParakeetEngine::stop() noexcept {
  std::set<AbbruchMarke> marken;
  {
    std::lock_guard lock(_zustand);
    ++_gen;
    _model->store(nullptr);
    marken.swap(_laeufe);
  }
  for (const auto& m : marken) {
    m->setzen();
  }
  engines::sammeln();
}

}  // namespace quorvel::parakeet
