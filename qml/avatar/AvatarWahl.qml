import QtQuick
import QtQuick.Controls
import "../liste.mjs" as Liste

// The choices of the avatar: a colour of the palette or the design colour,
// and one part per compartment. Parts the user may not wear yet are shown
// with what unlocks them.
Column {
    id: wahl
    objectName: "avatarWahl"
    spacing: 10

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.avatarTeilSetzen === "function"
    readonly property var teile: da && Backend.avatarTeile ? Backend.avatarTeile : ({})
    readonly property string farbe: da ? Backend.avatarFarbe : ""
    readonly property var palette: da ? Liste.liste(Backend.avatarPalette) : []
    readonly property var stand: da ? Liste.liste(Backend.avatarTeileStand) : []
    readonly property var faecherNamen: da && Backend.avatarFaecher ? Backend.avatarFaecher : ({})
    readonly property var faecher: ["brille", "kappe", "zeichen"]

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function bedingung(p) {
        if ((p.level || 0) > 0) return tv("avatar.part.level", { n: p.level })
        return t("avatar.part.badge")
    }

    Label { text: wahl.t("avatar.colour"); font.bold: true }
    Flow {
        width: wahl.width
        spacing: 6
        Button {
            objectName: "farbe_design"
            text: wahl.t("avatar.colour.design")
            highlighted: wahl.farbe === ""
            onClicked: Backend.avatarFarbeSetzen("")
        }
        Repeater {
            model: wahl.palette
            delegate: Rectangle {
                id: feld
                required property var modelData
                required property int index
                signal clicked()
                objectName: "farbe_" + index
                width: 28
                height: 28
                radius: 14
                color: modelData
                border.width: wahl.farbe.toLowerCase() === String(modelData).toLowerCase() ? 3 : 1
                border.color: border.width > 1 ? "#EDF0F5" : "#1E222C"
                onClicked: Backend.avatarFarbeSetzen(modelData)
                MouseArea { anchors.fill: parent; onClicked: feld.clicked() }
                Accessible.role: Accessible.Button
                Accessible.name: String(modelData)
                Accessible.onPressAction: feld.clicked()
            }
        }
    }

    Repeater {
        model: wahl.faecher
        delegate: Column {
            required property string modelData
            readonly property string fach: modelData
            readonly property string getragen: wahl.teile[fach] || ""
            width: wahl.width
            spacing: 6
            Label { text: wahl.faecherNamen[fach] || fach; font.bold: true }
            Flow {
                width: parent.width
                spacing: 6
                Button {
                    objectName: "teil_ab_" + fach
                    text: wahl.t("avatar.part.none")
                    highlighted: getragen === ""
                    onClicked: Backend.avatarTeilSetzen(fach, "")
                }
                Repeater {
                    model: wahl.stand.filter(function (p) { return (p.fach || "") === fach && p.sichtbar === true })
                    delegate: Button {
                        required property var modelData
                        readonly property string teil: modelData.teil || ""
                        objectName: "teil_" + teil
                        enabled: modelData.tragbar === true
                        highlighted: getragen === teil
                        text: (modelData.name || teil) + (modelData.tragbar === true ? "" : " · " + wahl.bedingung(modelData))
                        // A second click on the part worn takes it off.
                        onClicked: Backend.avatarTeilSetzen(fach, getragen === teil ? "" : teil)
                    }
                }
            }
        }
    }
}
