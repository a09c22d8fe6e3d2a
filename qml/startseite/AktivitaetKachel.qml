import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The start page's activity grid: one field per day, a column per week
// from Monday to Sunday, shaded by the words of that day. It shows the last
// twelve months, or one calendar year the user picks. Days before the first
// day the statistics know get no field.
Rectangle {
    id: kachel
    objectName: "aktivitaetKachel"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.aktivitaetJahr === "function"
    // 0: the last twelve months; otherwise the calendar year shown.
    property int jahr: 0
    property var jahresReihe: ({ tage: [], ersterTag: "" })
    readonly property var reihe: jahr === 0 ? (da && Backend.aktivitaet ? Backend.aktivitaet : ({})) : jahresReihe
    readonly property var tage: Liste.liste(reihe.tage)
    readonly property string ersterTag: reihe.ersterTag || ""
    readonly property bool lesbar: !da || Backend.aktivitaetLesbar
    readonly property int diesesJahr: new Date().getFullYear()
    readonly property int erstesJahr: ersterTag.length >= 4 ? Math.min(diesesJahr, parseInt(ersterTag.substring(0, 4))) : diesesJahr
    readonly property var jahre: {
        var j = []
        for (var y = diesesJahr; y >= erstesJahr && j.length < 10; --y) j.push(y)
        return j
    }
    // Empty fields before the first day, so it lands on its weekday.
    readonly property int versatz: tage.length > 0 ? wochentag(tage[0].tag || "") : 0

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    // Monday 0 ... Sunday 6 of a "YYYY-MM-DD" day.
    function wochentag(tag) {
        if (tag.length < 10) return 0
        var d = new Date(Date.UTC(parseInt(tag.substring(0, 4)), parseInt(tag.substring(5, 7)) - 1, parseInt(tag.substring(8, 10))))
        return (d.getUTCDay() + 6) % 7
    }
    function stufe(w) { return w <= 0 ? 0 : w < 100 ? 1 : w < 500 ? 2 : w < 1500 ? 3 : 4 }
    readonly property var farben: ["#1E222C", "#173a7a", "#2356b8", "#3f7dff", "#8fb3ff"]
    function jahrWaehlen(j) {
        jahr = j
        if (j !== 0 && da) jahresReihe = Backend.aktivitaetJahr(j)
    }

    Connections {
        target: kachel.da ? Backend : null
        function onStatsChanged() { if (kachel.jahr !== 0) kachel.jahresReihe = Backend.aktivitaetJahr(kachel.jahr) }
    }

    width: Math.max(320, raster.width + 24)
    height: spalte.implicitHeight + 24
    radius: 10
    color: "#0F1117"
    border.color: "#1E222C"

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8

        Label { text: kachel.t("home.act.title"); font.bold: true; color: "#EDF0F5" }
        Label {
            objectName: "aktivitaetUnlesbar"
            visible: !kachel.lesbar
            width: parent.width
            wrapMode: Text.WordWrap
            text: kachel.t("home.act.unreadable")
            color: "#e8b13a"
        }
        Row {
            spacing: 6
            Button {
                objectName: "jahr_0"
                text: kachel.t("home.act.last_year")
                highlighted: kachel.jahr === 0
                onClicked: kachel.jahrWaehlen(0)
            }
            Repeater {
                model: kachel.jahre
                delegate: Button {
                    required property int modelData
                    objectName: "jahr_" + modelData
                    text: String(modelData)
                    highlighted: kachel.jahr === modelData
                    onClicked: kachel.jahrWaehlen(modelData)
                }
            }
        }
        Grid {
            id: raster
            rows: 7
            flow: Grid.TopToBottom
            spacing: 2
            Repeater {
                model: kachel.versatz
                delegate: Item { width: 10; height: 10 }
            }
            Repeater {
                objectName: "aktivitaetTage"
                model: kachel.tage
                delegate: Rectangle {
                    required property var modelData
                    readonly property int woerter: modelData.w || 0
                    // The grid draws nothing before the first known day.
                    readonly property bool vorher: kachel.ersterTag !== "" && (modelData.tag || "") < kachel.ersterTag
                    objectName: "tag_" + (modelData.tag || "")
                    width: 10
                    height: 10
                    radius: 2
                    color: vorher ? "transparent" : kachel.farben[kachel.stufe(woerter)]
                    Accessible.role: Accessible.StaticText
                    Accessible.name: vorher ? "" : kachel.tv("home.act.day", { tag: modelData.tag || "", n: woerter })
                }
            }
        }
    }
}
