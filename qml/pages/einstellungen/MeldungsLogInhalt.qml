import QtQuick
import QtQuick.Controls

// The message log of the settings page: every message of this run, newest
// first, with its time and how often it repeated. Read again whenever the
// error line changes and when the list is shown.
Item {
    id: teil
    objectName: "meldungsLog"
    implicitHeight: spalte.implicitHeight + 32

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.meldungsLog === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }
    property var eintraege: []
    function lesen() { eintraege = da ? Backend.meldungsLog() : [] }

    Component.onCompleted: lesen()
    onVisibleChanged: if (visible) lesen()
    Connections {
        target: teil.da ? Backend : null
        function onErrorBannerChanged() { teil.lesen() }
    }

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 8
        Label {
            text: teil.satz("set.log.titel")
            font.pixelSize: 20
        }
        Label {
            id: leer
            objectName: "meldungsLogLeer"
            visible: teil.eintraege.length === 0
            text: teil.satz("set.log.leer")
        }
        Repeater {
            model: teil.eintraege
            delegate: Label {
                required property var modelData
                width: spalte.width
                wrapMode: Text.WordWrap
                color: modelData.stufe === "schlimm" ? "#C42B1C" : leer.color
                text: (modelData.zeit > 0 ? new Date(modelData.zeit * 1000).toLocaleTimeString(Qt.locale(), Locale.ShortFormat) + "  " : "")
                      + modelData.text + (modelData.anzahl > 1 ? "  (×" + modelData.anzahl + ")" : "")
            }
        }
    }
}
