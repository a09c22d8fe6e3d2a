import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window

// The voice bot's window: the set-up in six steps (hardware, components,
// bot key, invitation, AI, done) and then the live view with the state
// ring, the voice channels, the conversation, the settings and what the bot
// remembers. It shows properties of DiscordBotApp and calls its slots;
// nothing here talks to Discord or starts a process.
Item {
    id: seite
    objectName: "discordBotSeite"

    signal hideRequested
    signal minimizeRequested
    signal dragRequested

    // Set by the window at every show, cleared before it hides itself.
    property bool gezeigt: false
    // 1..6 during set-up; 0 is the live view, where a finished set-up
    // opens. Set once: a binding would follow every change of the bridge.
    property int schritt: 1
    Component.onCompleted: schritt = da && DiscordBotApp.eingerichtet ? 0 : 1
    property string schluesselEingabe: ""

    implicitWidth: 960
    implicitHeight: 720

    readonly property color grund: "#0F1117"
    readonly property color flaeche: "#161A23"
    readonly property color rand: "#262B36"
    readonly property color schrift: "#EDF0F5"
    readonly property color leise: "#9AA1AC"
    readonly property color akzent: "#5865F2"

    // A quiet button in the page's text colour.
    component Leise: Button {
        flat: true
        palette.windowText: seite.schrift
        palette.buttonText: seite.schrift
    }

    // Without the bridge (a main window that offers no voice bot) the page
    // stays empty.
    readonly property bool da: typeof DiscordBotApp !== "undefined" && DiscordBotApp !== null
    readonly property var hw: da ? DiscordBotApp.hardware : ({})
    readonly property var ein: da ? DiscordBotApp.einstellungen : ({})
    readonly property var angebot: da ? DiscordBotApp.kiAngebot : ({})
    readonly property var wahl: ein.ki || ({})

    // Codes whose error map carries no sentence of its own.
    function codeSatz(code) {
        switch (code) {
        case "fenster": return "Das Fenster des Sprachbots ließ sich nicht öffnen."
        case "link": return "Diese Seite ließ sich nicht öffnen."
        case "status": return "Der Bot meldet ein Problem mit der Verbindung."
        case "leer": return "Gib zuerst den Bot-Schlüssel ein."
        case "ungueltig": return "Discord kennt diesen Bot-Schlüssel nicht. Hol dir auf der Entwicklerseite einen neuen."
        case "dienst_fehlt": return "Der Sprachbot ist in dieser Ausgabe nicht dabei."
        default: return "Etwas hat nicht geklappt. Versuche es noch einmal."
        }
    }
    function fehlerSatz(karte) {
        if (!karte || !karte.code) return ""
        return karte.text ? karte.text : codeSatz(karte.code)
    }
    function ampelFarbe(stufe) {
        if (stufe === "gut") return "#3BA55D"
        if (stufe === "langsam") return "#FAA61A"
        if (stufe === "zu_schwach") return "#ED4245"
        return "#4F545C"
    }
    function ringFarbe(zustand) {
        switch (zustand) {
        case "hoert": return "#3BA55D"
        case "denkt": return "#FAA61A"
        case "spricht": return seite.akzent
        case "bereit": return "#B9BBBE"
        case "startet": return "#FAA61A"
        case "fehler": return "#ED4245"
        default: return "#4F545C"
        }
    }
    function ringText(zustand) {
        switch (zustand) {
        case "hoert": return "Hört zu"
        case "denkt": return "Denkt nach"
        case "spricht": return "Spricht"
        case "bereit": return "Bereit"
        case "startet": return "Startet"
        case "fehler": return "Fehler"
        default: return "Aus"
        }
    }

    Loader {
        anchors.fill: parent
        active: seite.da
        sourceComponent: inhalt
    }

    Component {
        id: inhalt

        Item {
            // Polling follows what is on screen: the server list on step 4, the
            // voice channels in the live view.
            Binding {
                target: DiscordBotApp
                property: "serverAbfrage"
                value: seite.gezeigt && seite.schritt === 4
            }
            Binding {
                target: DiscordBotApp
                property: "kanalAbfrage"
                value: seite.gezeigt && seite.schritt === 0
            }
            Connections {
                target: DiscordBotApp
                function onSchluesselGeprueft(ok) {
                    if (ok) seite.schluesselEingabe = ""
                }
            }

            Rectangle {
                anchors.fill: parent
                color: seite.grund
                border.color: seite.rand
                radius: 10

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0

                    // Title bar: drag area, minimise and close.
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        color: seite.flaeche
                        radius: 10
                        MouseArea {
                            anchors.fill: parent
                            onPressed: seite.dragRequested()
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 8
                            Label {
                                text: "Quorvel Discord-Bot"
                                color: seite.schrift
                                font.bold: true
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "laeuftMarke"
                                visible: DiscordBotApp.laeuft
                                text: "● läuft"
                                color: "#3BA55D"
                            }
                            Leise {
                                objectName: "minimieren"
                                text: "–"
                                onClicked: seite.minimizeRequested()
                            }
                            Leise {
                                objectName: "schliessen"
                                text: "✕"
                                onClicked: seite.hideRequested()
                            }
                        }
                    }

                    // The banner.
                    Rectangle {
                        objectName: "banner"
                        Layout.fillWidth: true
                        Layout.preferredHeight: visible ? bannerText.implicitHeight + 20 : 0
                        visible: !!DiscordBotApp.meldung.code
                        color: "#3A1F24"
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 8
                            Label {
                                id: bannerText
                                objectName: "bannerText"
                                text: seite.fehlerSatz(DiscordBotApp.meldung)
                                color: seite.schrift
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                            Leise {
                                text: "Schließen"
                                onClicked: DiscordBotApp.meldungWeg()
                            }
                        }
                    }

                    StackLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.margins: 20
                        currentIndex: seite.schritt === 0 ? 1 : 0

                        // ---- set-up -------------------------------------------------
                        ColumnLayout {
                            objectName: "einrichtung"
                            spacing: 14

                            RowLayout {
                                spacing: 8
                                Repeater {
                                    model: ["Hardware", "Bausteine", "Schlüssel", "Einladen", "KI", "Fertig"]
                                    delegate: Label {
                                        required property int index
                                        required property string modelData
                                        text: (index + 1) + ". " + modelData
                                        color: seite.schritt === index + 1 ? seite.schrift : seite.leise
                                        font.bold: seite.schritt === index + 1
                                        rightPadding: 12
                                    }
                                }
                            }

                            ScrollView {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                clip: true
                                contentWidth: availableWidth

                                StackLayout {
                                    width: parent.width
                                    currentIndex: Math.max(0, seite.schritt - 1)

                                    // 1: the hardware traffic light
                                    ColumnLayout {
                                        objectName: "schrittHardware"
                                        spacing: 10
                                        Label { text: "Schafft dein PC den Sprachbot?"; color: seite.schrift; font.pixelSize: 20 }
                                        RowLayout {
                                            spacing: 8
                                            Repeater {
                                                model: ["zu_schwach", "langsam", "gut"]
                                                delegate: Rectangle {
                                                    required property string modelData
                                                    objectName: "ampel_" + modelData
                                                    Layout.preferredWidth: 28
                                                    Layout.preferredHeight: 28
                                                    radius: 14
                                                    color: seite.hw.stufe === modelData ? seite.ampelFarbe(modelData) : "#2F3136"
                                                }
                                            }
                                            Label {
                                                objectName: "ampelSatz"
                                                text: seite.hw.satz || (DiscordBotApp.auftraege.indexOf("hardware") >= 0
                                                                        ? "Dein PC wird geprüft …" : "")
                                                color: seite.schrift
                                                wrapMode: Text.WordWrap
                                                Layout.fillWidth: true
                                            }
                                        }
                                        Repeater {
                                            model: seite.hw.punkte || []
                                            delegate: RowLayout {
                                                required property var modelData
                                                spacing: 10
                                                Label { text: modelData.ok ? "✓" : "!"; color: modelData.ok ? "#3BA55D" : "#FAA61A" }
                                                Label { text: modelData.titel || ""; color: seite.schrift; Layout.preferredWidth: 160 }
                                                Label { text: modelData.wert || ""; color: seite.leise; Layout.preferredWidth: 200 }
                                                Label { text: modelData.hinweis || ""; color: seite.leise; wrapMode: Text.WordWrap; Layout.fillWidth: true }
                                            }
                                        }
                                        RowLayout {
                                            Button { text: "Noch einmal prüfen"; onClicked: DiscordBotApp.pruefeHardware() }
                                            Button {
                                                objectName: "trotzdem"
                                                visible: seite.hw.stufe === "zu_schwach" && !DiscordBotApp.trotzdem
                                                text: "Trotzdem versuchen"
                                                onClicked: DiscordBotApp.trotzdemVersuchen()
                                            }
                                        }
                                    }

                                    // 2: the components
                                    ColumnLayout {
                                        objectName: "schrittBausteine"
                                        spacing: 10
                                        Label { text: "Bausteine laden"; color: seite.schrift; font.pixelSize: 20 }
                                        Repeater {
                                            model: DiscordBotApp.bausteine.teile || []
                                            delegate: RowLayout {
                                                required property var modelData
                                                readonly property var lauf: DiscordBotApp.ladeTeile[modelData.id] || ({})
                                                spacing: 10
                                                Label {
                                                    text: modelData.da ? "✓" : (parent.lauf.stand === "fertig" ? "✓" : "·")
                                                    color: seite.schrift
                                                }
                                                Label { text: modelData.titel || modelData.id || ""; color: seite.schrift; Layout.fillWidth: true }
                                                Label { text: (modelData.mb || 0) + " MB"; color: seite.leise }
                                            }
                                        }
                                        ProgressBar {
                                            objectName: "ladeBalken"
                                            Layout.fillWidth: true
                                            from: 0
                                            to: 1
                                            value: DiscordBotApp.ladeAnteil
                                            visible: DiscordBotApp.laedt || DiscordBotApp.ladeAnteil > 0
                                        }
                                        Label { text: DiscordBotApp.ladeText; color: seite.leise; visible: text.length > 0 }
                                        Label {
                                            text: seite.fehlerSatz(DiscordBotApp.ladeFehler)
                                            color: "#ED4245"
                                            wrapMode: Text.WordWrap
                                            Layout.fillWidth: true
                                            visible: text.length > 0
                                        }
                                        RowLayout {
                                            Button {
                                                objectName: "laden"
                                                text: "Herunterladen"
                                                enabled: !DiscordBotApp.laedt && !DiscordBotApp.bausteine.fertig
                                                onClicked: DiscordBotApp.ladeBausteine()
                                            }
                                            Button {
                                                text: "Abbrechen"
                                                visible: DiscordBotApp.laedt
                                                onClicked: DiscordBotApp.brichLadenAb()
                                            }
                                        }
                                    }

                                    // 3: the bot key
                                    ColumnLayout {
                                        objectName: "schrittSchluessel"
                                        spacing: 10
                                        Label { text: "Dein Bot-Schlüssel"; color: seite.schrift; font.pixelSize: 20 }
                                        Label {
                                            text: "Lege auf der Entwicklerseite von Discord eine Anwendung mit einem Bot an und kopiere seinen Schlüssel hierher."
                                            color: seite.leise
                                            wrapMode: Text.WordWrap
                                            Layout.fillWidth: true
                                        }
                                        Button { text: "Entwicklerseite öffnen"; onClicked: DiscordBotApp.oeffneEntwicklerseite() }
                                        readonly property bool gespeichert: DiscordBotApp.schluesselVorhanden
                                                                            && DiscordBotApp.schluesselStand !== "fehler"
                                        RowLayout {
                                            visible: !parent.gespeichert
                                            TextField {
                                                objectName: "schluesselFeld"
                                                Layout.fillWidth: true
                                                echoMode: TextInput.Password
                                                placeholderText: "Bot-Schlüssel"
                                                text: seite.schluesselEingabe
                                                onTextChanged: seite.schluesselEingabe = text
                                                onAccepted: DiscordBotApp.pruefeSchluessel(text)
                                            }
                                            Button {
                                                objectName: "pruefen"
                                                text: DiscordBotApp.schluesselStand === "pruefe" ? "Wird geprüft …" : "Prüfen"
                                                enabled: DiscordBotApp.schluesselStand !== "pruefe"
                                                onClicked: DiscordBotApp.pruefeSchluessel(seite.schluesselEingabe)
                                            }
                                        }
                                        Label {
                                            objectName: "schluesselFehler"
                                            text: seite.fehlerSatz(DiscordBotApp.schluesselFehler)
                                            color: "#ED4245"
                                            wrapMode: Text.WordWrap
                                            Layout.fillWidth: true
                                            visible: text.length > 0
                                        }
                                        RowLayout {
                                            visible: parent.gespeichert
                                            Label {
                                                objectName: "botName"
                                                text: DiscordBotApp.bot.bot_name ? "Dein Bot heißt " + DiscordBotApp.bot.bot_name
                                                                                 : "Ein Bot-Schlüssel ist gespeichert."
                                                color: seite.schrift
                                                Layout.fillWidth: true
                                            }
                                            Button { text: "Anderen Schlüssel nehmen"; onClicked: DiscordBotApp.vergissSchluessel() }
                                        }
                                    }

                                    // 4: invitation and servers
                                    ColumnLayout {
                                        objectName: "schrittEinladen"
                                        spacing: 10
                                        Label { text: "Bot auf deinen Server einladen"; color: seite.schrift; font.pixelSize: 20 }
                                        Button { text: "Einladen"; onClicked: DiscordBotApp.einladen() }
                                        Label {
                                            text: DiscordBotApp.serverListe.length > 0 ? "Dein Bot ist auf diesen Servern:"
                                                                                       : "Noch auf keinem Server."
                                            color: seite.leise
                                        }
                                        Repeater {
                                            model: DiscordBotApp.serverListe
                                            delegate: Label {
                                                required property var modelData
                                                text: modelData.name || ""
                                                color: seite.schrift
                                            }
                                        }
                                    }

                                    // 5: the AI
                                    ColumnLayout {
                                        objectName: "schrittKi"
                                        spacing: 10
                                        Label { text: "Welche KI denkt für deinen Bot?"; color: seite.schrift; font.pixelSize: 20 }
                                        Repeater {
                                            model: seite.angebot.stufen || []
                                            delegate: RadioButton {
                                                required property var modelData
                                                text: (modelData.titel || "") + " – " + (modelData.modell || "")
                                                      + (modelData.empfohlen ? " (empfohlen)" : "")
                                                      + (modelData.da ? "" : " · " + (modelData.mb || 0) + " MB")
                                                checked: (seite.wahl.art || "stufe") === "stufe"
                                                         && (seite.wahl.stufe || seite.angebot.empfehlung) === modelData.id
                                                onClicked: DiscordBotApp.waehleKi({"art": "stufe", "stufe": modelData.id})
                                            }
                                        }
                                        Repeater {
                                            model: seite.angebot.ollama || []
                                            delegate: RadioButton {
                                                required property var modelData
                                                text: (modelData.name || "") + " (Ollama)"
                                                checked: seite.wahl.art === "ollama" && seite.wahl.ollama === modelData.name
                                                onClicked: DiscordBotApp.waehleKi({"art": "ollama", "ollama": modelData.name,
                                                                                   "anzeige": modelData.name})
                                            }
                                        }
                                        RowLayout {
                                            TextField {
                                                id: dateiFeld
                                                objectName: "dateiFeld"
                                                Layout.fillWidth: true
                                                placeholderText: "Eigene GGUF-Datei (ganzer Pfad)"
                                            }
                                            Button {
                                                text: "Nehmen"
                                                enabled: dateiFeld.text.length > 0 && DiscordBotApp.dateiFehler(dateiFeld.text) === ""
                                                onClicked: DiscordBotApp.waehleKi({"art": "datei", "pfad": dateiFeld.text})
                                            }
                                        }
                                        Label {
                                            text: dateiFeld.text.length > 0 ? DiscordBotApp.dateiFehler(dateiFeld.text) : ""
                                            color: "#FAA61A"
                                            visible: text.length > 0
                                        }
                                        Label {
                                            text: seite.fehlerSatz(DiscordBotApp.einstellungFehler)
                                            color: "#ED4245"
                                            visible: text.length > 0
                                        }
                                    }

                                    // 6: done
                                    ColumnLayout {
                                        objectName: "schrittFertig"
                                        spacing: 10
                                        Label { text: "Alles bereit"; color: seite.schrift; font.pixelSize: 20 }
                                        Label {
                                            text: "Starte den Bot. Er meldet sich bei Discord an und kommt in deinen Sprachkanal, wenn du ihn rufst."
                                            color: seite.leise
                                            wrapMode: Text.WordWrap
                                            Layout.fillWidth: true
                                        }
                                    }
                                }
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                Button {
                                    text: "Zurück"
                                    visible: seite.schritt > 1
                                    onClicked: seite.schritt = seite.schritt - 1
                                }
                                Item { Layout.fillWidth: true }
                                Button {
                                    objectName: "weiter"
                                    text: seite.schritt === 6 ? "Bot starten" : "Weiter"
                                    enabled: {
                                        switch (seite.schritt) {
                                        case 1: return !!seite.hw.stufe && (seite.hw.stufe !== "zu_schwach" || DiscordBotApp.trotzdem)
                                        case 2: return !!DiscordBotApp.bausteine.fertig
                                        case 3: return DiscordBotApp.schluesselVorhanden && DiscordBotApp.schluesselStand !== "fehler"
                                        default: return true
                                        }
                                    }
                                    onClicked: {
                                        if (seite.schritt === 6) {
                                            DiscordBotApp.eingerichtetSetzen()
                                            DiscordBotApp.starten()
                                            seite.schritt = 0
                                        } else {
                                            seite.schritt = seite.schritt + 1
                                        }
                                    }
                                }
                            }
                        }

                        // ---- live view ----------------------------------------------
                        RowLayout {
                            objectName: "live"
                            spacing: 20

                            Item {
                                Layout.preferredWidth: 300
                                Layout.fillHeight: true

                                Column {
                                    id: links
                                    width: parent.width
                                    spacing: 12

                                    Rectangle {
                                        objectName: "ring"
                                        x: (links.width - width) / 2
                                        width: 140
                                        height: 140
                                        radius: 70
                                        color: "transparent"
                                        border.width: 8
                                        border.color: seite.ringFarbe(DiscordBotApp.zustand)
                                        Label {
                                            anchors.centerIn: parent
                                            text: seite.ringText(DiscordBotApp.zustand)
                                            color: seite.schrift
                                        }
                                    }
                                    Label {
                                        objectName: "phasenSchritt"
                                        width: links.width
                                        text: DiscordBotApp.phasenSchritt
                                        color: seite.leise
                                        wrapMode: Text.WordWrap
                                    }
                                    Repeater {
                                        model: DiscordBotApp.phase === "startet" ? DiscordBotApp.phasenSchritte : []
                                        delegate: Label {
                                            required property string modelData
                                            width: links.width
                                            text: "✓ " + modelData
                                            color: seite.leise
                                            wrapMode: Text.WordWrap
                                        }
                                    }
                                    Row {
                                        spacing: 8
                                        Button {
                                            objectName: "starten"
                                            text: "Starten"
                                            visible: !DiscordBotApp.laeuft
                                            onClicked: DiscordBotApp.starten()
                                        }
                                        Button {
                                            objectName: "stoppen"
                                            text: "Stoppen"
                                            visible: DiscordBotApp.laeuft
                                            onClicked: DiscordBotApp.stoppen()
                                        }
                                        Button {
                                            objectName: "neustart"
                                            text: "Mit neuer KI neu starten"
                                            visible: DiscordBotApp.kiNeustart
                                            onClicked: DiscordBotApp.neuStarten()
                                        }
                                    }
                                    Label { text: "Sprachkanäle"; color: seite.schrift; font.bold: true }
                                    Repeater {
                                        model: DiscordBotApp.kanaele
                                        delegate: Column {
                                            id: gildeSpalte
                                            required property var modelData
                                            readonly property string gilde: modelData.guildId || ""
                                            Label { text: gildeSpalte.modelData.guildName || ""; color: seite.leise }
                                            Repeater {
                                                model: gildeSpalte.modelData.channels || []
                                                delegate: Leise {
                                                    required property var modelData
                                                    text: "🔊 " + (modelData.name || "")
                                                    onClicked: DiscordBotApp.beitreten(gildeSpalte.gilde, modelData.id || "")
                                                }
                                            }
                                        }
                                    }
                                    Button {
                                        text: "Kanal verlassen"
                                        visible: DiscordBotApp.phase === "bereit"
                                        onClicked: DiscordBotApp.verlassen()
                                    }
                                }
                                Leise {
                                    anchors.left: parent.left
                                    anchors.bottom: parent.bottom
                                    text: "Einrichtung"
                                    onClicked: seite.schritt = 1
                                }
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                spacing: 10

                                TabBar {
                                    id: reiter
                                    Layout.fillWidth: true
                                    TabButton { text: "Gespräch" }
                                    TabButton { text: "Einstellungen" }
                                    TabButton {
                                        text: "Gedächtnis"
                                        onClicked: DiscordBotApp.ladeGedaechtnis()
                                    }
                                }

                                StackLayout {
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    currentIndex: reiter.currentIndex

                                    ColumnLayout {
                                        ListView {
                                            objectName: "verlauf"
                                            Layout.fillWidth: true
                                            Layout.fillHeight: true
                                            clip: true
                                            spacing: 6
                                            model: DiscordBotApp.verlauf
                                            onCountChanged: positionViewAtEnd()
                                            delegate: Label {
                                                required property var modelData
                                                width: ListView.view ? ListView.view.width : 0
                                                text: (modelData.zeit || "") + "  " + (modelData.wer || "") + ": " + (modelData.text || "")
                                                color: modelData.bot ? seite.schrift : seite.leise
                                                wrapMode: Text.WordWrap
                                            }
                                        }
                                        Leise { text: "Verlauf leeren"; onClicked: DiscordBotApp.leereVerlauf() }
                                    }

                                    ColumnLayout {
                                        spacing: 10
                                        RowLayout {
                                            Label { text: "Lautstärke"; color: seite.schrift; Layout.preferredWidth: 140 }
                                            Slider {
                                                objectName: "lautstaerke"
                                                from: 0
                                                to: 1
                                                value: seite.ein.volume !== undefined ? seite.ein.volume : 1
                                                onMoved: DiscordBotApp.setzeEinstellungen({"volume": value})
                                            }
                                        }
                                        RowLayout {
                                            Label { text: "Charakter"; color: seite.schrift; Layout.preferredWidth: 140 }
                                            ComboBox {
                                                model: ["kumpel", "sachlich", "frech"]
                                                currentIndex: Math.max(0, model.indexOf(seite.ein.persona || "kumpel"))
                                                onActivated: (i) => DiscordBotApp.setzeEinstellungen({"persona": model[i]})
                                            }
                                        }
                                        RowLayout {
                                            Label { text: "Spielmodus"; color: seite.schrift; Layout.preferredWidth: 140 }
                                            Switch {
                                                checked: seite.ein.modus === "spiel"
                                                onToggled: DiscordBotApp.setzeEinstellungen({"modus": checked ? "spiel" : "vollgas"})
                                            }
                                        }
                                        Label {
                                            text: seite.fehlerSatz(DiscordBotApp.einstellungFehler)
                                            color: "#ED4245"
                                            visible: text.length > 0
                                        }
                                        Item { Layout.fillHeight: true }
                                    }

                                    ColumnLayout {
                                        ListView {
                                            objectName: "gedaechtnis"
                                            Layout.fillWidth: true
                                            Layout.fillHeight: true
                                            clip: true
                                            model: DiscordBotApp.gedaechtnisListe
                                            delegate: RowLayout {
                                                required property var modelData
                                                width: ListView.view ? ListView.view.width : 0
                                                Label {
                                                    text: (modelData.person || "") + ": " + (modelData.text || "")
                                                    color: seite.schrift
                                                    wrapMode: Text.WordWrap
                                                    Layout.fillWidth: true
                                                }
                                                Leise { text: "Vergessen"; onClicked: DiscordBotApp.loescheErinnerung(modelData.id) }
                                            }
                                        }
                                        Label {
                                            text: seite.fehlerSatz(DiscordBotApp.gedaechtnisFehler)
                                            color: "#ED4245"
                                            visible: text.length > 0
                                        }
                                        Button { text: "Alles vergessen"; onClicked: DiscordBotApp.loescheGedaechtnis() }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
