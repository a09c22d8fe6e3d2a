import QtQuick

// The settings area for the user's data: the periodic backup with its
// consent, a backup now, taking back the state before an update, move
// packages for a new PC, and what the uninstall does with the data.
// Everything goes through the bridge "DatenSicherung"; the page shows the
// bridge's sentence after every action and waits while it is busy.
Item {
    id: seite

    readonly property bool da: typeof DatenSicherung !== "undefined" && DatenSicherung !== null
    property var sicherungen: []
    property var pakete: []
    property string meldung: ""
    property bool meldungOk: true

    implicitWidth: 560
    implicitHeight: spalte.implicitHeight

    function auffrischen() {
        if (!da)
            return
        sicherungen = DatenSicherung.sicherungen()
        pakete = DatenSicherung.umzugsPakete()
    }

    Component.onCompleted: auffrischen()

    Connections {
        target: seite.da ? DatenSicherung : null
        function onErgebnis(art, ok, text) {
            seite.meldung = text
            seite.meldungOk = ok
            seite.auffrischen()
        }
    }

    component Knopf: Rectangle {
        id: knopf
        property string text: ""
        property bool aktiv: true
        signal geklickt()
        width: beschriftung.implicitWidth + 24
        height: 30
        radius: 6
        color: aktiv ? (maus.pressed ? "#1b5e20" : "#2e7d32") : "#9e9e9e"
        Text {
            id: beschriftung
            anchors.centerIn: parent
            text: knopf.text
            color: "white"
        }
        MouseArea {
            id: maus
            anchors.fill: parent
            enabled: knopf.aktiv
            onClicked: knopf.geklickt()
        }
    }

    Column {
        id: spalte
        width: parent.width
        spacing: 10

        Text {
            visible: !seite.da
            text: "Die Datensicherung ist in diesem Fenster nicht verfügbar."
        }

        Column {
            visible: seite.da
            width: parent.width
            spacing: 10

            Text { text: "Regelmäßige Sicherung"; font.bold: true }
            Row {
                spacing: 8
                Rectangle {
                    width: 40
                    height: 22
                    radius: 11
                    color: seite.da && DatenSicherung.sicherungAktiv ? "#2e7d32" : "#bdbdbd"
                    Rectangle {
                        width: 18
                        height: 18
                        radius: 9
                        y: 2
                        x: seite.da && DatenSicherung.sicherungAktiv ? 20 : 2
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: DatenSicherung.sicherungAktiv = !DatenSicherung.sicherungAktiv
                    }
                }
                Text { text: "Einmal am Tag in den Dokumente-Ordner sichern" }
            }
            Text { text: "Ordner: " + (seite.da ? DatenSicherung.sicherungsOrdner : "") }
            Text {
                text: seite.da && DatenSicherung.letzteSicherung !== ""
                      ? "Letzte Sicherung: " + DatenSicherung.letzteSicherung
                      : "Noch keine Sicherung."
            }
            Knopf {
                text: "Jetzt sichern"
                aktiv: seite.da && !DatenSicherung.beschaeftigt
                onGeklickt: DatenSicherung.jetztSichern()
            }

            Text { text: "Stand vor einem Update zurückholen"; font.bold: true }
            Text {
                visible: seite.sicherungen.length === 0
                text: "Es gibt noch keine Sicherung vor einem Update."
            }
            Repeater {
                model: seite.sicherungen
                delegate: Row {
                    required property var modelData
                    spacing: 8
                    Text { text: modelData.wann + "  " + modelData.name }
                    Knopf {
                        text: "Zurückholen"
                        aktiv: seite.da && !DatenSicherung.beschaeftigt
                        onGeklickt: DatenSicherung.zurueckholen(modelData.pfad)
                    }
                }
            }

            Text { text: "Umzug auf einen neuen PC"; font.bold: true }
            Row {
                spacing: 8
                Rectangle {
                    width: 220
                    height: 30
                    border.color: "#9e9e9e"
                    radius: 4
                    TextInput {
                        id: passwort
                        anchors.fill: parent
                        anchors.margins: 6
                        echoMode: TextInput.Password
                        clip: true
                    }
                }
                Knopf {
                    text: "Umzugspaket erstellen"
                    aktiv: seite.da && !DatenSicherung.beschaeftigt && passwort.text.length > 0
                    onGeklickt: {
                        DatenSicherung.umzugErstellen(passwort.text)
                        passwort.text = ""
                    }
                }
            }
            Repeater {
                model: seite.pakete
                delegate: Row {
                    required property var modelData
                    spacing: 8
                    Text { text: modelData.wann + "  " + modelData.ort + "/" + modelData.name }
                    Knopf {
                        text: "Einlesen"
                        aktiv: seite.da && !DatenSicherung.beschaeftigt && passwort.text.length > 0
                        onGeklickt: {
                            DatenSicherung.umzugEinlesen(modelData.pfad, passwort.text)
                            passwort.text = ""
                        }
                    }
                }
            }

            Text { text: "Beim Deinstallieren"; font.bold: true }
            Row {
                spacing: 8
                Knopf {
                    text: "Daten behalten"
                    color: seite.da && DatenSicherung.deinstallDaten === "behalten" ? "#2e7d32" : "#9e9e9e"
                    onGeklickt: DatenSicherung.deinstallDaten = "behalten"
                }
                Knopf {
                    text: "In den Papierkorb"
                    color: seite.da && DatenSicherung.deinstallDaten === "loeschen" ? "#2e7d32" : "#9e9e9e"
                    onGeklickt: DatenSicherung.deinstallDaten = "loeschen"
                }
            }

            Text {
                visible: seite.da && DatenSicherung.beschaeftigt
                text: "Einen Moment …"
            }
            Text {
                visible: seite.meldung !== ""
                width: parent.width
                wrapMode: Text.WordWrap
                color: seite.meldungOk ? "#1b5e20" : "#b71c1c"
                text: seite.meldung
            }
        }
    }
}
