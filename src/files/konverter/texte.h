#pragma once

#include "core/nutzersatz.h"

// The converter's user sentences: the one sentence type of core, under the
// names the converter's callers use.
namespace quorvel::konverter::texte {

using nutzersatz::als_dict;
using nutzersatz::satz;
using nutzersatz::T;
using nutzersatz::Wert;
using nutzersatz::Werte;

}  // namespace quorvel::konverter::texte
