#include "dictation/textrules/diktat_text.h"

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

template <typename Stufe>
std::string oder_eingabe(std::string text, Stufe stufe) {
  try {
    return stufe(text);
  } catch (const std::exception&) {
    return text;
  }
}

Ergebnis stufen(std::string_view roh, const Eingabe& e) {
  Ergebnis out;
  out.stil = saubere_saetze::stil_der_diktat(e.style_preset, e.cleanup, e.ziel_programm);
  const auto cfg = cleanup::CleanupSettings::from_json(text_styles::effective_cleanup(e.cleanup, out.stil));
  const auto record = e.woerterbuch ? e.woerterbuch : dictionary::snapshot();
  std::string t = oder_eingabe(std::string(roh), [&](const std::string& s) { return cleanup::clean(s, cfg); });
  t = oder_eingabe(std::move(t), [&](const std::string& s) {
    auto r = nachbearbeitung::verbessere(
        s, cfg, {.woerterbuch = record.get(), .sprache = e.sprache, .ist_textanfang = e.ist_textanfang,
                 .ist_textende = e.ist_textende, .vortext = e.vortext});
    out.aenderungen = std::move(r.aenderungen);
    return r.text;
  });
  // After the rule stage and before the dictionary, so a masked blocked word
  // is never within the model's reach.
  if (e.modellstufe && !e.ohne_modell) {
    t = oder_eingabe(std::move(t), [&](const std::string& s) {
      auto m = e.modellstufe(s);
      out.grund = std::move(m.grund);
      out.hinweis = std::move(m.hinweis);
      out.dauer_s = m.dauer_s;
      out.geaendert = m.geaendert;
      out.protokoll = std::move(m.protokoll);
      return m.text;
    });
  }
  t = oder_eingabe(std::move(t), [&](const std::string& s) {
    return dictionary::apply_replacements(s, record.get(), [&] { return *record; });
  });
  if (cfg.blockwords_enabled) {
    t = oder_eingabe(std::move(t), [&](const std::string& s) {
      return cleanup::apply_blockwords(s, blockwords_von(*record), cfg.blockwords_mode);
    });
  }
  out.text = text_styles::post(t, out.stil, e.ist_textende, e.vortext);
  return out;
}

}  // namespace

Ergebnis verarbeite(std::string_view roh, const Eingabe& e) {
  try {
    return stufen(roh, e);
  } catch (const std::exception&) {
    return {.text = std::string(roh), .stil = "standard", .aenderungen = {}, .grund = {}, .hinweis = {}, .dauer_s = 0.0,
            .geaendert = false, .protokoll = {}};
  }
}

}  // namespace quorvel::diktat_text
