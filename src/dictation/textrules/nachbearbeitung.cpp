#include "dictation/textrules/nachbearbeitung.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/text/chars.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using textrules::u32;
using textrules::u8;

// Scripts without spaces between words: one run of letters is a sentence.
bool ohne_wortgrenzen(std::u32string_view code) {
  return code == U"ja" || code == U"th" || code == U"zh";
}

std::vector<std::u32string> terms_von(const nlohmann::ordered_json* woerterbuch) {
  std::vector<std::u32string> out;
  if (woerterbuch == nullptr || !woerterbuch->is_object()) return out;
  const auto it = woerterbuch->find("terms");
  if (it == woerterbuch->end() || !it->is_array()) return out;
  for (const auto& entry : *it) out.push_back(textrules::als_text(entry));
  return out;
}

struct Kontext {
  std::u32string code;
  bool ist_textanfang;
  bool grossschreibung;
  std::u32string vortext;
  Geschuetzt geschuetzt;
  std::shared_ptr<const Begriffe> begriffe;
  Aenderungen aenderungen;
};

std::vector<Schritt> plane(Kontext& k, const cleanup::CleanupSettings& cfg, const Aufruf& aufruf) {
  const bool de = k.code == U"de";
  const bool de_en = de || k.code == U"en";
  const bool gruendlich = ist_gruendlich(cfg);
  auto& a = k.aenderungen;
  std::vector<Schritt> s;
  if (cfg.selbstkorrektur_aufloesen && de_en) {
    s.push_back([&](const Text& t) { return _regel_korrektur_aufloesen(t, k.code, a); });
  }
  if (cfg.fuellpartikel_weglassen && de_en) {
    s.push_back([&](const Text& t) { return _regel_fuellpartikel(t, k.code, a); });
  }
  if (de_en) s.push_back([&](const Text& t) { return _regel_dopplung(t, k.ist_textanfang, a); });
  if (gruendlich && de_en) {
    s.push_back([&](const Text& t) { return _regel_phrasendopplung(t, a); });
  }
  if (de) {
    s.push_back([&](const Text& t) { return _regel_eszett(t, k.geschuetzt, a); });
    s.push_back([&](const Text& t) { return _regel_zahlen(t, k.geschuetzt, a); });
  }
  if (gruendlich && de) {
    s.push_back([&](const Text& t) {
      return _regel_nebensatz_komma(t, k.ist_textanfang, k.geschuetzt, a);
    });
    s.push_back([&](const Text& t) {
      return _regel_infinitiv_komma(t, k.ist_textanfang, k.geschuetzt, a);
    });
  }
  if (cfg.remove_fillers) {
    s.push_back([&](const Text& t) {
      return _regel_zoegerlaute(t, k.code, k.ist_textanfang, k.grossschreibung, a);
    });
  }
  if (cfg.nachbearbeitung_fuellwoerter) {
    s.push_back([&](const Text& t) {
      return _regel_satzanfang_fueller(t, k.ist_textanfang, k.code, a);
    });
  }
  k.begriffe = _eigene_begriffe(terms_von(aufruf.woerterbuch));
  if (!k.begriffe->empty()) {
    s.push_back([&](const Text& t) { return _regel_eigene_woerter(t, *k.begriffe, a); });
  }
  s.push_back([&](const Text& t) {
    return _regel_satzzeichen(t, k.grossschreibung, k.ist_textanfang, a);
  });
  if (gruendlich && aufruf.ist_textende && de_en) {
    s.push_back([&](const Text& t) { return _regel_schlusspunkt(t, a, k.vortext); });
  }
  return s;
}

}  // namespace

bool ist_aktiv(const cleanup::CleanupSettings& cfg) { return cfg.enabled && cfg.nachbearbeitung; }

bool ist_gruendlich(const cleanup::CleanupSettings& cfg) {
  return ist_aktiv(cfg) && cfg.nachbearbeitung_gruendlich;
}

std::string sprachcode(const std::optional<std::string>& sprache) {
  if (!sprache || sprache->empty()) return {};
  const std::u32string tag = u32(*sprache);
  const std::u32string code = text::lower(text::strip(std::u32string_view(tag).substr(0, tag.find(U'-'))));
  if (code.empty() || code == U"auto" || code == U"none") return {};
  return u8(code);
}

Text wende_schritte_an(const Text& text, const std::vector<Schritt>& schritte) {
  Text aktuell = text;
  for (const Schritt& schritt : schritte) {
    try {
      aktuell = schritt(aktuell);
    } catch (const std::exception&) {
      // The rule's own repair is lost; the text goes on as it went into it.
    }
  }
  return aktuell;
}

bool _genug_rest(std::u32string_view rest, std::u32string_view code) {
  const auto tokens = buchstabenlaeufe(rest);
  if (tokens.size() >= 2) return true;
  return ohne_wortgrenzen(code) && tokens.size() == 1 && tokens[0].bis - tokens[0].von >= 4;
}

Text _wie_original(std::u32string_view original, std::u32string_view neu) {
  if (original.size() > 1 && text::all_upper(original)) return Text(original);
  if (!original.empty() && text::is_upper(original[0])) return textrules::erstes_gross(neu);
  if (!original.empty() && text::is_lower(original[0])) return textrules::erstes_klein(neu);
  return Text(neu);
}

Ergebnis verbessere(std::string_view text, const cleanup::CleanupSettings& cfg,
                    const Aufruf& aufruf) {
  const Text original = u32(text);
  if (text::is_blank(original) || !ist_aktiv(cfg)) return {std::string(text), {}};
  Kontext k{u32(sprachcode(aufruf.sprache)),
            aufruf.ist_textanfang,
            cfg.capitalize,
            u32(aufruf.vortext),
            _geschuetzte_woerter(aufruf.woerterbuch),
            nullptr,
            {}};
  const Text ergebnis = wende_schritte_an(original, plane(k, cfg, aufruf));
  if (text::is_blank(ergebnis)) return {std::string(text), {}};
  return {u8(ergebnis), std::move(k.aenderungen)};
}

}  // namespace quorvel::nachbearbeitung
