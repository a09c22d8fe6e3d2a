#pragma once

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

// A window of a test's own, made from QML text and not shown; a QML error
// fails the test.
namespace quorvel::testing {

inline std::unique_ptr<QQuickWindow> qml_fenster(QQmlEngine& engine, const char* qml) {
  QQmlComponent c(&engine);
  c.setData(qml, QUrl());
  std::unique_ptr<QQuickWindow> fenster(qobject_cast<QQuickWindow*>(c.create()));
  EXPECT_NE(fenster, nullptr) << c.errorString().toStdString();
  return fenster;
}

}  // namespace quorvel::testing
