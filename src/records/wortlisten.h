#pragma once

#include <map>
#include <string>

// The character maps of the display-name filter: look-alike letters,
// Cyrillic and Greek by sound, and digits and signs that stand for letters.
// Keys are single characters, values UTF-8 texts of Latin letters.
namespace quorvel::wortlisten {

const std::map<char32_t, std::string>& HOMOGLYPHEN();
const std::map<char32_t, std::string>& UMSCHRIFT();
const std::map<char32_t, std::string>& LEET();

}  // namespace quorvel::wortlisten
