#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The recognised text as the recording window shows and copies it: the
// sentences joined into paragraphs by speaker, and the copy text. Qt-free.
namespace quorvel::ui_qml::sitzung_steuerung {

struct Absatz {
  std::string wer;  // the sentence key: "mikro", "desktop", a speaker id ...
  int zeit = 0;     // whole seconds of the first sentence's start
  std::string text;
};

// Consecutive sentences of one key make one paragraph, however long the
// pause between them or the paragraph grows.
std::vector<Absatz> absaetze(const nlohmann::ordered_json& saetze);

// "[00:00:12] Du: ..." per paragraph, one empty line between them.
std::string kopier_text(const std::vector<Absatz>& absaetze, const std::string& du, const std::string& andere);

// `fehler_stellen` of a result file's content; 0 when it has none.
int fehler_stellen(const nlohmann::ordered_json& ergebnis) noexcept;

}  // namespace quorvel::ui_qml::sitzung_steuerung
