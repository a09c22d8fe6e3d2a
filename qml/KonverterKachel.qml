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

    // One element per card: {schluessel, datei, stand, wahl}; `datei` is the
    // drop's answer, `stand` the job's state item or null before a start,
    // `wahl` what the card chose before its start: target, level, option
    // values, the level sizes and the newest estimate.
    property var karten: []
    property int naechste: 0
    readonly property var stufenNamen: ["beste", "ausgewogen", "klein"]
    readonly property var stufenKeys: ({ beste: "konv.kachel.stufe.beste", ausgewogen: "konv.kachel.stufe.ausgewogen",
                                         klein: "konv.kachel.stufe.klein" })
    // The targets that write several voice messages down as one conversation.
    readonly property var verlaufZiele: ["v_text", "v_srt", "v_vtt", "v_word", "v_md"]
    property string verlaufMeldung: ""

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
    // A level's button: its name and the size it gives.
    function stufenText(name, s) {
        const n = t(stufenKeys[name])
        if (!s || !s.groesseWert) return n
        return n + " · " + tv(s.art === "etwa" ? "konv.kachel.etwa" : "konv.kachel.ca", { wert: fest(s.groesseWert) })
    }
    function optionText(w) { return typeof w === "object" && w !== null ? String(w.name) : String(w) }
    function optionWert(w) { return typeof w === "object" && w !== null ? w.wert : w }

    function leereWahl() {
        return { ziel: "", stufe: "", werte: ({}), optionen: [], stufen: ({}), messung: ({}), kennung: "", misst: false }
    }
    function wahlVon(k) { return k && k.wahl ? k.wahl : leereWahl() }
    function mitStand(k, stand) { return { schluessel: k.schluessel, datei: k.datei, stand: stand, wahl: k.wahl } }
    // The card's choice with `teil` laid over it.
    function waehle(i, teil) {
        const neu = karten.slice()
        const k = neu[i]
        neu[i] = { schluessel: k.schluessel, datei: k.datei, stand: k.stand, wahl: Object.assign({}, wahlVon(k), teil) }
        karten = neu
    }
    // A target chosen: its options with their defaults, its level sizes,
    // the quick estimate at once and the measured one when it comes.
    function zielWaehlen(i, zielId) {
        const id = karten[i].datei.auftragId
        const st = wahlVon(karten[i]).stufe || stufe()
        const optionen = Konverter.optionenFuer(zielId)
        const werte = {}
        for (let j = 0; j < optionen.length; ++j) werte[optionen[j].schluessel] = optionen[j].standard
        waehle(i, { ziel: zielId, stufe: st, werte: werte, optionen: optionen,
                    stufen: Konverter.schaetzungStufen(id, zielId), messung: Konverter.schaetzen(id, zielId, st, 0) })
        messen(i)
    }
    function stufeWaehlen(i, name) {
        const w = wahlVon(karten[i])
        waehle(i, { stufe: name, messung: Konverter.schaetzen(karten[i].datei.auftragId, w.ziel, name, 0) })
        messen(i)
    }
    function optionSetzen(i, schluessel, wert) {
        const werte = Object.assign({}, wahlVon(karten[i]).werte)
        werte[schluessel] = wert
        waehle(i, { werte: werte })
    }
    // Only the newest measurement is ever answered: an older card's wait ends here.
    function messen(i) {
        const w = wahlVon(karten[i])
        const kennung = Konverter.schaetzenGemessen(karten[i].datei.auftragId, w.ziel, w.stufe, 0)
        const neu = karten.slice()
        for (let j = 0; j < neu.length; ++j) {
            const k = neu[j]
            if (j !== i && !(k.wahl && k.wahl.misst)) continue
            neu[j] = { schluessel: k.schluessel, datei: k.datei, stand: k.stand,
                       wahl: Object.assign({}, wahlVon(k), j === i ? { kennung: kennung, misst: true } : { misst: false }) }
        }
        karten = neu
    }
    function gemessen(kennung, antwort) {
        for (let i = 0; i < karten.length; ++i) {
            if (karten[i].wahl && karten[i].wahl.kennung === kennung) {
                waehle(i, { messung: antwort, misst: false })
                return
            }
        }
    }

    // Every answer of a drop or of the dialog becomes a card.
    function aufnehmen(urls) {
        if (!da || !urls || urls.length === 0) return
        const antworten = Konverter.ablegen(urls)
        const neu = karten.slice()
        for (let i = 0; i < antworten.length; ++i) {
            neu.push({ schluessel: "k" + (naechste++), datei: antworten[i], stand: null, wahl: leereWahl() })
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
        neu[i] = mitStand(karten[i], info.auftragId !== undefined ? info : null)
        karten = neu
    }
    // The card's choice into the queue; the option values go along where
    // the target has any.
    function starten(i) {
        const k = karten[i]
        const w = wahlVon(k)
        if (w.ziel === "") return
        const id = k.datei.auftragId
        const ok = w.optionen.length > 0 ? Konverter.startenMit(id, w.ziel, w.stufe, 0, w.werte)
                                         : Konverter.starten(id, w.ziel, w.stufe, 0)
        if (ok) auffrischen(id)
    }
    function verwerfen(auftragId) {
        if (Konverter.ausgabeVerwerfen(auftragId)) auffrischen(auftragId)
    }

    // The cards not yet started whose files are sound or film: together they
    // may be written down as one conversation, in the order they were recorded.
    readonly property var verlaufKarten: karten.filter(k => !k.stand && k.datei.auftragId !== ""
                                                            && (k.datei.typ === "audio" || k.datei.typ === "video"))
    readonly property var verlaufAngebot: {
        if (verlaufKarten.length < 2) return []
        return (verlaufKarten[0].datei.ziele || []).filter(z => z.verfuegbar && verlaufZiele.indexOf(z.id) >= 0)
    }
    function alsVerlauf(zielId) {
        const ids = verlaufKarten.map(k => k.datei.auftragId)
        const id = Konverter.mehrereAlsVerlauf(ids, zielId)
        if (id === "") {
            verlaufMeldung = "konv.kachel.keinGespraech"
            return
        }
        verlaufMeldung = ""
        const neu = karten.slice()
        neu.push({ schluessel: "k" + (naechste++), wahl: leereWahl(), stand: null,
                   datei: { auftragId: id, name: tv("konv.kachel.gespraechName", { n: ids.length }), typ: "audio",
                            ziele: [], groesseText: "", meldung: "", meldungT: ({}) } })
        karten = neu
        if (Konverter.starten(id, zielId, stufe(), 0)) auffrischen(id)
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
            neu.push({ schluessel: "k" + (naechste++), stand: s, wahl: leereWahl(),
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
            neu[i] = kachel.mitStand(neu[i], { auftragId: auftragId, status: "fehler", wert: 0,
                                               fehlerT: Konverter.fehlerInfo(auftragId), fehlerText: meldung })
            kachel.karten = neu
        }
        function onAbgebrochen(auftragId) { kachel.auffrischen(auftragId) }
        function onSchaetzungGemessen(kennung, antwort) { kachel.gemessen(kennung, antwort) }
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

        // Several voice messages: one transcript of the whole conversation.
        ColumnLayout {
            objectName: "verlaufZeile"
            Layout.fillWidth: true
            visible: kachel.verlaufAngebot.length > 0
            spacing: 4
            Text {
                objectName: "verlaufText"
                Layout.fillWidth: true
                text: kachel.tv("konv.kachel.gespraech", { n: kachel.verlaufKarten.length })
                color: kachel.schrift
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: kachel.verlaufAngebot
                    delegate: Button {
                        objectName: "verlaufKnopf"
                        required property var modelData
                        text: kachel.satz(modelData.nameT, modelData.name)
                        onClicked: kachel.alsVerlauf(modelData.id)
                    }
                }
            }
        }
        Text {
            objectName: "verlaufMeldung"
            Layout.fillWidth: true
            visible: kachel.verlaufMeldung !== ""
            text: kachel.verlaufMeldung !== "" ? kachel.t(kachel.verlaufMeldung) : ""
            color: kachel.rot
            font.pixelSize: 12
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
                readonly property var wahl: kachel.wahlVon(modelData)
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
                                highlighted: karte.wahl.ziel === modelData.id
                                text: kachel.satz(modelData.nameT, modelData.name)
                                ToolTip.visible: hovered && !modelData.verfuegbar
                                ToolTip.text: kachel.satz(modelData.grundNichtVerfuegbarT, modelData.grundNichtVerfuegbar)
                                onClicked: kachel.zielWaehlen(karte.index, modelData.id)
                                onHoveredChanged: {
                                    if (hovered) karte.vorschau = Konverter.schaetzen(karte.datei.auftragId, modelData.id,
                                                                                       kachel.stufe(), 0)
                                    else karte.vorschau = ({})
                                }
                            }
                        }
                    }
                    // The size and duration of the target under the pointer, else
                    // of the chosen one: the rule of thumb, then the measured size.
                    Text {
                        objectName: "schaetzungText"
                        Layout.fillWidth: true
                        visible: karte.status === "" && text.length > 0
                        text: kachel.schaetzung(karte.vorschau.groesseWert !== undefined ? karte.vorschau
                                                                                         : karte.wahl.messung)
                        color: kachel.leise
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "misstText"
                        Layout.fillWidth: true
                        visible: karte.status === "" && karte.wahl.misst
                        text: kachel.t("konv.kachel.misst")
                        color: kachel.leise
                        font.pixelSize: 12
                        font.italic: true
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        // The measured answer's sentence on the level and its advance note.
                        model: karte.status === "" && karte.wahl.messung
                               ? [karte.wahl.messung.qsT, karte.wahl.messung.hinweisVorabT].filter(m => m && m.k) : []
                        delegate: Text {
                            objectName: "messSatz"
                            required property var modelData
                            Layout.fillWidth: true
                            text: kachel.satz(modelData, "")
                            color: kachel.leise
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }

                    // The chosen target: its quality levels with their sizes, its
                    // options, and the start.
                    Flow {
                        objectName: "stufenListe"
                        Layout.fillWidth: true
                        visible: karte.status === "" && Object.keys(karte.wahl.stufen).length > 0
                        spacing: 6
                        Repeater {
                            model: kachel.stufenNamen.filter(n => karte.wahl.stufen[n] !== undefined)
                            delegate: Button {
                                objectName: "stufeKnopf"
                                required property var modelData
                                highlighted: karte.wahl.stufe === modelData
                                text: kachel.stufenText(modelData, karte.wahl.stufen[modelData])
                                onClicked: kachel.stufeWaehlen(karte.index, modelData)
                            }
                        }
                    }
                    Repeater {
                        model: karte.status === "" ? karte.wahl.optionen.filter(o => o.typ !== "liste") : []
                        delegate: RowLayout {
                            id: option
                            objectName: "optionZeile"
                            required property var modelData
                            readonly property var wert: karte.wahl.werte[modelData.schluessel]
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "optionName"
                                text: option.modelData.name
                                color: kachel.schrift
                                font.pixelSize: 12
                            }
                            ComboBox {
                                objectName: "optionWahl"
                                visible: option.modelData.typ === "auswahl"
                                Layout.fillWidth: true
                                model: visible ? (option.modelData.werte || []).map(w => kachel.optionText(w)) : []
                                currentIndex: visible ? Math.max(0, (option.modelData.werte || []).findIndex(
                                                                     w => kachel.optionWert(w) === option.wert)) : -1
                                onActivated: (j) => kachel.optionSetzen(karte.index, option.modelData.schluessel,
                                                                         kachel.optionWert(option.modelData.werte[j]))
                            }
                            TextField {
                                objectName: "optionFeld"
                                visible: option.modelData.typ === "zahl" || option.modelData.typ === "text"
                                Layout.fillWidth: true
                                text: visible && option.wert !== undefined ? String(option.wert) : ""
                                inputMethodHints: option.modelData.typ === "zahl" ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
                                onEditingFinished: {
                                    if (option.modelData.typ !== "zahl") {
                                        kachel.optionSetzen(karte.index, option.modelData.schluessel, text)
                                        return
                                    }
                                    const z = Number(text.replace(",", "."))
                                    // A number outside its range keeps the value the card had.
                                    if (text.trim() !== "" && isFinite(z) && z >= option.modelData.von && z <= option.modelData.bis)
                                        kachel.optionSetzen(karte.index, option.modelData.schluessel, z)
                                    else text = String(option.wert)
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "startenKnopf"
                        visible: karte.status === "" && karte.wahl.ziel !== ""
                        text: kachel.t("konv.kachel.starten")
                        onClicked: kachel.starten(karte.index)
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
                        // The source stays whatever happens; only the new file goes.
                        Button {
                            objectName: "verwerfenKnopf"
                            text: kachel.t("konv.kachel.verwerfen")
                            onClicked: kachel.verwerfen(karte.datei.auftragId)
                        }
                    }
                    Text {
                        objectName: "verworfenText"
                        Layout.fillWidth: true
                        visible: karte.status === "fertig" && karte.stand && karte.stand.verworfen === true
                        text: kachel.t("konv.kachel.verworfen")
                        color: kachel.leise
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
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
