import QtQuick
import QtQuick.Controls
import ".."
import "einstellungen"

// The settings page: one record read from the bridge, edited here as a
// draft and written back with one save. Shortcuts are recorded through the
// bridge's capture, the Discord mute is set up in its own dialog, and the
// sections of their own (microphone, sounds, look, pill, updates, messages
// and the rest) are hosted as tabs. `tab` names the tab to show.
Item {
    id: seite
    objectName: "einstellungenSeite"

    property string tab: "allgemein"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.loadSettings === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && Backend.langRev >= 0 ? Backend.satz(key) : key }

    // What the bridge last gave, and the page's edited copy of it.
    property var geladen: ({})
    property var entwurf: ({})
    property bool gespeichert: false
    property string autostartFehler: ""
    property bool autostartFrage: false
    property var mitlauf: ({})

    // The shortcut being recorded ("ptt_key", "toggle_key" or ""), and what
    // is held so far.
    property string erfasst: ""
    property string liveKombi: ""

    readonly property var reiter: ["allgemein", "diktat", "mikrofon", "toene", "nachbearbeitung", "datenschutz",
                                   "aussehen", "pille", "verbrauch", "zweitmodell", "datensicherung", "update",
                                   "meldungen"]

    // Reads the record again; `behalten` keeps the edits not saved yet (a
    // save elsewhere, such as the Discord switch, must not drop them).
    function laden(behalten) {
        if (!da)
            return
        var offen = behalten === true ? aenderungen() : ({})
        var s = Backend.loadSettings()
        geladen = s
        entwurf = Object.assign({}, s, offen)
        mitlauf = { mitlaufen: s.mitlaufen !== false, mitlaufen_gedrosselt: s.mitlaufen_gedrosselt === true,
                    mitlauf_gedrosselt_grund: s.mitlauf_gedrosselt_grund || "", mitlauf_wunsch: s.mitlauf_wunsch || "" }
        autostartFrage = Backend.autostartFrageNoetig()
    }
    function wert(key, vorgabe) {
        var w = entwurf[key]
        return w === undefined || w === null ? vorgabe : w
    }
    function setzen(key, w) {
        var e = Object.assign({}, entwurf)
        e[key] = w
        entwurf = e
        gespeichert = false
    }
    // Only what differs from the loaded record goes to the save.
    function aenderungen() {
        var out = {}
        for (var k in entwurf) {
            if (JSON.stringify(entwurf[k]) !== JSON.stringify(geladen[k]))
                out[k] = entwurf[k]
        }
        return out
    }
    readonly property bool geaendert: Object.keys(aenderungen()).length > 0
    // The page's own saves and the reset show the record as stored.
    property bool eigenerSchreibvorgang: false
    function speichern() {
        if (!da)
            return
        eigenerSchreibvorgang = true
        Backend.saveSettings(aenderungen())
        eigenerSchreibvorgang = false
        gespeichert = true
    }
    function zuruecksetzen() {
        if (!da)
            return
        eigenerSchreibvorgang = true
        Backend.resetSettings()
        eigenerSchreibvorgang = false
    }

    // The recording's cancel button, whose clicks the recording lets through.
    property Item freiKnopf: null
    function erfassen(ziel) {
        if (!da)
            return
        erfasst = ziel
        liveKombi = ""
        Backend.startHotkeyCapture()
        Qt.callLater(freiflaecheMelden)
    }
    function freiflaecheMelden() {
        if (!da || erfasst === "" || freiKnopf === null || !freiKnopf.visible)
            return
        var p = freiKnopf.mapToGlobal(0, 0)
        Backend.setHotkeyCaptureFreiflaeche(p.x, p.y, freiKnopf.width, freiKnopf.height)
    }
    // A list from the bridge as a script array.
    function liste(v) {
        var a = []
        if (v)
            for (var i = 0; i < v.length; ++i)
                a.push(v[i])
        return a
    }

    // Whether the page stands whole with all its tabs. A page built in
    // slices adds the tabs one by one, even after the page itself is
    // complete, and the bar moves its index along with each, the last
    // time right after the last tab came: until one pass of events after
    // that the bar neither follows `tab` nor writes it back.
    property bool erbaut: false
    property bool steht: false
    Timer {
        interval: 0
        running: seite.erbaut && !seite.steht && leiste.count === seite.reiter.length
        onTriggered: seite.steht = true
    }
    Component.onCompleted: {
        laden(false)
        erbaut = true
    }
    Component.onDestruction: {
        if (da && erfasst !== "")
            Backend.cancelHotkeyCapture()
        if (da && discordDialog.offen)
            Backend.setDiscordSetupOpen(false)
    }

    Connections {
        target: seite.da ? Backend : null
        function onSettingsSaved() { seite.laden(!seite.eigenerSchreibvorgang) }
        function onHotkeyCaptureReset() { seite.liveKombi = "" }
        function onHotkeyLive(kombi) { seite.liveKombi = kombi }
        function onHotkeyCaptured(kombi) {
            if (kombi !== "" && seite.erfasst !== "")
                seite.setzen(seite.erfasst, kombi)
            seite.erfasst = ""
            seite.liveKombi = ""
        }
        function onAutostartProblem(text) { seite.autostartFehler = text }
        function onMitlaufStandChanged(stand) { seite.mitlauf = stand }
    }

    TabBar {
        id: leiste
        objectName: "einstellungenReiter"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        currentIndex: seite.steht ? Math.max(0, seite.reiter.indexOf(seite.tab)) : 0
        onCurrentIndexChanged: if (seite.steht && currentIndex >= 0 && currentIndex < seite.reiter.length) seite.tab = seite.reiter[currentIndex]
        Repeater {
            model: seite.reiter
            delegate: TabButton {
                required property string modelData
                objectName: "reiter_" + modelData
                text: seite.satz("set.tab." + modelData)
                width: implicitWidth
            }
        }
    }

    // The save bar: saving, the factory values, the first-run guide again.
    Pane {
        id: fuss
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        Row {
            id: fussZeile
            spacing: 12
            Button {
                objectName: "einstellungenSpeichern"
                text: seite.satz("set.speichern")
                enabled: seite.geaendert
                onClicked: seite.speichern()
            }
            Button {
                objectName: "einstellungenVerwerfen"
                text: seite.satz("set.verwerfen")
                enabled: seite.geaendert
                onClicked: seite.laden(false)
            }
            Label {
                objectName: "einstellungenGespeichert"
                anchors.verticalCenter: parent.verticalCenter
                visible: seite.gespeichert && !seite.geaendert
                text: seite.satz("set.gespeichert")
            }
        }
    }

    Loader {
        id: inhalt
        anchors { left: parent.left; right: parent.right; top: leiste.bottom; bottom: fuss.top }
        sourceComponent: {
            switch (seite.tab) {
            case "diktat": return diktatTeil
            case "mikrofon": return mikrofonTeil
            case "toene": return toeneTeil
            case "nachbearbeitung": return nachbearbeitungTeil
            case "datenschutz": return datenschutzTeil
            case "aussehen": return aussehenTeil
            case "pille": return pillenTeil
            case "verbrauch": return verbrauchTeil
            case "zweitmodell": return zweitmodellTeil
            case "datensicherung": return datensicherungTeil
            case "update": return updateTeil
            case "meldungen": return meldungenTeil
            default: return allgemeinTeil
            }
        }
    }

    // A scrolling column for the page's own sections.
    component Abschnitt: Flickable {
        default property alias inhalt: spalte.data
        contentHeight: spalte.implicitHeight + 32
        clip: true
        Column {
            id: spalte
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            // A column only stacks: in a mirrored layout (Arabic) each line
            // that is narrower than the column moves to its right edge, so
            // headings, rows and switches stand where the sentences start.
            readonly property bool gespiegelt: LayoutMirroring.enabled
            function ausrichten() {
                for (var i = 0; i < children.length; ++i) {
                    var zeile = children[i]
                    zeile.x = gespiegelt ? Math.max(0, width - zeile.width) : 0
                }
            }
            onPositioningComplete: ausrichten()
            // A line that grows or shrinks (another language) moves again.
            onChildrenRectChanged: ausrichten()
            onWidthChanged: ausrichten()
            onGespiegeltChanged: ausrichten()
        }
    }
    component Ueberschrift: Label {
        objectName: "ueberschrift"
        font.pixelSize: 18
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Zeile: Label {
        width: parent ? parent.width : implicitWidth
        wrapMode: Text.WordWrap
    }

    Component {
        id: allgemeinTeil
        Abschnitt {
            objectName: "teilAllgemein"
            Ueberschrift { text: seite.satz("set.sprache.titel") }
            Row {
                spacing: 8
                Label { anchors.verticalCenter: parent.verticalCenter; text: seite.satz("set.sprache.oberflaeche") }
                ComboBox {
                    id: oberflaeche
                    objectName: "oberflaechenSprache"
                    width: 240
                    textRole: "name"
                    valueRole: "code"
                    model: [{ code: "", name: seite.satz("set.sprache.system") }].concat(
                               seite.liste(seite.da ? Backend.availableLanguages() : []))
                    currentIndex: count > 0 ? Math.max(0, indexOfValue(seite.wert("ui_language", ""))) : -1
                    onActivated: seite.setzen("ui_language", currentValue)
                }
            }
            Row {
                spacing: 8
                Label { anchors.verticalCenter: parent.verticalCenter; text: seite.satz("set.sprache.diktat") }
                ComboBox {
                    objectName: "diktierSprache"
                    width: 240
                    textRole: "name"
                    valueRole: "code"
                    model: seite.liste(seite.da ? Backend.availableDictationLanguages() : [])
                    currentIndex: count > 0 ? Math.max(0, indexOfValue(seite.wert("language", "de"))) : -1
                    onActivated: seite.setzen("language", currentValue)
                }
            }

            Ueberschrift { text: seite.satz("set.autostart.titel") }
            // The one question, asked while autostart does not work yet.
            Column {
                objectName: "autostartFrage"
                visible: seite.autostartFrage
                width: parent.width
                spacing: 8
                Zeile { text: seite.satz("set.autostart.frage") }
                Row {
                    spacing: 8
                    Button {
                        objectName: "autostartJa"
                        text: seite.satz("set.autostart.ja")
                        onClicked: {
                            Backend.autostartFrageBeantworten(true)
                            seite.laden(true)
                        }
                    }
                    Button {
                        objectName: "autostartNein"
                        text: seite.satz("set.autostart.nein")
                        onClicked: {
                            Backend.autostartFrageBeantworten(false)
                            seite.autostartFrage = false
                        }
                    }
                }
            }
            Switch {
                objectName: "autostartSchalter"
                text: seite.satz("set.autostart.schalter")
                checked: seite.wert("autostart", false) === true
                onToggled: seite.setzen("autostart", checked)
            }
            Zeile {
                objectName: "autostartFehler"
                visible: text.length > 0
                color: "#C42B1C"
                text: seite.autostartFehler
            }

            Ueberschrift { text: seite.satz("set.zuruecksetzen.titel") }
            Row {
                spacing: 8
                Button {
                    objectName: "einstellungenZuruecksetzen"
                    text: seite.satz("set.zuruecksetzen")
                    onClicked: zuruecksetzenFrage.offen = true
                }
                Button {
                    objectName: "einrichtungNochmal"
                    text: seite.satz("set.einrichtung_nochmal")
                    onClicked: Backend.restartOnboarding()
                }
            }
        }
    }

    Component {
        id: diktatTeil
        Abschnitt {
            objectName: "teilDiktat"
            Ueberschrift { text: seite.satz("set.kuerzel.titel") }
            Repeater {
                model: [{ key: "ptt_key", name: "set.kuerzel.ptt", id: "Ptt" },
                        { key: "toggle_key", name: "set.kuerzel.toggle", id: "Toggle" }]
                delegate: Row {
                    required property var modelData
                    spacing: 8
                    Label {
                        width: 200
                        anchors.verticalCenter: parent.verticalCenter
                        text: seite.satz(modelData.name)
                    }
                    Label {
                        objectName: "kuerzel" + modelData.id + "Wert"
                        width: 220
                        anchors.verticalCenter: parent.verticalCenter
                        font.bold: true
                        text: seite.erfasst === modelData.key
                              ? (seite.liveKombi.length > 0 ? seite.liveKombi : seite.satz("set.kuerzel.druecken"))
                              : String(seite.wert(modelData.key, ""))
                    }
                    Button {
                        objectName: "kuerzel" + modelData.id + "Aufnehmen"
                        visible: seite.erfasst === ""
                        text: seite.satz("set.kuerzel.aufnehmen")
                        onClicked: seite.erfassen(modelData.key)
                    }
                }
            }
            Zeile {
                visible: seite.erfasst !== ""
                text: seite.satz("set.kuerzel.hinweis")
            }
            Button {
                objectName: "kuerzelAbbrechen"
                visible: seite.erfasst !== ""
                text: seite.satz("set.kuerzel.abbrechen")
                onClicked: Backend.cancelHotkeyCapture()
                Component.onCompleted: seite.freiKnopf = this
                Component.onDestruction: if (seite.freiKnopf === this) seite.freiKnopf = null
            }

            Ueberschrift { text: seite.satz("set.aufnahme.titel") }
            Row {
                spacing: 8
                Switch {
                    objectName: "aufnahmeLimit"
                    text: seite.satz("set.aufnahme.limit")
                    checked: seite.wert("aufnahme_limit_aktiv", true) === true
                    onToggled: seite.setzen("aufnahme_limit_aktiv", checked)
                }
                SpinBox {
                    objectName: "aufnahmeMinuten"
                    from: 5
                    to: 1440
                    editable: true
                    value: Number(seite.wert("aufnahme_limit_minuten", 120)) || 120
                    onValueModified: seite.setzen("aufnahme_limit_minuten", value)
                }
            }

            // Discord muted while dictating: on only with a proof of the set-up.
            Ueberschrift {
                visible: seite.da && Backend.discordProductApproved
                text: seite.satz("set.discord.titel")
            }
            Column {
                objectName: "discordAbschnitt"
                visible: seite.da && Backend.discordProductApproved
                width: parent.width
                spacing: 8
                property var status: seite.da && Backend.discordProductApproved ? Backend.discordAutomuteStatus() : ({})
                Zeile { text: seite.satz("set.discord.erklaerung") }
                Zeile {
                    objectName: "discordStand"
                    text: seite.satz(parent.status.bereit === true ? "set.discord.bereit" : "set.discord.nicht_bereit")
                }
                Switch {
                    objectName: "discordSchalter"
                    text: seite.satz("set.discord.schalter")
                    checked: seite.wert("discord_automute", false) === true
                    // Without a proof of the set-up the dialog opens instead.
                    onToggled: {
                        var an = checked
                        checked = Qt.binding(function() { return seite.wert("discord_automute", false) === true })
                        if (an && !Backend.discordEvidenceReady())
                            discordDialog.oeffnen()
                        else
                            Backend.setDiscordAutomute(an)
                    }
                }
                Button {
                    objectName: "discordEinrichten"
                    text: seite.satz("set.discord.einrichten")
                    onClicked: discordDialog.oeffnen()
                }
            }
            LeistungKarte { width: parent.width }
        }
    }

    Component {
        id: mikrofonTeil
        MikrofonSeite { objectName: "teilMikrofon" }
    }

    Component {
        id: toeneTeil
        Abschnitt {
            objectName: "teilToene"
            Ueberschrift { text: seite.satz("set.toene.titel") }
            Switch {
                objectName: "toeneAn"
                text: seite.satz("set.toene.an")
                checked: seite.wert("beep", true) === true
                onToggled: seite.setzen("beep", checked)
            }
            Label {
                objectName: "toeneGewaehlt"
                text: seite.satz("set.toene.gewaehlt").replace("{thema}", String(seite.wert("sound_theme", "pop")))
            }
            TonBereich {
                width: parent.width
                modus: String(seite.wert("ton_modus", "aus"))
                prozent: Number(seite.wert("ton_absenkung", 20))
                restLeiser: seite.wert("ton_pause_rest_leiser", false) === true
                lautstaerke: Number(seite.wert("sound_volume", 100))
                onGeaendert: (key, wert) => seite.setzen(key, wert)
            }
        }
    }

    Component {
        id: nachbearbeitungTeil
        Abschnitt {
            id: nb
            objectName: "teilNachbearbeitung"
            // Read when the tab opens: the first read measures this machine once.
            property var leiter: seite.da ? Backend.leiterInfo() : ({})
            readonly property var sprossen: seite.liste(leiter.sprossen)
            property var probe: ({})
            readonly property var wahlen: [{ code: "auto", name: seite.satz("set.leiter.auto") }].concat(
                                              sprossen.filter(function(s) { return s.waehlbar }).map(function(s) {
                                                  return { code: String(s.nummer), name: s.titel }
                                              }))
            Connections {
                target: seite.da ? Backend : null
                function onSettingsSaved() { nb.leiter = Backend.leiterInfo() }
            }
            // The picker's value: the draft's rung number, else the stored
            // choice, which may name its rung by key (the bridge gives its number).
            function wahl() {
                var w = String(seite.wert("sprosse", "auto")).trim().toLowerCase()
                if (w === "auto" || wahlen.some(function(x) { return x.code === w }))
                    return w
                return String(leiter.gewaehlt || "auto")
            }

            Ueberschrift { text: seite.satz("set.nb.titel") }
            Repeater {
                model: [{ key: "nachbearbeitung", name: "set.nb.an", vorgabe: true },
                        { key: "nachbearbeitung_fuellwoerter", name: "set.nb.fuellwoerter", vorgabe: false },
                        { key: "selbstkorrektur_aufloesen", name: "set.nb.selbstkorrektur", vorgabe: false }]
                delegate: Switch {
                    required property var modelData
                    objectName: "nb_" + modelData.key
                    text: seite.satz(modelData.name)
                    checked: seite.wert(modelData.key, modelData.vorgabe) === true
                    onToggled: seite.setzen(modelData.key, checked)
                }
            }

            Ueberschrift { text: seite.satz("set.leiter.titel") }
            Zeile {
                objectName: "leiterLaeuft"
                text: seite.satz("set.leiter.laeuft").replace("{titel}", nb.leiter.titel || "")
            }
            Repeater {
                objectName: "leiterSprossen"
                model: nb.sprossen
                delegate: Column {
                    required property var modelData
                    width: parent ? parent.width : 0
                    spacing: 2
                    Label {
                        font.bold: modelData.nummer === nb.leiter.laeuft
                        text: modelData.nummer + ". " + modelData.titel
                              + (modelData.ist_meine ? "  · " + seite.satz("set.leiter.meine") : "")
                              + (modelData.nummer === nb.leiter.laeuft ? "  · " + seite.satz("set.leiter.aktiv") : "")
                        opacity: modelData.traegt ? 1 : 0.6
                    }
                    Zeile { text: modelData.was + (modelData.dauer ? " (" + modelData.dauer + ")" : "") }
                    Zeile {
                        visible: (modelData.nicht_verfuegbar || "").length > 0
                        text: modelData.nicht_verfuegbar || ""
                    }
                }
            }
            Repeater {
                model: seite.liste(nb.leiter.gruende)
                delegate: Zeile {
                    required property string modelData
                    text: modelData
                }
            }
            Zeile {
                visible: (nb.leiter.warnung || "").length > 0
                color: "#C42B1C"
                text: nb.leiter.warnung || ""
            }
            Zeile {
                visible: (nb.leiter.fehlt_fuer_hoeher || "").length > 0
                text: nb.leiter.fehlt_fuer_hoeher || ""
            }
            Zeile {
                visible: (nb.leiter.zeitzusage || "").length > 0
                text: nb.leiter.zeitzusage || ""
            }
            Row {
                spacing: 8
                Label { anchors.verticalCenter: parent.verticalCenter; text: seite.satz("set.leiter.wahl") }
                ComboBox {
                    objectName: "leiterWahl"
                    width: 260
                    textRole: "name"
                    valueRole: "code"
                    model: nb.wahlen
                    currentIndex: count > 0 ? Math.max(0, indexOfValue(nb.wahl())) : -1
                    onActivated: {
                        seite.setzen("sprosse", currentValue)
                        nb.probe = currentValue === "auto" ? ({}) : Backend.sprosseProbelauf(Number(currentValue))
                    }
                }
            }
            Zeile {
                objectName: "leiterProbe"
                visible: text.length > 0
                text: (nb.probe.satz || "")
                      + (nb.probe.download_mb > 0
                         ? " " + seite.satz("set.leiter.download").replace("{mb}", nb.probe.download_mb) : "")
            }
            Zeile {
                visible: (nb.probe.erstwarnung || "").length > 0
                text: nb.probe.erstwarnung || ""
            }

            // Live pre-recognition while speaking, as the dictation reports it.
            Ueberschrift { text: seite.satz("set.mitlauf.titel") }
            Zeile {
                objectName: "mitlaufStand"
                text: seite.mitlauf.mitlaufen === false ? seite.satz("set.mitlauf.aus")
                      : seite.mitlauf.mitlaufen_gedrosselt === true
                        ? seite.satz("set.mitlauf.gedrosselt") + (seite.mitlauf.mitlauf_gedrosselt_grund
                                                                  ? " (" + seite.mitlauf.mitlauf_gedrosselt_grund + ")" : "")
                        : seite.satz("set.mitlauf.an")
            }
        }
    }

    Component {
        id: datenschutzTeil
        Abschnitt {
            id: ds
            objectName: "teilDatenschutz"
            readonly property var zustimmung: seite.da ? Backend.diagnosticConsentState : ({})
            Ueberschrift { text: seite.satz("set.diagnose.titel") }
            Zeile { text: seite.satz("set.diagnose.erklaerung") }
            Row {
                spacing: 8
                Switch {
                    objectName: "diagnoseSchalter"
                    text: seite.satz("set.diagnose.schalter")
                    enabled: ds.zustimmung.angemeldet === true
                    checked: ds.zustimmung.busy ? ds.zustimmung.ziel === true : ds.zustimmung.gewaehlt === true
                    onToggled: Backend.setDiagnosticConsent(checked)
                }
                BusyIndicator {
                    objectName: "diagnoseLaeuft"
                    visible: ds.zustimmung.busy === true
                    running: visible
                    height: 24
                    width: 24
                }
            }
            Zeile {
                objectName: "diagnoseStand"
                text: ds.zustimmung.angemeldet !== true ? seite.satz("set.diagnose.abgemeldet")
                      : ds.zustimmung.bestaetigt === true ? seite.satz("set.diagnose.bestaetigt")
                      : ds.zustimmung.gewaehlt === true ? seite.satz("set.diagnose.offen") : ""
                visible: text.length > 0
            }
            Zeile {
                objectName: "diagnoseFehler"
                visible: text.length > 0
                color: "#C42B1C"
                text: ds.zustimmung.error || ""
            }
            Button {
                objectName: "diagnoseDatenschutz"
                visible: (ds.zustimmung.datenschutzUrl || "").length > 0
                text: seite.satz("set.diagnose.datenschutz")
                onClicked: Backend.openUrlRequested(ds.zustimmung.datenschutzUrl)
            }
            Ueberschrift { text: seite.satz("set.verlauf.titel") }
            Switch {
                objectName: "verlaufAbgleich"
                text: seite.satz("set.verlauf.abgleich")
                checked: seite.wert("history_sync_enabled", true) === true
                onToggled: seite.setzen("history_sync_enabled", checked)
            }
        }
    }

    Component { id: aussehenTeil; AussehenSeite {} }
    Component { id: pillenTeil; PillenSeite {} }
    Component { id: verbrauchTeil; Abschnitt { VerbrauchInhalt { width: parent.width } } }
    Component { id: zweitmodellTeil; Abschnitt { ZweitmodellInhalt { width: parent.width } } }
    Component { id: datensicherungTeil; Abschnitt { DatenSicherungInhalt { width: parent.width } } }
    Component { id: updateTeil; Abschnitt { UpdateInhalt { width: parent.width } } }
    Component { id: meldungenTeil; Abschnitt { MeldungsLogInhalt { width: parent.width } } }

    // A card over the page, closed by its own buttons.
    component Karte: Rectangle {
        id: karte
        default property alias inhalt: kartenSpalte.data
        property bool offen: false
        visible: offen
        anchors.fill: parent
        color: "#99000000"
        MouseArea { anchors.fill: parent }
        Pane {
            anchors.centerIn: parent
            width: Math.min(karte.width - 48, 520)
            Column {
                id: kartenSpalte
                width: parent.width
                spacing: 10
            }
        }
    }

    Karte {
        id: zuruecksetzenFrage
        objectName: "zuruecksetzenFrage"
        Ueberschrift { text: seite.satz("set.zuruecksetzen.titel") }
        Zeile { text: seite.satz("set.zuruecksetzen.frage") }
        Row {
            spacing: 8
            Button {
                objectName: "zuruecksetzenJa"
                text: seite.satz("set.zuruecksetzen")
                onClicked: {
                    zuruecksetzenFrage.offen = false
                    seite.zuruecksetzen()
                }
            }
            Button {
                text: seite.satz("set.abbrechen")
                onClicked: zuruecksetzenFrage.offen = false
            }
        }
    }

    // The Discord set-up: a service built for the page's draft, one click
    // where Discord's profile can be written, else the guided steps.
    Karte {
        id: discordDialog
        objectName: "discordDialog"
        property var dienst: null
        property bool einKlick: false
        property bool neustartFrage: false
        readonly property var stand: dienst ? dienst.snapshot : ({})
        function oeffnen() {
            if (!seite.da)
                return
            einKlick = Backend.discordOneClickAvailable() && !Backend.discordVariantOnly()
            if (einKlick)
                Backend.prepareDiscordSetup(seite.entwurf)
            else
                Backend.prepareDiscordManualSetup(seite.entwurf)
            dienst = Backend.discordSetup
            neustartFrage = false
            Backend.setDiscordSetupOpen(true)
            offen = true
        }
        function schliessen() {
            if (!offen)
                return
            offen = false
            if (!seite.da)
                return
            if (dienst && dienst.is_busy)
                dienst.dispatch("cancel")
            Backend.setDiscordSetupOpen(false)
            seite.laden(true)
        }
        // An operation that restarts Discord is asked about first while it runs.
        function einrichten(wort) {
            if (wort === "enable" && !neustartFrage && Backend.discordRunning()) {
                neustartFrage = true
                return
            }
            neustartFrage = false
            Backend.startDiscordProfileOperation(wort)
        }
        Connections {
            target: seite.da ? Backend : null
            function onDiscordSetupChanged() { if (discordDialog.offen) discordDialog.dienst = Backend.discordSetup }
        }
        Connections {
            target: discordDialog.dienst
            ignoreUnknownSignals: true
            function onClosed() { discordDialog.schliessen() }
        }

        Ueberschrift { text: seite.satz("set.discord.titel") }
        Zeile { text: seite.satz(discordDialog.einKlick ? "set.discord.einklick" : "set.discord.handweg") }
        Zeile {
            objectName: "discordFehler"
            visible: text.length > 0
            color: "#C42B1C"
            text: (discordDialog.stand.error || "").length > 0 ? seite.satz(discordDialog.stand.error) : ""
        }
        Zeile {
            visible: discordDialog.neustartFrage
            text: seite.satz("set.discord.neustart")
        }
        Row {
            spacing: 8
            visible: discordDialog.einKlick
            Button {
                objectName: "discordEinKlick"
                text: seite.satz(discordDialog.neustartFrage ? "set.discord.trotzdem" : "set.discord.einrichten")
                enabled: discordDialog.stand.busy !== true
                onClicked: discordDialog.einrichten("enable")
            }
            Button {
                objectName: "discordOhneNeustart"
                text: seite.satz("set.discord.ohne_neustart")
                enabled: discordDialog.stand.busy !== true
                onClicked: discordDialog.einrichten("enable_quiet")
            }
            Button {
                objectName: "discordEntfernen"
                text: seite.satz("set.discord.entfernen")
                enabled: discordDialog.stand.busy !== true
                onClicked: discordDialog.einrichten("remove")
            }
        }
        Button {
            objectName: "discordEinschalten"
            visible: !discordDialog.einKlick
            text: seite.satz("set.discord.einschalten")
            enabled: discordDialog.dienst !== null && discordDialog.stand.canContinue === true
                     && (discordDialog.stand.testPassed === true || discordDialog.stand.profileVerified === true)
            onClicked: discordDialog.dienst.dispatch("enable")
        }
        Button {
            objectName: "discordSchliessen"
            text: seite.satz("set.discord.schliessen")
            onClicked: discordDialog.schliessen()
        }
    }
}
