import QtQuick
import QtQuick.Controls

// The sound section of the settings page: the output device the device
// mode lowers (with a warning for a virtual one), a two-second trial of the
// chosen ducking mode, and the preview of each sound theme.
Item {
    id: bereich
    objectName: "tonBereich"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.testSound === "function"
    property var geraet: ({ name: "", virtuell: false })
    readonly property var themen: ["pop", "warmmarimba", "dewdrop", "softsine", "knock", "softping", "bubble",
                                   "twochime"]
    readonly property var modi: ["aus", "pause", "leiser", "stumm", "geraet"]

    Component.onCompleted: if (da) geraet = Backend.tonGeraet()

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            text: "Töne"
            font.pixelSize: 20
        }
        Label {
            objectName: "tonGeraetName"
            text: bereich.geraet.name ? "Ausgabegerät: " + bereich.geraet.name
                                      : "Das Ausgabegerät lässt sich gerade nicht bestimmen."
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            objectName: "tonGeraetWarnung"
            visible: bereich.geraet.virtuell === true
            text: "Dieses Gerät ist virtuell: Windows meldet Erfolg, aber die Lautstärke ändert sich nicht. "
                  + "Nimm eine andere Art der Absenkung."
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Row {
            spacing: 8
            ComboBox {
                id: modus
                objectName: "tonModus"
                model: bereich.modi
            }
            SpinBox {
                id: prozent
                objectName: "tonProzent"
                from: 0
                to: 100
                value: 30
            }
            CheckBox {
                id: restLeiser
                objectName: "tonRestLeiser"
                text: "Rest leiser"
            }
            Button {
                objectName: "tonProbe"
                text: "Kurz anhören"
                onClicked: Backend.probeTon(modus.currentText, prozent.value, restLeiser.checked)
            }
        }
        Slider {
            id: lautstaerke
            objectName: "tonLautstaerke"
            from: 0
            to: 100
            value: 70
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: bereich.themen
                delegate: Button {
                    required property string modelData
                    text: modelData
                    onClicked: Backend.testSound(modelData, Math.round(lautstaerke.value))
                }
            }
        }
    }
}
