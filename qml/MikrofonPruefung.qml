import QtQuick
import QtQuick.Controls

// The microphone page's checks over the main bridge: the device the page
// works on, what that choice leads to, the sound check, the live level with
// the speech threshold line and the automatic sensitivity, the single and
// the five-step speech probe, and the one-time calibration card. Verdicts
// come as words; the sentences are the catalogue's.
Column {
    id: teil
    objectName: "mikrofonPruefung"
    spacing: 12

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.mikroGeraetSetzen === "function"
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && Backend.langRev >= 0 ? Backend.satz(key) : key }

    // The page's device as QML names it ("" is the system's default input).
    property string wert: ""
    property var geraete: []
    property var lage: ({})
    property var befund: ({})
    property bool pruefungLaeuft: false
    property var einmessung: ({})
    property real einmessSpitze: 0
    property real einmessLinie: 0
    // The five-step probe: 0 not started, 1 silence, 2 normal voice, 3 quiet
    // voice, 4 the verdict.
    property int schritt: 0
    readonly property var schrittNamen: ["", "ruhe", "normal", "leise"]
    readonly property var schrittDauer: [0, 3000, 4000, 4000]

    function listeLesen() {
        if (!da)
            return
        var l = Backend.availableMicrophones()
        var a = []
        for (var i = 0; i < l.length; ++i)
            a.push({ wert: String(l[i].id || ""), name: (l[i].id || "") === "" ? satz("set.mic.default") : l[i].name })
        geraete = a
    }
    function waehlen(w) {
        wert = w
        if (!da)
            return
        Backend.mikroGeraetSetzen(w)
        Backend.einmessungGeraet(w)
        lage = Backend.mikrofonWahlLage(w)
        befund = ({})
        schritt = 0
    }
    function urteilSatz(u) { return u ? satz("mikro.urteil." + u) : "" }
    function ratSatz(u) {
        var rat = { zu_leise: "mikro.rat.naeher", zu_laut: "mikro.rat.weiter", stumm: "mikro.rat.windows",
                    kein_geraet: "mikro.rat.geraet", falsches_geraet: "mikro.rat.falsches_geraet" }
        return rat[u] ? satz(rat[u]) : ""
    }
    function schrittMessen() {
        if (!da || schritt < 1 || schritt > 3)
            return
        Backend.mikroProbeMessen(schrittNamen[schritt] + ":" + schrittDauer[schritt])
    }
    function prozent(v) { return Math.max(0, Math.min(1, v)) }

    Component.onCompleted: {
        if (!da)
            return
        listeLesen()
        wert = String(Backend.loadSettings().input_device || "")
        waehlen(wert)
        einmessung = Backend.einmessungLage()
        Backend.mikroPegelStarten(wert)
    }
    // Shown again: the card's verdict is judged once more for its line.
    onVisibleChanged: if (da && visible) Backend.einmessungPruefen()
    Component.onDestruction: {
        if (!da)
            return
        Backend.mikroPegelStoppen()
        if (Backend.mikroProbeStand === "laeuft")
            Backend.mikroProbeAbbrechen()
        if (einmessung.laeuft === true)
            Backend.einmessungAbbrechen()
    }

    Connections {
        target: teil.da ? Backend : null
        function onMicListChanged() {
            teil.listeLesen()
            teil.lage = Backend.mikrofonWahlLage(teil.wert)
        }
        function onMikrofonBefund(b) {
            teil.befund = b
            teil.pruefungLaeuft = false
        }
        function onEinmessungChanged(l) { teil.einmessung = l }
        function onEinmessTakt(phase, fortschritt, spitze, linie) {
            teil.einmessSpitze = spitze
            teil.einmessLinie = linie
        }
        function onMikroProbeSchrittFertigChanged() {
            var fertig = Backend.mikroProbeSchrittFertig
            var i = teil.schrittNamen.indexOf(fertig)
            if (teil.schritt > 0 && i === teil.schritt)
                teil.schritt = i + 1
        }
    }

    Label {
        text: teil.satz("mikro.seite.titel")
        font.pixelSize: 18
        font.bold: true
    }

    // The device and what choosing it leads to.
    Row {
        spacing: 8
        ComboBox {
            id: wahl
            objectName: "mikroWahl"
            width: 360
            textRole: "name"
            valueRole: "wert"
            model: teil.geraete
            currentIndex: count > 0 ? Math.max(0, indexOfValue(teil.wert)) : -1
            onActivated: teil.waehlen(currentValue)
        }
        Button {
            objectName: "mikroWindowsTon"
            visible: teil.da && Backend.systemSeitenDa === true
            text: teil.satz("mikro.seite.windows_ton")
            onClicked: Backend.windowsTonOeffnen()
        }
    }
    Label {
        objectName: "mikroWahlLage"
        width: parent.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        text: {
            var l = teil.lage
            if (!l || !l.stand)
                return ""
            if (l.stand === "weg")
                return teil.satz("mikro.wahl.weg").replace("{name}", l.gewuenscht || "")
            if (l.fehlt === true)
                return teil.satz("mikro.lage.rueckfall").replace("{fehlt}", l.gewuenscht || "").replace("{laeuft}", l.laeuft || "")
            if (l.stand === "leer")
                return teil.satz("mikro.wahl.leer")
            return (l.laeuft || "").length > 0 ? teil.satz("mikro.wahl.hoert").replace("{name}", l.laeuft) : ""
        }
    }

    // The sound check: three seconds of listening, one finding.
    Row {
        spacing: 8
        Button {
            objectName: "mikroTonPruefen"
            text: teil.satz("mikro.seite.ton_pruefen")
            enabled: teil.da && !teil.pruefungLaeuft
            onClicked: {
                teil.pruefungLaeuft = true
                teil.befund = ({})
                Backend.mikrofonTonPruefen(teil.wert)
            }
        }
        BusyIndicator {
            visible: teil.pruefungLaeuft
            running: visible
            width: 24
            height: 24
        }
    }
    Label {
        objectName: "mikroBefund"
        width: parent.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        color: teil.befund.gut === true ? "#2e7d32" : "#c62828"
        text: teil.befund.schluessel ? teil.satz(teil.befund.schluessel) : (teil.befund.text || "")
    }

    // The live level with the speech threshold line.
    Item {
        id: pegelFlaeche
        objectName: "mikroPegelBalken"
        width: Math.min(parent.width, 480)
        height: 16
        Rectangle { anchors.fill: parent; color: "#e0e0e0" }
        Rectangle {
            width: teil.da ? teil.prozent(Backend.mikroPegel) * pegelFlaeche.width : 0
            height: parent.height
            color: teil.da && Backend.mikroStimme ? "#2e7d32" : "#9e9e9e"
        }
        Rectangle {
            visible: teil.da
            x: teil.da ? teil.prozent(Backend.mikroPegelSpitze) * pegelFlaeche.width : 0
            width: 2
            height: parent.height
            color: "#212121"
        }
        Rectangle {
            objectName: "mikroSchwellenLinie"
            visible: teil.da && Backend.mikroSchwelle > 0
            x: teil.da ? teil.prozent(Backend.mikroSchwelle) * pegelFlaeche.width : 0
            y: -3
            width: 3
            height: parent.height + 6
            color: "#1565c0"
        }
    }
    Label {
        objectName: "mikroTonStand"
        text: !teil.da ? "" : Backend.mikroLiefertTon ? teil.satz("mikro.seite.ton_da")
                                                       : teil.satz("mikro.seite.kein_ton")
    }
    Row {
        spacing: 8
        Switch {
            objectName: "mikroAutoEmpfindlichkeit"
            text: teil.satz("mikro.seite.auto")
            checked: teil.da && Backend.mikroAutoEmpfindlichkeit
            onToggled: Backend.mikroAutoEmpfindlichkeitSetzen(checked)
        }
        Slider {
            objectName: "mikroSchwelleRegler"
            visible: teil.da && !Backend.mikroSchwelleAuto
            width: 240
            from: 0.004
            to: 0.35
            value: teil.da ? Math.max(0.004, Backend.mikroSchwelle) : 0.004
            onPressedChanged: if (!pressed) Backend.mikroSchwelleSetzen(value)
        }
    }
    Label {
        objectName: "mikroGeprueft"
        visible: teil.da && Backend.mikroGeprueft
        text: teil.da ? teil.satz("mikro.seite.geprueft").replace("{wann}", Backend.mikroGeraetGeprueft) : ""
    }

    // The single speech probe.
    Row {
        spacing: 8
        Button {
            objectName: "mikroProbe"
            readonly property bool laeuft: teil.da && Backend.mikroProbeStand === "laeuft"
            text: teil.satz(laeuft ? "mikro.seite.abbrechen" : "mikro.seite.probe")
            enabled: teil.da
            onClicked: laeuft ? Backend.mikroProbeAbbrechen() : Backend.mikroProbeStarten(teil.wert)
        }
        ProgressBar {
            visible: teil.da && Backend.mikroProbeStand === "laeuft"
            value: teil.da ? Backend.mikroProbeFortschritt : 0
        }
        Button {
            objectName: "mikroProbeAnhoeren"
            visible: teil.da && Backend.mikroProbeDa && Backend.mikroProbeStand !== "laeuft"
            text: teil.satz("mikro.seite.anhoeren")
            onClicked: Backend.mikroProbeAbspielen()
        }
    }
    Label {
        objectName: "mikroUrteil"
        width: parent.width
        wrapMode: Text.WordWrap
        visible: text.length > 0
        text: !teil.da || Backend.mikroProbeStand === "laeuft" || !Backend.mikroUrteil ? ""
              : teil.urteilSatz(Backend.mikroUrteil) + (teil.ratSatz(Backend.mikroUrteil) ? " " + teil.ratSatz(Backend.mikroUrteil) : "")
    }

    // The five-step probe: the page leads, the bridge measures three steps.
    Column {
        objectName: "mikroFuenfSchritte"
        width: parent.width
        spacing: 6
        Label {
            objectName: "mikroSchrittText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: teil.satz("mikro.schritt." + teil.schritt)
        }
        Row {
            spacing: 8
            Button {
                objectName: "mikroSchrittLos"
                visible: teil.schritt >= 1 && teil.schritt <= 3
                enabled: teil.da && Backend.mikroProbeStand !== "laeuft"
                text: teil.satz("mikro.schritt.los")
                onClicked: teil.schrittMessen()
            }
            Button {
                objectName: "mikroSchritteStart"
                visible: teil.schritt === 0 || teil.schritt === 4
                enabled: teil.da && Backend.mikroProbeStand !== "laeuft"
                text: teil.satz(teil.schritt === 0 ? "mikro.schritt.start" : "mikro.schritt.nochmal")
                onClicked: teil.schritt = 1
            }
            Button {
                objectName: "mikroSchritteAbbrechen"
                visible: teil.schritt >= 1 && teil.schritt <= 3
                text: teil.satz("mikro.seite.abbrechen")
                onClicked: {
                    if (Backend.mikroProbeStand === "laeuft")
                        Backend.mikroProbeAbbrechen()
                    teil.schritt = 0
                }
            }
        }
        Label {
            objectName: "mikroSchrittUrteil"
            visible: teil.schritt === 4
            width: parent.width
            wrapMode: Text.WordWrap
            text: teil.da && teil.schritt === 4 ? teil.urteilSatz(Backend.mikroUrteil) : ""
        }
    }

    // The calibration card: one measurement of this microphone, its line
    // moved a notch at a time afterwards.
    Rectangle {
        objectName: "einmessKarte"
        width: parent.width
        height: karte.implicitHeight + 24
        radius: 8
        color: "transparent"
        border.color: "#9e9e9e"
        Column {
            id: karte
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 8
            Label {
                text: teil.satz("mikro.einmess.titel")
                font.bold: true
            }
            Label {
                objectName: "einmessStand"
                width: parent.width
                wrapMode: Text.WordWrap
                text: {
                    var e = teil.einmessung
                    if (!e || !e.geraet)
                        return teil.satz("mikro.einmess.kein_geraet")
                    if (e.laeuft === true)
                        return teil.satz("mikro.einmess.phase." + (e.phase || "raum"))
                    if ((e.grund || "").length > 0)
                        return teil.satz("mikro.einmess.grund." + e.grund)
                    if ((e.urteil || "").length > 0)
                        return teil.satz("mikro.einmess.urteil." + e.urteil)
                    return teil.satz(e.gemessen === true ? "mikro.einmess.gemessen" : "mikro.einmess.offen")
                }
            }
            ProgressBar {
                visible: teil.einmessung.laeuft === true
                width: parent.width
                value: teil.einmessung.fortschritt || 0
            }
            Item {
                visible: teil.einmessung.laeuft === true || teil.einmessung.linieDa === true
                width: Math.min(parent.width, 480)
                height: 12
                Rectangle { anchors.fill: parent; color: "#e0e0e0" }
                Rectangle {
                    visible: teil.einmessung.laeuft === true
                    width: teil.prozent(teil.einmessSpitze) * parent.width
                    height: parent.height
                    color: "#9e9e9e"
                }
                Rectangle {
                    x: teil.prozent(teil.einmessung.laeuft === true ? teil.einmessLinie : (teil.einmessung.linie || 0))
                       * parent.width
                    width: 3
                    height: parent.height
                    color: "#1565c0"
                }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "einmessStarten"
                    visible: teil.einmessung.laeuft !== true
                    enabled: (teil.einmessung.geraet || "").length > 0
                    text: teil.satz(teil.einmessung.gemessen === true ? "mikro.einmess.nochmal" : "mikro.einmess.starten")
                    onClicked: Backend.einmessungStarten()
                }
                Button {
                    objectName: "einmessAbbrechen"
                    visible: teil.einmessung.laeuft === true
                    text: teil.satz("mikro.seite.abbrechen")
                    onClicked: Backend.einmessungAbbrechen()
                }
                Button {
                    objectName: "einmessEmpfindlicher"
                    visible: teil.einmessung.laeuft !== true && teil.einmessung.linieDa === true
                    enabled: teil.einmessung.kannEmpfindlicher === true
                    text: teil.satz("mikro.einmess.empfindlicher")
                    onClicked: Backend.einmessungJustieren(-1)
                }
                Button {
                    objectName: "einmessStrenger"
                    visible: teil.einmessung.laeuft !== true && teil.einmessung.linieDa === true
                    enabled: teil.einmessung.kannStrenger === true
                    text: teil.satz("mikro.einmess.strenger")
                    onClicked: Backend.einmessungJustieren(1)
                }
                Button {
                    objectName: "einmessZurueck"
                    visible: teil.einmessung.laeuft !== true && (teil.einmessung.stufe || 0) !== 0
                    text: teil.satz("mikro.einmess.zurueck")
                    onClicked: Backend.einmessungZurueck()
                }
            }
        }
    }
}
