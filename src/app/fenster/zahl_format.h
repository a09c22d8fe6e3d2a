#pragma once

#include <QString>

#include <string>

// Whole numbers with the digit grouping of the interface language.
namespace quorvel::fenster {

// `n` grouped as the language writes it ("de" 1.234, "en" 1,234; "de" for an
// empty code); grouped by threes with "." where the language is unknown.
QString fmt_num(long long n, const std::string& sprache);

}  // namespace quorvel::fenster
