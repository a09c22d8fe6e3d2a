#include "dictation/textrules/diktat_text.h"

#include "core/wortzahl.h"

#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "dictation/textrules/saubere_saetze_programmstil.h"
#include "dictation/textrules/text_styles.h"

namespace quorvel::diktat_text {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> blockwords_von(const Json& record) {
  std::vector<std::string> out;
  const auto it = record.find("blockwords");
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& w : *it) {
    if (w.is_string()) out.push_back(w.get<std::string>());
  }
  return out;
}

// An optional stage: its failure is noted in `fehler` and its input goes on.
template <typename Stufe>
std::string oder_eingabe(std::string text, std::exception_ptr& fehler, Stufe stufe) {
  try {
    return stufe(text);
  } catch (const std::exception&) {
    fehler = std::current_exception();
    return text;
  }
}

long long woerter(std::string_view text) { return static_cast<long long>(wortzahl::zaehle(text)); }

std::string sperrwoerter_nach(std::string text, const cleanup::CleanupSettings& cfg, const Json& woerterbuch) {
  if (!cfg.blockwords_enabled) return text;
  return cleanup::apply_blockwords(text, blockwords_von(woerterbuch), cfg.blockwords_mode);
}

}  // namespace

std::string sperrwoerter(std::string_view text, const Json& cleanup, const Json& woerterbuch) {
  const Json gruppe = cleanup.is_object() ? cleanup : Json::object();
  return sperrwoerter_nach(std::string(text), cleanup::CleanupSettings::from_json(gruppe), woerterbuch);
}

Ergebnis verarbeite(std::string_view roh, const Eingabe& e) {
  Ergebnis out;
  out.stil = oder_eingabe(e.style_preset, out.stil_fehler, [&](const std::string& preset) {
    return saubere_saetze::stil_der_diktat(preset, e.cleanup, e.ziel_programm);
  });
  const Json cl = text_styles::effective_cleanup(e.cleanup, out.stil);
  const auto cfg = cleanup::CleanupSettings::from_json(cl);
  const auto record = e.woerterbuch ? e.woerterbuch : dictionary::snapshot();
  std::string t = cleanup::clean(std::string(roh), cfg);
  if (nachbearbeitung::ist_aktiv(cfg)) {
    t = oder_eingabe(std::move(t), out.regel_fehler, [&](const std::string& s) {
      auto r = nachbearbeitung::verbessere(
          s, cfg, {.woerterbuch = record.get(), .sprache = e.sprache, .ist_textanfang = e.ist_textanfang,
                   .ist_textende = e.ist_textende, .vortext = e.vortext});
      out.regel_woerter_weg = woerter(s) - woerter(r.text);
      out.aenderungen = std::move(r.aenderungen);
      return r.text;
    });
  }
  // After the rule stage and before the dictionary, so a masked blocked word
  // is never within the model's reach.
  if (e.modellstufe && !e.ohne_modell) {
    t = oder_eingabe(std::move(t), out.modell_fehler, [&](const std::string& s) {
      auto m = e.modellstufe(s, cl);
      out.grund = std::move(m.grund);
      out.hinweis = std::move(m.hinweis);
      out.dauer_s = m.dauer_s;
      out.geaendert = m.geaendert;
      out.protokoll = std::move(m.protokoll);
      return m.text;
    });
  }
  t = dictionary::apply_replacements(t, record.get(), [&] { return *record; });
  t = sperrwoerter_nach(std::move(t), cfg, *record);
  out.text = text_styles::post(t, out.stil, e.ist_textende, e.vortext);
  return out;
}

}  // namespace quorvel::diktat_text
