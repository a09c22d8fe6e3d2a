#include <functional>
#include <unordered_set>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

// Punctuation remains whose repair is unambiguous, and the full stop under a
// dictation that ends in a complete sentence (never under a broken-off one).
namespace quorvel::nachbearbeitung {
namespace {

using textrules::klasse;

const std::u32string NICHT_LEER(text::NOT_SPACE);

const text::Regex RX_KOMMA_VOR_SCHLUSS(U",[ \\t]*(?=[.!?\u2026])");
const text::Regex RX_LEERRAUM_VOR_SCHLUSS(U"[ \\t]+(?=" + klasse(SCHLUSS_WEIT) + U")");
// "([,;:])\1+" written without a repeated back reference, which long runs
// would drive into the matcher's stack limit.
const text::Regex RX_DOPPELZEICHEN(U",,++|;;++|::++");
const text::Regex RX_KOMMA_AM_TEXTANFANG(U"\\A[ \\t]*" + klasse(KOMMA_ZEICHEN) + U"[ \\t]*(" +
                                         NICHT_LEER + U")");
const text::Regex RX_KOMMA_NACH_SCHLUSS(U"(" + klasse(SCHLUSS_WEIT) + U")([ \\t]*)" +
                                        klasse(KOMMA_ZEICHEN) + U"([ \\t]*)(" + NICHT_LEER +
                                        U")");
const text::Regex RX_GROSS_NACH_ZITAT(U"([.!?\u2026][ \\t]+[\"'\u201E\u00BB\u201A\u2039(\\[])"
                                      U"([a-zäöüáéèâêîôûñç])");

const text::Regex VERB_ENDUNG(U"[a-zäöüß][a-zäöüß]{2,}(?:en|ern|eln)");

using Menge = std::unordered_set<std::u32string>;

const Menge KEIN_VERB{
    U"allen",    U"alten",    U"anderen",  U"aussen",   U"außen",    U"beiden",   U"between",
    U"children", U"draussen", U"draußen",  U"drinnen",  U"drueben",  U"drüben",   U"eigenen",
    U"eleven",   U"ersten",   U"folgenden", U"ganzen",  U"garden",   U"gestern",  U"given",
    U"gleichen", U"golden",   U"green",    U"grossen",  U"großen",   U"guten",    U"hinten",
    U"innen",    U"kitchen",  U"kleinen",  U"letzten",  U"meisten",  U"modern",   U"morgen",
    U"naechsten", U"neuen",   U"nächsten", U"oben",     U"oberen",   U"often",    U"restlichen",
    U"selben",   U"seven",    U"taken",    U"token",    U"uebermorgen", U"unten", U"unteren",
    U"vielen",   U"vorgestern", U"weiteren", U"women",  U"written",  U"zusammen", U"übermorgen"};

const Menge ABBRUCHWORT{
    U"a",       U"ab",      U"aber",    U"als",     U"am",      U"an",      U"and",
    U"are",     U"at",      U"auf",     U"aus",     U"ausserhalb", U"außerhalb", U"bei",
    U"beim",    U"bevor",   U"bis",     U"bloss",   U"bloß",    U"but",     U"by",
    U"damit",   U"das",     U"dass",    U"dein",    U"deine",   U"deinen",  U"dem",
    U"den",     U"denn",    U"der",     U"des",     U"die",     U"diese",   U"diesen",
    U"dieser",  U"dieses",  U"durch",   U"eher",    U"ein",     U"eine",    U"einem",
    U"einen",   U"einer",   U"eines",   U"etwa",    U"euer",    U"eure",    U"falls",
    U"for",     U"from",    U"fuer",    U"für",     U"gar",     U"gegen",   U"gemaess",
    U"gemäß",   U"her",     U"hinter",  U"his",     U"ihr",     U"ihre",    U"ihrem",
    U"ihren",   U"im",      U"in",      U"indem",   U"innerhalb", U"is",    U"je",
    U"jede",    U"jeder",   U"jedes",   U"kein",    U"keine",   U"keinem",  U"keinen",
    U"keiner",  U"manche",  U"mein",    U"meine",   U"meinem",  U"meinen",  U"meiner",
    U"mit",     U"my",      U"nach",    U"nachdem", U"neben",   U"nur",     U"ob",
    U"obwohl",  U"oder",    U"of",      U"ohne",    U"on",      U"or",      U"our",
    U"per",     U"pro",     U"sehr",    U"sein",    U"seine",   U"seinen",  U"seit",
    U"sobald",  U"sofern",  U"solange", U"sondern", U"sowie",   U"that",    U"the",
    U"their",   U"this",    U"to",      U"trotz",   U"ueber",   U"um",      U"und",
    U"unser",   U"unsere",  U"unseren", U"unter",   U"very",    U"vom",     U"von",
    U"vor",     U"waehrend", U"was",    U"wegen",   U"weil",    U"welche",  U"welcher",
    U"welches", U"wenn",    U"were",    U"wie",     U"with",    U"während", U"your",
    U"ziemlich", U"zu",     U"zum",     U"zumal",   U"zur",     U"zwar",    U"zwischen",
    U"über"};

// Replaces every match and counts the replacements.
Text ersetze(const text::Regex& rx, const Text& text, std::size_t& zaehler,
             const std::function<Text(const text::Match&)>& durch) {
  return rx.substitute(text, [&](const text::Match& m) {
    ++zaehler;
    return durch(m);
  });
}

std::u32string_view letztes_wort(std::u32string_view text) {
  const auto tokens = woerter_weit(text);
  if (tokens.empty()) return {};
  return stueck(text, tokens.back());
}

}  // namespace

Text _regel_satzzeichen(const Text& text, bool grossschreibung, bool ist_textanfang,
                        Aenderungen& aenderungen) {
  const auto gross = [&](std::u32string_view zeichen) {
    if (grossschreibung && !zeichen.empty() && text::is_lower(zeichen[0])) {
      return text::upper(zeichen);
    }
    return Text(zeichen);
  };
  const auto weg = [](const text::Match&) { return Text(); };
  std::size_t n = 0;
  Text t = ersetze(RX_KOMMA_VOR_SCHLUSS, text, n, weg);
  t = ersetze(RX_LEERRAUM_VOR_SCHLUSS, t, n, weg);
  t = ersetze(RX_DOPPELZEICHEN, t, n, [](const text::Match& m) { return Text(m.str().substr(0, 1)); });
  if (ist_textanfang) {
    if (const auto m = RX_KOMMA_AM_TEXTANFANG.match(t)) {
      t = gross(m->str(1)) + t.substr(m->end());
      ++n;
    }
  }
  t = ersetze(RX_KOMMA_NACH_SCHLUSS, t, n, [&](const text::Match& m) {
    const bool blank = !m.str(2).empty() || !m.str(3).empty();
    return Text(m.str(1)) + (blank ? U" " : U"") + gross(m.str(4));
  });
  if (n > 0) aenderungen.push_back(textrules::zaehlzeile("Satzzeichen bereinigt (", n));
  if (grossschreibung) {
    std::size_t gross_gesetzt = 0;
    t = ersetze(RX_GROSS_NACH_ZITAT, t, gross_gesetzt, [](const text::Match& m) {
      return Text(m.str(1)) + text::upper(m.str(2));
    });
    if (gross_gesetzt > 0) {
      aenderungen.push_back(textrules::zaehlzeile("Satzanfang grossgeschrieben (", gross_gesetzt));
    }
  }
  return t;
}

bool _endet_auf_grundform(std::u32string_view text) {
  const std::u32string_view letztes = letztes_wort(text);
  if (letztes.empty() || !text::is_lower(letztes[0])) return false;
  const std::u32string klein = text::lower(letztes);
  if (ABBRUCHWORT.count(klein) != 0 || KEIN_VERB.count(klein) != 0) return false;
  return VERB_ENDUNG.fullmatch(klein).has_value();
}

namespace {

bool kurznachricht(std::u32string_view text) {
  const std::u32string_view roh = text::rstrip(text);
  if (_endet_auf_grundform(roh)) return false;
  return woerter_weit(roh).size() < static_cast<std::size_t>(SCHLUSSPUNKT_MIN_WOERTER);
}

bool schlusszeichen_noetig(std::u32string_view text) {
  const std::u32string_view roh = text::rstrip(text);
  if (roh.empty() || !text::is_alnum(roh.back())) return false;
  if (kurznachricht(roh)) return false;
  return ABBRUCHWORT.count(text::lower(letztes_wort(roh))) == 0;
}

}  // namespace

bool ist_kurznachricht(std::string_view text) { return kurznachricht(textrules::u32(text)); }

bool braucht_schlusszeichen(std::string_view text) {
  return schlusszeichen_noetig(textrules::u32(text));
}

Text _regel_schlusspunkt(const Text& text, Aenderungen& aenderungen, std::u32string_view vortext) {
  const Text urteil = vortext.empty()
                          ? text
                          : Text(text::strip(Text(vortext) + U" " + text));
  if (!schlusszeichen_noetig(urteil)) return text;
  const std::u32string_view roh = text::rstrip(text);
  aenderungen.push_back("Schlusspunkt gesetzt");
  return Text(roh) + U"." + text.substr(roh.size());
}

}  // namespace quorvel::nachbearbeitung
