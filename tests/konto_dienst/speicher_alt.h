#pragma once

// A store as the release before the generation-bound data sets left it:
// the migrations up to that one, an account whose consent is at generation
// 3 with two data sets, and another account without any consent row. The
// caller runs each text (several statements) and then marks the schema
// version `VOR_DATEN_GENERATION`.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "konto/speicher/schema.h"

namespace quorvel::konto::speicher::testing {

inline constexpr size_t VOR_DATEN_GENERATION = 6;

inline void alter_stand_anlegen(const std::function<void(const std::string&)>& sql, std::string_view laufnummer) {
  for (size_t i = 0; i < VOR_DATEN_GENERATION; ++i) sql(schema::migration(i, laufnummer));
  const auto konto = [](const std::string& id) {
    return "INSERT INTO konten VALUES ('" + id + "','" + id + "@x.example','" + id +
           "@x.example','h',1,0,NULL,1,'',0,0,'','{}',1,'','','','de',0,0,0);";
  };
  sql(konto("a") + konto("b") +
      "INSERT INTO sync_zustimmung VALUES ('a',1,500,3,3,5,6);"
      "INSERT INTO sync_daten VALUES ('a','dict','{\"w\":1}',40);"
      "INSERT INTO sync_daten VALUES ('a','history','[]',41);"
      "INSERT INTO sync_daten VALUES ('b','stats','{}',42);");
}

}  // namespace quorvel::konto::speicher::testing
