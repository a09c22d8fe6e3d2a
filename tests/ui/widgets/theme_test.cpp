#include "ui/widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/widgets/styles.h"
#include "widgets_app.h"

namespace quorvel::ui::theme {
namespace {

TEST(Theme, ModeAndAccentDefaultsAndSheetOnTheApplication) {
  QApplication& app = testing::widgets_app();
  PaletteRef p = apply(&app, "", "");
  EXPECT_EQ(p->mode, "dark");
  EXPECT_EQ(p->accent, "#1b4dff");
  EXPECT_EQ(app.styleSheet().toStdString(), styles::build_qss(*p));
  EXPECT_EQ(current(), p);
  for (const char* mode : {"system", "LIGHT", "hell"}) EXPECT_EQ(apply(&app, mode)->mode, "dark") << mode;
  EXPECT_EQ(apply(&app, "light")->mode, "light");
  app.setStyleSheet({});
}

TEST(Theme, ObjectWithoutSheetStillReplacesThePaletteAndCallsListeners) {
  std::vector<std::string> gehoert;
  QObject context;
  on_change([&](const PaletteRef& p) { gehoert.push_back("a" + p->mode); }, &context);
  on_change([&](const PaletteRef&) { throw std::runtime_error("kaputt"); }, &context);
  auto dritter = [&](const PaletteRef& p) { gehoert.push_back("c" + p->mode); };
  on_change(dritter, &context);
  on_change(dritter, &context);
  QObject ohne_sheet;
  PaletteRef p = apply(&ohne_sheet, "light");
  EXPECT_EQ(current(), p);
  EXPECT_EQ(gehoert, (std::vector<std::string>{"alight", "clight", "clight"}));
  apply(nullptr, "dark");
  EXPECT_EQ(gehoert.size(), 6U);
}

TEST(Theme, ListenerOfADestroyedContextIsDropped) {
  int rufe = 0;
  auto context = std::make_unique<QObject>();
  on_change([&](const PaletteRef&) { ++rufe; }, context.get());
  apply(nullptr);
  context.reset();
  apply(nullptr);
  EXPECT_EQ(rufe, 1);
}

TEST(Theme, ListenerAddedDuringACallIsFirstCalledNextTime) {
  int spaet = 0;
  bool einmal = false;
  QObject context;
  on_change(
      [&](const PaletteRef&) {
        if (einmal) return;
        einmal = true;
        on_change([&](const PaletteRef&) { ++spaet; }, &context);
      },
      &context);
  apply(nullptr);
  EXPECT_EQ(spaet, 0);
  apply(nullptr);
  EXPECT_EQ(spaet, 1);
}

}  // namespace
}  // namespace quorvel::ui::theme
