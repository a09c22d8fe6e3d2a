#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QWindow>

#include <memory>
#include <optional>

#include "ui/shell/win_chrome.h"

#include <QQmlEngine>

// The voice-notes dashboard as a window of its own, made from
// notizen/NdFenster.qml in the main window's engine (same bridges, same
// theme), one at a time, with the main window's native chrome.
namespace quorvel::ui_qml {

// One per fitted engine; the notes bridge keeps it as its child.
class NotizHalter : public QObject {
  Q_OBJECT

 public:
  explicit NotizHalter(QQmlEngine& engine, QObject* parent) : QObject(parent), engine(&engine) {}

  QPointer<QQmlEngine> engine;
  QPointer<QWindow> fenster;
  std::unique_ptr<QQmlComponent> vorlage;
  // Empty: not tried yet; holding none: attaching failed for this window.
  std::optional<win_chrome::Filter> chrome;

 public Q_SLOTS:
  // The bridge's `fensterWunsch`: true opens or raises, false closes.
  void wunsch(bool an);
  // The window's own maximise button (`maxUmschalten`).
  void umschalten();
};

// Connects the bridge's `fensterWunsch(bool)` to opening and closing the
// window in `engine`; the holder goes to the bridge as its child.
void _notiz_fenster_verdrahten(QQmlEngine& engine, QObject& bruecke);
// Makes the window take the main window's place; true or false: whether
// the main window is maximised, none when nothing was taken over.
std::optional<bool> _notiz_fenster_wie_quorvel(QQmlEngine& engine, QWindow& fenster);
void _notiz_fenster_verwalten(NotizHalter& halter, QWindow& fenster);
void _notiz_fenster_verwaltung_weg(NotizHalter& halter);

}  // namespace quorvel::ui_qml
