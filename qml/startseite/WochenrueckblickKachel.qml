import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The start page's weekly review: on Mondays after a week with words, the
// figures of that week against the week before, until it is put away.
Rectangle {
    id: kachel
    objectName: "wochenrueckblickKachel"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.wochenrueckblickGesehen === "function"
    readonly property var r: da && Backend.wochenrueckblick ? Backend.wochenrueckblick : ({})
    readonly property var werte: Liste.liste(r.tageswerte)
    readonly property bool mitVergleich: typeof r.delta_pct === "number"
    readonly property int hoechster: {
        var h = 0
        for (var i = 0; i < werte.length; ++i) h = Math.max(h, werte[i] || 0)
        return h
    }

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }

    visible: da && Backend.wochenrueckblickFaellig
    width: 320
    height: spalte.implicitHeight + 24
    radius: 10
    color: "#0F1117"
    border.color: "#1E222C"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6

        Row {
            width: parent.width
            Label {
                width: parent.width - zu.width
                anchors.verticalCenter: parent.verticalCenter
                text: kachel.tv("home.review.title", { von: kachel.r.von || "", bis: kachel.r.bis || "" })
                font.bold: true
                wrapMode: Text.WordWrap
                color: "#EDF0F5"
            }
            Button {
                id: zu
                objectName: "wochenrueckblickZu"
                text: "×"
                Accessible.name: kachel.t("home.review.dismiss")
                onClicked: Backend.wochenrueckblickGesehen()
            }
        }
        Label {
            objectName: "rueckblickWoerter"
            text: kachel.tv("home.review.words", { n: kachel.r.woerter || 0, d: kachel.r.diktate || 0 })
            color: "#EDF0F5"
        }
        Label {
            objectName: "rueckblickVergleich"
            // No words the week before: no percentage at all.
            visible: kachel.mitVergleich
            text: kachel.mitVergleich ? kachel.tv("home.review.delta", { pct: (kachel.r.delta_pct > 0 ? "+" : "") + kachel.r.delta_pct }) : ""
            color: kachel.mitVergleich && kachel.r.delta_pct < 0 ? "#e0483d" : "#22a06b"
        }
        Label {
            objectName: "rueckblickMinuten"
            text: kachel.tv("home.review.minutes", { n: kachel.r.minuten || 0, tage: kachel.r.tage_aktiv || 0 })
            color: "#9AA1AC"
        }
        Label {
            objectName: "rueckblickBester"
            visible: (kachel.r.bester_tag || "") !== ""
            text: kachel.tv("home.review.best", { tag: kachel.r.bester_tag || "", n: kachel.r.bester_wert || 0 })
            color: "#9AA1AC"
        }
        Row {
            spacing: 4
            height: 40
            Repeater {
                model: kachel.werte
                delegate: Rectangle {
                    required property var modelData
                    anchors.bottom: parent.bottom
                    width: 14
                    height: kachel.hoechster > 0 ? Math.max(2, 40 * (modelData || 0) / kachel.hoechster) : 2
                    radius: 2
                    color: (modelData || 0) > 0 ? "#3f7dff" : "#1E222C"
                }
            }
        }
    }
}
