import QtQuick
import QtQuick.Controls

// The start page's ranking tile for the current week: the user's place in
// the field with the percentile and the movement, the three leaders, the
// one just ahead with the gap, and the two short lines (the buddy's and the
// user's own). A click asks for the leaderboard page.
Rectangle {
    id: kachel
    objectName: "ranglistenKachel"
    signal oeffnen()

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.buddyLine === "function"
    readonly property int platz: da ? Backend.rankWeek : 0
    readonly property int feld: da ? Backend.rankField : 0
    readonly property int perzentil: da ? Backend.rankPercentile : 0
    readonly property int bewegung: da ? Backend.rankDelta : 0
    readonly property bool bewegungDa: da && Backend.rankDeltaAvailable === true
    readonly property var podest: da ? Backend.podium : []
    readonly property var vorne: da && Backend.leaderboardAhead ? Backend.leaderboardAhead : ({})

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

        Row {
            spacing: 8
            Label {
                objectName: "kachelPlatz"
                text: kachel.platz > 0 ? kachel.tv("you.rank", { rank: kachel.platz }) : kachel.t("home.rank.none")
                font.pixelSize: 18
                font.bold: true
                color: "#EDF0F5"
            }
            Label {
                objectName: "kachelBewegung"
                visible: kachel.bewegungDa && kachel.bewegung !== 0
                anchors.verticalCenter: parent.verticalCenter
                text: (kachel.bewegung > 0 ? "▲ " : "▼ ") + Math.abs(kachel.bewegung)
                color: kachel.bewegung > 0 ? "#2e7d32" : "#c62828"
            }
        }
        Label {
            objectName: "kachelFeld"
            visible: kachel.feld > 0
            text: kachel.tv("home.rank.field", { field: kachel.feld })
                  + (kachel.perzentil > 0 ? " · " + kachel.tv("home.rank.top", { pct: kachel.perzentil }) : "")
            color: "#9AA1AC"
        }
        Repeater {
            model: kachel.podest
            delegate: Label {
                required property var modelData
                required property int index
                text: (index + 1) + ". " + (modelData.handle || "?") + " · " + kachel.tv("hist.words", { n: modelData.words || 0 })
                color: "#EDF0F5"
            }
        }
        Label {
            objectName: "kachelVorne"
            visible: (kachel.vorne.handle || "") !== "" && kachel.vorne.gap > 0
            text: kachel.tv("home.rank.ahead", { gap: kachel.vorne.gap || 0, name: kachel.vorne.handle || "" })
            color: "#9AA1AC"
        }
        Label {
            objectName: "kachelBuddy"
            visible: text !== ""
            text: kachel.da ? Backend.buddyMessage : ""
            wrapMode: Text.WordWrap
            width: parent.width
            color: "#EDF0F5"
        }
        Label {
            objectName: "kachelEigen"
            visible: text !== ""
            text: kachel.da ? Backend.youLine : ""
            wrapMode: Text.WordWrap
            width: parent.width
            color: "#9AA1AC"
        }
    }

    MouseArea { anchors.fill: parent; onClicked: kachel.oeffnen() }
    Accessible.role: Accessible.Button
    Accessible.name: kachel.t("lb.title")
    Accessible.onPressAction: kachel.oeffnen()
}
