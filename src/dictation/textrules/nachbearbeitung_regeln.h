#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/textrules/nachbearbeitung_anatomie.h"

// The rules of the rule stage. Each takes the current text first, returns the
// new text (its input when it has nothing to do) and appends at least one
// line to `aenderungen` when it changed the text.
namespace quorvel::nachbearbeitung {

using Schritt = std::function<Text(const Text&)>;

// Runs the steps in order; a step that throws is skipped and the next one sees
// the text as it went into the failed step.
Text wende_schritte_an(const Text& text, const std::vector<Schritt>& schritte);

bool _genug_rest(std::u32string_view rest, std::u32string_view code);
Text _wie_original(std::u32string_view original, std::u32string_view neu);

Text _regel_eszett(const Text& text, const Geschuetzt& geschuetzt, Aenderungen& aenderungen);
Text _regel_eigene_woerter(const Text& text, const Begriffe& begriffe, Aenderungen& aenderungen);

Text _regel_dopplung(const Text& text, bool ist_textanfang, Aenderungen& aenderungen);
Text _regel_phrasendopplung(const Text& text, Aenderungen& aenderungen);

bool ist_zahlwort(std::u32string_view klein);
Text _regel_zahlen(const Text& text, const Geschuetzt& geschuetzt, Aenderungen& aenderungen);

Text _regel_zoegerlaute(const Text& text, std::u32string_view code, bool ist_textanfang,
                        bool grossschreibung, Aenderungen& aenderungen);
Text _regel_satzanfang_fueller(const Text& text, bool ist_textanfang, std::u32string_view code,
                               Aenderungen& aenderungen);
Text _regel_fuellpartikel(const Text& text, std::u32string_view code, Aenderungen& aenderungen);

Text _regel_korrektur_aufloesen(const Text& text, std::u32string_view code,
                                Aenderungen& aenderungen);
Text _regel_selbstkorrektur(const Text& text, Aenderungen& aenderungen);

Text _regel_nebensatz_komma(const Text& text, bool ist_textanfang, const Geschuetzt& geschuetzt,
                            Aenderungen& aenderungen);
Text _regel_infinitiv_komma(const Text& text, bool ist_textanfang, const Geschuetzt& geschuetzt,
                            Aenderungen& aenderungen);

Text _regel_satzzeichen(const Text& text, bool grossschreibung, bool ist_textanfang,
                        Aenderungen& aenderungen);
Text _regel_schlusspunkt(const Text& text, Aenderungen& aenderungen, std::u32string_view vortext);
bool _endet_auf_grundform(std::u32string_view text);

}  // namespace quorvel::nachbearbeitung
