import QtQuick
import QtQuick.Controls

// The sound section of the settings page: the output device the device
// mode lowers (with a warning for a virtual one), the ducking settings with
// a two-second trial of the chosen mode, and the preview of each sound
// theme. The settings page hands in its draft's values and takes every
// change back through `geaendert`.
Item {
    id: bereich
    objectName: "tonBereich"
    implicitHeight: spalte.implicitHeight + 32

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.testSound === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && Backend.langRev >= 0 ? Backend.satz(key) : key }
    property var geraet: ({ name: "", virtuell: false })
    readonly property var themen: ["pop", "warmmarimba", "dewdrop", "softsine", "knock", "softping", "bubble",
                                   "twochime"]
    readonly property var modi: ["aus", "pause", "leiser", "stumm", "geraet"]

    // The draft's values; a change of a control is reported with its key.
    property string modus: "aus"
    property int prozent: 20
    property bool restLeiser: false
    property int lautstaerke: 70
    signal geaendert(string key, var wert)

    Component.onCompleted: if (da) geraet = Backend.tonGeraet()

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 12

        Label {
            text: bereich.satz("set.ducking.titel")
            font.pixelSize: 20
        }
        Label {
            objectName: "tonGeraetName"
            text: bereich.geraet.name ? bereich.satz("set.ton.geraet").replace("{name}", bereich.geraet.name)
                                      : bereich.satz("set.ton.geraet_unbekannt")
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            objectName: "tonGeraetWarnung"
            visible: bereich.geraet.virtuell === true
            text: bereich.satz("set.ton.virtuell")
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Row {
            spacing: 8
            ComboBox {
                id: modus
                objectName: "tonModus"
                width: 220
                textRole: "name"
                valueRole: "code"
                model: bereich.modi.map(function(m) { return { code: m, name: bereich.satz("set.ducking." + m) } })
                currentIndex: Math.max(0, bereich.modi.indexOf(bereich.modus))
                onActivated: bereich.geaendert("ton_modus", currentValue)
            }
            SpinBox {
                id: prozent
                objectName: "tonProzent"
                from: 0
                to: 100
                value: bereich.prozent
                onValueModified: bereich.geaendert("ton_absenkung", value)
            }
            CheckBox {
                id: restLeiser
                objectName: "tonRestLeiser"
                text: bereich.satz("set.ducking.rest_leiser")
                checked: bereich.restLeiser
                onToggled: bereich.geaendert("ton_pause_rest_leiser", checked)
            }
            Button {
                objectName: "tonProbe"
                text: bereich.satz("set.ton.probe")
                onClicked: Backend.probeTon(modus.currentValue, prozent.value, restLeiser.checked)
            }
        }
        Label {
            text: bereich.satz("set.ton.vorschau")
        }
        Slider {
            id: lautstaerke
            objectName: "tonLautstaerke"
            from: 0
            to: 100
            stepSize: 1
            value: bereich.lautstaerke
            onMoved: bereich.geaendert("sound_volume", Math.round(value))
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: bereich.themen
                delegate: Button {
                    required property string modelData
                    objectName: "tonThema_" + modelData
                    text: modelData
                    onClicked: {
                        Backend.testSound(modelData, Math.round(lautstaerke.value))
                        bereich.geaendert("sound_theme", modelData)
                    }
                }
            }
        }
    }
}
