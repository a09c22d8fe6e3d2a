import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes

// The voice-notes dashboard: the notes with their headings and tiles, the
// listening pill and the recording bar, the editor, the toast with its undo,
// the readiness lines, the settings with the microphones, the folder picker
// and the cloud key, and the usage view. It reads and asks only the bridge
// `Sprachnotizen`; the same page serves the main window and the own window.
Item {
    id: seite
    objectName: "notizenSeite"

    // True inside the dashboard's own window: no button to open it again.
    property bool imFenster: false
    // "notizen", "einstellungen" or "verbrauch".
    property string reiter: "notizen"
    property bool erledigteZeigen: false
    property string detailId: ""
    // Which path the folder picker fills (0..3 as `pfad_setzen` counts), -1: closed.
    property int waehlerFeld: -1
    property var waehler: ({ pfad: "", oben: "", eintraege: [] })

    readonly property bool da: typeof Sprachnotizen !== "undefined" && Sprachnotizen !== null
    readonly property bool sprachDa: typeof Backend !== "undefined" && Backend !== null && typeof Backend.tr === "function"
    readonly property int sprachRev: sprachDa && typeof Backend.langRev === "number" ? Backend.langRev : 0
    readonly property bool rtl: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true

    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    // The controls take the dark tokens in the main window and in the own window alike.
    palette.windowText: theme.text
    palette.text: theme.text
    palette.buttonText: theme.text
    palette.button: theme.surface2
    palette.base: theme.surface
    palette.window: theme.surface
    palette.placeholderText: theme.textMuted
    palette.mid: theme.textMuted
    palette.dark: theme.textMuted
    palette.light: theme.border

    function t(key) { return sprachDa && sprachRev >= 0 ? Backend.tr(key) : key }
    function tv(key, werte) {
        return sprachDa && sprachRev >= 0 && typeof Backend.trv === "function" ? Backend.trv(key, werte || ({})) : key
    }
    function textVon(satz) {
        if (!satz) return ""
        if (satz.schluessel && String(satz.schluessel).length > 0) return tv(satz.schluessel, satz.werte)
        return satz.text ? String(satz.text) : ""
    }

    readonly property var notizen: da ? Sprachnotizen.notizen : []
    readonly property var einst: da ? Sprachnotizen.einstellungen : ({})
    // Asked again whenever the list or the settings change.
    readonly property var kacheln: da && notizen && einst ? Sprachnotizen.kacheln_fuer(eingabe.text, erledigteZeigen) : []
    readonly property var detail: da && notizen && einst && detailId.length > 0 ? Sprachnotizen.detail_fuer(detailId) : ({})
    readonly property bool detailOffen: detail.id !== undefined
    readonly property var toast: da ? Sprachnotizen.toast : ({})
    readonly property bool toastDa: toast.nr !== undefined && textVon(toast).length > 0
    readonly property string zustand: da ? Sprachnotizen.zustand : "aus"
    readonly property string lausch: da ? Sprachnotizen.lausch : "aus"
    readonly property bool nimmtAuf: zustand === "nimmt_auf" || zustand === "wertet_aus"
    readonly property var pruefungen: da ? Sprachnotizen.pruefungen : []

    // Colours of the priority levels, by the palette index a tile carries.
    readonly property var farben: ["#E5484D", "#F5A524", "#3E9BFF", "#30A46C", "#8E4EC6", "#E54D9B", "#12A594", "#9AA1AC"]
    readonly property var standFarben: ["#30A46C", "#3E9BFF", "#F5A524", "#E5484D"]

    Theme { id: theme }

    function zeigeEinstellungen() { reiter = "einstellungen" }
    // A jump target of a readiness or toast button.
    function springen(ziel) {
        if (ziel === "ablage") waehlerOeffnen(3, da ? Sprachnotizen.ordnerRoh : "")
        else if (ziel && ziel.length > 0) zeigeEinstellungen()
    }
    function waehlerOeffnen(feld, pfad) {
        waehlerFeld = feld
        waehler = Sprachnotizen.ordner_inhalt(pfad || "")
    }
    function wertText(w) {
        if (!w || w.zahl === undefined || w.zahl < 0) return "–"
        if (w.speicher) return w.zahl >= 1024 ? (w.zahl / 1024).toFixed(1) + " GB" : Math.round(w.zahl) + " MB"
        return (w.ganz ? Math.round(w.zahl) : w.zahl.toFixed(1)) + " %"
    }

    // The bridge counts the views whose settings show: only real changes
    // reach it, so this page never takes back what another view reported.
    readonly property bool einstellungenZuSehen: reiter === "einstellungen"
    readonly property bool verbrauchZuSehen: reiter === "verbrauch"
    onEinstellungenZuSehenChanged: if (da) Sprachnotizen.einstellungen_sichtbar(einstellungenZuSehen)
    onVerbrauchZuSehenChanged: if (da) Sprachnotizen.verbrauch_reiter(verbrauchZuSehen)
    Component.onCompleted: {
        if (!da) return
        Sprachnotizen.aktivieren()
        Sprachnotizen.verbrauch_sichtbar(true)
    }
    Component.onDestruction: {
        if (!da) return
        if (einstellungenZuSehen) Sprachnotizen.einstellungen_sichtbar(false)
        if (verbrauchZuSehen) Sprachnotizen.verbrauch_reiter(false)
        Sprachnotizen.texte_speichern()
        Sprachnotizen.verbrauch_sichtbar(false)
    }
    Connections {
        target: seite.da ? Sprachnotizen : null
        function onUmbenannt(alt, neu) { if (seite.detailId === alt) seite.detailId = neu }
    }

    // A small flat button in the page's colours.
    component Knopf: Button {
        id: k
        property bool warnend: false
        flat: true
        font.pixelSize: 13
        palette.buttonText: warnend ? "#E5484D" : theme.text
        background: Rectangle {
            radius: 6
            color: k.down || k.checked ? theme.border : k.hovered ? theme.surface2 : "transparent"
            border.color: theme.border
        }
    }
    // A check box whose box shows on the dark surfaces.
    component Haken: CheckBox {
        id: h
        indicator: Rectangle {
            x: h.mirrored ? h.width - width - h.rightPadding : h.leftPadding
            y: (h.height - height) / 2
            implicitWidth: 18
            implicitHeight: 18
            radius: 4
            color: h.checked ? theme.accent : "transparent"
            border.color: h.checked ? theme.accent : theme.textMuted
            Text { anchors.centerIn: parent; visible: h.checked; text: "✓"; color: "white"; font.pixelSize: 12 }
        }
    }
    // A round choice that shows on the dark surfaces.
    component Wahl: RadioButton {
        id: w
        indicator: Rectangle {
            x: w.mirrored ? w.width - width - w.rightPadding : w.leftPadding
            y: (w.height - height) / 2
            implicitWidth: 18
            implicitHeight: 18
            radius: 9
            color: "transparent"
            border.color: w.checked ? theme.accent : theme.textMuted
            Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; color: theme.accent; visible: w.checked }
        }
    }
    component Karte: Rectangle {
        radius: theme.corner
        color: theme.surface
        border.color: theme.border
    }
    component Zeile: Text {
        color: theme.text
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    component Leiste: Rectangle {
        property real anteil: 0
        property color farbe: theme.accent
        implicitHeight: 6
        radius: 3
        color: theme.border
        Rectangle {
            objectName: "leisteFuellung"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: parent.width * Math.max(0, Math.min(1, parent.anteil))
            radius: 3
            color: parent.farbe
        }
    }

    // The page's zoom setting scales everything but the toast and the picker.
    readonly property real zoom: da ? Math.max(50, Math.min(300, Sprachnotizen.zoomProzent)) / 100 : 1

    ColumnLayout {
        id: gesamt
        x: 16
        y: 16
        width: (parent.width - 32) / seite.zoom
        height: (parent.height - 32) / seite.zoom
        scale: seite.zoom
        transformOrigin: Item.TopLeft
        spacing: 10

        // -- Heading, counts, listening pill and the page's own buttons.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                objectName: "notizenTitel"
                text: seite.t("nd.titel")
                color: theme.text
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "notizenZahlen"
                Layout.fillWidth: true
                text: seite.da ? seite.tv("nd.zahlen", { offen: Sprachnotizen.anzahl,
                                                         wichtig: Sprachnotizen.wichtig,
                                                         erledigt: Sprachnotizen.erledigtAnzahl }) : ""
                color: theme.textMuted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Rectangle {
                id: pille
                objectName: "lauschPille"
                readonly property color farbe: seite.lausch === "fehler" ? "#E5484D"
                                               : seite.lausch === "hoert_zu" ? "#E5484D"
                                               : seite.lausch === "lauscht" ? "#30A46C"
                                               : seite.lausch === "wertet" || seite.lausch === "startet" ? "#F5A524"
                                               : theme.textMuted
                implicitWidth: pillenZeile.implicitWidth + 24
                implicitHeight: 30
                radius: 15
                color: pillenMaus.containsMouse ? theme.surface2 : theme.surface
                border.color: farbe
                Row {
                    id: pillenZeile
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10; height: 10; radius: 5
                        color: pille.farbe
                    }
                    Text {
                        objectName: "lauschText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: seite.t("nd.lausch." + seite.lausch)
                        color: theme.text
                        font.pixelSize: 13
                    }
                }
                MouseArea {
                    id: pillenMaus
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (Sprachnotizen.lauschen_umschalten() === "mikrofon") seite.zeigeEinstellungen()
                }
                Accessible.role: Accessible.Button
                Accessible.name: seite.t("nd.lausch." + seite.lausch)
            }
            Knopf {
                objectName: "diktierKnopf"
                text: seite.zustand === "nimmt_auf" ? seite.t("nd.aufnahme.beenden") : seite.t("nd.aufnahme.starten")
                enabled: seite.zustand !== "wertet_aus"
                onClicked: Sprachnotizen.diktieren()
            }
            Knopf {
                objectName: "ordnerKnopf"
                text: seite.t("nd.ordner.oeffnen")
                onClicked: Sprachnotizen.ordner_oeffnen()
            }
            Knopf {
                objectName: "fensterKnopf"
                visible: !seite.imFenster
                text: seite.t("nd.fenster.oeffnen")
                onClicked: Sprachnotizen.fenster_oeffnen()
            }
        }

        // -- The message line: errors of jobs and of the fallback store.
        Rectangle {
            objectName: "meldungsZeile"
            Layout.fillWidth: true
            visible: seite.da && Sprachnotizen.meldungText.length > 0
            implicitHeight: meldungText.implicitHeight + 16
            radius: 6
            color: "#3B1219"
            border.color: "#E5484D"
            Zeile {
                id: meldungText
                objectName: "meldungText"
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                text: seite.da ? Sprachnotizen.meldungText : ""
            }
        }

        // -- Tabs.
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [{ name: "notizen", key: "nd.reiter.notizen" }, { name: "einstellungen", key: "nd.reiter.einstellungen" },
                        { name: "verbrauch", key: "nd.reiter.verbrauch" }]
                delegate: Knopf {
                    required property var modelData
                    objectName: "reiter_" + modelData.name
                    text: seite.t(modelData.key)
                    checkable: true
                    checked: seite.reiter === modelData.name
                    onClicked: seite.reiter = modelData.name
                }
            }
            Item { Layout.fillWidth: true }
        }

        // -- Older app, small wake model, notes cloud: short cards that come and go.
        Karte {
            objectName: "alteKarte"
            Layout.fillWidth: true
            visible: seite.da && Sprachnotizen.alteApp
            implicitHeight: alteSpalte.implicitHeight + 20
            ColumnLayout {
                id: alteSpalte
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                Zeile {
                    Layout.fillWidth: true
                    text: !seite.da ? "" : Sprachnotizen.alteAppFehlgeschlagen ? seite.t("nd.alt.fehlgeschlagen")
                          : Sprachnotizen.alteAppWirdBeendet ? seite.t("nd.alt.wird_beendet")
                          : Sprachnotizen.alteAppTrotzdem ? seite.t("nd.alt.trotzdem_an") : seite.t("nd.alt.satz")
                }
                RowLayout {
                    Knopf { text: seite.t("nd.alt.beenden"); onClicked: Sprachnotizen.alte_app_beenden()
                            enabled: seite.da && !Sprachnotizen.alteAppWirdBeendet }
                    Knopf { text: seite.t("nd.alt.trotzdem"); onClicked: Sprachnotizen.alte_app_trotzdem()
                            visible: seite.da && !Sprachnotizen.alteAppTrotzdem }
                    Knopf { text: seite.t("nd.alt.autostart"); onClicked: Sprachnotizen.alte_app_autostart_entfernen()
                            visible: seite.da && Sprachnotizen.alteAppAutostart }
                }
            }
        }
        Karte {
            objectName: "kleinKarte"
            Layout.fillWidth: true
            visible: seite.da && (Sprachnotizen.kleinesModellFehlt || Sprachnotizen.kleinLaedt || Sprachnotizen.kleinFehler.length > 0)
            implicitHeight: kleinSpalte.implicitHeight + 20
            ColumnLayout {
                id: kleinSpalte
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                Zeile {
                    Layout.fillWidth: true
                    text: !seite.da ? "" : Sprachnotizen.kleinFehler.length > 0
                          ? seite.tv("nd.klein.fehler", { grund: Sprachnotizen.kleinFehler }) : seite.t("nd.klein.satz")
                }
                Leiste {
                    Layout.fillWidth: true
                    visible: seite.da && Sprachnotizen.kleinLaedt
                    anteil: seite.da ? Sprachnotizen.kleinAnteil : 0
                }
                Knopf {
                    visible: seite.da && !Sprachnotizen.kleinLaedt
                    text: seite.t("nd.klein.laden")
                    onClicked: Sprachnotizen.kleines_modell_laden()
                }
            }
        }
        Zeile {
            objectName: "cloudZeile"
            Layout.fillWidth: true
            visible: seite.da && Sprachnotizen.cloudMeldung
            text: seite.da && Sprachnotizen.cloudMeldung ? seite.t("nc.zustand." + Sprachnotizen.cloudZustand) : ""
            color: theme.textMuted
        }

        // -- The recording bar: level, waveform and running time.
        Karte {
            id: aufnahmeLeiste
            objectName: "aufnahmeLeiste"
            Layout.fillWidth: true
            visible: seite.nimmtAuf
            implicitHeight: 86
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                Text {
                    objectName: "laufzeitText"
                    text: seite.da ? Sprachnotizen.laufzeit : ""
                    color: theme.text
                    font.pixelSize: 18
                    font.family: "monospace"
                }
                Item {
                    id: wellenFeld
                    objectName: "wellenFeld"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readonly property var werte: seite.da ? Sprachnotizen.wellen : []
                    // Time runs left to right, as in the usage graph, in either direction of writing.
                    Row {
                        anchors.fill: parent
                        LayoutMirroring.enabled: false
                        Repeater {
                            model: wellenFeld.werte.length
                            delegate: Item {
                                required property int index
                                width: wellenFeld.width / Math.max(1, wellenFeld.werte.length)
                                height: wellenFeld.height
                                Rectangle {
                                    objectName: "welle"
                                    anchors { centerIn: parent }
                                    width: Math.max(1, parent.width - 1)
                                    height: Math.max(2, parent.height * Math.min(1, wellenFeld.werte[parent.index] || 0))
                                    radius: 1
                                    color: "#E5484D"
                                }
                            }
                        }
                    }
                }
                ColumnLayout {
                    Leiste {
                        objectName: "pegelLeiste"
                        Layout.preferredWidth: 80
                        anteil: seite.da ? Sprachnotizen.pegel : 0
                        farbe: "#30A46C"
                    }
                    Knopf { objectName: "beendenKnopf"; text: seite.t("nd.aufnahme.beenden"); onClicked: Sprachnotizen.aufnahme_beenden()
                            enabled: seite.zustand === "nimmt_auf" }
                    Knopf { text: seite.t("nd.aufnahme.verwerfen"); warnend: true; onClicked: Sprachnotizen.aufnahme_verwerfen()
                            enabled: seite.zustand === "nimmt_auf" }
                }
            }
        }

        // -- The notes.
        ColumnLayout {
            id: notizenReiter
            objectName: "notizenReiter"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: seite.reiter === "notizen"
            spacing: 8

            // The first visit: what the page does, and the wake phrase at one click.
            Karte {
                objectName: "willkommen"
                Layout.fillWidth: true
                visible: seite.da && Sprachnotizen.einfuehrung
                implicitHeight: willkommenSpalte.implicitHeight + 20
                ColumnLayout {
                    id: willkommenSpalte
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                    Zeile { Layout.fillWidth: true; text: seite.t("nd.willkommen.satz") }
                    RowLayout {
                        Knopf {
                            objectName: "willkommenAn"
                            text: seite.t("nd.willkommen.an")
                            onClicked: Sprachnotizen.einfuehrung_fertig(true)
                        }
                        Knopf {
                            objectName: "willkommenSpaeter"
                            text: seite.t("nd.willkommen.spaeter")
                            onClicked: Sprachnotizen.einfuehrung_fertig(false)
                        }
                    }
                }
            }

            // Readiness lines, while anything is not ready.
            Karte {
                objectName: "bereitschaft"
                Layout.fillWidth: true
                visible: seite.da && Sprachnotizen.bereitschaftBekannt && !Sprachnotizen.allesBereit && seite.pruefungen.length > 0
                implicitHeight: pruefSpalte.implicitHeight + 20
                // Plain anchors inside: these rows are read anew on every
                // readiness change, which a layout around them did not follow.
                Column {
                    id: pruefSpalte
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                    spacing: 4
                    Repeater {
                        model: seite.pruefungen
                        delegate: Item {
                            id: pruefZeile
                            required property var modelData
                            objectName: "pruefZeile"
                            width: pruefSpalte.width
                            height: Math.max(pruefText.implicitHeight, pruefKnopf.visible ? pruefKnopf.implicitHeight : 0, 14)
                            Rectangle {
                                id: pruefPunkt
                                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                                width: 10; height: 10; radius: 5
                                color: seite.standFarben[Math.max(0, Math.min(3, pruefZeile.modelData.stand || 0))]
                            }
                            Zeile {
                                id: pruefText
                                anchors { left: pruefPunkt.right; leftMargin: 8; verticalCenter: parent.verticalCenter
                                          right: pruefKnopf.visible ? pruefKnopf.left : parent.right; rightMargin: 8 }
                                text: seite.textVon(pruefZeile.modelData)
                            }
                            Knopf {
                                id: pruefKnopf
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                visible: !!pruefZeile.modelData.knopf && String(pruefZeile.modelData.knopf).length > 0
                                text: pruefZeile.modelData.knopf ? seite.t(pruefZeile.modelData.knopf) : ""
                                onClicked: seite.springen(Sprachnotizen.handlung(pruefZeile.modelData.handlung || 0))
                            }
                        }
                    }
                    RowLayout {
                        width: pruefSpalte.width
                        visible: seite.da && Sprachnotizen.fortschrittText.length > 0
                        Zeile { text: seite.da ? Sprachnotizen.fortschrittText : "" }
                        Leiste { Layout.fillWidth: true; visible: seite.da && Sprachnotizen.fortschrittAnteil >= 0
                                 anteil: seite.da ? Sprachnotizen.fortschrittAnteil : 0 }
                        Knopf { visible: seite.da && Sprachnotizen.modellLaedt; text: seite.t("nd.abbrechen")
                                onClicked: Sprachnotizen.modell_laden_abbrechen() }
                    }
                }
            }
            Zeile {
                objectName: "hoerenGrund"
                Layout.fillWidth: true
                // The bridge names the reason by its code; the user reads its
                // sentence, and a code without one shows nothing.
                readonly property string grund: seite.da ? Sprachnotizen.hoerenGrund : ""
                visible: seite.da && Sprachnotizen.bereit && !Sprachnotizen.hoerenVerfuegbar && text.length > 0
                text: grund === "engine" ? seite.t("nd.pruef.erkennung_engine")
                      : grund === "modell" ? seite.t("nd.pruef.erkennung_modell") : ""
                color: theme.textMuted
            }

            // Type a note (Enter) or search the notes (the same words filter the tiles).
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: eingabe
                    objectName: "eingabe"
                    Layout.fillWidth: true
                    placeholderText: seite.t("nd.eingabe.platzhalter")
                    color: theme.text
                    Accessible.name: placeholderText
                    onAccepted: if (Sprachnotizen.neu_getippt(text)) text = ""
                }
                Haken {
                    id: erledigteSchalter
                    objectName: "erledigteZeigen"
                    text: seite.t("nd.filter.erledigte")
                    checked: seite.erledigteZeigen
                    onToggled: seite.erledigteZeigen = checked
                    palette.windowText: theme.text
                }
            }

            // Notes handed to the service and not yet stored.
            Column {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                model: seite.da ? Sprachnotizen.wartend : []
                delegate: Karte {
                    required property var modelData
                    objectName: "wartend_" + modelData.wid
                    width: parent.width
                    implicitHeight: 36
                    opacity: 0.7
                    Zeile {
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                        text: seite.t("nd.wartend") + " · " + modelData.text
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                }
                }
            }

            // The undo for the note last moved to the trash, while another
            // toast took the undo toast's place.
            RowLayout {
                objectName: "korbZeile"
                Layout.fillWidth: true
                visible: seite.da && Sprachnotizen.korbId.length > 0 && !(seite.toastDa && seite.toast.symbol === 1)
                Zeile {
                    Layout.fillWidth: true
                    text: seite.da ? seite.tv("nd.korb.satz", { titel: Sprachnotizen.korbTitel }) : ""
                    color: theme.textMuted
                }
                Knopf { text: seite.t("nd.korb.zurueck"); onClicked: Sprachnotizen.rueckgaengig() }
                Knopf { text: seite.t("nd.korb.vergessen"); onClicked: Sprachnotizen.korb_vergessen() }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Zeile {
                        objectName: "leerText"
                        anchors.centerIn: parent
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignHCenter
                        visible: seite.kacheln.length === 0
                        text: seite.notizen.length === 0 ? seite.t("nd.leer") : seite.t("nd.leer.suche")
                        color: theme.textMuted
                        font.pixelSize: 15
                    }
                    ListView {
                        id: liste
                        objectName: "kachelListe"
                        anchors.fill: parent
                        clip: true
                        spacing: 6
                        model: seite.kacheln
                        // The chosen note by keyboard: 1 to 3 set its priority as
                        // the user counts it, Del moves it to the trash.
                        Keys.onPressed: (ereignis) => {
                            if (seite.detailId.length === 0) return
                            if (ereignis.key >= Qt.Key_1 && ereignis.key <= Qt.Key_3) {
                                Sprachnotizen.prio_anzeige_setzen(seite.detailId, ereignis.key - Qt.Key_0)
                                ereignis.accepted = true
                            } else if (ereignis.key === Qt.Key_Delete) {
                                Sprachnotizen.papierkorb(seite.detailId)
                                seite.detailId = ""
                                ereignis.accepted = true
                            }
                        }
                        // A new note scrolls into view once it is in the list.
                        readonly property int sprung: seite.da ? Sprachnotizen.sprungNr : 0
                        onSprungChanged: {
                            for (var i = 0; i < seite.kacheln.length; ++i)
                                if (seite.kacheln[i].id === Sprachnotizen.neuId) positionViewAtIndex(i, ListView.Contain)
                        }
                        delegate: Column {
                            id: kachel
                            required property var modelData
                            required property int index
                            objectName: "kachel_" + modelData.id
                            width: liste.width
                            spacing: 4
                            Text {
                                objectName: "kopf"
                                visible: kachel.modelData.kopf.length > 0
                                width: parent.width
                                text: kachel.modelData.kopf === "erledigt" ? seite.t("nd.kopf.erledigt")
                                      : seite.tv("nd.kopf.prio", { n: kachel.modelData.kopf })
                                color: theme.textMuted
                                font.pixelSize: 12
                                font.bold: true
                                topPadding: kachel.index > 0 ? 8 : 0
                            }
                            Rectangle {
                                objectName: "kachelFlaeche"
                                width: parent.width
                                height: 48
                                radius: 8
                                color: seite.da && Sprachnotizen.neuId === kachel.modelData.id ? "#1A2B5C"
                                       : seite.detailId === kachel.modelData.id ? theme.surface2 : theme.surface
                                border.color: theme.border
                                opacity: kachel.modelData.erledigt ? 0.6 : 1.0
                                function oeffnen() {
                                    seite.detailId = kachel.modelData.id
                                    liste.forceActiveFocus()
                                }
                                // A list item, not a button: a button's
                                // children (done, priority, delete) would
                                // vanish from the accessibility tree.
                                Accessible.role: Accessible.ListItem
                                Accessible.name: kachel.modelData.titel
                                Accessible.onPressAction: oeffnen()
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: parent.oeffnen()
                                }
                                Rectangle {
                                    objectName: "prioStreifen"
                                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
                                    width: 4
                                    radius: 2
                                    color: seite.farben[Math.max(0, kachel.modelData.farbe || 0) % seite.farben.length]
                                }
                                RowLayout {
                                    anchors { fill: parent; leftMargin: 18; rightMargin: 8 }
                                    spacing: 6
                                    Haken {
                                        objectName: "erledigtSchalter"
                                        checked: kachel.modelData.erledigt
                                        onToggled: Sprachnotizen.erledigt_setzen(kachel.modelData.id, checked)
                                        Accessible.name: seite.t("nd.erledigt")
                                    }
                                    Zeile {
                                        objectName: "kachelTitel"
                                        Layout.fillWidth: true
                                        text: kachel.modelData.titel
                                        elide: Text.ElideRight
                                        wrapMode: Text.NoWrap
                                        font.strikeout: kachel.modelData.erledigt
                                        color: kachel.modelData.lesbar === false ? theme.textMuted : theme.text
                                    }
                                    Repeater {
                                        model: 3
                                        delegate: Knopf {
                                            required property int index
                                            implicitWidth: 30
                                            text: String(index + 1)
                                            checked: kachel.modelData.prio === index + 1
                                            onClicked: Sprachnotizen.prio_anzeige_setzen(kachel.modelData.id, index + 1)
                                        }
                                    }
                                    Knopf {
                                        text: seite.t("nd.kopieren")
                                        onClicked: Sprachnotizen.kopieren(kachel.modelData.id)
                                    }
                                    Knopf {
                                        objectName: "loeschenKnopf"
                                        text: seite.t("nd.loeschen")
                                        warnend: true
                                        onClicked: Sprachnotizen.papierkorb(kachel.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }

                // The editor of the chosen note.
                Karte {
                    id: editor
                    objectName: "editor"
                    Layout.preferredWidth: Math.min(380, seite.width * 0.42)
                    Layout.fillHeight: true
                    visible: seite.detailOffen
                    property string fuer: ""
                    function laden() {
                        if (!seite.detailOffen) return
                        if (fuer !== seite.detail.id || !textFeld.activeFocus) textFeld.text = seite.detail.text
                        if (fuer !== seite.detail.id || !titelFeld.activeFocus) titelFeld.text = seite.detail.titel
                        fuer = seite.detail.id
                    }
                    Connections {
                        target: seite
                        function onDetailChanged() { editor.laden() }
                    }
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6
                        TextField {
                            id: titelFeld
                            objectName: "titelFeld"
                            Layout.fillWidth: true
                            color: theme.text
                            font.bold: true
                            onEditingFinished: if (seite.detailOffen && text !== seite.detail.titel) Sprachnotizen.titel_setzen(seite.detail.id, text)
                        }
                        Zeile {
                            Layout.fillWidth: true
                            text: seite.detailOffen ? seite.detail.erstellt + " · " + seite.t(seite.detail.quelle) : ""
                            color: theme.textMuted
                            font.pixelSize: 12
                        }
                        ScrollView {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            TextArea {
                                id: textFeld
                                objectName: "textFeld"
                                wrapMode: TextEdit.Wrap
                                color: theme.text
                                readOnly: seite.detailOffen && seite.detail.lesbar === false
                                onTextChanged: if (activeFocus && seite.detailOffen) Sprachnotizen.text_aendern(seite.detail.id, text)
                                onActiveFocusChanged: if (!activeFocus) Sprachnotizen.texte_speichern()
                            }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Knopf { text: seite.t("nd.kopieren"); onClicked: Sprachnotizen.kopieren(seite.detail.id) }
                            Knopf { text: seite.t("nd.teilen.markdown"); onClicked: Sprachnotizen.weitergeben(seite.detail.id, "markdown", "") }
                            Knopf { text: seite.t("nd.ordner.zeigen"); onClicked: Sprachnotizen.ordner_zeigen(seite.detail.id) }
                            Knopf { text: seite.t("nd.loeschen"); warnend: true
                                    onClicked: { Sprachnotizen.papierkorb(seite.detail.id); seite.detailId = "" } }
                            Knopf { text: seite.t("nd.schliessen"); onClicked: { Sprachnotizen.texte_speichern(); seite.detailId = "" } }
                        }
                    }
                }
            }
        }

        // -- Settings.
        ScrollView {
            id: einstellungenReiter
            objectName: "einstellungenReiter"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: seite.reiter === "einstellungen"
            contentWidth: availableWidth
            clip: true
            readonly property var e: seite.einst

            ColumnLayout {
                width: einstellungenReiter.availableWidth
                spacing: 10

                Karte {
                    Layout.fillWidth: true
                    implicitHeight: allgemein.implicitHeight + 20
                    ColumnLayout {
                        id: allgemein
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        Switch {
                            objectName: "weckwortSchalter"
                            text: seite.t("nd.einst.weckwort")
                            checked: seite.da && Sprachnotizen.weckwortAn
                            onToggled: Sprachnotizen.zuhoeren_setzen(checked)
                            palette.windowText: theme.text
                        }
                        Repeater {
                            model: ["immer_vorne", "bewegung_an", "hintergrund", "prio_drei_hoechste", "autostart"]
                            delegate: Switch {
                                required property string modelData
                                objectName: "schalter_" + modelData
                                text: seite.t("nd.einst." + modelData)
                                checked: einstellungenReiter.e[modelData] === true
                                onToggled: Sprachnotizen.einstellung_setzen(modelData, checked)
                                palette.windowText: theme.text
                            }
                        }
                        RowLayout {
                            Zeile { text: seite.t("nd.einst.sprache") }
                            ComboBox {
                                objectName: "spracheWahl"
                                implicitContentWidthPolicy: ComboBox.WidestText
                                // A code the catalogue has no name for shows as it is.
                                model: seite.da ? Sprachnotizen.sprachen.map(c => {
                                    var name = seite.t("nd.sprache." + c)
                                    return name === "nd.sprache." + c ? c : name
                                }) : []
                                currentIndex: seite.da ? Sprachnotizen.spracheWahl : -1
                                onActivated: (i) => Sprachnotizen.sprache_gewaehlt(i)
                            }
                            Zeile { text: seite.t("nd.einst.zoom") + " " + (seite.da ? Sprachnotizen.zoomProzent : 100) + " %" }
                            Knopf { objectName: "zoomMinus"; text: "−"; onClicked: Sprachnotizen.zoom_schritt(-1) }
                            Knopf { objectName: "zoomPlus"; text: "+"; onClicked: Sprachnotizen.zoom_schritt(1) }
                        }
                    }
                }

                // Where things live: the notes folder and the model paths.
                Karte {
                    Layout.fillWidth: true
                    implicitHeight: pfade.implicitHeight + 20
                    ColumnLayout {
                        id: pfade
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        Repeater {
                            model: [{ feld: 3, name: "ordner" }, { feld: 0, name: "engine_ordner" },
                                    { feld: 1, name: "modell_haupt" }, { feld: 2, name: "modell_weckwort" }]
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                Zeile { text: seite.t("nd.pfad." + modelData.name); Layout.preferredWidth: 160 }
                                Zeile {
                                    Layout.fillWidth: true
                                    text: einstellungenReiter.e[modelData.name] ? String(einstellungenReiter.e[modelData.name])
                                          : seite.t("nd.pfad.vorgabe")
                                    color: theme.textMuted
                                    elide: Text.ElideMiddle
                                    wrapMode: Text.NoWrap
                                }
                                Knopf {
                                    objectName: "pfadWaehlen_" + modelData.feld
                                    text: seite.t("nd.pfad.waehlen")
                                    onClicked: seite.waehlerOeffnen(modelData.feld, einstellungenReiter.e[modelData.name] || "")
                                }
                            }
                        }
                    }
                }

                // Microphones and the tones' output.
                Karte {
                    objectName: "mikrofonKarte"
                    Layout.fillWidth: true
                    implicitHeight: mikros.implicitHeight + 20
                    ColumnLayout {
                        id: mikros
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        RowLayout {
                            Zeile { text: seite.t("nd.mikrofone"); font.bold: true; Layout.fillWidth: true }
                            Wahl {
                                text: seite.t("nd.mikrofon.automatisch")
                                checked: seite.da && Sprachnotizen.mikrofonAutomatisch
                                onClicked: Sprachnotizen.mikrofon_automatisch_waehlen()
                                palette.windowText: theme.text
                            }
                        }
                        Zeile {
                            visible: seite.da && Sprachnotizen.geraete.length === 0
                            text: seite.t("nd.mikrofon.keine")
                            color: theme.textMuted
                        }
                        Column {
                            Layout.fillWidth: true
                            Repeater {
                            model: seite.da ? Sprachnotizen.geraete : []
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                objectName: "mikrofon_" + index
                                width: parent.width
                                Wahl {
                                    checked: modelData.gewaehlt && !(seite.da && Sprachnotizen.mikrofonAutomatisch)
                                    onClicked: Sprachnotizen.mikrofon_gewaehlt(index)
                                }
                                Zeile {
                                    Layout.fillWidth: true
                                    text: modelData.name + (modelData.zuletzt ? " ★" : "")
                                    elide: Text.ElideRight
                                    wrapMode: Text.NoWrap
                                }
                                Zeile {
                                    text: seite.t(modelData.rolle_schluessel)
                                    color: modelData.rolle_art === 1 ? "#30A46C" : modelData.rolle_art === 2 ? "#E5484D" : theme.textMuted
                                }
                                Leiste {
                                    Layout.preferredWidth: 80
                                    anteil: modelData.pegel
                                    farbe: modelData.spricht ? "#30A46C" : theme.accent
                                }
                            }
                            }
                        }
                        RowLayout {
                            Zeile { text: seite.t("nd.ausgabe") }
                            ComboBox {
                                objectName: "ausgabeWahl"
                                Layout.fillWidth: true
                                model: seite.da ? Sprachnotizen.ausgaben.map(a => a.length > 0 ? a : seite.t("nd.ausgabe.standard")) : []
                                currentIndex: seite.da ? Sprachnotizen.ausgabeWahl : -1
                                onActivated: (i) => Sprachnotizen.ausgabe_gewaehlt(i)
                            }
                            Knopf { text: seite.t("nd.ton.testen"); onClicked: Sprachnotizen.ton_testen() }
                        }
                    }
                }

                // The cloud recognition key: typed once, handed straight on, never shown.
                Karte {
                    objectName: "schluesselKarte"
                    Layout.fillWidth: true
                    implicitHeight: schluessel.implicitHeight + 20
                    ColumnLayout {
                        id: schluessel
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                        Zeile { text: seite.t("nd.schluessel.titel"); font.bold: true }
                        RowLayout {
                            Layout.fillWidth: true
                            TextField {
                                id: schluesselFeld
                                objectName: "schluesselFeld"
                                Layout.fillWidth: true
                                echoMode: TextInput.Password
                                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                placeholderText: seite.da && Sprachnotizen.schluesselVorhanden ? seite.t("nd.schluessel.gespeichert")
                                                                                                 : seite.t("nd.schluessel.platzhalter")
                                color: theme.text
                                onAccepted: {
                                    Sprachnotizen.schluessel_setzen(text)
                                    text = ""
                                }
                            }
                            Knopf {
                                text: seite.t("nd.schluessel.pruefen")
                                enabled: seite.da && Sprachnotizen.schluesselVorhanden && Sprachnotizen.schluesselGueltig !== 2
                                onClicked: Sprachnotizen.schluessel_pruefen()
                            }
                            Knopf {
                                text: seite.t("nd.schluessel.entfernen")
                                warnend: true
                                enabled: seite.da && Sprachnotizen.schluesselVorhanden
                                onClicked: Sprachnotizen.schluessel_entfernen()
                            }
                        }
                        Zeile {
                            objectName: "schluesselErgebnis"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            readonly property int g: seite.da ? Sprachnotizen.schluesselGueltig : -1
                            text: !seite.da ? "" : g === 2 ? seite.t("nd.schluessel.prueft")
                                  : Sprachnotizen.schluesselErgebnisSchluessel.length > 0 ? seite.t(Sprachnotizen.schluesselErgebnisSchluessel)
                                  : Sprachnotizen.schluesselErgebnis
                            color: g === 1 ? "#30A46C" : g === 0 ? "#E5484D" : theme.textMuted
                        }
                    }
                }
            }
        }

        // -- Usage.
        ScrollView {
            id: verbrauchReiter
            objectName: "verbrauchReiter"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: seite.reiter === "verbrauch"
            contentWidth: availableWidth
            clip: true
            readonly property var graph: seite.da ? Sprachnotizen.verbrauchGraph : ({})

            ColumnLayout {
                width: verbrauchReiter.availableWidth
                spacing: 10

                Row {
                    id: verbrauchKacheln
                    objectName: "verbrauchKacheln"
                    Layout.fillWidth: true
                    spacing: 8
                    readonly property var werte: seite.da ? Sprachnotizen.verbrauchKacheln : []
                    Repeater {
                        model: verbrauchKacheln.werte
                        delegate: Karte {
                            required property var modelData
                            width: (verbrauchKacheln.width - verbrauchKacheln.spacing * Math.max(0, verbrauchKacheln.werte.length - 1))
                                   / Math.max(1, verbrauchKacheln.werte.length)
                            implicitHeight: 62
                            ToolTip.visible: kachelMaus.containsMouse && (modelData.tipp || "").length > 0
                            ToolTip.text: modelData.tipp || ""
                            MouseArea { id: kachelMaus; anchors.fill: parent; hoverEnabled: true }
                            Column {
                                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                                Zeile { width: parent.width; text: modelData.beschreibung; color: theme.textMuted; font.pixelSize: 12
                                        elide: Text.ElideRight; wrapMode: Text.NoWrap }
                                Text { text: seite.wertText(modelData); color: theme.text; font.pixelSize: 18; font.bold: true }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Zeile { text: verbrauchReiter.graph.titel || ""; font.bold: true; Layout.fillWidth: true }
                    ComboBox {
                        objectName: "groesseWahl"
                        implicitContentWidthPolicy: ComboBox.WidestText
                        model: [0, 1, 2, 3, 4].map(i => seite.t("nd.verbrauch.groesse." + i))
                        currentIndex: seite.da ? Sprachnotizen.verbrauchGroesse : 0
                        onActivated: (i) => Sprachnotizen.verbrauch_wahl(i, Sprachnotizen.verbrauchZeitraum)
                    }
                    ComboBox {
                        objectName: "zeitraumWahl"
                        implicitContentWidthPolicy: ComboBox.WidestText
                        model: [0, 1, 2, 3, 4, 5, 6].map(i => seite.t("nd.verbrauch.zeitraum." + i))
                        currentIndex: seite.da ? Sprachnotizen.verbrauchZeitraum : 1
                        onActivated: (i) => Sprachnotizen.verbrauch_wahl(Sprachnotizen.verbrauchGroesse, i)
                    }
                }

                // The graph: the meter draws its path into a 1000 × 100 box; the page scales it.
                Karte {
                    Layout.fillWidth: true
                    implicitHeight: 180
                    Item {
                        id: graphFlaeche
                        objectName: "graphFlaeche"
                        anchors { fill: parent; leftMargin: 56; rightMargin: 12; topMargin: 12; bottomMargin: 28 }
                        readonly property bool leer: verbrauchReiter.graph.leer !== false
                        // Time runs left to right with its labels, in either direction of writing.
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        Repeater {
                            model: 3
                            delegate: Rectangle {
                                required property int index
                                x: 0; width: graphFlaeche.width; height: 1
                                y: graphFlaeche.height * index / 2
                                color: theme.border
                            }
                        }
                        Shape {
                            id: graphForm
                            objectName: "graphForm"
                            visible: !graphFlaeche.leer && (verbrauchReiter.graph.pfad || "").length > 0
                            width: 1000
                            height: 100
                            transform: Scale { xScale: graphFlaeche.width / 1000; yScale: graphFlaeche.height / 100 }
                            ShapePath {
                                strokeColor: theme.accent
                                strokeWidth: 2
                                fillColor: "transparent"
                                PathSvg { path: verbrauchReiter.graph.pfad || "" }
                            }
                        }
                        Zeile {
                            objectName: "graphLeer"
                            anchors.centerIn: parent
                            visible: graphFlaeche.leer
                            text: (verbrauchReiter.graph.hinweis || "").length > 0 ? verbrauchReiter.graph.hinweis : seite.t("nd.verbrauch.leer")
                            color: theme.textMuted
                        }
                        Text { anchors { right: parent.left; rightMargin: 6; top: parent.top }
                               text: verbrauchReiter.graph.achse_oben || ""; color: theme.textMuted; font.pixelSize: 11 }
                        Text { anchors { right: parent.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                               text: verbrauchReiter.graph.achse_mitte || ""; color: theme.textMuted; font.pixelSize: 11 }
                        Text { anchors { right: parent.left; rightMargin: 6; bottom: parent.bottom }
                               text: verbrauchReiter.graph.achse_unten || ""; color: theme.textMuted; font.pixelSize: 11 }
                        Text { anchors { left: parent.left; top: parent.bottom; topMargin: 4 }
                               text: verbrauchReiter.graph.zeit_links || ""; color: theme.textMuted; font.pixelSize: 11 }
                        Text { anchors { horizontalCenter: parent.horizontalCenter; top: parent.bottom; topMargin: 4 }
                               text: verbrauchReiter.graph.zeit_mitte || ""; color: theme.textMuted; font.pixelSize: 11 }
                        Text { anchors { right: parent.right; top: parent.bottom; topMargin: 4 }
                               text: verbrauchReiter.graph.zeit_rechts || ""; color: theme.textMuted; font.pixelSize: 11 }
                    }
                }
                Zeile {
                    objectName: "graphZahlen"
                    Layout.fillWidth: true
                    text: seite.tv("nd.verbrauch.kennzahlen", { mittel: verbrauchReiter.graph.mittel || "-",
                                                                spitze: verbrauchReiter.graph.spitze || "-" })
                          + ((verbrauchReiter.graph.leerlauf || "").length > 0 ? " · " + verbrauchReiter.graph.leerlauf : "")
                          + ((verbrauchReiter.graph.diktat || "").length > 0 ? " · " + verbrauchReiter.graph.diktat : "")
                    color: theme.textMuted
                }

                // The parts of the feature and their shares.
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                    model: seite.da ? Sprachnotizen.verbrauchTeile : []
                    delegate: RowLayout {
                        required property var modelData
                        width: parent.width
                        opacity: modelData.aktiv === false ? 0.5 : 1
                        Zeile { text: modelData.name; Layout.preferredWidth: 200; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                        Leiste { Layout.fillWidth: true; anteil: Number(modelData.anteil) || 0 }
                        Zeile { text: String(modelData.wert); Layout.preferredWidth: 90 }
                    }
                    }
                }

                // The latest recognition runs.
                Zeile {
                    text: seite.tv("nd.verbrauch.diktate", { n: seite.da ? Sprachnotizen.verbrauchDiktateSumme : 0 })
                    font.bold: true
                }
                Column {
                    Layout.fillWidth: true
                    Repeater {
                    model: seite.da ? Sprachnotizen.verbrauchDiktate : []
                    delegate: Zeile {
                        required property var modelData
                        width: parent.width
                        text: [modelData.wann, modelData.dauer, modelData.ram, modelData.cpu, modelData.gpu].join(" · ")
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                    }
                }
                Knopf {
                    visible: seite.da && Sprachnotizen.verbrauchDiktateSumme > Sprachnotizen.verbrauchDiktate.length
                             || (seite.da && Sprachnotizen.verbrauchDiktateAlle)
                    text: seite.da && Sprachnotizen.verbrauchDiktateAlle ? seite.t("nd.verbrauch.weniger") : seite.t("nd.verbrauch.mehr")
                    onClicked: Sprachnotizen.verbrauch_diktate_mehr()
                }
            }
        }

        // -- The usage status line: memory, processor, graphics, always in view.
        Text {
            objectName: "verbrauchZeile"
            Layout.fillWidth: true
            text: seite.da ? Sprachnotizen.verbrauchOben.map(w => w.name + " " + seite.wertText(w)).join("   ") : ""
            color: theme.textMuted
            font.pixelSize: 12
            horizontalAlignment: Text.AlignLeft
        }
    }

    // -- The toast, with its one button (undo, or a jump) and its close cross.
    Rectangle {
        id: toastFlaeche
        objectName: "toast"
        visible: seite.toastDa
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 36 }
        width: Math.min(seite.width - 40, toastZeile.implicitWidth + 28)
        height: toastZeile.implicitHeight + 20
        radius: 10
        color: "#1C2030"
        border.color: seite.toast.symbol === 1 ? "#F5A524" : seite.toast.symbol === 2 ? "#3E9BFF" : "#30A46C"
        RowLayout {
            id: toastZeile
            anchors { fill: parent; leftMargin: 14; rightMargin: 14 }
            spacing: 10
            Text {
                text: seite.toast.symbol === 1 ? "🗑" : seite.toast.symbol === 2 ? "ℹ" : "✓"
                color: toastFlaeche.border.color
                font.pixelSize: 15
            }
            Text {
                objectName: "toastText"
                Layout.fillWidth: true
                Layout.maximumWidth: seite.width - 220
                text: seite.textVon(seite.toast)
                color: theme.text
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Knopf {
                objectName: "toastKnopf"
                visible: !!seite.toast.knopf && String(seite.toast.knopf).length > 0
                text: seite.toast.knopf ? seite.t(seite.toast.knopf) : ""
                onClicked: seite.springen(Sprachnotizen.toast_handlung())
            }
            Knopf {
                objectName: "toastZu"
                text: "×"
                implicitWidth: 30
                onClicked: Sprachnotizen.toast_schliessen()
                Accessible.name: seite.t("nd.schliessen")
            }
        }
    }

    // -- The folder picker: the bridge lists one folder at a time.
    Rectangle {
        id: waehlerFlaeche
        objectName: "ordnerWaehler"
        anchors.fill: parent
        visible: seite.waehlerFeld >= 0
        color: "#B0000000"
        MouseArea { anchors.fill: parent; onClicked: seite.waehlerFeld = -1 }
        Karte {
            anchors.centerIn: parent
            width: Math.min(520, parent.width - 40)
            height: Math.min(420, parent.height - 40)
            MouseArea { anchors.fill: parent }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                RowLayout {
                    Layout.fillWidth: true
                    Knopf {
                        text: seite.t("nd.waehler.hoch")
                        enabled: (seite.waehler.pfad || "").length > 0
                        onClicked: seite.waehler = Sprachnotizen.ordner_inhalt(seite.waehler.oben || "")
                    }
                    Zeile {
                        objectName: "waehlerPfad"
                        Layout.fillWidth: true
                        text: (seite.waehler.pfad || "").length > 0 ? seite.waehler.pfad : seite.t("nd.waehler.orte")
                        elide: Text.ElideMiddle
                        wrapMode: Text.NoWrap
                    }
                }
                ListView {
                    id: waehlerListe
                    objectName: "waehlerListe"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    Zeile {
                        objectName: "waehlerLeer"
                        anchors.centerIn: parent
                        visible: waehlerListe.count === 0
                        text: seite.t("nd.waehler.leer")
                        color: theme.textMuted
                    }
                    model: seite.waehler.eintraege || []
                    delegate: ItemDelegate {
                        required property var modelData
                        width: ListView.view.width
                        text: (modelData.ordner ? "📁 " : "") + modelData.name
                        palette.text: theme.text
                        palette.windowText: theme.text
                        onClicked: {
                            if (modelData.ordner) seite.waehler = Sprachnotizen.ordner_inhalt(modelData.pfad)
                            else if (seite.waehlerFeld === 1 || seite.waehlerFeld === 2) {
                                Sprachnotizen.pfad_setzen(seite.waehlerFeld, modelData.pfad)
                                seite.waehlerFeld = -1
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Knopf { text: seite.t("nd.abbrechen"); onClicked: seite.waehlerFeld = -1 }
                    Knopf {
                        objectName: "waehlerNehmen"
                        text: seite.t("nd.waehler.nehmen")
                        enabled: (seite.waehler.pfad || "").length > 0 && seite.waehlerFeld !== 1 && seite.waehlerFeld !== 2
                        onClicked: {
                            Sprachnotizen.pfad_setzen(seite.waehlerFeld, seite.waehler.pfad)
                            seite.waehlerFeld = -1
                        }
                    }
                }
            }
        }
    }
}
