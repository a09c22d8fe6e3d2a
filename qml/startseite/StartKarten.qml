import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The start page's three cards: today's words against the daily goal, the
// last seven days, and the time saved this week against the same days of
// the week before.
Row {
    id: karten
    objectName: "startKarten"
    spacing: 12

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.aktivitaetJahr === "function"
    readonly property var stand: da && Backend.startKarten ? Backend.startKarten : ({})
    readonly property int ziel: stand.ziel || 0
    readonly property int heute: da ? Backend.wordsToday : 0
    readonly property var tage: Liste.liste(stand.tage)
    readonly property int hoechster: {
        var h = 0
        for (var i = 0; i < tage.length; ++i) h = Math.max(h, tage[i].w || 0)
        return h
    }

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }

    component Karte: Rectangle {
        width: 200
        height: 120
        radius: 10
        color: "#0F1117"
        border.color: "#1E222C"
    }

    Karte {
        Column {
            anchors { fill: parent; margins: 12 }
            spacing: 6
            Label { text: karten.t("home.goal.title"); font.bold: true; color: "#EDF0F5" }
            Label {
                objectName: "zielStand"
                text: karten.tv("home.goal.today", { n: karten.heute, ziel: karten.ziel })
                color: "#EDF0F5"
            }
            Rectangle {
                width: parent.width
                height: 6
                radius: 3
                color: "#1E222C"
                Rectangle {
                    width: karten.ziel > 0 ? parent.width * Math.min(1, karten.heute / karten.ziel) : 0
                    height: parent.height
                    radius: 3
                    color: karten.ziel > 0 && karten.heute >= karten.ziel ? "#22a06b" : "#3f7dff"
                }
            }
            Label {
                objectName: "zielVorgabe"
                visible: karten.stand.zielEigen !== true
                width: parent.width
                wrapMode: Text.WordWrap
                text: karten.t("home.goal.default")
                color: "#9AA1AC"
            }
        }
    }

    Karte {
        Column {
            anchors { fill: parent; margins: 12 }
            spacing: 6
            Label { text: karten.t("home.days.title"); font.bold: true; color: "#EDF0F5" }
            Row {
                spacing: 6
                height: 60
                Repeater {
                    objectName: "kartenTage"
                    model: karten.tage
                    delegate: Item {
                        required property var modelData
                        width: 18
                        height: 60
                        Rectangle {
                            anchors { bottom: tagZahl.top; horizontalCenter: parent.horizontalCenter; bottomMargin: 2 }
                            width: 12
                            height: karten.hoechster > 0 ? Math.max(2, 40 * (modelData.w || 0) / karten.hoechster) : 2
                            radius: 2
                            color: modelData.aktiv === true ? "#3f7dff" : "#1E222C"
                        }
                        Label {
                            id: tagZahl
                            anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                            text: (modelData.tag || "").substring(8, 10)
                            font.pixelSize: 10
                            color: "#9AA1AC"
                        }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: karten.tv("home.act.day", { tag: modelData.tag || "", n: modelData.w || 0 })
                    }
                }
            }
        }
    }

    Karte {
        Column {
            anchors { fill: parent; margins: 12 }
            spacing: 6
            Label { text: karten.t("home.time.title"); font.bold: true; color: "#EDF0F5" }
            Label {
                objectName: "zeitDiese"
                text: karten.tv("home.time.this_week", { n: karten.stand.zeitDiese || 0 })
                color: "#EDF0F5"
            }
            Label {
                objectName: "zeitVorher"
                text: karten.tv("home.time.week_before", { n: karten.stand.zeitVorher || 0 })
                color: "#9AA1AC"
            }
        }
    }
}
