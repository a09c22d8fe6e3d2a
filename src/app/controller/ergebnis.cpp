// A finished dictation booked in one step (history, result signal, words,
// push), and the live word figures on their way to the interface.
#include <algorithm>
#include <cmath>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_fabrik.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/config.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "core/log_schwaerzen.h"
#include "core/meldungen.h"
#include "core/wortzahl.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::controller {

namespace {

constexpr std::string_view KONTO_PRAEFIX = "account:";

// The extras that place a dictation on the days it was spoken.
void tage_eintragen(history::AddOptionen& o, const std::optional<std::map<std::string, double>>& zeiten,
                    std::optional<double> beginn) {
  if (!zeiten) return;
  std::vector<double> stempel;
  for (const auto& [tag, t] : *zeiten) stempel.push_back(t);
  std::sort(stempel.begin(), stempel.end());
  const double ursprung = stempel.empty() ? beginn.value_or(0.0) : stempel.front();
  if (ursprung > 0) {
    o.ts = ursprung;
    o.activity_ts = std::move(stempel);
  } else {
    // No moment of speech: stored, but the statistics book nothing for it.
    o.record_stats = false;
  }
}

}  // namespace

void Controller::_record_result(const std::string& text, const std::string& lang, double dauer,
                                std::optional<long long> melde_woerter, bool schon_zugestellt,
                                const diktat::Ergebnisangaben& angaben) {
  log_schwaerzen::merken(text);
  if (angaben.original_text) log_schwaerzen::merken(*angaben.original_text);
  const auto kontext = _ausgabe_context_holen();
  if (!schon_zugestellt && !_ausgabe_konto_gueltig(kontext, true)) return;
  const bool privat = angaben.private_result || angaben.expected_account.has_value();
  std::optional<std::string> erwartet = angaben.expected_account;
  if (!erwartet && kontext && kontext->besitzer.starts_with(KONTO_PRAEFIX)) {
    erwartet = kontext->besitzer.substr(KONTO_PRAEFIX.size());
  }

  try {
    const auto erkenner = engine();
    history::AddOptionen o;
    o.expected_account = erwartet;
    tage_eintragen(o, speech_activity_times_.get(), speech_activity_start_.get());
    if (angaben.original_text && !angaben.original_text->empty()) o.original_text = *angaben.original_text;
    if (angaben.correction_suggestion && !angaben.correction_suggestion->empty()) {
      o.correction_suggestion = *angaben.correction_suggestion;
    }
    o.correction = angaben.correction;
    const auto eintrag =
        history_->add(text, lang, dauer, erkenner ? app_engines::_modell_name_der_engine(*erkenner) : std::string(), o);
    // The history belongs to another account: nothing of this text goes on.
    if (erwartet && !eintrag) return;
    if (auto lauf = eigener_lauf()) lauf->verlauf_gesichert = true;
  } catch (const std::exception&) {
    const std::string kennung = verdrahtung::log_internal("history_add", std::current_exception());
    banner(fenster::t_oder("main.verlauf.fehler", "Das Diktat konnte nicht im Verlauf gespeichert werden ({err}).",
                  {{"err", "Fehler " + kennung}}),
           BannerArt{.dauerhaft = true, .quelle = {}, .stufe = std::string(meldungen::SCHLIMM)});
    if (erwartet) return;
  }

  if (!_ausgabe_konto_gueltig(_ausgabe_context_holen())) return;
  auto notfall_frei = [&angaben] {
    try {
      if (angaben.notfall_lauf) nachbearbeitung_modell::notfall_freigeben(*angaben.notfall_lauf);
    } catch (...) {
    }
  };
  if (privat) {
    notfall_frei();
    _melde_verlauf_stoerung();
    Q_EMIT sig_result(QString::fromStdString(_probetext(text)));
    return;
  }
  // The vocabulary badges' markers; they never hold up the dictation.
  try {
    if (const auto statistik = stats::get()) statistik->wortschatz_pruefen(text);
  } catch (...) {
  }
  notfall_frei();
  _melde_verlauf_stoerung();
  // Bound to an owner, the result carries no text: after an account change
  // nothing can appear in the wrong window.
  Q_EMIT sig_result(QString::fromStdString(kontext ? _probetext(text) : text));
  _ingest_words(melde_woerter ? std::max(0LL, *melde_woerter) : static_cast<long long>(wortzahl::zaehle(std::string_view(text))));
  Q_EMIT sig_schedule_push();
  try {
    if (json_wert::wahr(config_->get("auto_learn", false)) && !dictionary::learn(dict_data_, text).empty()) {
      dictionary::save(dict_data_);
    }
  } catch (...) {
  }
}

std::string Controller::_probetext(const std::string& text) const { return onb_test_pill_ ? text : std::string(); }

void Controller::_serie_beginnen(double start) {
  speech_activity_start_.set(start);
  speech_activity_times_.set(std::map<std::string, double>{});
}

void Controller::_serie_stuecke(const std::vector<std::pair<double, double>>& sprechstuecke, double versatz) {
  const auto start = speech_activity_start_.get();
  // 0.0: a rescued take whose speech start was never stored; its pieces
  // belong to no known day.
  if (!start || *start <= 0.0) return;
  speech_activity_times_.mit([&](std::optional<std::map<std::string, double>>& zeiten) {
    if (!zeiten) zeiten.emplace();
    for (const auto& [von, bis] : sprechstuecke) {
      // Both ends, so speech across midnight counts on both days.
      for (double punkt : {*start + versatz + von, *start + versatz + bis}) {
        const auto zeit = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(punkt)));
        const std::string tag = local_time::format(zeit, "%Y-%m-%d");
        auto [it, neu] = zeiten->emplace(tag, punkt);
        if (!neu) it->second = std::min(it->second, punkt);
      }
    }
  });
}

void Controller::_melde_lauf_woerter(long long woerter) {
  Q_EMIT sig_lauf_woerter(static_cast<int>(std::max(0LL, woerter)), record_start_.load());
}

void Controller::_melde_lauf_vorschau(long long woerter) {
  Q_EMIT sig_lauf_vorschau(static_cast<int>(std::max(0LL, woerter)), record_start_.load());
}

void Controller::on_lauf_woerter(int woerter, double ab) {
  if (auto* b = window_ ? window_->backend() : nullptr) b->meldeGesprocheneWoerter(woerter, ab);
}

void Controller::on_lauf_vorschau(int woerter, double ab) {
  if (auto* b = window_ ? window_->backend() : nullptr) b->meldeVorlaeufigeWoerter(woerter, ab);
}

void Controller::_arm_push_timer() {
  if (auto* t = takt("_data_push_timer")) t->start();
}

void Controller::_serie_messen(const std::string& text, const std::optional<speech_guard::Tonprobe>&,
                               const recogniser::Segmente& segmente, double versatz) {
  std::vector<std::pair<double, double>> stuecke;
  if (segmente) {
    for (const auto& s : *segmente) stuecke.emplace_back(s.start, s.end);
  } else if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
    // Without timings the piece's start is the one moment of speech known.
    stuecke.emplace_back(0.0, 0.0);
  }
  _serie_stuecke(stuecke, versatz);
}

}  // namespace quorvel::controller
