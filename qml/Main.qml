import QtQuick
import QtQuick.Window
import "avatar"

// The frameless main window. While a native chrome manages it (WinFenster.aktiv)
// Windows owns moving, resizing and the window state; otherwise the window
// moves and resizes itself through Qt.
Window {
    id: root
    width: 1100
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    flags: Qt.Window | Qt.FramelessWindowHint
    color: theme.bg
    title: "Quorvel"

    // The page shown below the title bar, a file of the pages folder.
    property string page: ""
    readonly property bool nativ: typeof WinFenster !== "undefined" && WinFenster !== null && WinFenster.aktiv

    Theme { id: theme }
    // The controls of every page take their colours from the dark tokens.
    palette.windowText: theme.text
    palette.text: theme.text
    palette.buttonText: theme.text
    palette.button: theme.surface2
    palette.base: theme.surface
    palette.window: theme.surface
    palette.placeholderText: theme.textMuted

    Rectangle {
        id: titelleiste
        z: 1
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        color: theme.surface

        MouseArea {
            anchors.fill: parent
            enabled: !root.nativ
            onPressed: root.startSystemMove()
            onDoubleClicked: root.visibility === Window.Maximized ? root.showNormal() : root.showMaximized()
        }

        // The way to an account: the sign-in while signed out, the account
        // page once signed in; in the interface's language either way.
        Rectangle {
            id: anmeldenKnopf
            objectName: "anmeldenKnopf"
            readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                                      && typeof Backend.loginEntryText === "function"
            readonly property bool angemeldet: da && !!Backend.accountInfo && Backend.accountInfo.loggedIn === true
            function oeffnen() {
                if (angemeldet)
                    root.page = "Konto"
                else
                    Backend.requestLogin()
            }
            visible: da
            width: anmeldenText.implicitWidth + 24
            height: theme.titlebar
            anchors { right: minKnopf.left; top: parent.top }
            color: anmeldenMaus.containsMouse ? theme.surface2 : "transparent"
            Text {
                id: anmeldenText
                objectName: "anmeldenText"
                anchors.centerIn: parent
                text: !anmeldenKnopf.da || Backend.langRev < 0 ? ""
                      : anmeldenKnopf.angemeldet ? root.satz("konto.seite.titel") : Backend.loginEntryText()
                color: theme.text
                font.pixelSize: 13
            }
            MouseArea { id: anmeldenMaus; anchors.fill: parent; hoverEnabled: true; onClicked: anmeldenKnopf.oeffnen() }
            Accessible.role: Accessible.Button
            Accessible.name: anmeldenText.text
            Accessible.onPressAction: anmeldenKnopf.oeffnen()
        }

        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: root.title
            color: theme.text
            font.pixelSize: 14
            font.bold: true
        }

        Kopfknopf {
            id: minKnopf
            objectName: "minKnopf"
            anchors { right: maxKnopf.left; top: parent.top }
            name: root.satz("main.window.minimise")
            onGeklickt: root.showMinimized()
            Rectangle { anchors.centerIn: parent; width: 10; height: 1; color: theme.text }
        }

        Kopfknopf {
            id: maxKnopf
            objectName: "maxKnopf"
            anchors { right: zuKnopf.left; top: parent.top }
            name: root.satz(root.visibility === Window.Maximized ? "main.window.restore" : "main.window.maximise")
            hell: root.nativ ? WinFenster.maxKnopfHover : false

            function melden() {
                if (typeof WinFenster === "undefined" || WinFenster === null) return
                var p = maxKnopf.mapToItem(null, 0, 0)
                WinFenster.setMaxKnopf(p.x, p.y, maxKnopf.width, maxKnopf.height)
            }
            onXChanged: melden()
            onWidthChanged: melden()
            Component.onCompleted: melden()
            onGeklickt: root.nativ ? WinFenster.umschalten()
                                   : (root.visibility === Window.Maximized ? root.showNormal() : root.showMaximized())
            Rectangle { anchors.centerIn: parent; width: 10; height: 10; color: "transparent"; border.color: theme.text; border.width: 1 }
        }

        // Closing the window ends the program: the quit sequence saves
        // what is open, and without a tray nothing else could end it.
        Kopfknopf {
            id: zuKnopf
            objectName: "windowControl_close"
            anchors { right: parent.right; top: parent.top }
            name: root.satz("main.window.close")
            warnend: true
            onGeklickt: if (root.brueckeDa) Backend.quitRequested()
            Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: 45; color: theme.text; antialiasing: true }
            Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: -45; color: theme.text; antialiasing: true }
        }
    }

    // A caption button: a glyph drawn by its children, a name for the
    // accessibility bus, and one click action.
    component Kopfknopf: Rectangle {
        id: kk
        property string name: ""
        property bool hell: false
        property bool warnend: false
        signal geklickt()
        width: 46
        height: theme.titlebar
        color: (kk.hell || kkMaus.containsMouse) ? (kk.warnend ? "#C42B1C" : theme.surface2) : "transparent"
        MouseArea { id: kkMaus; anchors.fill: parent; hoverEnabled: true; onClicked: kk.geklickt() }
        Accessible.role: Accessible.Button
        Accessible.name: kk.name
        Accessible.onPressAction: kk.geklickt()
    }

    readonly property bool brueckeDa: typeof Backend !== "undefined" && Backend !== null
    // In Arabic the whole window is mirrored: the caption buttons stand on
    // the left, the title on the right, and the pages follow.
    Binding {
        target: root.contentItem.LayoutMirroring
        property: "enabled"
        value: root.brueckeDa && Backend.isRtl === true
    }
    Binding {
        target: root.contentItem.LayoutMirroring
        property: "childrenInherit"
        value: true
    }
    function satz(key) { return brueckeDa && typeof Backend.satz === "function" ? Backend.satz(key) : key }

    // Until the window has pages of its own it says how to dictate, and
    // whether the speech model and the account are ready for it.
    property var hinweis: brueckeDa && typeof Backend.diktierHinweis === "function" ? Backend.diktierHinweis() : ({})
    Connections {
        target: root.brueckeDa ? Backend : null
        ignoreUnknownSignals: true
        function onDiktierHinweisChanged() { root.hinweis = Backend.diktierHinweis() }
        function onAccountChanged() { root.hinweis = Backend.diktierHinweis() }
        function onSettingsSaved() { root.hinweis = Backend.diktierHinweis() }
    }

    Column {
        id: diktierSeite
        objectName: "diktierSeite"
        visible: root.page.length === 0
        anchors { left: navigation.right; right: parent.right; top: meldeLeisten.bottom; margins: 48 }
        spacing: 18
        Text {
            width: parent.width
            text: root.hinweis.titel || ""
            color: theme.text
            font.pixelSize: 26
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: ["kuerzel", "modell", "konto"]
            delegate: Text {
                required property string modelData
                objectName: "hinweis_" + modelData
                width: diktierSeite.width
                text: root.hinweis[modelData] || ""
                color: modelData === "kuerzel" ? theme.text : theme.textMuted
                font.pixelSize: modelData === "kuerzel" ? 17 : 15
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // The window's pages, one entry each; the first is the start page.
    readonly property var seiten: [
        { datei: "", name: "main.nav.start" }, { datei: "Verlauf", name: "hist.title" },
        { datei: "Woerterbuch", name: "dict.title" }, { datei: "Text", name: "text.styles" },
        { datei: "Rangliste", name: "lb.title" }, { datei: "Battle", name: "battle.title" },
        { datei: "Abzeichen", name: "badges.title" }, { datei: "Avatar", name: "avatar.title" },
        { datei: "Konto", name: "konto.seite.titel" }, { datei: "Einstellungen", name: "main.nav.einstellungen" },
        { datei: "Lizenzen", name: "lic.title" },
        { datei: "Notizen", name: "nd.titel" }, { datei: "Konverter", name: "konv.kachel.titel" }]

    Column {
        id: navigation
        objectName: "navigation"
        width: 190
        anchors { left: parent.left; top: meldeLeisten.bottom; topMargin: 8 }
        Accessible.role: Accessible.PageTabList
        Repeater {
            model: root.seiten
            delegate: Rectangle {
                id: eintrag
                required property var modelData
                readonly property bool aktiv: root.page === modelData.datei
                objectName: "nav_" + (modelData.datei.length > 0 ? modelData.datei : "Start")
                width: navigation.width
                height: 36
                color: eintrag.aktiv || eintragMaus.containsMouse ? theme.surface2 : "transparent"
                Text {
                    id: eintragText
                    anchors { left: parent.left; right: parent.right; leftMargin: 18; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: root.brueckeDa && Backend.langRev >= 0 ? root.satz(eintrag.modelData.name) : eintrag.modelData.name
                    elide: Text.ElideRight
                    color: eintrag.aktiv ? theme.text : theme.textMuted
                    font.pixelSize: 14
                    font.bold: eintrag.aktiv
                }
                MouseArea { id: eintragMaus; anchors.fill: parent; hoverEnabled: true; onClicked: root.page = eintrag.modelData.datei }
                Accessible.role: Accessible.PageTab
                Accessible.name: eintragText.text
                Accessible.selected: eintrag.aktiv
                Accessible.onPressAction: root.page = eintrag.modelData.datei
            }
        }
    }

    Loader {
        id: seite
        objectName: "seitenLader"
        // Below the error line and the hint, which would otherwise hide the
        // top of every page: a page's tabs and headings stay reachable.
        anchors { left: navigation.right; right: parent.right; top: meldeLeisten.bottom; bottom: parent.bottom }
        // A page is built in slices between frames: the settings page alone
        // would hold the window for more than one. It shows once it stands
        // whole, not piece by piece; a page that settles after its build
        // (the settings page's tab bar) says so by `steht`.
        asynchronous: true
        visible: status !== Loader.Loading && (item === null || item.steht !== false)
        source: root.page.length > 0 ? Qt.resolvedUrl("pages/" + root.page + ".qml") : ""
        // The settings page opens at the tab the error line's link names.
        onLoaded: if (root.page === "Einstellungen" && root.einstellungenTab.length > 0) item.tab = root.einstellungenTab
    }

    component KartenKnopf: Rectangle {
        id: knopf
        property string text: ""
        signal gedrueckt()
        width: knopfText.implicitWidth + 24
        height: 32
        radius: 6
        color: knopfMaus.containsMouse ? theme.surface2 : "transparent"
        border.color: theme.textMuted
        Text { id: knopfText; anchors.centerIn: parent; text: knopf.text; color: theme.text; font.pixelSize: 13 }
        MouseArea { id: knopfMaus; anchors.fill: parent; hoverEnabled: true; onClicked: knopf.gedrueckt() }
        Accessible.role: Accessible.Button
        Accessible.name: knopf.text
        Accessible.onPressAction: knopf.gedrueckt()
    }

    // The error line with its one link, and the performance hint with its
    // offer, right below the title bar.
    Column {
        id: meldeLeisten
        z: 1
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom }
        readonly property string fehler: root.brueckeDa && typeof Backend.errorBanner === "string" ? Backend.errorBanner : ""
        readonly property var aktion: root.brueckeDa && Backend.errorBannerAktion ? Backend.errorBannerAktion : ({})
        readonly property string hinweis: root.brueckeDa && typeof Backend.perfHint === "string" ? Backend.perfHint : ""
        Rectangle {
            objectName: "fehlerLeiste"
            visible: meldeLeisten.fehler.length > 0
            width: parent.width
            height: visible ? fehlerZeile.implicitHeight + 12 : 0
            color: "#C42B1C"
            Row {
                id: fehlerZeile
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                spacing: 12
                Text {
                    objectName: "fehlerText"
                    width: parent.width - (fehlerLink.visible ? fehlerLink.width + parent.spacing : 0) - fehlerZu.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: meldeLeisten.fehler
                    color: "white"
                    wrapMode: Text.WordWrap
                    font.pixelSize: 13
                }
                KartenKnopf {
                    id: fehlerLink
                    objectName: "fehlerLink"
                    visible: (meldeLeisten.aktion.art || "") !== ""
                    text: meldeLeisten.aktion.text ? root.satz(meldeLeisten.aktion.text) : ""
                    onGedrueckt: root.fehlerZielOeffnen(meldeLeisten.aktion)
                }
                KartenKnopf {
                    id: fehlerZu
                    objectName: "fehlerZu"
                    text: "×"
                    onGedrueckt: Backend.clearErrorBanner()
                }
            }
        }
        Rectangle {
            objectName: "leistungsHinweis"
            visible: meldeLeisten.hinweis.length > 0
            width: parent.width
            height: visible ? hinweisZeile.implicitHeight + 12 : 0
            color: theme.surface2
            Row {
                id: hinweisZeile
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                spacing: 12
                Text {
                    width: parent.width - hinweisAn.width - hinweisZu.width - 2 * parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: meldeLeisten.hinweis
                    color: theme.text
                    wrapMode: Text.WordWrap
                    font.pixelSize: 13
                }
                KartenKnopf {
                    id: hinweisAn
                    objectName: "leistungsHinweisAn"
                    text: root.satz("perf.hinweis.anwenden")
                    onGedrueckt: Backend.applyPerfHint()
                }
                KartenKnopf {
                    id: hinweisZu
                    objectName: "leistungsHinweisZu"
                    text: root.satz("perf.hinweis.nein")
                    onGedrueckt: Backend.dismissPerfHint()
                }
            }
        }
    }

    // Where the error line's link leads: a page of the window ("konto" is
    // pages/Konto.qml), the settings page at a tab, or the help page in the
    // browser.
    property string einstellungenTab: ""
    function seitenDatei(id) { return id.length > 0 ? id.charAt(0).toUpperCase() + id.slice(1) : "" }
    function fehlerZielOeffnen(aktion) {
        if (aktion.art === "web" && aktion.url) {
            Backend.openUrlRequested(aktion.url)
        } else if (aktion.art === "seite" && aktion.ziel) {
            root.page = root.seitenDatei(aktion.ziel)
        } else if (aktion.art === "einstellungen") {
            root.einstellungenTab = aktion.ziel || ""
            root.page = "Einstellungen"
            if (seite.item && root.einstellungenTab.length > 0) seite.item.tab = root.einstellungenTab
        }
    }

    // The latest dictation that did not arrive: its recording is kept, and
    // the card offers the way back to its text.
    Rectangle {
        id: rettungsKarte
        objectName: "rettungsKarte"
        readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                                  && Backend.geretteteAufnahmen !== undefined
        readonly property var karte: da && Backend.geretteteAufnahmen.length > 0 ? Backend.geretteteAufnahmen[0] : null
        readonly property var texte: karte ? Backend.rettungTexte() : ({})
        visible: karte !== null
        anchors { left: navigation.right; right: parent.right; top: meldeLeisten.bottom; margins: 16 }
        height: rettungsZeile.implicitHeight + 24 + (rettungsVorschau.visible ? rettungsVorschau.height + 12 : 0)
        radius: 8
        color: theme.surface
        Row {
            id: rettungsZeile
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 12
            Text {
                width: parent.width - verlaufKnopf.width - parent.spacing
                       - (erneutKnopf.visible ? erneutKnopf.width + parent.spacing : 0)
                       - vorschauKnopf.width - verwerfenKnopf.width - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: rettungsKarte.texte.karte || ""
                color: theme.text
                wrapMode: Text.WordWrap
                font.pixelSize: 14
            }
            KartenKnopf {
                id: erneutKnopf
                // A recording that may have been typed in part is never typed again blindly.
                visible: rettungsKarte.karte !== null && !rettungsKarte.karte.retryUnsafe
                text: rettungsKarte.texte.erneut || ""
                onGedrueckt: Backend.rettungErneut(rettungsKarte.karte.pfad)
            }
            KartenKnopf {
                id: verlaufKnopf
                text: rettungsKarte.texte.verlauf || ""
                onGedrueckt: Backend.rettungInVerlauf(rettungsKarte.karte.pfad)
            }
            KartenKnopf {
                id: vorschauKnopf
                objectName: "rettungVorschauKnopf"
                text: root.satz("home.rettung.vorschau")
                onGedrueckt: Backend.rettungVorschauStart(rettungsKarte.karte.pfad)
            }
            KartenKnopf {
                id: verwerfenKnopf
                objectName: "rettungVerwerfenKnopf"
                text: root.satz("home.rettung.verwerfen")
                onGedrueckt: Backend.rettungVerwerfen(rettungsKarte.karte.pfad)
            }
        }
        // The recognised text of the recording, to read, edit and copy.
        Column {
            id: rettungsVorschau
            objectName: "rettungVorschau"
            readonly property var stand: rettungsKarte.da && Backend.rettungPreviewState ? Backend.rettungPreviewState : ({})
            visible: rettungsKarte.karte !== null && (stand.phase || "") !== "" && (stand.phase || "") !== "idle"
            anchors { left: parent.left; right: parent.right; top: rettungsZeile.bottom; margins: 12 }
            spacing: 8
            Text {
                objectName: "rettungVorschauStand"
                width: parent.width
                visible: text.length > 0
                wrapMode: Text.WordWrap
                color: rettungsVorschau.stand.phase === "error" ? "#C42B1C" : theme.textMuted
                font.pixelSize: 13
                text: rettungsVorschau.stand.phase === "working" ? root.satz("home.rettung.vorschau_laeuft")
                      : rettungsVorschau.stand.phase === "error" ? (rettungsVorschau.stand.error || "") : ""
            }
            Rectangle {
                visible: rettungsVorschau.stand.phase === "ready"
                width: parent.width
                height: Math.max(60, entwurf.contentHeight + 12)
                radius: 4
                color: theme.bg
                TextEdit {
                    id: entwurf
                    objectName: "rettungEntwurf"
                    anchors { fill: parent; margins: 6 }
                    wrapMode: TextEdit.Wrap
                    color: theme.text
                    selectByMouse: true
                    text: rettungsVorschau.stand.draft || ""
                    onTextChanged: if (rettungsVorschau.stand.phase === "ready" && text !== (rettungsVorschau.stand.draft || ""))
                                       Backend.rettungVorschauText(text)
                }
            }
            Row {
                spacing: 12
                KartenKnopf {
                    objectName: "rettungKopieren"
                    visible: rettungsVorschau.stand.phase === "ready"
                    text: root.satz("home.rettung.kopieren")
                    onGedrueckt: Backend.rettungVorschauKopieren()
                }
                KartenKnopf {
                    objectName: "rettungVorschauZu"
                    text: root.satz("home.rettung.vorschau_zu")
                    onGedrueckt: Backend.rettungVorschauAbbrechen()
                }
            }
        }
    }

    // Edges and corners resize the window where no native chrome does.
    Repeater {
        model: [
            { edges: Qt.LeftEdge, x: 0, y: theme.corner, w: theme.edge, h: -2 * theme.corner },
            { edges: Qt.RightEdge, x: -theme.edge, y: theme.corner, w: theme.edge, h: -2 * theme.corner },
            { edges: Qt.TopEdge, x: theme.corner, y: 0, w: -2 * theme.corner, h: theme.edge },
            { edges: Qt.BottomEdge, x: theme.corner, y: -theme.edge, w: -2 * theme.corner, h: theme.edge },
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: theme.corner, h: theme.corner },
            { edges: Qt.RightEdge | Qt.TopEdge, x: -theme.corner, y: 0, w: theme.corner, h: theme.corner },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: -theme.corner, w: theme.corner, h: theme.corner },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: -theme.corner, y: -theme.corner, w: theme.corner, h: theme.corner }
        ]
        delegate: MouseArea {
            required property var modelData
            enabled: !root.nativ && root.visibility !== Window.Maximized
            x: modelData.x < 0 ? root.width + modelData.x : modelData.x
            y: modelData.y < 0 ? root.height + modelData.y : modelData.y
            width: modelData.w <= 0 ? root.width + modelData.w : modelData.w
            height: modelData.h <= 0 ? root.height + modelData.h : modelData.h
            onPressed: root.startSystemResize(modelData.edges)
        }
    }

    // The notice of an unusual error with its offer to report it, in the
    // lower right corner over the page; every overlay below covers it.
    FehlerHinweisKarte {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
    }

    // While an update is applied its overlay covers everything below the
    // title bar; the close cross stays in view.
    UpdateOverlay {
        id: updateOverlay
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom; bottom: parent.bottom }
        visible: laeuft || hinweisZeigen
        laeuft: root.brueckeDa && Backend.updateApplying === true
        phase: root.brueckeDa && typeof Backend.updatePhase === "string" ? Backend.updatePhase : ""
        prozent: root.brueckeDa && typeof Backend.updateProgress === "number" ? Backend.updateProgress : 0
        titel: root.satz("update.applying.title")
        satz: root.satz(satzSchluessel)
        mitPelko: root.brueckeDa && Backend.updateIncludesPelko === true
        modellFertig: root.brueckeDa && typeof Backend.updateModelDone === "number" ? Backend.updateModelDone : 0
        modellGesamt: root.brueckeDa && typeof Backend.updateModelTotal === "number" ? Backend.updateModelTotal : 0
        modellBekannt: root.brueckeDa && Backend.updateProgressKnown === true
        pelkoTitel: root.satz("update.pelko.title")
        richtlinie: root.brueckeDa && Backend.updatePolicy ? Backend.updatePolicy : ({})
        hinweisTitel: root.satz("update.critical.title")
        installierenText: root.satz("update.install")
        spaeterText: root.satz("main.update.later")
        schliessenText: root.satz("update.failed.close_button")
        onInstallieren: if (root.brueckeDa && typeof Backend.applyUpdate === "function") Backend.applyUpdate()
        onSpaeter: if (root.brueckeDa && typeof Backend.postponeUpdate === "function") Backend.postponeUpdate()
        onInstallerOeffnen: if (root.brueckeDa && typeof Backend.openUpdateInstaller === "function")
                                Backend.openUpdateInstaller()
        onVorwarnungGesehen: (tage) => { if (root.brueckeDa && typeof Backend.updatePolicySeen === "function") Backend.updatePolicySeen(tage) }
        satzNeustart: root.satz("update.applying.restart")
        uhr: root.brueckeDa && typeof Backend.monotonMs === "function" ? Backend : null
        fehler: root.brueckeDa && typeof Backend.updateError === "string" ? Backend.updateError : ""
        ausweg: root.brueckeDa && Backend.updateEscape === true
        fehlerTitel: root.satz("update.failed.title")
        zurueckText: root.satz("update.failed.close_button")
        auswegText: root.satz("update.escape")
        onZurueck: if (root.brueckeDa && typeof Backend.cancelUpdate === "function") Backend.cancelUpdate()
        onAusweichen: if (root.brueckeDa && typeof Backend.escapeCriticalUpdate === "function")
                          Backend.escapeCriticalUpdate()
        onInstallationImBildChanged: if (installationImBild && root.brueckeDa && typeof Backend.updateOverlayShown === "function")
                             Backend.updateOverlayShown()
    }

    // The rating of one dictation, over the page while it is open.
    Bewertung {}

    // What the installed version brought, once after an update; it stays
    // away while a lock covers the window.
    Neuigkeiten {
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom; bottom: parent.bottom }
        gesperrt: updateOverlay.visible || (root.brueckeDa && Backend.loginVisible === true)
    }

    // The sign-in view, over everything below the title bar while the
    // bridge shows it.
    Anmeldung {
        anchors { left: parent.left; right: parent.right; top: titelleiste.bottom; bottom: parent.bottom }
        programm: root.title
    }

    // The first-run set-up over the window when the welcome window could
    // not show it.
    Einrichtung {
        anchors { left: parent.left; right: parent.right; top: meldeLeisten.bottom; bottom: parent.bottom }
        visible: root.brueckeDa && Backend.onboardingVisible === true && Backend.welcomeOffen !== true
    }

    // The avatar's one-time start sheet, in the corner of the start view;
    // held back while the first-run set-up, the sign-in view or an update
    // stands over the window.
    AvatarStartBlatt {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        width: Math.min(implicitWidth, parent.width - 32)
        height: Math.min(implicitHeight, (parent.height - theme.titlebar) * 0.6)
        zurueckgehalten: !root.brueckeDa || root.page.length > 0 || Backend.onboardingVisible === true
                         || Backend.welcomeOffen === true || Backend.loginVisible === true || updateOverlay.visible
    }

    // The legal step stands over everything else until it is done.
    Rechtsmaske { anchors.fill: parent }
}
