import QtQuick
import QtQuick.Controls

// The first-run set-up, in the welcome window or over the main window: the
// dictation language with its model download, the measurement of this PC,
// the recogniser question the measurement raises, a test dictation, and
// microphone, shortcut and name handed over with the finish. The steps are
// the view's; every value and action is the bridge's.
Page {
    id: ansicht
    objectName: "einrichtung"

    Theme { id: theme }
    background: Rectangle { color: theme.bg }
    palette.windowText: theme.text
    palette.text: theme.text
    palette.buttonText: theme.text
    palette.button: theme.surface2
    palette.base: theme.surface
    palette.placeholderText: theme.textMuted

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && Backend.onboardingVisible !== undefined
    // Reading langRev makes every text follow a change of the interface language.
    function satz(key) { return da && typeof Backend.satz === "function" && Backend.langRev >= 0 ? Backend.satz(key) : key }
    function kann(name) { return da && typeof Backend[name] === "function" }

    // "sprache", "messung", "modell", "probe", "abschluss"
    property string schritt: "sprache"
    property string sprache: ""
    readonly property string messPhase: da ? Backend.onboardingOptimizePhase : "ready"
    readonly property bool bereit: da && Backend.onboardingEngineReady === true
    // While a recogniser loads, the test waits for it; with none coming (no
    // model, a failed load) waiting would never end, so the set-up goes on.
    readonly property bool laedt: da && Backend.state === "loading"
    property var modellWahl: ({})
    // The shortcut the test asks for and the finish hands over.
    readonly property string taste: einstellungen.ptt_key || ""
    readonly property string tasteText: taste.length > 0 && kann("tastenText") ? Backend.tastenText(taste) : taste

    function weiterNachMessung() {
        modellWahl = kann("modellWahlInfo") ? (Backend.modellWahlInfo() || {}) : {}
        schritt = modellWahl.zeigen === true ? "modell" : "probe"
    }
    function zurProbe() { schritt = "probe" }

    // The stored settings, read when the test and the last step come into view.
    property var einstellungen: ({})
    onSchrittChanged: {
        if (!da)
            return
        if (schritt === "messung")
            Backend.enterOptimizeStep()
        if ((schritt === "probe" || schritt === "abschluss") && kann("loadSettings"))
            einstellungen = Backend.loadSettings() || {}
        Backend.setOnbTestActive(schritt === "probe")
    }
    // A set-up shown again starts at its first step.
    Connections {
        target: ansicht.da ? Backend : null
        function onOnboardingChanged() {
            if (!Backend.onboardingVisible)
                ansicht.schritt = "sprache"
        }
    }
    onVisibleChanged: if (visible && da) Backend.markOnboarded()

    Column {
        id: spalte
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
        spacing: 14

        Label {
            objectName: "einrichtungTitel"
            text: ansicht.satz("onb.titel." + ansicht.schritt)
            font.pixelSize: 22
            font.bold: true
        }

        // -- 1. Language and its speech model.
        Column {
            objectName: "schrittSprache"
            visible: ansicht.schritt === "sprache"
            width: parent.width
            spacing: 10
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: ansicht.kann("availableDictationLanguages") ? Backend.availableDictationLanguages() : []
                    delegate: Button {
                        required property var modelData
                        objectName: "sprache_" + modelData.code
                        text: modelData.name
                        highlighted: ansicht.sprache === modelData.code
                        onClicked: {
                            ansicht.sprache = modelData.code
                            Backend.onboardingSelectLanguage(modelData.code)
                        }
                    }
                }
            }
            ProgressBar {
                objectName: "downloadBalken"
                visible: ansicht.sprache.length > 0 && !(ansicht.da && Backend.onboardingError)
                width: parent.width
                from: 0
                to: 1
                value: ansicht.da ? Backend.onboardingProgress : 0
            }
            Label {
                objectName: "downloadZeile"
                width: parent.width
                wrapMode: Text.WordWrap
                color: ansicht.da && Backend.onboardingError ? "#C42B1C" : theme.text
                text: ansicht.da ? Backend.onboardingLabel : ""
            }
            Row {
                spacing: 8
                Button {
                    objectName: "downloadNochmal"
                    visible: ansicht.da && Backend.onboardingError === true && Backend.onboardingRetry === true
                    text: ansicht.satz("onb.nochmal")
                    onClicked: Backend.onboardingRestartDownload()
                }
                Button {
                    objectName: "spracheWeiter"
                    enabled: ansicht.sprache.length > 0
                    text: ansicht.satz("onb.weiter")
                    onClicked: ansicht.schritt = "messung"
                }
            }
        }

        // The measurement, the test and the last step are each built the
        // first time they come into view and kept from then on; until then
        // they cost nothing. Each shows and hides with its loader. The
        // recogniser question stands ready throughout.

        // -- 2. Measuring this PC.
        Loader {
            width: parent.width
            visible: ansicht.schritt === "messung"
            active: visible || item !== null
            sourceComponent: Component {
                Column {
                    objectName: "schrittMessung"
                    width: parent.width
                    spacing: 10
                    Label {
                        objectName: "messungText"
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: ansicht.da ? Backend.onboardingOptimizeLabel : ""
                    }
                    ProgressBar {
                        objectName: "messungBalken"
                        visible: ansicht.messPhase === "running"
                        width: parent.width
                        from: 0
                        to: 100
                        value: ansicht.da ? Backend.onboardingOptimizePct : 0
                    }
                    Label {
                        objectName: "messungHinweis"
                        visible: text.length > 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        color: theme.textMuted
                        text: ansicht.da ? Backend.onboardingOptimizeWarn : ""
                    }
                    Repeater {
                        model: ansicht.da ? [Backend.onboardingOptimizeResult, Backend.onboardingOptimizeSpeed,
                                             Backend.onboardingOptimizeStart] : []
                        delegate: Label {
                            required property string modelData
                            visible: ansicht.messPhase === "done" && modelData.length > 0
                            width: spalte.width
                            wrapMode: Text.WordWrap
                            text: modelData
                        }
                    }
                    // The smaller model the measurement recommends, offered once.
                    Row {
                        visible: ansicht.messPhase === "done" && ansicht.da && Backend.onboardingOptimizeOffer === true
                                 && ansicht.kann("onboardingAcceptSmaller")
                        spacing: 8
                        Button {
                            objectName: "kleinerJa"
                            text: ansicht.satz("onb.kleiner.ja")
                            onClicked: Backend.onboardingAcceptSmaller(true)
                        }
                        Button {
                            objectName: "kleinerNein"
                            text: ansicht.satz("onb.kleiner.nein")
                            onClicked: Backend.onboardingAcceptSmaller(false)
                        }
                    }
                    Row {
                        spacing: 8
                        Button {
                            objectName: "messungStarten"
                            visible: ansicht.messPhase === "ready"
                            text: ansicht.satz("onb.messen")
                            onClicked: Backend.startOnbOptimize()
                        }
                        Button {
                            objectName: "ohneMessung"
                            visible: ansicht.messPhase !== "done"
                            text: ansicht.satz("onb.ohne_messung")
                            onClicked: {
                                Backend.onboardingOhneMessung()
                                ansicht.weiterNachMessung()
                            }
                        }
                        // On to the test once the recogniser is loaded, or once no
                        // load is under way any more.
                        Button {
                            objectName: "messungWeiter"
                            visible: ansicht.messPhase === "done"
                            enabled: ansicht.bereit || !ansicht.laedt
                            // A button that waits looks like one that waits.
                            opacity: enabled ? 1 : 0.45
                            text: ansicht.satz("onb.weiter")
                            onClicked: ansicht.weiterNachMessung()
                        }
                    }
                }
            }
        }

        // -- 3. The recogniser question.
        Column {
            objectName: "schrittModell"
            visible: ansicht.schritt === "modell"
            width: parent.width
            spacing: 10
            ModellWahl {
                width: parent.width
                frage: ansicht.modellWahl
                empfohlen: ansicht.satz("onb.modell.empfohlen")
                onGewaehlt: function (modell) {
                    Backend.onboardingConfirmModelChoice(modell)
                    ansicht.modellWahl = Backend.modellWahlInfo() || {}
                }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "modellZurueck"
                    visible: ansicht.kann("onboardingHatModellVorher") && Backend.onboardingHatModellVorher()
                    text: ansicht.satz("onb.zurueck")
                    onClicked: {
                        Backend.onboardingCancelModelChoice()
                        ansicht.modellWahl = Backend.modellWahlInfo() || {}
                    }
                }
                Button {
                    objectName: "modellWeiter"
                    text: ansicht.satz("onb.weiter")
                    onClicked: ansicht.zurProbe()
                }
            }
        }

        // -- 4. Test dictation: hold the shortcut and speak.
        Loader {
            width: parent.width
            visible: ansicht.schritt === "probe"
            active: visible || item !== null
            sourceComponent: Component {
                Column {
                    id: probe
                    objectName: "schrittProbe"
                    width: parent.width
                    spacing: 10
                    readonly property string hinweis: ansicht.da ? Backend.onboardingTestHinweis : ""
                    Label {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: ansicht.satz("onb.probe.anleitung").replace("{taste}", ansicht.tasteText)
                    }
                    Rectangle {
                        objectName: "probeTaste"
                        width: tasteSchrift.implicitWidth + 24
                        height: 32
                        radius: 6
                        color: ansicht.da && Backend.pttActive ? theme.accent : theme.surface2
                        Text { id: tasteSchrift; anchors.centerIn: parent; text: ansicht.tasteText; color: theme.text }
                    }
                    Rectangle {
                        width: parent.width
                        height: 80
                        radius: 6
                        color: theme.surface
                        Text {
                            objectName: "probeText"
                            anchors { fill: parent; margins: 8 }
                            wrapMode: Text.WordWrap
                            color: theme.text
                            text: ansicht.da ? Backend.onboardingTestText : ""
                        }
                    }
                    Label {
                        objectName: "probeHinweis"
                        visible: probe.hinweis.length > 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        color: "#C42B1C"
                        text: probe.hinweis.length > 0
                              ? ansicht.satz("onb.test." + probe.hinweis).replace("{code}", ansicht.da ? Backend.onboardingTestCode : "")
                              : ""
                    }
                    Row {
                        spacing: 8
                        Button {
                            objectName: "probeWindows"
                            visible: ["mikro_gesperrt", "mikro", "leer"].indexOf(probe.hinweis) >= 0
                                     && ansicht.kann("windowsMikrofonOeffnen") && Backend.systemSeitenDa === true
                            text: ansicht.satz("onb.probe.windows")
                            onClicked: Backend.windowsMikrofonOeffnen(probe.hinweis)
                        }
                        Button {
                            objectName: "probeWeiter"
                            text: ansicht.satz(ansicht.da && Backend.onboardingTestBestanden ? "onb.weiter" : "onb.ueberspringen")
                            onClicked: ansicht.schritt = "abschluss"
                        }
                    }
                }
            }
        }

        // -- 5. Microphone, shortcut and name, handed over with the finish.
        Loader {
            width: parent.width
            visible: ansicht.schritt === "abschluss"
            active: visible || item !== null
            sourceComponent: Component {
                Column {
                    id: abschluss
                    objectName: "schrittAbschluss"
                    width: parent.width
                    spacing: 10
                    readonly property var mikrofone: visible && ansicht.kann("availableMicrophones") ? Backend.availableMicrophones() : []
                    Label { text: ansicht.satz("onb.mikrofon") }
                    ComboBox {
                        id: mikroWahl
                        objectName: "abschlussMikrofon"
                        width: 320
                        model: abschluss.mikrofone
                        textRole: "name"
                        valueRole: "id"
                    }
                    Label { text: ansicht.satz("onb.taste").replace("{taste}", ansicht.tasteText) }
                    Row {
                        spacing: 4
                        Repeater {
                            model: ansicht.taste.length > 0 && ansicht.kann("tastenTeile") ? Backend.tastenTeile(ansicht.taste) : []
                            delegate: Rectangle {
                                required property var modelData
                                width: kappe.implicitWidth + 16
                                height: 28
                                radius: 4
                                color: theme.surface2
                                Text { id: kappe; anchors.centerIn: parent; text: String(modelData); color: theme.text }
                            }
                        }
                    }
                    Column {
                        visible: ansicht.da && Backend.needsHandle === true
                        spacing: 6
                        Label { text: ansicht.satz("konto.seite.name") }
                        TextField { id: nameFeld; objectName: "abschlussName"; width: 260 }
                    }
                    Button {
                        objectName: "einrichtungFertig"
                        text: ansicht.satz("onb.fertig")
                        onClicked: {
                            var daten = { "mic": mikroWahl.currentValue === undefined ? "" : mikroWahl.currentValue }
                            if (ansicht.sprache.length > 0)
                                daten.language = ansicht.sprache
                            if (ansicht.taste.length > 0)
                                daten.pttKey = ansicht.taste
                            if (Backend.needsHandle === true && nameFeld.text.trim().length > 0)
                                daten.handle = nameFeld.text.trim()
                            Backend.onboardingFinish(daten)
                        }
                    }
                }
            }
        }
    }
}
