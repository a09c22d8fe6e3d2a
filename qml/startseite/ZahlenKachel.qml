import QtQuick
import QtQuick.Controls

// The start page's figures: words today and this week, dictations today and
// in all, the streak, the minutes saved against typing, and the level with
// the way to the next one.
Rectangle {
    id: kachel
    objectName: "zahlenKachel"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.aktivitaetJahr === "function"
    readonly property int heute: da ? Backend.wordsToday : 0
    readonly property int woche: da ? Backend.wordsWeek : 0
    readonly property int stufe: da ? Backend.level : 1
    readonly property int prozent: da ? Math.max(0, Math.min(100, Backend.xpPercent)) : 0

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
            spacing: 16
            Label {
                objectName: "zahlHeute"
                text: kachel.tv("home.words.today", { n: kachel.heute })
                font.pixelSize: 18
                font.bold: true
                color: "#EDF0F5"
            }
            Label {
                objectName: "zahlWoche"
                anchors.bottom: parent.bottom
                text: kachel.tv("home.words.week", { n: kachel.woche })
                color: "#9AA1AC"
            }
        }
        Label {
            objectName: "zahlDiktate"
            text: kachel.tv("home.dictates", { heute: kachel.da ? Backend.dictatesToday : 0,
                                               gesamt: kachel.da ? Backend.totalDictates : 0 })
            color: "#EDF0F5"
        }
        Label {
            objectName: "zahlSerie"
            text: kachel.tv("home.streak", { n: kachel.da ? Backend.streakDays : 0 })
            color: "#EDF0F5"
        }
        Label {
            objectName: "zahlMinuten"
            text: kachel.tv("home.minutes_saved", { n: kachel.da ? Backend.minutesSaved : 0 })
            color: "#EDF0F5"
        }
        Label {
            objectName: "zahlLevel"
            text: kachel.tv("home.level", { n: kachel.stufe })
            font.bold: true
            color: "#EDF0F5"
        }
        // The way through the current level.
        Rectangle {
            objectName: "levelBalken"
            width: parent.width
            height: 6
            radius: 3
            color: "#1E222C"
            Rectangle {
                width: parent.width * kachel.prozent / 100
                height: parent.height
                radius: 3
                color: "#3f7dff"
            }
            Accessible.role: Accessible.ProgressBar
            Accessible.name: levelText.text
        }
        Label {
            id: levelText
            objectName: "zahlXp"
            text: kachel.tv("home.level.progress", { into: kachel.da ? Backend.xpInto : 0,
                                                     span: kachel.da ? Backend.xpSpan : 0,
                                                     pct: kachel.prozent })
            color: "#9AA1AC"
        }
    }
}
