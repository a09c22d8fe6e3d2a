import QtQuick
import QtQuick.Controls

// The look page: a theme and an accent are tried at once, kept with the
// save button and dropped with the discard button. Leaving the page drops
// a preview that was not kept.
Item {
    id: seite
    objectName: "aussehenSeite"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.previewTheme === "function"
    property bool vorschau: false

    function zeigen(modus, akzent) {
        if (!da)
            return
        Backend.previewTheme(modus, akzent)
        vorschau = true
    }

    Component.onDestruction: if (da && vorschau) Backend.revertTheme()

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            text: "Aussehen"
            font.pixelSize: 20
        }
        Row {
            spacing: 8
            Button {
                objectName: "aussehenDunkel"
                text: "Dunkel"
                onClicked: seite.zeigen("dark", "")
            }
            Button {
                objectName: "aussehenHell"
                text: "Hell"
                onClicked: seite.zeigen("light", "")
            }
        }
        // The eight colour worlds; the one nearest to the accent in effect
        // is framed. A free colour stored before stays as the own colour.
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: seite.da ? Backend.farbwelten : []
                delegate: Button {
                    objectName: "farbwelt_" + modelData.id
                    width: 104
                    height: 40
                    contentItem: Label {
                        text: modelData.name
                        color: modelData.akzent_text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 8
                        color: modelData.akzent
                        border.width: seite.da && Backend.farbwelt === modelData.id ? 3 : 0
                        border.color: modelData.akzent_text
                    }
                    onClicked: Backend.setFarbwelt(modelData.id)
                }
            }
            Button {
                objectName: "eigeneFarbe"
                visible: seite.da && Backend.eigeneFarbe !== ""
                text: "Eigene Farbe"
                highlighted: seite.da && Backend.eigeneFarbeAktiv
                onClicked: Backend.eigeneFarbeWaehlen()
            }
        }
        Row {
            spacing: 8
            TextField {
                id: akzentFeld
                objectName: "aussehenAkzent"
                placeholderText: "#1B4DFF"
                width: 160
            }
            Button {
                objectName: "aussehenAkzentZeigen"
                text: "Akzent ansehen"
                enabled: akzentFeld.text.length > 0
                onClicked: seite.zeigen("", akzentFeld.text.trim())
            }
        }
        Row {
            spacing: 8
            Button {
                objectName: "aussehenSpeichern"
                text: "Speichern"
                enabled: seite.vorschau
                onClicked: {
                    Backend.commitTheme()
                    seite.vorschau = false
                }
            }
            Button {
                objectName: "aussehenVerwerfen"
                text: "Verwerfen"
                enabled: seite.vorschau
                onClicked: {
                    Backend.revertTheme()
                    seite.vorschau = false
                }
            }
        }
    }
}
