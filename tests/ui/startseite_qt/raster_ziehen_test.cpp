#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonDocument>

#include <memory>
#include <random>

#include "qt_app.h"
#include "ui/startseite/raster/raster.h"

// The page's drag script against the grid logic: the same cases, the same
// answers.
namespace quorvel::startseite::raster {
namespace {

class RasterZiehen : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::qt_app<QCoreApplication>();
    js_ = std::make_unique<QJSEngine>();
    modul_ = js_->importModule(QStringLiteral(QUORVEL_TEST_SOURCE_ROOT "/qml/startseite/raster_ziehen.mjs"));
    ASSERT_FALSE(modul_.isError()) << modul_.toString().toStdString();
  }
  QJSValue rufe(const char* name, const QJSValueList& argumente) {
    QJSValue ergebnis = modul_.property(QString::fromLatin1(name)).call(argumente);
    EXPECT_FALSE(ergebnis.isError()) << name << ": " << ergebnis.toString().toStdString();
    return ergebnis;
  }
  QJSValue rechtecke(const std::vector<Rechteck>& liste) {
    QJSValue feld = js_->newArray(static_cast<quint32>(liste.size()));
    for (std::size_t i = 0; i < liste.size(); ++i) feld.setProperty(static_cast<quint32>(i), rechteck(liste[i]));
    return feld;
  }
  QJSValue rechteck(const Rechteck& r) {
    QJSValue o = js_->newObject();
    o.setProperty("x", static_cast<double>(r.x));
    o.setProperty("y", static_cast<double>(r.y));
    o.setProperty("w", static_cast<double>(r.w));
    o.setProperty("h", static_cast<double>(r.h));
    return o;
  }
  std::optional<std::pair<long long, long long>> platz_js(const std::vector<Rechteck>& belegt, long long x0,
                                                          long long y0, long long w, long long h, long long zeilen) {
    const QJSValue p = rufe("naechsterFreierPlatz", {rechtecke(belegt), double(x0), double(y0), double(w),
                                                     double(h), double(zeilen)});
    if (p.isNull()) return std::nullopt;
    return std::pair{static_cast<long long>(p.property("x").toInt()), static_cast<long long>(p.property("y").toInt())};
  }

  std::unique_ptr<QJSEngine> js_;
  QJSValue modul_;
};

TEST_F(RasterZiehen, GeometrieWieDieRasterlogik) {
  using Platz = std::optional<std::pair<long long, long long>>;
  const std::vector<std::tuple<std::vector<Rechteck>, long long, long long, long long, long long, long long, Platz>>
      faelle{
          {{}, 30, 20, 4, 3, 16, Platz{{20, 13}}},
          {{}, -5, -5, 4, 3, 16, Platz{{0, 0}}},
          {{{5, 5, 2, 2}}, 5, 5, 2, 2, 16, Platz{{5, 3}}},
          {{{8, 0, 8, 16}}, 10, 0, 4, 3, 16, Platz{{4, 0}}},
          {{}, 0, 0, 25, 1, 16, std::nullopt},
          {{}, 0, 0, 1, 17, 16, std::nullopt},
          {{{0, 0, 24, 15}}, 0, 0, 1, 2, 16, std::nullopt},
          {{{0, 0, 24, 15}}, 3, 0, 1, 2, 17, Platz{{3, 15}}},
      };
  for (const auto& [belegt, x0, y0, w, h, zeilen, erwartet] : faelle) {
    EXPECT_EQ(naechster_freier_platz(belegt, x0, y0, w, h, zeilen), erwartet);
    EXPECT_EQ(platz_js(belegt, x0, y0, w, h, zeilen), erwartet);
  }
  EXPECT_FALSE(rufe("schneidet", {rechteck({0, 0, 4, 3}), rechteck({4, 0, 4, 3})}).toBool());
  EXPECT_TRUE(rufe("schneidet", {rechteck({2, 2, 1, 1}), rechteck({0, 0, 6, 6})}).toBool());
  EXPECT_TRUE(rufe("frei", {js_->newArray(), 20, 0, 4, 3}).toBool());
  EXPECT_FALSE(rufe("frei", {js_->newArray(), 21, 0, 4, 3}).toBool());
  EXPECT_FALSE(rufe("frei", {js_->newArray(), 0, 14, 4, 3}).toBool());
  EXPECT_EQ(rufe("ganz", {2.5, 0}).toInt(), 3);
  EXPECT_EQ(rufe("ganz", {-2.5, 0}).toInt(), -2);
  EXPECT_EQ(rufe("ganz", {QStringLiteral("3"), 7}).toInt(), 7);
  EXPECT_EQ(rufe("ganz", {true, 7}).toInt(), 7);
}

TEST_F(RasterZiehen, ZufaelligeFaelleGebenDenselbenPlatz) {
  std::mt19937 zufall(105);
  std::uniform_int_distribution<long long> spalte(-4, 27), groesse(1, 12), anzahl(0, 8);
  for (int runde = 0; runde < 300; ++runde) {
    const long long zeilen = std::uniform_int_distribution<long long>(8, 64)(zufall);
    std::vector<Rechteck> belegt;
    for (long long i = anzahl(zufall); i > 0; --i) belegt.push_back({spalte(zufall), spalte(zufall), groesse(zufall), groesse(zufall)});
    const long long x0 = spalte(zufall), y0 = spalte(zufall), w = groesse(zufall), h = groesse(zufall);
    ASSERT_EQ(platz_js(belegt, x0, y0, w, h, zeilen), naechster_freier_platz(belegt, x0, y0, w, h, zeilen)) << runde;
  }
}

TEST_F(RasterZiehen, ZeilenUmrechnenWieDieRasterlogik) {
  EXPECT_EQ(rufe("zeileUm", {3, 16, 8}).toInt(), 2);
  EXPECT_EQ(rufe("zeileUm", {5, 16, 8}).toInt(), 3);
  EXPECT_EQ(rufe("zeileUm", {12, 16, 24}).toInt(), 18);
  EXPECT_EQ(rufe("zeileUm", {2.5, 16, 24}).toInt(), 4);
  // Every default grid in every row count, as the page converts it.
  for (const char* klasse : {"schmal", "mittel"}) {
    const Json grundraster = standard_raster(klasse);
    const QJSValue liste = js_->toScriptValue(QJsonDocument::fromJson(QByteArray::fromStdString(grundraster.dump())).toVariant());
    for (long long zeilen = 8; zeilen <= 64; ++zeilen) {
      const QJSValue js_ergebnis = rufe("umrechnenRoh", {liste, 16, double(zeilen)});
      const QString text = js_->globalObject().property("JSON").property("stringify").call({js_ergebnis}).toString();
      EXPECT_EQ(nlohmann::json::parse(text.toStdString()), nlohmann::json(umrechnen_roh(grundraster, 16, zeilen)))
          << klasse << " " << zeilen;
    }
  }
  const QJSValue gemischt = js_->evaluate(QStringLiteral("[{y: 3, h: 1}, 'text', 5, {y: '3', h: 2}, {h: 2}]"));
  const QJSValue r = rufe("umrechnenRoh", {gemischt, 16, 8});
  EXPECT_EQ(js_->globalObject().property("JSON").property("stringify").call({r}).toString(),
            QStringLiteral(R"([{"y":2,"h":1},{"y":"3","h":2},{"h":2}])"));
}

}  // namespace
}  // namespace quorvel::startseite::raster
