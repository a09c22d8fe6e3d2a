#pragma once

#include "files/konverter/arbeiter.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The audio workshop's side of the converter: which workshop tools a file
// is offered and whether each can run here, their options and sentences,
// the Understand registration, and the workers, which reach the workshop's
// engines through the seam of dienste.h. No Qt; nothing here loads a model
// or opens a media file to build a list.
namespace quorvel::konverter::ziele_tonwerk {

// "text_aus_bild", "vorlesen", "uebersetzt_hoeren" / "stille", "untertitel",
// "aufraeumen" / all seven, "schnitt" last.
const std::vector<std::string>& VERSTEHEN();
const std::vector<std::string>& UMWANDELN();
const std::vector<std::string>& ALLE();
bool ist_tonwerk(std::string_view id);

// The transcript of a sound or video file, lent by the file transcription.
using Transkribiere = std::function<std::string(const std::filesystem::path& pfad,
                                                const std::optional<std::string>& sprache,
                                                const fehler::Abbruch& abbruch,
                                                const std::function<void(double)>& fortschritt)>;
std::shared_ptr<const Transkribiere> TRANSKRIBIERE();
void transkribiere_setzen(std::optional<Transkribiere> t);

// ---- Sentences and options.

// The workshop's 43 sentences by key, in their order.
const std::vector<std::pair<std::string, std::string>>& TEXTE();
// The sentence of `schluessel`; std::out_of_range for a key not in TEXTE.
texte::T t(const std::string& schluessel, texte::Werte werte = {});

// One control per description, keys in the order "schluessel", "name",
// "typ", "standard", then "werte" or "von"/"bis"; a new list every call.
nlohmann::ordered_json optionen_fuer(std::string_view ziel_id);
// The voice's languages, a new list every call.
std::vector<std::string> sprachen();
// The target with the output extension its options give (speech targets only).
ziele::Ziel angepasst(const ziele::Ziel& ziel, const ziele::Erkannt& e, const ziele::Optionen& opt,
                      const ziele::Faehigkeiten& f);

// The options' own values: `extra` when it is an object, else an empty one.
nlohmann::ordered_json extra(const ziele::Optionen& opt);
// One numeric option bounded to von..bis; the default (unbounded) when it is
// missing, no number or NaN; never throws.
double zahl(const nlohmann::ordered_json& x, const std::string& schluessel, double standard, double von, double bis);
// (".mp3", "mp3") when asked for and encodable or when AAC is missing, else (".m4a", "m4a").
std::pair<std::string, std::string> endung_sprache(const ziele::Faehigkeiten& f, const nlohmann::ordered_json& x);

// ---- Lists.

std::vector<ziele::Ziel> ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f);
std::vector<ziele::Ziel> alle_ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f);
std::optional<ziele::Ziel> ziel_versteckt(const ziele::Erkannt& e, std::string_view id, const ziele::Faehigkeiten& f);

// ---- Understand registration and the workers' wrapping.

// The Understand registry as the workshop sees it, by default the
// converter's own. A test may put another in place: a null one stands for
// no registry at all, nullopt puts the default back.
struct Registry {
  std::function<bool(const std::string& id)> ist_verstehen;
  std::function<void(ziele_verstehen::VerstehenZiel ziel)> registriere;
};
void registry_setzen(std::optional<std::shared_ptr<const Registry>> r);
// The ids the registry already shows; a failing registry gives none and one warning.
std::set<std::string> angemeldete_verstehen();
// Docks the three Understand targets; answers their ids (none without a registry).
std::vector<std::string> registriere_verstehen();

// A not-ready error as the converter error its code stands for; nullopt for
// any other error. `ziel_fn` names the worker for "modell_fehlt".
std::optional<fehler::KonverterFehler> fehler_aus(const std::exception_ptr& exc, const std::string& ziel_fn = {});
// The worker with not-ready errors turned into converter errors, the cause kept.
arbeiter::Arbeiter umhuellt(std::string name, arbeiter::Arbeiter worker);
// "m:ss" of whole seconds (halves to even), minutes unbounded.
std::string dauertext(double s);
int kerne();

// The workers by id, each wrapped; the converter's worker table holds them.
std::map<std::string, arbeiter::Arbeiter> ARBEITER();
std::optional<arbeiter::Arbeiter> arbeiter(std::string_view id);

}  // namespace quorvel::konverter::ziele_tonwerk
