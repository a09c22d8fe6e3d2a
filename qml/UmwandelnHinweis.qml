import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// The notice window of the right-click conversion: title, progress, one row
// per file and the three actions. Every figure and text comes from
// "Umwandeln"; the host places and shows the window.
Window {
    id: fenster
    objectName: "umwandelnHinweis"
    visible: false
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    title: fenster.t("explorer_umw_titel")
    width: 400
    height: Math.min(inhalt.implicitHeight + 2 * rand, 560)

    // The bridge the host hands in; an engine without it (the main window's,
    // which loads every file once) sees an empty, quiet window.
    readonly property QtObject u: typeof Umwandeln !== "undefined" ? Umwandeln : null
    readonly property bool u_abgebrochen: u ? u.abgebrochen : false
    readonly property real u_anteil: u ? u.anteil : 0
    readonly property int u_erledigt: u ? u.erledigt : 0
    readonly property int u_fehler: u ? u.fehler : 0
    readonly property bool u_fertig: u ? u.fertig : false
    readonly property int u_gesamt: u ? u.gesamt : 0
    readonly property var u_posten: u ? u.posten : []
    function t(schluessel) { return u ? u.tr(schluessel) : "" }
    function tv(schluessel, werte) { return u ? u.trv(schluessel, werte) : "" }

    readonly property int rand: 14
    readonly property color grund: "#0F1117"
    readonly property color linie: "#1E222C"
    readonly property color schrift: "#EDF0F5"
    readonly property color leise: "#9AA1AC"
    readonly property color rot: "#FF5C5C"
    readonly property color akzent: Backend.accentColor !== undefined ? Backend.accentColor : "#1B4DFF"

    function statusText(p) {
        if (p.status === "wartet") return fenster.t("explorer_umw_wartet")
        if (p.status === "laeuft") return Math.round(p.fortschritt * 100) + " %"
        if (p.status === "fertig") return p.ausgabeName
        if (p.status === "abgebrochen") return fenster.t("explorer_umw_abgebrochen")
        return p.meldung
    }

    function kopfText() {
        if (fenster.u_abgebrochen && fenster.u_fertig) return fenster.t("explorer_umw_abgebrochen")
        var werte = { "fertig": fenster.u_erledigt, "gesamt": fenster.u_gesamt }
        return fenster.u_fertig ? fenster.tv("explorer_umw_fertig", werte)
                                : fenster.tv("explorer_umw_laeuft", werte)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: fenster.grund
        border.color: fenster.linie

        HoverHandler {
            onHoveredChanged: if (fenster.u) fenster.u.mausDarauf(hovered)
        }

        ColumnLayout {
            id: inhalt
            objectName: "inhalt"
            anchors.fill: parent
            anchors.margins: fenster.rand
            spacing: 10

            Text {
                objectName: "titel"
                text: fenster.t("explorer_umw_titel")
                color: fenster.schrift
                font.pixelSize: 15
                font.bold: true
            }

            Text {
                objectName: "kopf"
                Layout.fillWidth: true
                text: fenster.kopfText()
                color: fenster.leise
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "gesamtBalken"
                Layout.fillWidth: true
                implicitHeight: 4
                radius: 2
                color: fenster.linie
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, fenster.u_anteil))
                    height: parent.height
                    radius: 2
                    color: fenster.u_fehler > 0 ? fenster.rot : fenster.akzent
                    Behavior on width {
                        enabled: Backend.reducedMotion !== true
                        NumberAnimation { duration: 180 }
                    }
                }
            }

            Text {
                objectName: "fehlerZeile"
                visible: fenster.u_fehler > 0
                text: fenster.tv("explorer_umw_fehler_teil", { "n": fenster.u_fehler })
                color: fenster.rot
                font.pixelSize: 12
            }

            ListView {
                id: liste
                objectName: "liste"
                Layout.fillWidth: true
                implicitHeight: Math.min(contentHeight, 320)
                clip: true
                spacing: 6
                interactive: contentHeight > height
                model: fenster.u_posten

                delegate: Rectangle {
                    id: zeile
                    required property var modelData
                    objectName: "zeile_" + modelData.status
                    width: ListView.view.width
                    implicitHeight: spalte.implicitHeight + 12
                    radius: 6
                    color: "#13161E"
                    border.color: modelData.status === "fehler" ? fenster.rot : fenster.linie

                    ColumnLayout {
                        id: spalte
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 3

                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: zeile.modelData.name
                                color: fenster.schrift
                                font.pixelSize: 12
                                elide: Text.ElideMiddle
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onDoubleClicked: if (fenster.u) fenster.u.dateiZeigen(zeile.modelData.ausgabe !== ""
                                                                           ? zeile.modelData.ausgabe
                                                                           : zeile.modelData.quelle)
                                }
                            }
                            Text {
                                text: zeile.modelData.ziel
                                color: fenster.leise
                                font.pixelSize: 11
                            }
                        }

                        Rectangle {
                            visible: zeile.modelData.status === "laeuft"
                            Layout.fillWidth: true
                            implicitHeight: 3
                            color: fenster.linie
                            Rectangle {
                                width: parent.width * Math.max(0, Math.min(1, zeile.modelData.fortschritt))
                                height: parent.height
                                color: fenster.akzent
                            }
                        }

                        Text {
                            Layout.fillWidth: true
                            text: fenster.statusText(zeile.modelData)
                            visible: text !== ""
                            color: zeile.modelData.status === "fehler" ? fenster.rot : fenster.leise
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }

                        Text {
                            Layout.fillWidth: true
                            text: zeile.modelData.hinweis
                            visible: text !== ""
                            color: fenster.leise
                            font.pixelSize: 11
                            font.italic: true
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Button {
                    objectName: "abbrechenKnopf"
                    text: fenster.t("explorer_umw_abbrechen")
                    visible: !fenster.u_fertig
                    onClicked: if (fenster.u) fenster.u.abbrechen()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "ordnerKnopf"
                    text: fenster.t("explorer_umw_ordner")
                    enabled: fenster.u_gesamt > 0
                    onClicked: if (fenster.u) fenster.u.ordnerZeigen()
                }
                Button {
                    objectName: "schliessenKnopf"
                    text: fenster.t("explorer_umw_schliessen")
                    onClicked: if (fenster.u) fenster.u.schliessen()
                }
            }
        }
    }
}
