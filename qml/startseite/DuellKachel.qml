import QtQuick
import QtQuick.Controls

// The start page's duel tile: the running battle's two word counts and the
// time left, or the way to find an opponent, and the newest challenge for
// the user, whose hint can be put away. A click asks for the battle page.
Rectangle {
    id: kachel
    objectName: "duellKachel"
    signal oeffnen()

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.battleAnfrageWeggeklickt === "function"
    readonly property var gegner: da && Backend.leaderboardDuellGegner ? Backend.leaderboardDuellGegner : ({})
    readonly property bool laeuft: (gegner.handle || "") !== ""
    readonly property var anfragen: da && Array.isArray(Backend.battleAnfragenEin) ? Backend.battleAnfragenEin : []

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }

    width: 320
    height: spalte.implicitHeight + 24
    radius: 10
    color: "#0F1117"
    border.color: "#1E222C"

    MouseArea { anchors.fill: parent; onClicked: kachel.oeffnen() }

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6

        Label { text: kachel.t("battle.title"); font.bold: true; color: "#EDF0F5" }
        Label {
            objectName: "duellStand"
            text: kachel.laeuft
                  ? kachel.t("lb.you") + " " + (kachel.da ? Backend.battleMeineWoerter : 0) + " : "
                    + (kachel.gegner.words || 0) + " " + kachel.gegner.handle
                  : kachel.t("battle.none")
            color: "#EDF0F5"
        }
        Label {
            visible: kachel.laeuft && kachel.da && Backend.battleRestSekunden > 0
            text: kachel.tv("battle.rest", { stunden: kachel.da ? Math.ceil(Backend.battleRestSekunden / 3600) : 0 })
            color: "#9AA1AC"
        }
        Row {
            objectName: "duellAnfrage"
            visible: kachel.anfragen.length > 0
            spacing: 8
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: kachel.anfragen.length > 0
                      ? kachel.tv("home.duel.challenge", { name: kachel.anfragen[0].h || kachel.anfragen[0].handle || "" })
                      : ""
                color: "#EDF0F5"
            }
            Button {
                objectName: "duellAnfrageWeg"
                text: "×"
                Accessible.name: kachel.t("home.duel.dismiss")
                onClicked: Backend.battleAnfrageWeggeklickt(String(kachel.anfragen[0].id))
            }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: kachel.t("battle.title")
    Accessible.onPressAction: kachel.oeffnen()
}
