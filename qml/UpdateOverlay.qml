import QtQuick
import QtQuick.Window

// The update overlay over the main window while an update is applied. In
// its hand-over state (installing, restarting) the bars, numbers and the
// explanation fade out (`weg` runs to 1) and only the ring and the status
// sentence stay; the native update display then shows a photograph of
// `uebergabeRest` (all but ring and sentence) in the window's place.
Item {
    id: overlay
    objectName: "updateApplyOverlay"
    // A right-to-left interface language mirrors the whole view.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    // What the running update says: its phase ("download", "install",
    // "restart", "error" or empty) and percentage.
    property string phase: ""
    property int prozent: 0
    property string titel: ""
    property string satz: ""
    property string satzNeustart: ""
    // While true, the overlay appears and changes state without fading.
    property bool sofort: false
    // The clock the hand-over reads the stamp on: an object with an
    // invokable monotonMs(); none leaves the stamp at 0.
    property var uhr: null
    // A failed update: its message, the way back into the program and,
    // after repeated failures of a mandatory update, the escape to a manual
    // installation.
    property string fehler: ""
    property bool ausweg: false
    property string fehlerTitel: ""
    property string zurueckText: ""
    property string auswegText: ""
    readonly property bool gescheitert: phase === "error"
    signal zurueck()
    signal ausweichen()

    // An installation is shown; without one only the policy's notice can be.
    property bool laeuft: true
    // The update brings the large recogniser along: its bytes so far and in
    // all, and whether the job knows them.
    property bool mitPelko: false
    property real modellFertig: 0
    property real modellGesamt: 0
    property bool modellBekannt: false
    property string pelkoTitel: ""
    readonly property bool modellPhase: phase.indexOf("model_") === 0
    readonly property bool modellZahlen: mitPelko && modellGesamt > 0
    // The sentence's catalogue key for the phase.
    readonly property string satzSchluessel: ({
        "install": "update.applying.install", "restart": "update.applying.restart",
        "model_check": "update.pelko.phase.check", "model_download": "update.pelko.phase.download",
        "model_verify": "update.pelko.phase.verify", "model_waiting": "update.pelko.phase.waiting",
        "model_load": "update.pelko.phase.load", "model_cleanup": "update.pelko.phase.cleanup"
    })[phase] || "update.applying.install"
    readonly property int balkenProzent: modellPhase && modellZahlen && modellBekannt
                                         ? Math.round(100 * Math.min(modellFertig, modellGesamt) / modellGesamt) : prozent

    // The update policy's notice (the bridge's policy map) while no
    // installation is shown: its title and text, the installation, a later
    // reminder where allowed and, after the escape, the installer. A blocking
    // notice covers the window; any other stands at its top and can be put
    // aside for this run.
    property var richtlinie: ({})
    property string hinweisTitel: ""
    property string installierenText: ""
    property string spaeterText: ""
    property string schliessenText: ""
    property string beiseite: ""
    property string vorwarnungGemeldet: ""
    readonly property string hinweisMarke: richtlinie ? String(richtlinie.id || "") + "|" + String(richtlinie.ziel || "") : ""
    readonly property bool hinweisZeigen: !laeuft && !!richtlinie && richtlinie.zeigen === true
                                          && (richtlinie.sperren === true || beiseite !== hinweisMarke)
    readonly property bool sperrt: hinweisZeigen && richtlinie.sperren === true
    readonly property bool spaeterDa: hinweisZeigen && !sperrt && richtlinie.spaeter_moeglich === true
    readonly property bool installerDa: hinweisZeigen && richtlinie.ausweg === true
    signal installieren()
    signal spaeter()
    signal installerOeffnen()
    signal vorwarnungGesehen(int tage)

    // A due pre-warning of a mandatory update counts as seen once shown.
    // Read from the map itself: a handler may run before the bindings.
    function vorwarnungMelden() {
        var r = richtlinie
        if (laeuft || !r || r.zeigen !== true || r.art !== "pflicht") return
        var eigen = String(r.id || "") + "|" + String(r.ziel || "")
        if (r.sperren !== true && beiseite === eigen) return
        var tage = Math.floor(Number(r.vorwarnung) || 0)
        var marke = eigen + "|" + tage
        if (tage <= 0 || vorwarnungGemeldet === marke) return
        vorwarnungGemeldet = marke
        vorwarnungGesehen(tage)
    }
    onHinweisZeigenChanged: vorwarnungMelden()
    onRichtlinieChanged: vorwarnungMelden()
    onLaeuftChanged: vorwarnungMelden()

    readonly property bool uebergabe: phase === "install" || phase === "restart"
    readonly property bool imBild: visible && opacity > 0
    readonly property bool installationImBild: imBild && laeuft
    property real weg: 0
    property alias uebergabeRest: rest
    // The ring's clock in ms and when it last advanced (monotonic ms).
    property real kreisZeit: 0
    property real kreisStempel: 0

    readonly property color grund: "#07080d"
    readonly property color satzFarbe: "#e8eaf2"

    onUebergabeChanged: wegAnim.neu()
    Component.onCompleted: {
        wegAnim.neu()
        vorwarnungMelden()
    }

    NumberAnimation {
        id: wegAnim
        target: overlay
        property: "weg"
        duration: 350
        function neu() {
            stop()
            var ziel = overlay.uebergabe ? 1 : 0
            if (overlay.sofort) { overlay.weg = ziel; return }
            to = ziel
            start()
        }
    }

    // The values the hand-over writes beside the photograph, in the
    // window's physical pixels where it says so.
    function uebergabeDaten() {
        // A window has no pixel ratio property of its own: the screen's.
        var dpr = overlay.Screen.devicePixelRatio > 0 ? overlay.Screen.devicePixelRatio : 1
        var mitte = kreis.mapToItem(null, kreis.width / 2, kreis.height / 2)
        var s = satzText.mapToItem(overlay, 0, 0)
        return {
            grund: overlay.grund.toString(),
            ringMitteX: Math.round(mitte.x * dpr),
            ringMitteY: Math.round(mitte.y * dpr),
            ringRadius: kreis.width / 2 * dpr,
            ringZeit: kreis.zeit,
            ringDaza: kreis.linie * dpr,
            satzX: s.x,
            satzY: s.y,
            satzB: satzText.width,
            satzH: satzText.height,
            satzText: overlay.satz,
            satzNeustart: overlay.satzNeustart,
            satzPx: satzText.font.pixelSize,
            satzFarbe: overlay.satzFarbe.toString()
        }
    }

    Rectangle { anchors.fill: parent; color: overlay.grund; visible: overlay.laeuft || overlay.sperrt }
    // A blocking notice lets nothing through to the window below.
    MouseArea { anchors.fill: parent; visible: overlay.sperrt }

    // Everything but ring and sentence; it covers the overlay from its
    // top-left corner.
    Item {
        id: rest
        objectName: "uebergabeRest"
        visible: overlay.laeuft
        x: 0
        y: 0
        width: overlay.width
        height: overlay.height
        Rectangle { anchors.fill: parent; color: overlay.grund }
        Column {
            id: balken
            objectName: "updateBalken"
            opacity: 1 - overlay.weg
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.verticalCenter; topMargin: 110 }
            width: Math.min(420, parent.width - 48)
            spacing: 10
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.mitPelko && overlay.pelkoTitel.length > 0 ? overlay.pelkoTitel : overlay.titel
                color: overlay.satzFarbe
                font.pixelSize: 18
                wrapMode: Text.WordWrap
            }
            Rectangle {
                objectName: "updateBalkenSpur"
                width: parent.width
                height: 4
                radius: 2
                color: "#262a36"
                Rectangle {
                    objectName: "updateBalkenStand"
                    width: parent.width * Math.max(0, Math.min(100, overlay.balkenProzent)) / 100
                    height: parent.height
                    radius: 2
                    color: "#7c8cff"
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.balkenProzent + " %"
                color: "#9aa0b4"
                font.pixelSize: 13
            }
            // The recogniser's share of the download, in megabytes.
            Text {
                objectName: "updatePelko"
                width: parent.width
                visible: overlay.modellZahlen
                horizontalAlignment: Text.AlignHCenter
                text: Math.round(Math.min(overlay.modellFertig, overlay.modellGesamt) / 1e6) + " / "
                      + Math.round(overlay.modellGesamt / 1e6) + " MB"
                color: "#9aa0b4"
                font.pixelSize: 13
            }
        }
    }

    // A plain light ring; its phase follows `zeit`.
    Item {
        id: kreis
        objectName: "updateKreis"
        visible: overlay.laeuft
        property real zeit: overlay.kreisZeit
        property real linie: 3
        width: 96
        height: 96
        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: -24 }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: "#262a36"
            border.width: kreis.linie
        }
        Rectangle {
            width: 14
            height: 14
            radius: 7
            color: "#7c8cff"
            x: kreis.width / 2 + (kreis.width / 2 - kreis.linie) * Math.cos(kreis.zeit / 1200 * 2 * Math.PI) - width / 2
            y: kreis.height / 2 + (kreis.height / 2 - kreis.linie) * Math.sin(kreis.zeit / 1200 * 2 * Math.PI) - height / 2
        }
    }

    Text {
        id: satzText
        objectName: "updateSatz"
        visible: overlay.laeuft
        anchors { horizontalCenter: parent.horizontalCenter; top: kreis.bottom; topMargin: 28 }
        width: Math.min(520, overlay.width - 48)
        horizontalAlignment: Text.AlignHCenter
        text: overlay.phase === "restart" && overlay.satzNeustart.length > 0 ? overlay.satzNeustart : overlay.satz
        color: overlay.satzFarbe
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }

    component Knopf: Rectangle {
        id: k
        property string text: ""
        signal gedrueckt()
        width: kText.implicitWidth + 28
        height: 34
        radius: 6
        color: kMaus.containsMouse ? "#262a36" : "transparent"
        border.color: "#9aa0b4"
        Text { id: kText; anchors.centerIn: parent; text: k.text; color: overlay.satzFarbe; font.pixelSize: 13 }
        MouseArea { id: kMaus; anchors.fill: parent; hoverEnabled: true; onClicked: k.gedrueckt() }
        Accessible.role: Accessible.Button
        Accessible.name: k.text
        Accessible.onPressAction: k.gedrueckt()
    }

    // The policy's notice.
    Rectangle {
        id: hinweis
        objectName: "updateHinweis"
        visible: overlay.hinweisZeigen
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: overlay.sperrt ? Math.max(24, (overlay.height - height) / 2) : 16 }
        width: Math.min(520, overlay.width - 32)
        height: hinweisSpalte.implicitHeight + 32
        radius: 10
        color: "#161925"
        border.color: "#262a36"
        MouseArea { anchors.fill: parent }
        Column {
            id: hinweisSpalte
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 10
            Text {
                objectName: "updateHinweisTitel"
                width: parent.width
                text: overlay.richtlinie && overlay.richtlinie.titel ? String(overlay.richtlinie.titel) : overlay.hinweisTitel
                color: overlay.satzFarbe
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "updateHinweisText"
                width: parent.width
                text: overlay.richtlinie && overlay.richtlinie.text ? String(overlay.richtlinie.text) : ""
                visible: text.length > 0
                color: "#9aa0b4"
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.left: parent.left
                spacing: 10
                Knopf { objectName: "updateHinweisInstallieren"; text: overlay.installierenText; onGedrueckt: overlay.installieren() }
                Knopf {
                    objectName: "updateHinweisSpaeter"
                    visible: overlay.spaeterDa
                    text: overlay.spaeterText
                    onGedrueckt: overlay.spaeter()
                }
                Knopf {
                    objectName: "updateHinweisInstaller"
                    visible: overlay.installerDa
                    text: overlay.auswegText
                    onGedrueckt: overlay.installerOeffnen()
                }
                Knopf {
                    objectName: "updateHinweisSchliessen"
                    visible: !overlay.sperrt && !overlay.spaeterDa
                    text: overlay.schliessenText
                    onGedrueckt: overlay.beiseite = overlay.hinweisMarke
                }
            }
        }
    }

    // The failure over everything else, with its ways out.
    Rectangle {
        objectName: "updateFehler"
        anchors.fill: parent
        visible: overlay.gescheitert && overlay.laeuft
        color: overlay.grund
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            width: Math.min(460, overlay.width - 48)
            spacing: 12
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.fehlerTitel
                color: overlay.satzFarbe
                font.pixelSize: 18
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "updateFehlerText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.fehler
                visible: text.length > 0
                color: "#9aa0b4"
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Knopf { objectName: "updateZurueck"; text: overlay.zurueckText; onGedrueckt: overlay.zurueck() }
                Knopf {
                    objectName: "updateAusweg"
                    visible: overlay.ausweg
                    text: overlay.auswegText
                    onGedrueckt: overlay.ausweichen()
                }
            }
        }
    }

    // The ring's clock runs while an installation is in view, stamped on
    // the hand-over's own clock; a notice alone leaves it still.
    Timer {
        interval: 16
        repeat: true
        running: overlay.installationImBild
        onTriggered: {
            overlay.kreisZeit += interval
            overlay.kreisStempel = overlay.uhr && typeof overlay.uhr.monotonMs === "function" ? overlay.uhr.monotonMs() : 0
        }
    }
}
