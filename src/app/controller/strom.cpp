// The piecewise road: a finished recording recognised piece by piece at its
// speech pauses, each portion into the partial store first and then to the
// output, and a close-out that says exactly what reached the window. The
// recognition lock is taken per piece, so a long dictation never holds it
// for its whole length.
#include <fmt/format.h>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/diktat/ausgabeweg.h"
#include "app/controller/controller.h"
#include "app/engines/engine_laden.h"
#include "app/diktat/diktatweg_pruefungen.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/diktat/strom_ausgabe.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/guards/speech_guard.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "dictation/injection/zustellnachweis.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "models/perf_governor.h"

namespace quorvel::controller {
namespace {

// A capture's tries at the recognition lock.
constexpr double ERFASSEN_TAKT_S = 0.05;
// The end-in-silence test of an archive reads at most this much.
constexpr double ENDE_PRUEFEN_S = 30.0;

struct Abschnitt {
  std::optional<diktat::MitlaufStueck> vorab;
  std::size_t ab = 0;
  std::size_t bis = 0;
};

std::string verbunden(const std::vector<std::string>& teile) {
  std::string text;
  for (const auto& teil : teile) text += teil;
  return text;
}

bool leer(std::string_view text) { return text::strip_utf8(text).empty(); }

// The recording as the guards read it: samples in memory, or the archive
// read piece by piece.
class Aufnahme {
 public:
  explicit Aufnahme(const audio::TakeTon& ton) : ton_(ton) {
    if (ton.archiv) {
      archiv_ = dynamic_cast<const aufnahme_speicher::Tonquelle*>(ton.archiv.get());
      if (!archiv_) throw std::invalid_argument("recording store cannot be read in sections");
    }
  }
  std::size_t groesse() const { return archiv_ ? archiv_->laenge() : ton_.ton.size(); }
  std::vector<float> lesen(std::size_t ab, std::size_t bis) const {
    if (archiv_) return archiv_->slice(static_cast<std::int64_t>(ab), static_cast<std::int64_t>(bis));
    return {ton_.ton.begin() + static_cast<std::ptrdiff_t>(ab), ton_.ton.begin() + static_cast<std::ptrdiff_t>(bis)};
  }
  std::optional<std::vector<float>> schneiden(streaming::ChunkPlanner& planner, bool final) const {
    if (archiv_) return planner.next_chunk(*archiv_, final);
    return planner.next_chunk(std::span<const float>(ton_.ton), final);
  }
  speech_guard::Endstille endet_in_stille(const speech_guard::ProbeOptionen& optionen, int sr) const {
    if (!archiv_) return speech_guard::endet_in_stille(ton::Ton(std::span<const float>(ton_.ton)), optionen);
    const auto fenster = static_cast<std::size_t>(ENDE_PRUEFEN_S * sr);
    const auto schwanz = archiv_->view(groesse() > fenster ? groesse() - fenster : 0);
    return speech_guard::endet_in_stille(ton::Ton(schwanz), optionen);
  }
  ton::Ton ganz() const {
    return archiv_ ? ton::Ton(*archiv_) : ton::Ton(std::span<const float>(ton_.ton));
  }

 private:
  const audio::TakeTon& ton_;
  const aufnahme_speicher::Tonquelle* archiv_ = nullptr;
};

std::optional<std::string> leer_schluessel(const std::string& grund) {
  static const std::vector<std::string> GRUENDE{"passwortfeld", "zwischenablage", "gescheitert",
                                                "gefiltert",    "nichts_erkannt", "rechte"};
  if (grund == injector::GRUND_STRENG) return injector::STRENG_TEXT;
  if (std::find(GRUENDE.begin(), GRUENDE.end(), grund) != GRUENDE.end()) return "main.leer." + grund;
  return std::nullopt;
}

}  // namespace

// The run's working state, shared by the piece loop and the close-out.
struct Controller::Stromlauf {
  std::shared_ptr<diktat::Diktatlauf> lauf;
  std::optional<diktat::AusgabeKontext> kontext;
  streaming::ChunkPlanner* planner = nullptr;
  std::unique_ptr<streaming::StreamSession> sitzung;
  std::unique_ptr<diktat::Stromausgabe> stream;
  diktat::SammelAusgabe* sammler = nullptr;
  std::string lang;
  double dauer = 0.0;
  std::vector<std::string> erkannt;
  std::vector<std::string> injected;
  long long lauf_woerter = 0;
  bool einfuegen_offen = true;
  bool capture = false;
  std::stop_token cancelled;
  const ki_voice::Abbruch* abgebrochen = nullptr;
  // Raises the contract's "cancelled" once a capture's caller gave up.
  void abbruch_pruefen() const {
    ki_voice::check_capture_cancelled(capture, cancelled);
    ki_voice::check_capture_cancelled(capture, abgebrochen);
  }
  double comp_s = 0.0;
  double audio_s = 0.0;
  std::int64_t fenster = 0;
};

bool Controller::_stream_append_capped(Stromlauf& s, const std::string& out) {
  if (out.empty()) return true;
  const bool ausgabe_jetzt = s.sammler == nullptr;
  if (!_ausgabe_konto_gueltig(s.kontext, ausgabe_jetzt)) return false;
  // A failure after this may leave part of the text in the window: no
  // blind retry may type it again.
  if (ausgabe_jetzt) s.lauf->ausgabeversuch.store(true);
  if (!s.stream->append(out)) return false;
  s.injected.push_back(out);
  if (s.stream->inj().zustellstatus == "unbestaetigt") {
    s.lauf->ausgabe_unbestaetigt.store(true);
  } else {
    s.lauf->bestaetigt_teile.mit([&](std::vector<std::string>& teile) { teile.push_back(out); });
  }
  return true;
}

void Controller::strom_ablegen(Stromlauf& s, const std::string& text) {
  s.erkannt.push_back(text);
  if (s.capture) return;
  s.lauf->teil_erkannt.mit([&](std::vector<std::string>& teile) { teile.push_back(text); });
  s.lauf_woerter += static_cast<long long>(wortzahl::zaehle(std::string_view(text)));
  _melde_lauf_woerter(s.lauf_woerter);
}

void Controller::_transcribe_streaming(diktat::DiktatTon audio, double dauer,
                                       const std::shared_ptr<diktat::Mitlauf>& mitlauf, bool fliessend) {
  strom_erkennen(std::move(audio), dauer, mitlauf, fliessend, std::nullopt);
}

std::optional<ki_voice::RecognizedText> Controller::_transcribe_streaming(
    diktat::DiktatTon audio, double dauer, const std::shared_ptr<diktat::Mitlauf>& mitlauf, const Erfassen& erfassen) {
  return strom_erkennen(std::move(audio), dauer, mitlauf, false, erfassen);
}

std::optional<ki_voice::RecognizedText> Controller::strom_erkennen(diktat::DiktatTon audio, double dauer,
                                                                   const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                                                                   bool fliessend,
                                                                   const std::optional<Erfassen>& erfassen) {
  Stromlauf s;
  s.lauf = diktatlauf();
  if (!s.lauf || !audio) throw std::logic_error("streamed recognition without a dictation run");
  s.dauer = dauer;
  s.capture = erfassen.has_value();
  if (erfassen) {
    s.cancelled = erfassen->cancelled;
    s.abgebrochen = erfassen->abgebrochen;
  }
  const auto abbruch_pruefen = [&] { s.abbruch_pruefen(); };
  const bool ein_stueck = s.lauf->fliess_ein_stueck.exchange(false);
  s.kontext = _ausgabe_context_holen();
  if (!_ausgabe_konto_gueltig(s.kontext)) return std::nullopt;
  if (s.capture) s.lauf->erkennung_vollstaendig.store(false);
  abbruch_pruefen();

  std::optional<streaming::ChunkPlanner> eigener_planer;
  std::vector<diktat::MitlaufStueck> vorab;
  std::size_t vorab_bis = 0;
  if (mitlauf) {
    mitlauf->stillegen();
    s.planner = &mitlauf->planner();
    vorab = mitlauf->stuecke();
    vorab_bis = s.planner->consumed;
  } else {
    const auto sr = json_wert::als_ganzzahl(config_->get("sample_rate", 16000)).value_or(16000);
    s.planner = &eigener_planer.emplace(sr > 0 ? static_cast<int>(sr) : 16000);
  }
  const int sr = s.planner->sr > 0 ? s.planner->sr : 16000;
  s.sitzung = std::make_unique<streaming::StreamSession>(
      static_cast<std::size_t>(json_wert::als_ganzzahl(config_->get("stream_min_chars", 12)).value_or(12)));

  bool gewaehlt_fliessend = fliessend;
  try {
    gewaehlt_fliessend = _fliessend_einfuegen(dauer);
  } catch (...) {
  }
  const auto inj = text_injector();
  if (s.capture) {
    s.stream = std::make_unique<diktat::CaptureOutput>(*inj);
  } else if (fliessend) {
    // The terms gate the injector was built with: the same acceptance as the
    // controller's own check, through the start's seam.
    if (!inj->_legal_allowed()) throw LegalProofMissing();
    s.stream = std::make_unique<diktat::Fensterstrom>(inj->begin_stream(gewaehlt_fliessend, ziel_hwnd_.get()));
  } else {
    auto lauf = s.lauf;
    // The pill's insertion phase comes right before the one insertion, so
    // that is where a blind retry stops being safe.
    auto sammler = std::make_unique<diktat::SammelAusgabe>(*inj, ziel_hwnd_.get(), _balken_von(),
                                                   [this, lauf](const std::string& phase) {
                                                     lauf->ausgabeversuch.store(true);
                                                     Q_EMIT sig_pill_phase(QString::fromStdString(phase));
                                                   });
    s.sammler = sammler.get();
    s.stream = std::move(sammler);
    verdrahtung::log_zeile("weg",
              "Abschnitte werden gesammelt und am Ende in einem Zug ausgegeben (fliessendes Einfuegen ist nicht "
              "gewaehlt); waehrenddessen zeigt die Pille, wie weit die Erkennung ist");
  }
  s.lang = json_wert::als_text(config_->get("language", "auto"));
  const auto prompt = mitlauf_prompt(s.lang);

  const Aufnahme aufnahme(*audio);
  std::vector<Abschnitt> chunks;
  for (const auto& stueck : vorab) chunks.push_back({stueck, 0, 0});
  std::optional<std::size_t> rest_idx;
  if (ein_stueck && vorab.empty()) {
    if (aufnahme.groesse() > 0) {
      chunks.push_back({std::nullopt, 0, aufnahme.groesse()});
      verdrahtung::log_zeile("weg", fmt::format("fliessend: das Diktat wird in einem Stueck erkannt (kein Mitlauf, unter {:.0f} s) "
                                   "und fliesst danach ins Fenster",
                                   diktat::ABSCHNITTS_PFLICHT_S));
    }
  } else {
    // Only the bounds are kept: a long recording is never held as a list of
    // arrays.
    while (const auto stueck = aufnahme.schneiden(*s.planner, false)) {
      chunks.push_back({std::nullopt, s.planner->consumed - stueck->size(), s.planner->consumed});
    }
    if (const auto rest = aufnahme.schneiden(*s.planner, true); rest && !rest->empty()) {
      rest_idx = chunks.size();
      chunks.push_back({std::nullopt, s.planner->consumed - rest->size(), s.planner->consumed});
    }
  }
  const auto total = static_cast<int>(chunks.size());
  speech_guard::ProbeOptionen probe_optionen;
  probe_optionen.samplerate = sr;
  const auto raum = speech_guard::raummass(aufnahme.ganz(), probe_optionen);

  const bool versatz_ok = diktat::versatz_gilt(vorab, static_cast<std::int64_t>(vorab_bis), aufnahme.groesse());
  if (!vorab.empty()) {
    if (!versatz_ok) verdrahtung::log_zeile("mitlauf", std::string(diktat::VERSATZ_PASST_NICHT));
    verdrahtung::log_zeile("mitlauf", fmt::format("{} von {} Abschnitten lagen beim Loslassen schon fertig vor", vorab.size(), total));
  }

  // A capture keeps its portions apart; the partial store gets its raw
  // piece texts.
  if (!s.capture) s.erkannt = s.lauf->teil_erkannt.get();
  s.lauf_woerter += diktat::lauf_woerter_start(s.erkannt);
  s.lauf->bestaetigt_teile.set({});
  std::string letzter_roh = mitlauf ? mitlauf->werte().letzter_text : std::string();
  const auto melde = [&](int fertig, int gesamt) {
    if (s.sammler) {
      s.sammler->melde(fertig, gesamt);
    } else {
      _balken_von()->anker_abschnitt(fertig, gesamt);
    }
  };
  melde(0, total);

  const auto gueltig = [&] { return _ausgabe_konto_gueltig(s.kontext); };
  // False: the output owner changed and the run ends without its text.
  const auto schleife = [&]() -> bool {
    std::size_t versatz = 0;
    for (int i = 0; i < total; ++i) {
      if (!gueltig()) return false;
      abbruch_pruefen();
      const auto& abschnitt = chunks[static_cast<std::size_t>(i)];
      const auto marke = fmt::format("Abschnitt {}/{}: ", i + 1, total);
      std::string raw;
      recogniser::Segmente segmente;
      double chunk_s = 0.0;
      std::vector<float> samples;
      if (abschnitt.vorab) {
        raw = abschnitt.vorab->roh;
        if (!abschnitt.vorab->sprache.empty()) s.lang = abschnitt.vorab->sprache;
        segmente = abschnitt.vorab->segmente;
        chunk_s = abschnitt.vorab->ton_s;
        s.comp_s += abschnitt.vorab->basis_s;
      } else {
        samples = aufnahme.lesen(abschnitt.ab, abschnitt.bis);
        chunk_s = static_cast<double>(samples.size()) / sr;
        if (rest_idx == static_cast<std::size_t>(i) && s.planner->rest_ist_still(samples)) {
          verdrahtung::log_zeile("mitlauf", fmt::format("Rest ohne Stimme ({:.2f} s), nicht an die Engine gegeben", chunk_s));
        } else {
          const auto balken = _balken_von();
          balken->anker(fenster::BALKEN_ANSTELLEN_DECKEL, balken->sperr_massstab());
          const double warten_seit = uhr().seconds();
          const auto sperre = erkennungssperre(s);
          balken->anker(fenster::BALKEN_MODELL_DECKEL, balken->sperr_massstab());
          abbruch_pruefen();
          const auto eng = engine();
          if (!eng) throw diktat::KeineEngine();
          app_engines::lade_engine_gemessen(*eng, warten_seit, aufnahme_perf_.load().get(), perf_.load().get(), uhr());
          if (!gueltig()) return false;
          abbruch_pruefen();
          balken->anker_abschnitt(i, total);
          const auto erkannt = _erkenne(samples, json_wert::als_text(config_->get("language", "auto")),
                                        {fenster::naht_prompt(prompt, letzter_roh), true, 5, marke});
          raw = erkannt.text;
          if (erkannt.language) s.lang = *erkannt.language;
          segmente = erkannt.segmente;
          s.comp_s += erkannt.basis;
        }
      }
      if (!gueltig()) return false;
      s.audio_s += chunk_s;
      if (s.capture && !leer(raw)) s.lauf->teil_erkannt.mit([&](std::vector<std::string>& teile) { teile.push_back(raw); });
      abbruch_pruefen();
      s.fenster += optimizer::fenster_anzahl(chunk_s);
      const bool is_final = i == total - 1;
      if (!leer(raw)) s.lauf->roh_erkannt.mit([&](std::string& roh) { roh += raw; });
      raw = diktat::entschleifen(raw, marke);
      const auto laenge = abschnitt.vorab ? static_cast<std::size_t>(std::max<std::int64_t>(0, abschnitt.vorab->samples))
                                          : samples.size();
      if (abschnitt.vorab && versatz_ok) samples = aufnahme.lesen(versatz, versatz + laenge);
      const bool mit_ton = !abschnitt.vorab || versatz_ok;
      versatz += laenge;
      speech_guard::FilterOptionen filter;
      if (mit_ton) filter.probe = speech_guard::tonprobe(ton::Ton(std::span<const float>(samples)), probe_optionen, raum,
                                                         !is_final);
      filter.stille_am_ende = is_final && aufnahme.endet_in_stille(probe_optionen, sr).still;
      filter.segmente = diktat::fuer_den_filter(segmente);
      raw = speech_guard::filter_output(raw, s.lang, filter);
      if (!leer(raw)) letzter_roh = raw;
      const auto out = _pipeline(raw, is_final, s.lang, i == 0, verbunden(s.erkannt));
      if (!gueltig()) return false;
      abbruch_pruefen();
      melde(i + 1, total);
      if (const auto text = s.sitzung->add(out); !text.empty()) {
        strom_ablegen(s, text);
        if (!s.capture && s.einfuegen_offen && !_stream_append_capped(s, text)) s.einfuegen_offen = false;
      }
    }
    if (gueltig()) {
      if (const auto schwanz = s.sitzung->finish(); !schwanz.empty()) {
        strom_ablegen(s, schwanz);
        if (!s.capture && s.einfuegen_offen && !s.stream->aborted) _stream_append_capped(s, schwanz);
      }
    }
    if (!s.capture) s.lauf->erkennung_vollstaendig.store(true);
    return true;
  };

  std::exception_ptr fehler;
  bool zu_ende = false;
  try {
    zu_ende = schleife();
  } catch (...) {
    fehler = std::current_exception();
  }
  _strom_abschluss(s);
  if (fehler) std::rethrow_exception(fehler);
  if (!zu_ende || !s.capture || !_ausgabe_konto_gueltig(s.kontext)) return std::nullopt;
  abbruch_pruefen();
  s.lauf->erkennung_vollstaendig.store(true);
  return ki_voice::RecognizedText{verbunden(s.erkannt), s.lang, s.dauer};
}

diktat::VorrangSperre::Halter Controller::erkennungssperre(const Stromlauf& s) {
  if (!s.capture || (!s.cancelled.stop_possible() && !s.abgebrochen)) return infer_lock_.vorrang();
  // A capture looks at its cancel between short tries at the lock.
  for (;;) {
    s.abbruch_pruefen();
    if (auto sperre = infer_lock_.vorrang(ERFASSEN_TAKT_S)) return sperre;
  }
}

void Controller::_strom_abschluss(Stromlauf& s) {
  try {
    if (_ausgabe_konto_gueltig(s.kontext, true)) {
      _balken_von()->vollenden(true);
    } else {
      s.stream->verwerfen();
    }
    s.stream->end();
  } catch (...) {
    verdrahtung::log_zeile("stream_end", hotkeys::fehler_art(std::current_exception()));
  }
  if (!_ausgabe_konto_gueltig(s.kontext)) {
    // Nothing of this dictation stays with the new owner.
    if (const auto jetzt = diktatlauf(); jetzt && jetzt->flugschreiber == s.lauf->flugschreiber) {
      s.lauf->teil_erkannt.set({});
    }
    return;
  }
  if (s.audio_s > 0.0) _verbuche_diktat(s.comp_s, s.fenster);
  if (s.planner->notbremsen != 0) {
    verdrahtung::log_zeile("stream", fmt::format("{} von {} Abschnitten ohne Sprechpause geschnitten", s.planner->notbremsen,
                                    s.planner->chunks));
  }
  if (const auto nachzuegler = s.sitzung->finish(); !nachzuegler.empty()) {
    s.erkannt.push_back(nachzuegler);
    if (!s.capture) s.lauf->teil_erkannt.mit([&](std::vector<std::string>& teile) { teile.push_back(nachzuegler); });
  }
  auto& inj = s.stream->inj();
  const auto end_status = s.capture ? std::string() : inj.zustellstatus;
  std::string final;
  if (s.stream->aborted) {
    // A stopped output keeps the proof status it started with, which proves
    // nothing either way: what arrived is what it delivered or its balance
    // counted, and the stop has its own reason.
    s.lauf->ausgabe_unbestaetigt.store(false);
    const auto ist = static_cast<std::size_t>(std::max<std::int64_t>(0, inj.bilanz->ist.load()));
    final = s.stream->zugestellt_text ? std::string(text::strip_utf8(*s.stream->zugestellt_text))
                                      : std::string(text::utf8_prefix(verbunden(s.injected), ist));
  } else if (s.stream->zugestellt_text) {
    s.lauf->ausgabe_unbestaetigt.store(end_status == "unbestaetigt");
    if (end_status != "unbestaetigt") final = std::string(text::strip_utf8(*s.stream->zugestellt_text));
  } else if (zustellnachweis::gilt_als_zugestellt(end_status)) {
    s.lauf->ausgabe_unbestaetigt.store(false);
    final = verbunden(s.injected);
  } else if (end_status == "unbestaetigt") {
    s.lauf->ausgabe_unbestaetigt.store(true);
  } else {
    final = verbunden(s.lauf->bestaetigt_teile.get());
  }
  const auto ganzes = verbunden(s.erkannt);
  if (s.stream->aborted) {
    // The first reason of the dictation wins.
    s.lauf->stumm_grund.mit([&](std::string& grund) {
      if (grund.empty()) grund = s.stream->grund;
    });
    s.lauf->stumm_meldung.mit([&](std::string& meldung) {
      if (meldung.empty()) meldung = s.stream->meldung;
    });
    if (!final.empty()) {
      std::string zeile(text::strip_utf8(s.lauf->stumm_meldung.get()));
      if (zeile.empty()) zeile = std::string(text::strip_utf8(inj.meldung));
      if (zeile.empty()) {
        // A raw key is never shown: without its text the line stays empty.
        auto& o = verdrahtung::nachbarn::alle().oberflaeche;
        if (const auto schluessel = leer_schluessel(s.lauf->stumm_grund.get()); schluessel && o.hat(*schluessel)) {
          zeile = o.t(*schluessel, {{"ist", std::to_string(inj.bilanz->ist.load())},
                                    {"soll", std::to_string(inj.bilanz->soll.load())}});
        }
      }
      if (!zeile.empty()) banner(zeile, BannerArt{false, "diktat", std::string(meldungen::SCHLIMM)});
    }
  } else if (!final.empty()) {
    banner_loeschen("diktat");
  }
  if (ganzes.empty() || s.capture) return;
  s.lauf->zugestellt.fetch_add(static_cast<long long>(text::utf8_length(final)));
  auto zaehlen = static_cast<long long>(wortzahl::zaehle(std::string_view(final)));
  // Text the user holds in the clipboard counts as delivered.
  if (inj.rest_in_ablage()) {
    if (const auto soll = inj.bilanz->soll.load(); soll > 0) {
      zaehlen = std::max<long long>(
          zaehlen, static_cast<long long>(wortzahl::zaehle(text::utf8_prefix(ganzes, static_cast<std::size_t>(soll)))));
    }
  }
  if (zaehlen <= 0) _woerter_ohne(static_cast<long long>(wortzahl::zaehle(std::string_view(ganzes))), "nichts_zugestellt");
  _record_result(ganzes, s.lang, s.dauer, zaehlen, false);
}

}  // namespace quorvel::controller
