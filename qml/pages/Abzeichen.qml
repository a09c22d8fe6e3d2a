import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The badge page: every badge of the catalogue by family with its state
// and progress, the count reached of all, and the showcase of up to three
// reached badges that stand beside the user's name in the ranking. A click
// on a reached badge puts it into the showcase or takes it out again.
Item {
    id: seite
    objectName: "abzeichenSeite"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.abzeichenVitrineSetzen === "function"
    readonly property var liste: da ? Liste.liste(Backend.abzeichenListe) : []
    readonly property var familienNamen: da && Backend.abzeichenFamilien ? Backend.abzeichenFamilien : ({})
    readonly property var stand: da && Backend.abzeichenStand ? Backend.abzeichenStand : ({})
    readonly property var vitrine: da ? Liste.liste(Backend.abzeichenVitrine) : []
    readonly property int vitrineMax: 3
    // The families in catalogue order.
    readonly property var familien: {
        var f = []
        for (var i = 0; i < liste.length; ++i) {
            var name = liste[i].familie || ""
            if (f.indexOf(name) < 0) f.push(name)
        }
        return f
    }
    // The gate before the first badge counts: the days with dictation so far.
    readonly property var tor: liste.length > 0 && liste[0].tor ? liste[0].tor : ({})

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function kennung(a) { return (a.familie || "") + ":" + (a.stufe || "") }
    function eintrag(k) {
        for (var i = 0; i < liste.length; ++i) if (kennung(liste[i]) === k) return liste[i]
        return ({})
    }
    function umschalten(a) {
        if (a.erreicht !== true) return
        var k = kennung(a)
        var neu = vitrine.slice()
        var stelle = neu.indexOf(k)
        if (stelle >= 0) neu.splice(stelle, 1)
        else if (neu.length < vitrineMax) neu.push(k)
        else return
        Backend.abzeichenVitrineSetzen(neu)
    }
    readonly property var metallFarben: ({ bronze: "#c07a3f", silber: "#b8c0cc", gold: "#e8b13a" })

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 12

            Label { text: seite.t("badges.title"); font.pixelSize: 22; font.bold: true }
            Label {
                objectName: "abzeichenZahl"
                text: seite.tv("badges.count", { erreicht: seite.stand.erreicht || 0, gesamt: seite.stand.gesamt || 0 })
            }
            Label {
                objectName: "abzeichenTor"
                visible: seite.tor.offen === false
                width: parent.width
                wrapMode: Text.WordWrap
                text: seite.tv("badges.gate", { aktuell: seite.tor.aktuell || 0, ziel: seite.tor.ziel || 0 })
            }

            // The showcase.
            Label { text: seite.t("badges.showcase.title"); font.bold: true }
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                text: seite.t(seite.vitrine.length < seite.vitrineMax ? "badges.showcase.hint" : "badges.showcase.full")
            }
            Row {
                objectName: "vitrine"
                spacing: 8
                Repeater {
                    model: seite.vitrineMax
                    delegate: Button {
                        required property int index
                        readonly property string k: index < seite.vitrine.length ? seite.vitrine[index] : ""
                        objectName: "vitrine_" + index
                        enabled: k !== ""
                        text: k !== "" ? (seite.eintrag(k).name || k) : seite.t("badges.showcase.empty")
                        Accessible.description: k !== "" ? seite.t("badges.showcase.remove") : ""
                        onClicked: seite.umschalten(seite.eintrag(k))
                    }
                }
            }

            Repeater {
                model: seite.familien
                delegate: Column {
                    required property string modelData
                    readonly property string familie: modelData
                    width: spalte.width
                    spacing: 6
                    Label { text: seite.familienNamen[familie] || familie; font.bold: true }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: seite.liste.filter(function (a) { return (a.familie || "") === familie })
                            delegate: Rectangle {
                                id: feld
                                required property var modelData
                                signal clicked()
                                onClicked: seite.umschalten(modelData)
                                readonly property bool erreicht: modelData.erreicht === true
                                readonly property bool gezeigt: seite.vitrine.indexOf(seite.kennung(modelData)) >= 0
                                readonly property var fortschritt: modelData.fortschritt || ({})
                                objectName: "abzeichen_" + (modelData.familie || "") + "_" + (modelData.stufe || "")
                                width: 200
                                height: inhalt.implicitHeight + 16
                                radius: 8
                                color: erreicht ? "#1b2233" : "#12151c"
                                border.color: gezeigt ? "#3f7dff" : (seite.metallFarben[modelData.stufe] || "#1E222C")
                                border.width: gezeigt ? 2 : 1
                                opacity: erreicht ? 1.0 : 0.6
                                Column {
                                    id: inhalt
                                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                                    spacing: 2
                                    Label { text: feld.modelData.name || ""; font.bold: true; color: "#EDF0F5" }
                                    Label {
                                        width: parent.width
                                        wrapMode: Text.WordWrap
                                        text: feld.modelData.bedingung || ""
                                        color: "#9AA1AC"
                                    }
                                    Label {
                                        text: feld.erreicht ? seite.t(feld.gezeigt ? "badges.in_showcase" : "badges.reached")
                                                            : seite.tv("badges.progress", { aktuell: feld.fortschritt.aktuell || 0,
                                                                                            ziel: feld.fortschritt.ziel || 0 })
                                        color: feld.erreicht ? "#22a06b" : "#9AA1AC"
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: feld.erreicht
                                    onClicked: feld.clicked()
                                }
                                Accessible.role: Accessible.Button
                                Accessible.name: (modelData.name || "") + " · " + (erreicht ? seite.t("badges.reached") : seite.t("badges.open"))
                                Accessible.onPressAction: feld.clicked()
                            }
                        }
                    }
                }
            }
        }
    }
}
