// What construction lends the program's other speech sources: the live
// settings to the account client, the recording's level to the start page,
// recognition to sessions, other inputs, the chat window's microphone and
// the interpreter.
#include "account/account.h"
#include "app/verdrahtung/abschrift_anschluss.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "dictation/guards/speech_guard/fremder_abschnitt.h"
#include "dictation/textrules/dictionary.h"
#include "models/asr_policy.h"
#include "sessions/sitzung_steuerung.h"

namespace quorvel::controller {
namespace {

// Someone else's speech: its retries are no retries of the user's dictation.
class Nebenstand final : public diktat::Erkennungsstand {
 public:
  explicit Nebenstand(const Controller& c) : c_(c) {}
  std::shared_ptr<recogniser::Recogniser> engine() const override { return c_.engine(); }
  void neuversuche_dazu(int) override {}

 private:
  const Controller& c_;
};

}  // namespace

Controller::Nachbarquellen::~Nachbarquellen() {
  account::set_config_quelle({});
  verdrahtung::abschrift_anschluss::verleihen({});
}

dolmetscher::Erkennung Controller::nebenerkennung(const std::string& marke) {
  return [this, marke](const std::vector<float>& ton, const std::string& sprache) {
    Nebenstand stand(*this);
    return diktat::erkenne(
               stand, ton, sprache,
               diktat::Erkennungswunsch{.initial_prompt = std::nullopt, .vad = true, .beam_size = 5, .marke = marke})
        .text;
  };
}

ui_qml::sitzung_steuerung::Diktatlage Controller::diktatlage() {
  ui_qml::sitzung_steuerung::Diktatlage l;
  // Read when used: a language chosen later counts for the next piece.
  l.sprache = [this] {
    const auto v = config().get("language", "auto");
    return v.is_string() && !v.get<std::string>().empty() ? v.get<std::string>() : std::string("auto");
  };
  l.beschaeftigt = [this] { return busy() || recorder() != nullptr; };
  l.auf_arbeit = [this] { _aktivitaet_jetzt(); };
  l.lade = [this] {
    if (auto e = engine(); e && !e->loaded()) _safe_ensure_loaded();
  };
  return l;
}

void Controller::nachbarquellen_anschliessen() {
  fenster::Hauptbruecke* b = bruecke();
  const auto tuer = [this](double frist_s) { return erkennung_nebenbei(frist_s); };
  geschuetzt("Momente: Pegelquelle nicht gesetzt", [&] {
    if (!b) throw std::logic_error("no main bridge");
    b->pegel_quelle_setzen([this] { return pegel(); });
  });
  // Sessions and other inputs bring their bridges later; until then the
  // main bridge answers none and nothing is hooked up.
  geschuetzt("Sitzung: Texterkennung nicht eingehaengt", [&] {
    if (auto* s = b ? b->sitzung_steuerung() : nullptr)
      s->setze_erkennung(nebenerkennung("[sitzung]"), tuer, diktatlage());
  });
  geschuetzt("Eingaenge: Erkennung nicht eingehaengt", [&] {
    if (auto* e = b ? b->eingaenge_bruecke() : nullptr)
      e->setze_erkennung(nebenerkennung("[eingaenge]"), tuer, diktatlage());
  });
  // File transcription borrows the same way; its dictionary is the one
  // loaded when a run asks, kept for that run.
  geschuetzt("Abschrift: Erkennung nicht eingehaengt", [&] {
    verdrahtung::abschrift_anschluss::verleihen(
        {.erkenne = nebenerkennung("[abschrift]"),
         .tuer = tuer,
         .lage = diktatlage(),
         .nachbearbeite =
             [this]() -> verdrahtung::abschrift_anschluss::Nachbearbeite {
               auto daten = std::make_shared<const dictionary::Record>(dict_kopie());
               return [daten](const std::string& satz) -> std::optional<std::string> {
                 return dictionary::apply_replacements(satz, daten.get());
               };
             },
         .grafikkarte =
             [this] {
               const auto v = asr_policy::runtime_variant(config());
               return v && (*v == "cuda" || *v == "vulkan");
             }});
  });
  geschuetzt("ziziru_diktat", [&] { ziziru_diktat_anschliessen(); });
  // No window offers the interpreter a place yet: the module keeps the
  // source for it. The shortcuts come later in construction.
  geschuetzt("dolmetscher", [&] {
    nachbarquellen_.dolmetscher = dolmetscher::anschliessen(
        nebenerkennung("[dolmetscher]"),
        [](const std::string& text) { return diktat::entschleifen(text, "[dolmetscher]"); }, tuer,
        speech_guard::pruefe_fremden_abschnitt);
  });
}

}  // namespace quorvel::controller
