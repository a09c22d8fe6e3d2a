#include "records/namensfilter/wortlisten.h"

namespace quorvel::wortlisten {

const std::map<char32_t, std::string>& HOMOGLYPHEN() {
  static const std::map<char32_t, std::string> m = {
      // Cyrillic
      {0x0430, "a"}, {0x0435, "e"}, {0x043E, "o"}, {0x0440, "p"}, {0x0441, "c"}, {0x0445, "x"}, {0x0443, "y"},
      {0x043A, "k"}, {0x043C, "m"}, {0x0442, "t"}, {0x043D, "h"}, {0x0432, "b"}, {0x0456, "i"}, {0x0455, "s"},
      {0x0458, "j"}, {0x0501, "d"}, {0x0433, "r"}, {0x0451, "e"}, {0x043F, "n"}, {0x043B, "n"}, {0x0437, "e"},
      // Greek
      {0x03B1, "a"}, {0x03B2, "b"}, {0x03B5, "e"}, {0x03B6, "z"}, {0x03B7, "n"}, {0x03B9, "i"}, {0x03BA, "k"},
      {0x03BC, "u"}, {0x03BD, "v"}, {0x03BF, "o"}, {0x03C1, "p"}, {0x03C4, "t"}, {0x03C5, "y"}, {0x03C7, "x"},
      // Latin letters outside ASCII
      {0x00DF, "ss"}, {0x1E9E, "ss"}, {0x00F8, "o"}, {0x0153, "oe"}, {0x00E6, "ae"}, {0x0111, "d"}, {0x0142, "l"},
      {0x0127, "h"}, {0x0131, "i"}, {0x0138, "k"}, {0x00F0, "d"}, {0x00FE, "th"},
  };
  return m;
}

const std::map<char32_t, std::string>& UMSCHRIFT() {
  static const std::map<char32_t, std::string> m = {
      // Cyrillic
      {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0491, "g"}, {0x0434, "d"}, {0x0435, "e"},
      {0x0454, "e"}, {0x0451, "e"}, {0x0436, "zh"}, {0x0437, "z"}, {0x0438, "i"}, {0x0456, "i"}, {0x0457, "i"},
      {0x0439, "i"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"}, {0x043E, "o"}, {0x043F, "p"},
      {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"}, {0x0445, "h"}, {0x0446, "c"},
      {0x0447, "ch"}, {0x0448, "sch"}, {0x0449, "sch"}, {0x044A, ""}, {0x044B, "y"}, {0x044C, ""}, {0x044D, "e"},
      {0x044E, "yu"}, {0x044F, "ya"},
      // Greek
      {0x03B1, "a"}, {0x03B2, "v"}, {0x03B3, "g"}, {0x03B4, "d"}, {0x03B5, "e"}, {0x03B6, "z"}, {0x03B7, "i"},
      {0x03B8, "th"}, {0x03B9, "i"}, {0x03BA, "k"}, {0x03BB, "l"}, {0x03BC, "m"}, {0x03BD, "n"}, {0x03BE, "x"},
      {0x03BF, "o"}, {0x03C0, "p"}, {0x03C1, "r"}, {0x03C3, "s"}, {0x03C2, "s"}, {0x03C4, "t"}, {0x03C5, "y"},
      {0x03C6, "f"}, {0x03C7, "ch"}, {0x03C8, "ps"}, {0x03C9, "o"},
  };
  return m;
}

const std::map<char32_t, std::string>& LEET() {
  static const std::map<char32_t, std::string> m = {
      {U'0', "o"}, {U'1', "i"}, {U'3', "e"}, {U'4', "a"}, {U'5', "s"}, {U'6', "g"},    {U'7', "t"},    {U'8', "b"},    {U'9', "g"},
      {U'@', "a"}, {U'$', "s"}, {U'!', "i"}, {U'|', "i"}, {U'+', "t"}, {0x20AC, "e"}, {0x00A3, "l"}, {0x00A1, "i"},
  };
  return m;
}

}  // namespace quorvel::wortlisten
