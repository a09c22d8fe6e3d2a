#include "discord/leveldb/keybinds.h"

#include <gtest/gtest.h>

#include "fehlerwort.h"

namespace quorvel::discord::leveldb {
namespace {

using testing::wort;

JsWert j(std::string_view text) { return js_parse(aus_utf8(text)); }
std::string s(const JsWert& w) { return nach_utf8(js_stringify(w)); }

std::string binds(std::string_view state) { return std::string(R"({"_version":5,"_state":{)") + std::string(state) + "}}"; }
std::string bind(std::string_view id, std::string_view shortcut, std::string_view action = "PUSH_TO_TALK",
                 std::string_view enabled = "true") {
  return "\"" + std::string(id) + R"(":{"id":")" + std::string(id) + R"(","action":")" + std::string(action) +
         R"(","enabled":)" + std::string(enabled) + R"(,"shortcut":)" + std::string(shortcut) + "}";
}
const std::u16string ZIEL = u"/profil/leveldb";
const std::string OWN = R"({"id":"1","enabled":true,"action":"PUSH_TO_MUTE","shortcut":[[0,135,1]],"managed":false,"params":{}})";

TEST(DiscordKeybinds, EcmascriptValueRules) {
  for (const char* falsch : {"null", "false", "0", "0.0", "-0.0", "\"\""}) EXPECT_FALSE(truthy(j(falsch))) << falsch;
  EXPECT_FALSE(truthy(UNDEFINED));
  for (const char* wahr : {"true", "1", "-0.5", "\"0\"", "[]", "{}"}) EXPECT_TRUE(truthy(j(wahr))) << wahr;
  EXPECT_EQ(prop_key(j("7.0")), u"7");
  EXPECT_EQ(prop_key(UNDEFINED), u"undefined");
  EXPECT_EQ(prop_key(j("[1]")), u"[object Object]");
  EXPECT_TRUE(get(j("[1]"), u"0").ist<Undefined>());
  EXPECT_TRUE(is_num(j("5.0"), 5));
  EXPECT_FALSE(is_num(j("true"), 1));
  EXPECT_FALSE(is_num(j("\"5\""), 5));
  EXPECT_TRUE(same(UNDEFINED, UNDEFINED));
  EXPECT_FALSE(same(j(R"({"a":1,"b":2})"), j(R"({"b":2,"a":1})")));
  EXPECT_TRUE(same(j(R"({"2":1,"1":2})"), j(R"({"1":2,"2":1})")));
  EXPECT_EQ(s(spread(j("\"a\\ud83d\\ude00\""))), R"({"0":"a","1":"😀"})");
  EXPECT_EQ(s(spread(j("[true]"))), R"({"0":true})");
  EXPECT_EQ(s(spread(j("12"))), "{}");
}

TEST(DiscordKeybinds, ShapesThatAreRefused) {
  const std::string gut = bind("3", "[[0,162,1]]");
  const char* versionen[] = {"true", "\"5\"", "4"};
  for (const char* v : versionen) {
    EXPECT_EQ(wort([&] { validate(j(R"({"_version":)" + std::string(v) + R"(,"_state":{}})")); }), "profile:schema");
  }
  EXPECT_EQ(wort([&] { validate(j(R"({"_state":{}})")); }), "profile:schema");
  EXPECT_EQ(wort([&] { validate(j(R"({"_version":5.0,"_state":{}})")); }), "");
  EXPECT_EQ(wort([&] { validate(j(binds(gut))); }), "");
  const std::string kaputt[] = {
      R"("3":{"id":3,"shortcut":[]})",         bind("3", "[[0,135]]"), bind("3", "[[0,1,2,3]]"),
      bind("3", "[\"ab\"]"),                     R"("3":{"id":"4","shortcut":[]})", R"("3":[])",
      R"("3":{"id":"3","shortcut":{}})",
  };
  for (const auto& k : kaputt) EXPECT_EQ(wort([&] { validate(j(binds(k))); }), "profile:schema") << k;
  EXPECT_EQ(wort([&] { validate(j("[]")); }), "profile:schema");
}

TEST(DiscordKeybinds, InstallsAndRemovesTheOwnEntry) {
  const auto erst = transform(j(binds("")), "install", nullptr, ZIEL);
  EXPECT_EQ(s(erst.value), binds("\"1\":" + OWN));
  EXPECT_EQ(s(erst.receipt), R"({"schema":1,"target":"/profil/leveldb","id":"1","binding":)" + OWN + "}");
  // A second install with that receipt changes nothing, even beside another binding on F24.
  JsWert mit_f24 = erst.value;
  mit_f24.als<JsObjekt>()->find(u"_state")->als<JsObjekt>()->set(u"5", j(R"({"id":"5","shortcut":[[0,135,0]]})"));
  const auto zweit = transform(mit_f24, "install", erst.receipt, ZIEL);
  EXPECT_EQ(zweit.value, mit_f24);
  EXPECT_EQ(zweit.receipt, erst.receipt);
  const auto weg = transform(erst.value, "remove", erst.receipt, ZIEL);
  EXPECT_EQ(s(weg.value), binds(""));
  EXPECT_TRUE(weg.receipt.ist<std::nullptr_t>());
  // Removal without a receipt never deletes, not even an entry equal to ours.
  EXPECT_EQ(transform(erst.value, "remove", nullptr, ZIEL).value, erst.value);
  // A receipt whose entry is gone: removal drops it, install writes afresh.
  EXPECT_TRUE(transform(j(binds("")), "remove", erst.receipt, ZIEL).receipt.ist<std::nullptr_t>());
  EXPECT_EQ(s(transform(j(binds(bind("4", "[]"))), "install", erst.receipt, ZIEL).value),
            binds(bind("4", "[]") + R"(,"5":)" + std::string(OWN).replace(7, 1, "5")));
}

TEST(DiscordKeybinds, NewIdsFollowTheLargestKey) {
  const struct {
    std::string state;
    std::string code_oder_id;
  } faelle[] = {
      {bind("0", "[]") + "," + bind("2", "[]") + "," + bind("10", "[]"), "11"},
      {bind("007", "[]"), "8"},
      {bind("abc", "[]"), "profile:schema"},
      {bind("9007199254740991", "[]"), "profile:schema"},
      {bind("9007199254740992", "[]"), "profile:schema"},
      {bind("9007199254740990", "[]"), "9007199254740991"},
  };
  for (const auto& f : faelle) {
    std::string ergebnis = wort([&] {
      const auto r = transform(j(binds(f.state)), "install", nullptr, ZIEL);
      throw ProfileError(nach_utf8(*get(r.receipt, u"id").als<std::u16string>()));
    });
    EXPECT_EQ(ergebnis.starts_with("profile:schema") ? ergebnis : ergebnis.substr(8), f.code_oder_id) << f.state;
  }
  // Keys the install would refuse do not stop a removal.
  EXPECT_EQ(wort([&] { transform(j(binds(bind("abc", "[]"))), "remove", nullptr, ZIEL); }), "");
}

TEST(DiscordKeybinds, F24InUseIsTheUsersOrAConflict) {
  const std::string fremd = bind("4", "[[0,135,1]]", "PUSH_TO_MUTE");
  const auto r = transform(j(binds(fremd)), "install", nullptr, ZIEL);
  EXPECT_EQ(r.fremd, u"4");
  EXPECT_TRUE(r.receipt.ist<std::nullptr_t>());
  EXPECT_EQ(r.value, j(binds(fremd)));
  EXPECT_EQ(bestehende_stummschaltung(j(binds(bind("9", "[[0.0,135.0,1.0]]", "PUSH_TO_MUTE")))), u"9");

  const std::string konflikte[] = {
      bind("4", "[[0,135,1]]", "PUSH_TO_MUTE", "false"), bind("4", "[[0,135,1]]", "PUSH_TO_MUTE", "1"),
      bind("4", "[[0,135,1],[0,1,1]]", "PUSH_TO_MUTE"), bind("4", "[[0,135,1]]", "TOGGLE_MUTE"),
      bind("4", "[[0,162,1],[0,135,0]]"),
  };
  for (const auto& k : konflikte) EXPECT_EQ(wort([&] { transform(j(binds(k)), "install", nullptr, ZIEL); }), "profile:conflict") << k;
  EXPECT_EQ(wort([&] { transform(j(binds(bind("4", "[[1,135,1]]"))), "install", nullptr, ZIEL); }), "");
}

TEST(DiscordKeybinds, ReceiptsDecideOwnership) {
  const auto erst = transform(j(binds("")), "install", nullptr, ZIEL);
  for (const char* keiner : {"null", "false", "0", "\"\""}) {
    EXPECT_EQ(wort([&] { transform(j(binds("")), "install", j(keiner), ZIEL); }), "") << keiner;
  }
  EXPECT_EQ(wort([&] { transform(j(binds("")), "install", j("{}"), ZIEL); }), "profile:ownership");
  EXPECT_EQ(wort([&] { transform(erst.value, "remove", erst.receipt, u"/anderes"); }), "profile:ownership");
  // Discord edited our entry: neither install nor remove touch it.
  JsWert editiert = erst.value;
  editiert.als<JsObjekt>()->find(u"_state")->als<JsObjekt>()->find(u"1")->als<JsObjekt>()->set(u"enabled", false);
  for (const char* mode : {"install", "remove"}) {
    EXPECT_EQ(wort([&] { transform(editiert, mode, erst.receipt, ZIEL); }), "profile:changed") << mode;
  }
  // Without an id the lookup is the key "undefined", absent here: as if gone.
  JsWert ohne_id = erst.receipt;
  ohne_id.als<JsObjekt>()->erase(u"id");
  EXPECT_TRUE(transform(erst.value, "remove", ohne_id, ZIEL).receipt.ist<std::nullptr_t>());
}

TEST(DiscordKeybinds, PushToTalkSounds) {
  const auto werte = [](std::string_view liste) { return j(R"({"_version":1,"_state":{"disabledSounds":[)" + std::string(liste) + "]}}"); };
  const auto an = transform_sounds(werte(""), "install", nullptr);
  EXPECT_EQ(s(an.value), s(werte(R"("ptt_start","ptt_stop")")));
  EXPECT_EQ(s(an.before), R"({"ptt_start":false,"ptt_stop":false})");

  const auto halb = transform_sounds(werte(R"("ptt_start","x")"), "install", nullptr);
  EXPECT_EQ(s(halb.before), R"({"ptt_stop":false})");
  JsObjekt beleg;
  beleg.set(u"sounds", halb.before);
  EXPECT_EQ(s(transform_sounds(halb.value, "remove", beleg).value), s(werte(R"("ptt_start","x")")));
  EXPECT_EQ(s(transform_sounds(werte(R"("ptt_stop","a","ptt_stop")"), "remove", beleg).value), s(werte(R"("a")")));

  for (const char* sounds : {R"({"ptt_start":true})", R"({"other":false})", "\"ab\""}) {
    EXPECT_EQ(wort([&] { transform_sounds(werte(""), "install", j(std::string(R"({"sounds":)") + sounds + "}")); }),
              "profile:ownership") << sounds;
  }
  for (const char* keine : {"null", "false", "0", "\"\""}) {
    EXPECT_EQ(wort([&] { transform_sounds(werte(""), "install", j(std::string(R"({"sounds":)") + keine + "}")); }), "");
  }
  EXPECT_EQ(wort([&] { transform_sounds(werte("1"), "install", nullptr); }), "profile:schema");
  EXPECT_EQ(wort([&] { transform_sounds(j(R"({"_version":2,"_state":{"disabledSounds":[]}})"), "install", nullptr); }), "profile:schema");
  EXPECT_EQ(wort([&] { transform_sounds(werte(""), "update", nullptr); }), "profile:arguments");
}

}  // namespace
}  // namespace quorvel::discord::leveldb
