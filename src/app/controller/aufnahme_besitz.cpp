// The owner of a recording, frozen when it starts, and the private preview
// of a recording whose voice was too short or quiet to be typed.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "core/diktat_codes.h"
#include "core/text/utf8_text.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {
namespace {

constexpr std::string_view KONTO_PRAEFIX = "account:";

std::string konto_id(const std::string& owner) {
  return owner.rfind(KONTO_PRAEFIX, 0) == 0 ? owner.substr(KONTO_PRAEFIX.size()) : std::string();
}


}  // namespace

void Controller::_aufnahme_besitz_einfrieren() {
  try {
    auto besitz = account::besitz_lesen();
    aufnahme_owner_key_.set(besitz.owner);
    aufnahme_besitz_.set(std::move(besitz));
  } catch (...) {
    aufnahme_besitz_.set(std::nullopt);
    aufnahme_owner_key_.set("");
  }
}

void Controller::_preview_recording_bind() {
  auto abbruch = std::make_shared<ki_voice::Abbruch>(false);
  preview_capture_cancelled_.set(abbruch);
  stimmgrenzfall_.store(false);
  aufnahme_owner_key_.set("");
  aufnahme_rettung_owner_key_.set(std::string());
  aufnahme_account_generation_.store(-1);
  ausgabe_account_context_.set(diktat::AusgabeKontext{.besitzer = "", .generation = -1});
  ausgabe_besitz_.set(std::nullopt);
  try {
    auto besitz = aufnahme_besitz_.get();
    if (!besitz || !account::besitz_unveraendert(*besitz)) besitz = account::besitz_lesen();
    const std::string owner = besitz->owner;
    ausgabe_besitz_.set(besitz);
    aufnahme_rettung_owner_key_.set(owner);
    auto* bruecke = window() != nullptr ? window()->backend() : nullptr;
    const long long generation = bruecke != nullptr ? bruecke->account_transition_generation() : 0;
    ausgabe_account_context_.set(diktat::AusgabeKontext{.besitzer = owner, .generation = generation});
    const std::string id = konto_id(owner);
    if (!id.empty() && bruecke != nullptr && bruecke->correction_offer_valid(id, generation)) {
      aufnahme_owner_key_.set(owner);
      aufnahme_account_generation_.store(generation);
    } else {
      abbruch->store(true);
    }
  } catch (...) {
    abbruch->store(true);
  }
}

void Controller::_preview_account_transition(bool active) {
  if (!active) return;
  if (auto abbruch = preview_capture_cancelled_.get()) abbruch->store(true);
}

void Controller::_stimmgrenzfall_vorschau(const diktat::DiktatTon& audio, double dauer) {
  const auto lauf = eigener_lauf();
  const auto flug = lauf ? lauf->flugschreiber : nullptr;
  const std::string id = konto_id(aufnahme_owner_key_.get());
  const long long generation = aufnahme_account_generation_.load();
  const auto abbruch = preview_capture_cancelled_.get();
  const auto noch_meiner = [this, lauf] { return ist_aktuell(lauf); };
  const auto konto_aktuell = [this, noch_meiner, abbruch, id, generation] {
    if (!noch_meiner() || !abbruch || abbruch->load() || id.empty()) return false;
    auto* bruecke = window() != nullptr ? window()->backend() : nullptr;
    return bruecke != nullptr && bruecke->correction_offer_valid(id, generation);
  };
  const auto aktuell = [&] { return !(flug && flug->beendet()) && konto_aktuell(); };
  const auto abschliessen = [&](const std::string& code, const std::string& msg) {
    if (!noch_meiner() || (flug && flug->beendet())) return;
    if (lauf) lauf->diktat_code.set(code);
    try {
      Q_EMIT sig_state(QStringLiteral("idle"));
    } catch (...) {
    }
    _diktat_ende(code, {.audio = audio, .msg = msg.empty() ? ui::i18n::t("main.stimme.grenzfall") : msg,
                        .hinweis_pruefer = konto_aktuell});
  };
  const std::string stimmgrenzfall = "D-108";
  if (!aktuell()) return abschliessen(stimmgrenzfall, "");

  std::optional<ki_voice::RecognizedText> ergebnis;
  std::exception_ptr fehler;
  try {
    fenster::Wartebalken balken(*this, dauer);
    std::vector<float> puffer;
    ergebnis = _transcribe_single(diktat::ton_ganz(audio, puffer), dauer, true, abbruch.get());
  } catch (const std::exception&) {
    fehler = std::current_exception();
  }
  // A private preview leaves nothing for the rescue of partial text.
  if (lauf) lauf->teil_erkannt.set({});
  if (fehler) {
    if (!aktuell()) return abschliessen(stimmgrenzfall, "");
    verdrahtung::log_internal("stimmvorschau", fehler);
    return abschliessen(std::string(diktat_codes::code_fuer_ausnahme(fehler)),
                        ui::i18n::t(std::string(rettung::grund_schluessel(fehler))));
  }
  if (aktuell() && ergebnis && !text::strip_utf8(ergebnis->text).empty()) {
    _woerter_ohne(diktat::woerter_in(ergebnis->text), "vorschau");
    _record_result(ergebnis->text, ergebnis->language, dauer, 0, false, {.expected_account = id,
                                                                         .original_text = std::nullopt,
                                                                         .correction_suggestion = std::nullopt,
                                                                         .correction = std::nullopt,
                                                                         .private_result = false,
                                                                         .notfall_lauf = std::nullopt});
  }
  abschliessen(stimmgrenzfall, "");
}

}  // namespace quorvel::controller
