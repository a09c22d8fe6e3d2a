import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The start page's last dictations: the newest eight, each with its time
// and word count.
Rectangle {
    id: kachel
    objectName: "letzteDiktateKachel"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.aktivitaetJahr === "function"
    readonly property var zeilen: da ? Liste.liste(Backend.lastDictates) : []

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }

    width: 320
    height: spalte.implicitHeight + 24
    radius: 10
    color: "#0F1117"
    border.color: "#1E222C"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6

        Label { text: kachel.t("home.last.title"); font.bold: true; color: "#EDF0F5" }
        Label {
            objectName: "letzteDiktateLeer"
            visible: kachel.zeilen.length === 0
            text: kachel.t("home.last.none")
            color: "#9AA1AC"
        }
        Repeater {
            objectName: "letzteDiktate"
            model: kachel.zeilen
            delegate: Row {
                required property var modelData
                required property int index
                width: spalte.width
                spacing: 8
                Label {
                    id: zeit
                    text: modelData.time || ""
                    color: "#9AA1AC"
                }
                Label {
                    objectName: "letztesDiktat_" + index
                    width: parent.width - zeit.width - anzahl.width - 2 * parent.spacing
                    text: modelData.text || ""
                    elide: Text.ElideRight
                    color: "#EDF0F5"
                }
                Label {
                    id: anzahl
                    text: kachel.tv("hist.words", { n: modelData.words || 0 })
                    color: "#9AA1AC"
                }
            }
        }
    }
}
