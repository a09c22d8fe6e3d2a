import QtQuick
import QtQuick.Controls

// The look page: a theme and an accent are tried at once, kept with the
// save button and dropped with the discard button. Leaving the page drops
// a preview that was not kept. Motion, display switches, the tool button's
// form and the card switches take effect at once; each control shows the
// stored value, whichever way it was written.
Item {
    id: seite
    objectName: "aussehenSeite"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.previewTheme === "function"
    property bool vorschau: false

    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }
    function kann(name) { return da && typeof Backend[name] === "function" }
    function schalter(name, vorgabe) {
        var wert = da ? Backend[name] : undefined
        return wert === undefined ? vorgabe : wert === true
    }

    function zeigen(modus, akzent) {
        if (!da)
            return
        Backend.previewTheme(modus, akzent)
        vorschau = true
    }

    // The Windows animation setting may have changed while the page was closed.
    Component.onCompleted: if (kann("bewegungNeuLesen")) Backend.bewegungNeuLesen()
    Component.onDestruction: if (da && vorschau) Backend.revertTheme()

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
                text: seite.satz("look.titel")
                font.pixelSize: 20
            }
            Row {
                spacing: 8
                Button {
                    objectName: "aussehenDunkel"
                    text: seite.satz("look.dunkel")
                    onClicked: seite.zeigen("dark", "")
                }
                Button {
                    objectName: "aussehenHell"
                    text: seite.satz("look.hell")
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
                        required property var modelData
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
                    text: seite.satz("look.eigene_farbe")
                    highlighted: seite.da && Backend.eigeneFarbeAktiv
                    onClicked: Backend.eigeneFarbeWaehlen()
                }
            }
            // The accent choices: each is tried like a typed colour.
            Label { text: seite.satz("look.akzente") }
            Row {
                objectName: "akzentReihe"
                spacing: 8
                Repeater {
                    model: seite.kann("accentChoices") ? Backend.accentChoices() : []
                    delegate: Rectangle {
                        id: akzent
                        required property var modelData
                        objectName: "akzent_" + modelData.id
                        width: 32
                        height: 32
                        radius: 16
                        color: modelData.color
                        border.width: seite.da && String(Backend.accentColor).toUpperCase() === modelData.color ? 3 : 0
                        border.color: "#FFFFFF"
                        signal geklickt()
                        onGeklickt: seite.zeigen("", modelData.color)
                        MouseArea { anchors.fill: parent; onClicked: akzent.geklickt() }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.id
                        Accessible.onPressAction: akzent.geklickt()
                    }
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
                    text: seite.satz("look.akzent_ansehen")
                    enabled: akzentFeld.text.length > 0
                    onClicked: seite.zeigen("", akzentFeld.text.trim())
                }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "aussehenSpeichern"
                    text: seite.satz("look.speichern")
                    enabled: seite.vorschau
                    onClicked: {
                        Backend.commitTheme()
                        seite.vorschau = false
                    }
                }
                Button {
                    objectName: "aussehenVerwerfen"
                    text: seite.satz("look.verwerfen")
                    enabled: seite.vorschau
                    onClicked: {
                        Backend.revertTheme()
                        seite.vorschau = false
                    }
                }
            }

            // -- Motion: the chosen level; Windows switching animations off wins.
            Label {
                text: seite.satz("look.bewegung")
                font.pixelSize: 16
            }
            Row {
                spacing: 8
                Repeater {
                    model: ["voll", "ruhig", "aus"]
                    delegate: RadioButton {
                        required property string modelData
                        objectName: "bewegung_" + modelData
                        checkable: false
                        text: seite.satz("look.bewegung." + modelData)
                        checked: seite.da && Backend.bewegungGewaehlt === modelData
                        onClicked: Backend.setBewegung(modelData)
                    }
                }
            }
            Label {
                objectName: "bewegungWindows"
                visible: seite.schalter("windowsBewegungAus", false)
                width: parent.width
                wrapMode: Text.WordWrap
                text: seite.satz("look.bewegung.windows")
            }

            // -- Display switches.
            Label {
                text: seite.satz("look.anzeige")
                font.pixelSize: 16
            }
            CheckBox {
                objectName: "aussehenLadebalken"
                text: seite.satz("look.ladebalken")
                checked: seite.schalter("ladebalkenAktiv", false)
                onClicked: {
                    Backend.setLadebalkenAktiv(checked)
                    checked = Qt.binding(function() { return seite.schalter("ladebalkenAktiv", false) })
                }
            }
            CheckBox {
                objectName: "aussehenUntertitel"
                text: seite.satz("look.untertitel")
                checked: seite.schalter("untertitelAktiv", true)
                onClicked: {
                    Backend.setUntertitelAktiv(checked)
                    checked = Qt.binding(function() { return seite.schalter("untertitelAktiv", true) })
                }
            }
            CheckBox {
                objectName: "aussehenAuslastung"
                visible: seite.kann("saveSettings")
                text: seite.satz("look.auslastung")
                checked: seite.schalter("auslastungAnzeigeAn", false)
                onClicked: {
                    Backend.saveSettings({ "auslastung_anzeige": checked })
                    checked = Qt.binding(function() { return seite.schalter("auslastungAnzeigeAn", false) })
                }
            }
            CheckBox {
                objectName: "aussehenAvatarStill"
                text: seite.satz("look.avatar_still")
                checked: seite.schalter("avatarStill", true)
                onClicked: {
                    Backend.setAvatarStill(checked)
                    checked = Qt.binding(function() { return seite.schalter("avatarStill", true) })
                }
            }
            CheckBox {
                objectName: "aussehenAvatarAus"
                text: seite.satz("look.avatar_aus")
                checked: seite.schalter("avatarAus", false)
                onClicked: {
                    Backend.setAvatarAus(checked)
                    checked = Qt.binding(function() { return seite.schalter("avatarAus", false) })
                }
            }

            // -- The tool button's form.
            Label {
                text: seite.satz("look.knopf")
                font.pixelSize: 16
            }
            Row {
                spacing: 8
                Repeater {
                    model: ["pille", "saeule"]
                    delegate: RadioButton {
                        required property string modelData
                        objectName: "knopfForm_" + modelData
                        checkable: false
                        text: seite.satz("look.knopf." + modelData)
                        checked: seite.da && Backend.werkzeugKnopfForm === modelData
                        onClicked: Backend.setWerkzeugKnopfForm(modelData)
                    }
                }
            }

            // -- The card switches.
            Label {
                text: seite.satz("look.karten")
                font.pixelSize: 16
            }
            Repeater {
                model: [
                    { "key": "diktat_in_zwischenablage", "wert": "diktatInAblage", "vorgabe": false, "text": "look.karte.ablage" },
                    { "key": "zielrahmen_leuchten", "wert": "zielrahmenAn", "vorgabe": true, "text": "look.karte.rahmen" },
                    { "key": "auto_enter", "wert": "enterDanach", "vorgabe": false, "text": "look.karte.enter" }
                ]
                delegate: CheckBox {
                    required property var modelData
                    objectName: "karte_" + modelData.key
                    text: seite.satz(modelData.text)
                    checked: seite.schalter(modelData.wert, modelData.vorgabe)
                    onClicked: {
                        Backend.setzeKartenSchalter(modelData.key, checked)
                        checked = Qt.binding(function() { return seite.schalter(modelData.wert, modelData.vorgabe) })
                    }
                }
            }
        }
    }
}
