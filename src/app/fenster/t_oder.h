#pragma once

#include <map>
#include <string>

// A text that must show even where no catalogue holds its key yet.
namespace quorvel::fenster {

// The catalogue's text in the interface language when it holds `key`, else
// the German `fallback`; `werte` fill "{name}" placeholders in either.
// Errors of the catalogue reach the caller.
std::string t_oder(const std::string& key, const std::string& fallback,
                   const std::map<std::string, std::string>& werte = {});

// The catalogue's text in the interface language; the key itself when the
// catalogue cannot answer.
std::string t_oder_schluessel(const std::string& key);

}  // namespace quorvel::fenster
