#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

// Shared by the files of the module `paths`; not for other modules.
namespace quorvel::paths::intern {

// Builds the message about no usable folder for `variable` from the
// rejections of this call and hands it to notmeldung.
void kein_ordner_melden(const std::string& variable, const std::vector<Verworfen>& versucht);

}  // namespace quorvel::paths::intern
