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

std::string nebenbei_erkennen(const Controller& c, const std::vector<float>& ton, const std::string& sprache,
                              std::optional<std::string> prompt, const std::string& marke) {
  Nebenstand stand(c);
  return diktat::erkenne(
             stand, ton, sprache,
             diktat::Erkennungswunsch{.initial_prompt = std::move(prompt), .vad = true, .beam_size = 5, .marke = marke})
      .text;
}

}  // namespace

Controller::Nachbarquellen::~Nachbarquellen() {
  account::set_config_quelle({});
  verdrahtung::abschrift_anschluss::verleihen({});
}

dolmetscher::Erkennung Controller::nebenerkennung(const std::string& marke) {
  return [this, marke](const std::vector<float>& ton, const std::string& sprache) {
    return nebenbei_erkennen(*this, ton, sprache, std::nullopt, marke);
  };
}

ui_qml::sitzung_steuerung::Diktatlage Controller::diktatlage(const std::string& marke) {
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
  // The prompt a dictation in that language would send now. The record is
  // copied under its lock: the interface thread may replace it meanwhile.
  l.prompt = [this](const std::string& sprache) -> std::optional<std::string> {
    const dictionary::Record woerter = dict_kopie();
    std::string prompt = dictionary::initial_prompt(&woerter, sprache, {});
    if (prompt.empty()) return std::nullopt;
    return prompt;
  };
  l.grafikkarte = [this] {
    const auto variante = asr_policy::runtime_variant(config());
    return variante == "cuda" || variante == "vulkan";
  };
  // The dictionary as it is when the function is made: a transcription
  // keeps the words it started with.
  l.nachbearbeite = [this]() -> std::function<std::string(const std::string&)> {
    auto woerter = std::make_shared<const dictionary::Record>(dict_kopie());
    return [woerter](const std::string& text) { return dictionary::apply_replacements(text, woerter.get()); };
  };
  l.erkenne = [this, marke](const std::vector<float>& ton, const std::string& sprache,
                            const std::optional<std::string>& prompt) {
    return nebenbei_erkennen(*this, ton, sprache, prompt, marke);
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
      s->setze_erkennung(nebenerkennung("[sitzung]"), tuer, diktatlage("[sitzung]"));
  });
  geschuetzt("Eingaenge: Erkennung nicht eingehaengt", [&] {
    if (auto* e = b ? b->eingaenge_bruecke() : nullptr)
      e->setze_erkennung(nebenerkennung("[eingaenge]"), tuer, diktatlage("[eingaenge]"));
  });
  // File transcription borrows the same way; its dictionary is the one
  // loaded when a run asks, kept for that run.
  geschuetzt("Abschrift: Erkennung nicht eingehaengt", [&] {
    verdrahtung::abschrift_anschluss::verleihen(
        {.erkenne = nebenerkennung("[abschrift]"), .tuer = tuer, .lage = diktatlage("[abschrift]")});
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
