import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The converter tile: files dropped on it or chosen in the system's dialog
// become one card each, with the targets that fit, the running job's
// progress and the finished result. It reads and asks only the bridge
// `Konverter`; a rebuilt tile starts from what still runs or is shown.
Rectangle {
    id: kachel
    objectName: "konverterKachel"
    color: "#12141B"
    radius: 12
    border.color: ablage.containsDrag ? akzent : "#1E222C"
    border.width: ablage.containsDrag ? 2 : 1
    implicitWidth: 460
    implicitHeight: spalte.implicitHeight + 2 * rand

    readonly property int rand: 14
    readonly property color schrift: "#EDF0F5"
    readonly property color leise: "#9AA1AC"
    readonly property color rot: "#FF5C5C"
    readonly property color akzent: "#4C8DFF"

    // The rule's choices; `regelRev` reads the rule again after a change.
    property int regelRev: 0
    readonly property var optionen: da ? Konverter.regelOptionen : ({ arten: [], ziele: {} })
    readonly property var arten: optionen.arten || []
    readonly property string art: da && regelRev >= 0 ? Konverter.eingangsart : ""
    readonly property var regelZiele: (optionen.ziele || {})[art.length > 0 ? art : "alle"] || []
    readonly property int regelIndex: {
        if (!da || regelRev < 0) return 0
        const ziel = Konverter.voreinstellung, st = Konverter.qualitaetStufe
        const i = regelZiele.findIndex(e => e.zielId === ziel && (e.stufe === "" || e.stufe === st))
        return Math.max(0, i)
    }
    function eintragText(e) {
        const name = satz(e.nameT, e.name)
        if (name.length > 0) return name
        const zusatz = satz(e.zusatzT, e.zusatz)
        return zusatz.length > 0 ? e.format + " (" + zusatz + ")" : e.format
    }

    // One element per card: {schluessel, datei, stand}; `datei` is the
    // drop's answer, `stand` the job's state item or null before a start.
    property var karten: []
    property int naechste: 0

    readonly property bool da: typeof Konverter !== "undefined" && Konverter !== null
    readonly property bool sprachDa: typeof Backend !== "undefined" && Backend !== null && typeof Backend.tr === "function"
    readonly property int sprachRev: sprachDa && typeof Backend.langRev === "number" ? Backend.langRev : 0
    readonly property bool rtl: typeof Backend !== "undefined" && Backend !== null && Backend.isRtl === true

    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true

    function t(key) { return sprachDa && sprachRev >= 0 ? Backend.tr(key) : key }
    function tv(key, werte) {
        return sprachDa && sprachRev >= 0 && typeof Backend.trv === "function" ? Backend.trv(key, werte || ({})) : key
    }
    // A sentence map of the bridge, its German text where it has no key.
    // A key no catalogue holds comes back unchanged: then the German text.
    // A nested sentence stands in a placeholder as "@" and its key.
    function satz(m, deutsch) {
        if (m && m.k && String(m.k).length > 0) {
            const werte = {}
            const p = m.p || {}
            for (const name in p) {
                const w = p[name]
                werte[name] = typeof w === "string" && w.length > 1 && w[0] === "@" ? t(w.slice(1)) : w
            }
            const s = tv(m.k, werte)
            if (s !== m.k) return s
        }
        return deutsch ? String(deutsch) : ""
    }
    // A figure with its unit kept in one piece inside a mirrored sentence.
    function fest(text) { return rtl ? "\u2066" + text + "\u2069" : text }
    // "about 1.2 MB · a few seconds", or the first warning where there is no size.
    function schaetzung(a) {
        if (!a || a.groesseWert === undefined) return ""
        if (a.groesseWert === "") return a.warnungen && a.warnungen.length > 0 ? satz(a.warnungen[0], a.warnung) : ""
        const teile = [tv(a.art === "etwa" ? "konv.kachel.etwa" : "konv.kachel.ca", { wert: fest(a.groesseWert) })]
        const dauer = satz(a.dauerT, a.dauerText)
        if (dauer.length > 0) teile.push(dauer)
        return teile.join(" · ")
    }
    function stufe() {
        return da && Konverter.qualitaetStufe.length > 0 ? Konverter.qualitaetStufe : "ausgewogen"
    }

    // Every answer of a drop or of the dialog becomes a card.
    function aufnehmen(urls) {
        if (!da || !urls || urls.length === 0) return
        const antworten = Konverter.ablegen(urls)
        const neu = karten.slice()
        for (let i = 0; i < antworten.length; ++i) {
            neu.push({ schluessel: "k" + (naechste++), datei: antworten[i], stand: null })
        }
        karten = neu
    }
    function waehlen() {
        if (!da) return
        const pfade = Konverter.dateienDialog()
        if (pfade.length > 0) aufnehmen(pfade)
    }
    function index(auftragId) {
        if (!auftragId) return -1
        for (let i = 0; i < karten.length; ++i) {
            if (karten[i].datei.auftragId === auftragId) return i
        }
        return -1
    }
    // The card of a job takes the bridge's state item again; none (a
    // cancelled job) puts it back before its start.
    function auffrischen(auftragId) {
        const i = index(auftragId)
        if (i < 0) return
        const info = Konverter.ergebnisInfo(auftragId)
        const neu = karten.slice()
        // A card that came back with a rebuilt tile knows no targets: once
        // its job is cancelled there is nothing left to offer.
        if (info.auftragId === undefined && (!karten[i].datei.ziele || karten[i].datei.ziele.length === 0)) {
            neu.splice(i, 1)
            karten = neu
            return
        }
        neu[i] = { schluessel: karten[i].schluessel, datei: karten[i].datei,
                   stand: info.auftragId !== undefined ? info : null }
        karten = neu
    }
    function starten(auftragId, zielId) {
        if (Konverter.starten(auftragId, zielId, stufe(), 0)) auffrischen(auftragId)
    }
    function entfernen(i) {
        const k = karten[i]
        if (k.stand && k.stand.status !== "laeuft") Konverter.zustandVergessen([k.datei.auftragId])
        const neu = karten.slice()
        neu.splice(i, 1)
        karten = neu
    }

    Component.onCompleted: {
        if (!da) return
        const stand = Konverter.zustandAbholen()
        const neu = []
        for (let i = 0; i < stand.length; ++i) {
            const s = stand[i]
            neu.push({ schluessel: "k" + (naechste++), stand: s,
                       datei: { auftragId: s.auftragId, name: s.name, typ: s.typ, ziele: [],
                                groesseText: "", meldung: "", meldungT: ({}) } })
        }
        karten = neu
    }

    Connections {
        target: kachel.da ? Konverter : null
        function onFortschritt(auftragId, wert) { kachel.auffrischen(auftragId) }
        function onPhase(auftragId, text, satz) { kachel.auffrischen(auftragId) }
        function onFertig(auftragId, pfad, vorher, nachher) { kachel.auffrischen(auftragId) }
        function onFehlgeschlagen(auftragId, meldung) {
            kachel.auffrischen(auftragId)
            // A refused start leaves no state item: the card shows the refusal.
            const i = kachel.index(auftragId)
            if (i < 0 || kachel.karten[i].stand) return
            const neu = kachel.karten.slice()
            neu[i] = { schluessel: neu[i].schluessel, datei: neu[i].datei,
                       stand: { auftragId: auftragId, status: "fehler", wert: 0,
                                fehlerT: Konverter.fehlerInfo(auftragId), fehlerText: meldung } }
            kachel.karten = neu
        }
        function onAbgebrochen(auftragId) { kachel.auffrischen(auftragId) }
    }

    DropArea {
        id: ablage
        objectName: "ablage"
        anchors.fill: parent
        onDropped: (drop) => {
            if (!drop.hasUrls) return
            kachel.aufnehmen(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    ColumnLayout {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: kachel.rand }
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "kachelTitel"
                Layout.fillWidth: true
                text: kachel.t("konv.kachel.titel")
                color: kachel.schrift
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignLeft
            }
            Button {
                objectName: "waehlenKnopf"
                text: kachel.t("konv.kachel.waehlen")
                onClicked: kachel.waehlen()
            }
        }

        // The tile's rule: what it is meant for and what it makes of it.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ComboBox {
                id: artWahl
                objectName: "artWahl"
                Layout.fillWidth: true
                model: kachel.arten.map(a => kachel.satz(a.nameT, a.name))
                currentIndex: Math.max(0, kachel.arten.findIndex(a => a.id === kachel.art))
                onActivated: (i) => {
                    const art = kachel.arten[i].id
                    Konverter.regelSetzen(art, "", kachel.stufe())
                    kachel.regelRev++
                }
            }
            ComboBox {
                id: zielWahl
                objectName: "zielWahl"
                Layout.fillWidth: true
                model: kachel.regelZiele.map(e => kachel.eintragText(e))
                currentIndex: kachel.regelIndex
                onActivated: (i) => {
                    const e = kachel.regelZiele[i]
                    Konverter.regelSetzen(kachel.art, e.zielId, e.stufe.length > 0 ? e.stufe : kachel.stufe())
                    kachel.regelRev++
                }
            }
        }

        Text {
            objectName: "ablageHinweis"
            Layout.fillWidth: true
            visible: kachel.karten.length === 0
            text: kachel.t("konv.kachel.hinweis")
            color: kachel.leise
            font.pixelSize: 13
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }

        Repeater {
            id: kartenListe
            objectName: "kartenListe"
            model: kachel.karten

            delegate: Rectangle {
                id: karte
                objectName: "karte"
                required property var modelData
                required property int index
                readonly property var datei: modelData.datei
                readonly property var stand: modelData.stand
                readonly property string status: stand ? stand.status : ""
                property var vorschau: ({})
                Layout.fillWidth: true
                implicitHeight: inhalt.implicitHeight + 20
                radius: 8
                color: "#181B24"

                ColumnLayout {
                    id: inhalt
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "kartenName"
                            Layout.fillWidth: true
                            text: karte.datei.name
                            color: kachel.schrift
                            font.pixelSize: 14
                            elide: Text.ElideMiddle
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            objectName: "kartenGroesse"
                            // What is no usable file has no size worth a word.
                            visible: karte.datei.auftragId !== ""
                            text: karte.datei.groesseText
                            color: kachel.leise
                            font.pixelSize: 12
                        }
                        Button {
                            objectName: "entfernenKnopf"
                            visible: karte.status !== "laeuft"
                            text: kachel.t("konv.kachel.entfernen")
                            onClicked: kachel.entfernen(karte.index)
                        }
                    }

                    Text {
                        objectName: "kartenMeldung"
                        Layout.fillWidth: true
                        visible: karte.status === "" && text.length > 0
                        text: kachel.satz(karte.datei.meldungT, karte.datei.meldung)
                        color: karte.datei.auftragId === "" ? kachel.rot : kachel.leise
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    // Before the start: the targets that fit the file.
                    Flow {
                        objectName: "zielListe"
                        Layout.fillWidth: true
                        visible: karte.status === "" && karte.datei.auftragId !== ""
                        spacing: 6
                        Repeater {
                            model: karte.datei.ziele || []
                            delegate: Button {
                                objectName: "zielKnopf"
                                required property var modelData
                                enabled: modelData.verfuegbar
                                text: kachel.satz(modelData.nameT, modelData.name)
                                ToolTip.visible: hovered && !modelData.verfuegbar
                                ToolTip.text: kachel.satz(modelData.grundNichtVerfuegbarT, modelData.grundNichtVerfuegbar)
                                onClicked: kachel.starten(karte.datei.auftragId, modelData.id)
                                onHoveredChanged: {
                                    if (hovered) karte.vorschau = Konverter.schaetzen(karte.datei.auftragId, modelData.id,
                                                                                       kachel.stufe(), 0)
                                    else karte.vorschau = ({})
                                }
                            }
                        }
                    }
                    // The rule-of-thumb size and duration of the target under the pointer.
                    Text {
                        objectName: "schaetzungText"
                        Layout.fillWidth: true
                        visible: karte.status === "" && text.length > 0
                        text: kachel.schaetzung(karte.vorschau)
                        color: kachel.leise
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    // While it runs: progress, the phase and the cancel.
                    RowLayout {
                        Layout.fillWidth: true
                        visible: karte.status === "laeuft"
                        ProgressBar {
                            objectName: "fortschrittBalken"
                            Layout.fillWidth: true
                            from: 0
                            to: 1
                            value: karte.stand ? karte.stand.wert : 0
                            background: Rectangle { implicitHeight: 6; radius: 3; color: "#2A2F3B" }
                            contentItem: Item {
                                implicitHeight: 6
                                Rectangle {
                                    width: parent.width * parent.parent.visualPosition
                                    height: parent.height
                                    x: kachel.rtl ? parent.width - width : 0
                                    radius: 3
                                    color: kachel.akzent
                                }
                            }
                        }
                        Text {
                            objectName: "fortschrittText"
                            text: Math.round((karte.stand ? karte.stand.wert : 0) * 100) + " %"
                            color: kachel.schrift
                            font.pixelSize: 12
                        }
                        Button {
                            objectName: "abbrechenKnopf"
                            text: kachel.t("konv.kachel.abbrechen")
                            onClicked: Konverter.abbrechen(karte.datei.auftragId)
                        }
                    }
                    Text {
                        objectName: "phaseText"
                        Layout.fillWidth: true
                        visible: karte.status === "laeuft" && text.length > 0
                        text: karte.stand ? kachel.satz(karte.stand.phaseT, karte.stand.phase) : ""
                        color: kachel.leise
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }

                    // Finished: the sizes, the notes, and the way to the new file.
                    Text {
                        objectName: "fertigText"
                        Layout.fillWidth: true
                        visible: karte.status === "fertig"
                        text: karte.stand ? kachel.tv("konv.kachel.fertig",
                                                      { vorher: kachel.fest(karte.stand.vorherText),
                                                        nachher: kachel.fest(karte.stand.nachherText) }) : ""
                        color: kachel.schrift
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: karte.status === "fertig" && karte.stand ? karte.stand.hinweiseT : []
                        delegate: Text {
                            objectName: "hinweisText"
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            text: kachel.satz(modelData, Konverter.hinweise(karte.datei.auftragId)[index])
                            color: kachel.leise
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    RowLayout {
                        visible: karte.status === "fertig" && karte.stand && karte.stand.ergebnisPfad !== ""
                                 && !karte.stand.verworfen
                        Button {
                            objectName: "oeffnenKnopf"
                            text: kachel.t("konv.kachel.oeffnen")
                            onClicked: Konverter.oeffnen(karte.stand.ergebnisPfad)
                        }
                        Button {
                            objectName: "zeigenKnopf"
                            text: kachel.t("konv.kachel.zeigen")
                            onClicked: Konverter.ordnerZeigen(karte.stand.ergebnisPfad)
                        }
                    }

                    Text {
                        objectName: "fehlerText"
                        Layout.fillWidth: true
                        visible: karte.status === "fehler"
                        text: karte.stand ? kachel.satz(karte.stand.fehlerT, karte.stand.fehlerText) : ""
                        color: kachel.rot
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }
}
