import QtQuick

// The legal mask over the window it lies in: the terms to accept, the
// privacy notice to acknowledge and the two voluntary switches. It shows
// what LegalGate.state says and changes nothing itself: every click is one
// of the gate's slots.
Item {
    id: maske

    readonly property bool da: typeof LegalGate !== "undefined" && LegalGate !== null
    readonly property var s: da ? LegalGate.state : ({})
    readonly property bool de: s.language === "de"
    readonly property bool sperrt: s.busy === true

    property bool terms: false
    property bool privacy: false
    property bool cloud: s.syncAllowed === true
    property bool diagnostic: s.diagnosticAllowed === true

    function t(deutsch, englisch) { return de ? deutsch : englisch }

    visible: s.visible === true
    z: 1000
    focus: visible
    // A key press may mean the user did something elsewhere: ask again, spaced.
    Keys.onPressed: function(taste) { if (maske.da) LegalGate.recheck() }

    Theme { id: theme }

    // Nothing behind the mask takes a click while it stands.
    Rectangle {
        anchors.fill: parent
        color: "#E60A0B10"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: function(w) { w.accepted = true } }
    }

    component Haken: Item {
        id: haken
        property bool an: false
        property string text: ""
        signal umgeschaltet()
        width: parent ? parent.width : 0
        height: Math.max(kasten.height, beschriftung.implicitHeight)
        opacity: enabled ? 1 : 0.5
        // Anchored, not placed: a mirrored layout (Arabic) moves the box to
        // the right with its label beside it instead of over it.
        Rectangle {
            id: kasten
            anchors { left: parent.left; top: parent.top }
            width: 20; height: 20; radius: 4
            color: haken.an ? theme.accent : "transparent"
            border.color: haken.an ? theme.accent : theme.textMuted
            Text { anchors.centerIn: parent; text: "✓"; color: theme.text; visible: haken.an; font.pixelSize: 14 }
        }
        Text {
            id: beschriftung
            anchors { left: kasten.right; leftMargin: 10; right: parent.right; verticalCenter: kasten.verticalCenter }
            text: haken.text
            color: theme.text
            wrapMode: Text.WordWrap
            font.pixelSize: 14
        }
        MouseArea { anchors.fill: parent; enabled: haken.enabled; onClicked: haken.umgeschaltet() }
        Accessible.role: Accessible.CheckBox
        Accessible.name: haken.text
        Accessible.checkable: true
        Accessible.checked: haken.an
        Accessible.onToggleAction: if (haken.enabled) haken.umgeschaltet()
        Accessible.onPressAction: if (haken.enabled) haken.umgeschaltet()
    }

    component Knopf: Rectangle {
        id: knopf
        property string text: ""
        property bool haupt: false
        signal geklickt()
        width: Math.max(120, schrift.implicitWidth + 32)
        height: 36
        radius: 8
        color: haupt ? theme.accent : theme.surface2
        border.color: theme.border
        opacity: enabled ? 1 : 0.5
        Text { id: schrift; anchors.centerIn: parent; text: knopf.text; color: theme.text; font.pixelSize: 14 }
        MouseArea { anchors.fill: parent; enabled: knopf.enabled; onClicked: knopf.geklickt() }
        Accessible.role: Accessible.Button
        Accessible.name: knopf.text
        Accessible.onPressAction: if (knopf.enabled) knopf.geklickt()
    }

    Rectangle {
        id: karte
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        height: Math.min(parent.height - 48, inhalt.implicitHeight + steuerung.implicitHeight + 72)
        radius: theme.corner
        color: theme.surface
        border.color: theme.border

        // The long texts scroll; the choices and buttons always stay in view.
        Flickable {
            id: texte
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: steuerung.top; margins: 24 }
            contentHeight: inhalt.implicitHeight
            clip: true

            Column {
                id: inhalt
                width: parent.width
                spacing: 14
                Text {
                    width: parent.width
                    text: maske.t("Nutzungsbedingungen und Datenschutz", "Terms of use and privacy")
                    color: theme.text
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    objectName: "rechtsmaskeWarten"
                    width: parent.width
                    visible: maske.s.pending === true
                    text: maske.t("Rechtsstand wird geprüft …", "Checking the legal status …")
                    color: theme.textMuted
                }
                Text {
                    width: parent.width
                    text: maske.t("Fassung ", "Version ") + (maske.s.version || "")
                    color: theme.textMuted
                    font.pixelSize: 12
                }
                Row {
                    spacing: 16
                    Text {
                        objectName: "rechtsmaskeAgbLink"
                        text: "<a href=\"" + (maske.s.termsUrl || "") + "\">" + maske.t("Nutzungsbedingungen lesen", "Read the terms of use") + "</a>"
                        textFormat: Text.StyledText
                        color: theme.text
                        linkColor: theme.accent
                        onLinkActivated: function(adresse) { Qt.openUrlExternally(adresse) }
                    }
                    Text {
                        objectName: "rechtsmaskeDatenschutzLink"
                        text: "<a href=\"" + (maske.s.privacyUrl || "") + "\">" + maske.t("Datenschutzhinweise lesen", "Read the privacy notice") + "</a>"
                        textFormat: Text.StyledText
                        color: theme.text
                        linkColor: theme.accent
                        onLinkActivated: function(adresse) { Qt.openUrlExternally(adresse) }
                    }
                }
                Text {
                    width: parent.width
                    text: maske.s.microsoftText || ""
                    color: theme.textMuted
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                }
            }
        }

        Column {
            id: steuerung
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
            spacing: 12
            Haken {
                objectName: "rechtsmaskeAgb"
                visible: maske.s.mandatory === true
                enabled: !maske.sperrt
                an: maske.terms
                text: maske.t("Ich akzeptiere die Nutzungsbedingungen.", "I accept the terms of use.")
                onUmgeschaltet: maske.terms = !maske.terms
            }
            Haken {
                objectName: "rechtsmaskeDatenschutz"
                visible: maske.s.mandatory === true
                enabled: !maske.sperrt
                an: maske.privacy
                text: maske.t("Ich habe die Datenschutzhinweise zur Kenntnis genommen.", "I have read the privacy notice.")
                onUmgeschaltet: maske.privacy = !maske.privacy
            }
            Haken {
                objectName: "rechtsmaskeCloud"
                visible: maske.s.syncAvailable === true && maske.s.gast !== true
                enabled: !maske.sperrt
                an: maske.cloud
                text: maske.s.syncNotice || ""
                onUmgeschaltet: maske.cloud = !maske.cloud
            }
            Haken {
                objectName: "rechtsmaskeDiagnose"
                enabled: !maske.sperrt
                an: maske.diagnostic
                text: maske.t("Fehlerberichte und Diagnosedaten senden (freiwillig).", "Send error reports and diagnostics (optional).")
                onUmgeschaltet: maske.diagnostic = !maske.diagnostic
            }
            Text {
                objectName: "rechtsmaskeFehler"
                width: parent.width
                visible: text.length > 0
                text: maske.s.error || ""
                color: "#FF6B6B"
                wrapMode: Text.WordWrap
            }
            Row {
                spacing: 12
                Knopf {
                    objectName: "rechtsmaskeBestaetigen"
                    haupt: true
                    enabled: !maske.sperrt
                    text: maske.sperrt ? maske.t("Bitte warten …", "Please wait …") : maske.t("Bestätigen", "Confirm")
                    onGeklickt: LegalGate.submit(maske.terms, maske.privacy, maske.cloud, maske.diagnostic)
                }
                Knopf {
                    objectName: "rechtsmaskeErneut"
                    visible: (maske.s.error || "").length > 0
                    enabled: !maske.sperrt
                    text: maske.t("Erneut prüfen", "Check again")
                    onGeklickt: LegalGate.retry()
                }
                Knopf {
                    objectName: "rechtsmaskeLiveTest"
                    visible: maske.s.developmentPreview === true && maske.s.mandatory === true
                    enabled: !maske.sperrt
                    text: maske.t("Lokaler Live-Test", "Local live test")
                    onGeklickt: LegalGate.continueDevelopment()
                }
                Knopf {
                    objectName: "rechtsmaskeSchliessen"
                    visible: maske.s.mandatory !== true
                    enabled: !maske.sperrt
                    text: maske.t("Schließen", "Close")
                    onGeklickt: LegalGate.close()
                }
            }
        }
    }
}
