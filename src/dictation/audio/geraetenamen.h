#pragma once

#include <optional>
#include <string>

// Device names: the readable form shown to people, the comparison name under
// which two names of one microphone meet across host APIs, and the host API
// of a device. Values per microphone stay filed under the raw name.
namespace quorvel::audio {

// MME cuts device names at this many characters.
inline constexpr int MME_SCHNITT = 31;

std::string lesbarer_geraetename(const std::optional<std::string>& roh);
std::string _ohne_ueberzaehlige_klammern(const std::string& s);
std::string _vergleichsname(const std::optional<std::string>& name);
// The one comparison form of device names: runs of white space as one
// blank, no blanks at the ends, lower case (a mapping, not a folding).
std::string vergleichsform(const std::string& name);
// The host API's name of device `index`; empty when it cannot be found out.
std::string _hostapi_name(std::optional<int> index);

}  // namespace quorvel::audio
