import QtQuick
import QtQuick.Controls

// The pill page: the skin gallery, the surface, the colour of the chosen
// skin and the four display switches. Every choice is stored at once.
Item {
    id: seite
    objectName: "pillenSeite"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.setPillSkin === "function"
    readonly property var skins: da ? Backend.pillSkins : []
    readonly property string skin: da ? Backend.pillSkin : "pC"
    readonly property string grund: da ? Backend.pillBg : "solid"
    readonly property string farbe: da ? Backend.pillColor : "orig"

    function schalter(name, vorgabe) {
        var wert = da ? Backend[name] : undefined
        return wert === undefined ? vorgabe : wert === true
    }

    Flickable {
        anchors.fill: parent
        contentHeight: spalte.height + 32
        clip: true

        Column {
            id: spalte
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Label {
                text: "Pille"
                font.pixelSize: 20
            }
            Flow {
                objectName: "pillenGalerie"
                width: parent.width
                spacing: 8
                Repeater {
                    model: seite.skins
                    delegate: Button {
                        required property var modelData
                        text: modelData.name
                        checkable: true
                        checked: modelData.id === seite.skin
                        flat: !modelData.rahmen
                        onClicked: Backend.setPillSkin(modelData.id)
                    }
                }
            }
            Row {
                spacing: 8
                RadioButton {
                    objectName: "pillenVoll"
                    text: "Deckend"
                    checked: seite.grund === "solid"
                    onClicked: Backend.setPillBg("solid")
                }
                RadioButton {
                    objectName: "pillenGlas"
                    text: "Glas"
                    checked: seite.grund === "glass"
                    onClicked: Backend.setPillBg("glass")
                }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "pillenEigeneFarben"
                    text: "Eigene Farben"
                    checkable: true
                    checked: seite.farbe === "orig"
                    onClicked: Backend.setPillColor("orig")
                }
                Button {
                    objectName: "pillenAkzent"
                    text: "Wie der Akzent"
                    checkable: true
                    checked: seite.farbe === "accent"
                    onClicked: Backend.setPillColor("accent")
                }
                TextField {
                    id: farbFeld
                    objectName: "pillenFarbe"
                    placeholderText: "#RRGGBB"
                    width: 120
                    onAccepted: if (/^#[0-9A-Fa-f]{6}$/.test(text.trim())) Backend.setPillColor(text.trim())
                }
            }
            CheckBox {
                objectName: "pillenLadebalken"
                text: "Ladebalken an der Pille"
                checked: seite.schalter("ladebalkenAktiv", false)
                onToggled: Backend.setLadebalkenAktiv(checked)
            }
            CheckBox {
                objectName: "pillenUntertitel"
                text: "Live-Untertitel neben der Pille"
                checked: seite.schalter("untertitelAktiv", true)
                onToggled: Backend.setUntertitelAktiv(checked)
            }
            CheckBox {
                objectName: "pillenAvatarStill"
                text: "Avatar steht still"
                checked: seite.schalter("avatarStill", true)
                onToggled: Backend.setAvatarStill(checked)
            }
            CheckBox {
                objectName: "pillenAvatarAus"
                text: "Avatar ausblenden"
                checked: seite.schalter("avatarAus", false)
                onToggled: Backend.setAvatarAus(checked)
            }
        }
    }
}
