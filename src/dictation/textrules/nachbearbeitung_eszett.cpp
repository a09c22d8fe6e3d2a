#include <unordered_map>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

// Words that need an eszett, which the German recognition model never
// writes, and the user's own spellings of their terms.
namespace quorvel::nachbearbeitung {
namespace {

using SzTabelle = std::unordered_map<std::u32string, std::u32string>;

void _sz_eintragen(SzTabelle& sz, std::initializer_list<std::u32string_view> paare) {
  for (const auto paar : paare) {
    const std::size_t gleich = paar.find(U'=');
    sz.emplace(std::u32string(paar.substr(0, gleich)), std::u32string(paar.substr(gleich + 1)));
  }
}

const SzTabelle& SZ() {
  static const SzTabelle tabelle = [] {
    SzTabelle sz;
    _sz_eintragen(sz, {U"ausser=außer", U"ausserdem=außerdem", U"ausserhalb=außerhalb",
                       U"ausserordentlich=außerordentlich", U"aussen=außen", U"draussen=draußen",
                       U"äussern=äußern", U"äussere=äußere", U"äusseren=äußeren",
                       U"äusserst=äußerst", U"äusserte=äußerte", U"äusserung=Äußerung",
                       U"äusserungen=Äußerungen"});
    _sz_eintragen(sz, {U"gross=groß", U"grosse=große", U"grossen=großen", U"grosser=großer",
                       U"grosses=großes", U"grossem=großem", U"grösser=größer",
                       U"grössere=größere", U"grösseren=größeren", U"grösserer=größerer",
                       U"grösseres=größeres", U"grösserem=größerem", U"grösste=größte",
                       U"grössten=größten", U"grösster=größter", U"grösstes=größtes",
                       U"grösstem=größtem", U"grösstenteils=größtenteils", U"grösse=Größe",
                       U"grössen=Größen", U"grossartig=großartig", U"grossartige=großartige",
                       U"grossartigen=großartigen", U"grosszügig=großzügig",
                       U"grosszügige=großzügige", U"grossteil=Großteil",
                       U"grossstadt=Großstadt", U"grossstädte=Großstädte",
                       U"grosseltern=Großeltern", U"grossmutter=Großmutter",
                       U"grossvater=Großvater", U"grossbritannien=Großbritannien",
                       U"vergrössern=vergrößern", U"vergrössert=vergrößert",
                       U"vergrösserung=Vergrößerung"});
    _sz_eintragen(sz, {U"heiss=heiß", U"heisse=heiße", U"heissen=heißen", U"heisser=heißer",
                       U"heisses=heißes", U"heissem=heißem", U"heisst=heißt", U"weiss=weiß",
                       U"weisse=weiße", U"weissen=weißen", U"weisser=weißer",
                       U"weisses=weißes", U"weissem=weißem", U"weisst=weißt"});
    _sz_eintragen(sz, {U"massnahme=Maßnahme", U"massnahmen=Maßnahmen",
                       U"massgeblich=maßgeblich", U"massgebend=maßgebend",
                       U"massstab=Maßstab", U"massstäbe=Maßstäbe", U"massvoll=maßvoll",
                       U"masslos=maßlos", U"einigermassen=einigermaßen", U"gemäss=gemäß",
                       U"ausmass=Ausmaß", U"übermass=Übermaß", U"mässig=mäßig",
                       U"mässige=mäßige", U"mässigen=mäßigen", U"mässiger=mäßiger"});
    _sz_eintragen(sz, {U"strasse=Straße", U"strassen=Straßen", U"fuss=Fuß", U"füsse=Füße",
                       U"füssen=Füßen", U"fussball=Fußball", U"fussboden=Fußboden",
                       U"fussgänger=Fußgänger", U"fussnote=Fußnote", U"barfuss=barfuß",
                       U"spass=Spaß", U"spässe=Späße", U"spassig=spaßig", U"grüss=grüß",
                       U"grüsse=Grüße", U"grüssen=grüßen", U"grüsst=grüßt",
                       U"begrüssen=begrüßen", U"begrüsst=begrüßt",
                       U"begrüssung=Begrüßung"});
    _sz_eintragen(sz, {U"schliessen=schließen", U"schliesst=schließt", U"schliesse=schließe",
                       U"schliessend=schließend", U"schliesslich=schließlich",
                       U"schliessung=Schließung", U"abschliessen=abschließen",
                       U"abschliesst=abschließt", U"abschliessend=abschließend",
                       U"anschliessen=anschließen", U"anschliesst=anschließt",
                       U"anschliessend=anschließend", U"ausschliessen=ausschließen",
                       U"ausschliesslich=ausschließlich", U"einschliessen=einschließen",
                       U"einschliesslich=einschließlich", U"beschliessen=beschließen",
                       U"beschliesst=beschließt", U"entschliessen=entschließen",
                       U"erschliessen=erschließen", U"verschliessen=verschließen",
                       U"aufschliessen=aufschließen"});
    _sz_eintragen(sz, {U"geniessen=genießen", U"geniesst=genießt", U"geniesse=genieße",
                       U"giessen=gießen", U"giesst=gießt", U"schiessen=schießen",
                       U"schiesst=schießt", U"fliessen=fließen", U"fliesst=fließt",
                       U"fliessend=fließend", U"einfliessen=einfließen", U"reissen=reißen",
                       U"reisst=reißt", U"zerreissen=zerreißen", U"abreissen=abreißen",
                       U"mitreissend=mitreißend", U"beissen=beißen", U"beisst=beißt",
                       U"stossen=stoßen", U"stösst=stößt", U"anstossen=anstoßen",
                       U"stoss=Stoß", U"verstossen=verstoßen", U"verstoss=Verstoß"});
    _sz_eintragen(sz, {U"süss=süß", U"süsse=süße", U"süsser=süßer", U"süssen=süßen",
                       U"süssigkeiten=Süßigkeiten", U"bloss=bloß", U"fleiss=Fleiß",
                       U"fleissig=fleißig", U"schweiss=Schweiß", U"schweissen=schweißen"});
    _sz_eintragen(sz, {U"liess=ließ", U"liessen=ließen", U"verliess=verließ",
                       U"verliessen=verließen", U"hinterliess=hinterließ", U"entliess=entließ",
                       U"hiess=hieß", U"hiessen=hießen", U"sass=saß", U"sassen=saßen",
                       U"vergass=vergaß", U"vergassen=vergaßen", U"stiess=stieß",
                       U"stiessen=stießen"});
    _sz_eintragen(sz, {U"scheisse=Scheiße", U"scheiss=Scheiß", U"scheissen=scheißen"});
    return sz;
  }();
  return tabelle;
}

struct Nachsilbe {
  text::Regex muster;
  std::u32string ersatz;
};

const std::vector<Nachsilbe>& SZ_NACHSILBEN() {
  static const std::vector<Nachsilbe> liste = [] {
    const std::u32string davor = U"(?<=" + std::u32string(text::WORD) + U")";
    std::vector<Nachsilbe> out;
    out.push_back({text::Regex(davor + U"mässig"), U"mäßig"});
    out.push_back({text::Regex(davor + U"strasse"), U"straße"});
    out.push_back({text::Regex(davor + U"grösse"), U"größe"});
    return out;
  }();
  return liste;
}

bool hat_ss(std::u32string_view t) {
  return t.find(U"ss") != std::u32string_view::npos ||
         t.find(U"SS") != std::u32string_view::npos || t.find(U"Ss") != std::u32string_view::npos;
}

// Rebuilds the text with every token replaced by `ersetze` (which counts).
template <typename Ersetze>
Text baue_neu(const Text& text, const std::vector<Wort>& tokens, Ersetze ersetze) {
  Text out;
  std::size_t letzte = 0;
  for (const Wort& w : tokens) {
    out.append(text, letzte, w.von - letzte);
    out += ersetze(stueck(text, w));
    letzte = w.bis;
  }
  out.append(text, letzte);
  return out;
}

}  // namespace

Text _regel_eszett(const Text& text, const Geschuetzt& geschuetzt, Aenderungen& aenderungen) {
  if (!hat_ss(text)) return text;
  std::size_t zaehler = 0;
  Text out = baue_neu(text, woerter(text), [&](std::u32string_view roh) {
    const std::u32string klein = text::lower(roh);
    if (geschuetzt.count(klein) != 0) return Text(roh);
    Text neu;
    if (const auto it = SZ().find(klein); it != SZ().end()) {
      neu = _wie_original(roh, it->second);
    } else {
      neu = Text(roh);
      for (const auto& n : SZ_NACHSILBEN()) neu = n.muster.substitute(neu, n.ersatz);
    }
    if (neu != roh) ++zaehler;
    return neu;
  });
  if (zaehler == 0) return text;
  aenderungen.push_back(textrules::zaehlzeile("Eszett gesetzt (", zaehler));
  return out;
}

Text _regel_eigene_woerter(const Text& text, const Begriffe& begriffe, Aenderungen& aenderungen) {
  if (begriffe.empty()) return text;
  std::size_t zaehler = 0;
  Text out = baue_neu(text, woerter_weit(text), [&](std::u32string_view token) {
    const auto it = begriffe.find(text::lower(token));
    if (it == begriffe.end() || it->second == token) return Text(token);
    ++zaehler;
    return it->second;
  });
  if (zaehler == 0) return text;
  aenderungen.push_back(textrules::zaehlzeile("Eigene Schreibweise durchgesetzt (", zaehler));
  return out;
}

}  // namespace quorvel::nachbearbeitung
