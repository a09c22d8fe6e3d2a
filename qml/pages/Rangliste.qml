import QtQuick
import QtQuick.Controls
import "../avatar"

// The leaderboard page: one period of the ranking with its podium, the
// rows, the user's own standing and the gap to the next place. Opening the
// page fetches the period last shown; while it is open the bridge refreshes
// it now and then, and closing it stops that.
Item {
    id: seite
    objectName: "rangliste"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.selectLeaderboardPeriod === "function"
    readonly property string periode: da ? Backend.leaderboardPeriod : "woche"
    readonly property var zeilen: da ? Backend.leaderboardRows : []
    readonly property var podest: da ? Backend.leaderboardPodium : []
    readonly property var ich: da && Backend.leaderboardYou ? Backend.leaderboardYou : ({})
    readonly property bool laedt: da && Backend.leaderboardLoading === true
    readonly property bool langsam: da && Backend.leaderboardSlow === true
    readonly property bool fehler: da && Backend.leaderboardError === true
    readonly property string grund: da ? Backend.leaderboardErrorReason : ""
    readonly property bool anmeldungFehlt: fehler && (grund === "nologin" || grund === "abgelehnt")
    readonly property int abstandVorne: da ? Backend.lbGapAhead : 0
    property string beitrittSatz: ""

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }

    Component.onCompleted: if (da) Backend.selectLeaderboardPeriod(Backend.leaderboardPeriod)
    Component.onDestruction: if (da) Backend.stopLeaderboardPolling()

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Label { text: seite.t("lb.title"); font.pixelSize: 22; font.bold: true }

            Row {
                spacing: 8
                Repeater {
                    model: ["tag", "woche", "monat", "gesamt"]
                    delegate: Button {
                        required property string modelData
                        objectName: "periode_" + modelData
                        text: seite.t("lb.period." + modelData)
                        checkable: true
                        checked: seite.periode === modelData
                        enabled: seite.da
                        onClicked: Backend.selectLeaderboardPeriod(modelData)
                    }
                }
            }

            Label {
                objectName: "ranglisteStand"
                visible: text !== ""
                text: seite.laedt ? seite.t(seite.langsam ? "lb.slow" : "lb.loading")
                                  : seite.anmeldungFehlt ? seite.t("lb.join.login")
                                  : seite.fehler ? seite.t("lb.error") : ""
                wrapMode: Text.WordWrap
                width: parent.width
            }
            Row {
                spacing: 8
                Button {
                    visible: seite.anmeldungFehlt
                    text: seite.t("lb.sign_in")
                    onClicked: Backend.requestLogin()
                }
                Button {
                    objectName: "ranglisteBeitreten"
                    visible: seite.da && !seite.anmeldungFehlt && !seite.laedt && !(seite.ich.rank > 0)
                    text: seite.t("lb.join")
                    onClicked: seite.beitrittSatz = Backend.joinLeaderboard()
                }
                Label {
                    objectName: "beitrittSatz"
                    visible: text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: seite.beitrittSatz
                }
            }

            // The first three.
            Row {
                spacing: 16
                Repeater {
                    model: seite.podest
                    delegate: Column {
                        required property var modelData
                        required property int index
                        Label { text: (index + 1) + ". " + (modelData.handle || "?"); font.bold: true }
                        Label { text: seite.tv("hist.words", { n: modelData.words || 0 }); color: "#9AA1AC" }
                    }
                }
            }

            // The user's own standing.
            Label {
                objectName: "ranglisteIch"
                visible: seite.ich.rank > 0
                text: seite.t("lb.you") + ": " + seite.tv("lb.place", { rank: seite.ich.rank || 0 })
                      + " · " + seite.tv("hist.words", { n: seite.ich.words || 0 })
                font.bold: true
            }
            Label {
                objectName: "ranglisteAbstand"
                visible: seite.abstandVorne > 0
                text: seite.tv("lb.gap_ahead", { n: seite.abstandVorne })
            }

            Repeater {
                objectName: "ranglisteZeilen"
                model: seite.zeilen
                delegate: Rectangle {
                    required property var modelData
                    width: spalte.width
                    height: 32
                    radius: 4
                    color: modelData.isYou ? "#1B4DFF" : "#13161E"
                    Row {
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                        spacing: 10
                        Label { width: 40; text: String(modelData.rank || ""); color: "#EDF0F5" }
                        Label { width: 36; text: modelData.country || ""; color: "#9AA1AC" }
                        // The person's figure and badge decorations, as the bridge checked them.
                        AvatarFigur {
                            objectName: "zeilenFigur"
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            farbe: modelData.avatarFarbe || ""
                            brille: modelData.avatarBrille || ""
                            kappe: modelData.avatarKappe || ""
                            zeichen: modelData.avatarZeichen || ""
                            gold: modelData.avatarGold || 0
                        }
                        Label {
                            width: parent.width - 40 - 36 - 24 - zier.width - 120 - 5 * parent.spacing
                            text: modelData.handle || "?"
                            elide: Text.ElideRight
                            color: "#EDF0F5"
                        }
                        Row {
                            id: zier
                            spacing: 3
                            anchors.verticalCenter: parent.verticalCenter
                            Repeater {
                                model: (modelData.zier || "").split(",").filter(function (z) { return z !== "" })
                                delegate: Rectangle {
                                    required property string modelData
                                    readonly property string stufe: modelData.split(":")[1] || ""
                                    width: 10
                                    height: 10
                                    radius: 5
                                    color: stufe === "gold" ? "#e8b13a" : stufe === "silber" ? "#b8c0cc" : "#c07a3f"
                                }
                            }
                        }
                        Label {
                            width: 120
                            text: seite.tv("hist.words", { n: modelData.words || 0 })
                            color: "#EDF0F5"
                        }
                    }
                }
            }
        }
    }
}
