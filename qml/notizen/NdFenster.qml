import QtQuick
import QtQuick.Window
import ".."

// The voice-notes dashboard in a window of its own. Windows maximises it
// through the native chrome; the window moves itself.
Window {
    id: root
    width: 960
    height: 640
    flags: Qt.Window | Qt.FramelessWindowHint | (da && Sprachnotizen.immerVorne ? Qt.WindowStaysOnTopHint : 0)
    title: "Quorvel"

    signal maxUmschalten()
    property bool maxFrei: true
    // x, y, width, height of the maximise button in window coordinates.
    property var maxKnopf: [knopf.x, knopf.y, knopf.width, knopf.height]
    property bool maxHover: false
    // Set when the window took the main window's place.
    property bool lageAngewandt: false

    Theme { id: theme }
    color: theme.bg

    MouseArea {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        onPressed: root.startSystemMove()
    }

    readonly property bool da: typeof Sprachnotizen !== "undefined" && Sprachnotizen !== null
    // In Arabic the caption buttons stand on the left, as in the main window.
    readonly property bool rtl: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true
    function t(key) { return typeof Backend !== "undefined" && Backend !== null && typeof Backend.tr === "function" ? Backend.tr(key) : key }
    // Closing says once that listening goes on in the background, then
    // tells the bridge, which drops the window.
    function schliessen() {
        if (!da) return
        if (Sprachnotizen.schliessen_fragen()) { hinweis.visible = true; return }
        zu()
    }
    function zu() {
        hinweis.visible = false
        Sprachnotizen.fenster_lage_merken(root.x, root.y, root.width, root.height, root.visibility === Window.Maximized)
        Sprachnotizen.fenster_zu()
    }
    onClosing: if (da) zu()

    Text {
        objectName: "ndTitel"
        x: root.rtl ? root.width - 16 - width : 16
        y: (theme.titlebar - height) / 2
        text: root.t("nd.titel")
        color: theme.text
        font.pixelSize: 14
        font.bold: true
    }

    NotizenPage {
        id: seite
        objectName: "ndSeite"
        imFenster: true
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom; topMargin: theme.titlebar }
    }

    Rectangle {
        id: zuKnopf
        objectName: "ndZu"
        x: root.rtl ? 0 : root.width - 46
        y: 0
        width: 46
        height: theme.titlebar
        color: zuMaus.containsMouse ? "#C42B1C" : "transparent"
        Text { anchors.centerIn: parent; text: "×"; color: theme.text; font.pixelSize: 18 }
        MouseArea { id: zuMaus; anchors.fill: parent; hoverEnabled: true; onClicked: root.schliessen() }
        Accessible.role: Accessible.Button
        Accessible.name: root.t("nd.schliessen")
        Accessible.onPressAction: root.schliessen()
    }

    // The one-time hint that listening goes on while the window is closed.
    Rectangle {
        id: hinweis
        objectName: "ndHinweis"
        visible: false
        anchors.fill: parent
        color: "#B0000000"
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 40)
            height: hinweisSpalte.implicitHeight + 32
            radius: theme.corner
            color: theme.surface
            border.color: theme.border
            Column {
                id: hinweisSpalte
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                spacing: 12
                Text { width: parent.width; text: root.t("nd.hintergrund.satz"); color: theme.text; wrapMode: Text.WordWrap; font.pixelSize: 13 }
                Rectangle {
                    objectName: "ndVerstanden"
                    x: root.rtl ? parent.width - width : 0
                    width: verstandenText.implicitWidth + 24
                    height: 32
                    radius: 6
                    color: verstandenMaus.containsMouse ? theme.surface2 : "transparent"
                    border.color: theme.border
                    Text { id: verstandenText; anchors.centerIn: parent; text: root.t("nd.hintergrund.verstanden"); color: theme.text; font.pixelSize: 13 }
                    MouseArea {
                        id: verstandenMaus
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: { Sprachnotizen.hintergrund_hinweis_gesehen(); root.zu() }
                    }
                }
            }
        }
    }

    Rectangle {
        id: knopf
        x: root.rtl ? 46 : root.width - 92
        y: 0
        width: 46
        height: theme.titlebar
        color: root.maxHover ? theme.surface2 : "transparent"
        Rectangle { anchors.centerIn: parent; width: 10; height: 10; color: "transparent"; border.color: theme.text; border.width: 1 }

        MouseArea {
            anchors.fill: parent
            onClicked: root.maxUmschalten()
        }
    }
}
