import QtQuick
import QtQuick.Controls

// The microphone page: the live level bar with its zones and the
// sensitivity mark, the one state line with its action, the inputs, the
// own gain, whisper mode, the save notice with undo and the four-step test,
// then the checks of the main bridge (MikrofonPruefung). The part above
// comes from "Mikro" and every control of it lands there.
Item {
    id: seite

    readonly property bool da: typeof Mikro !== "undefined" && Mikro !== null
    readonly property var balken: da ? Mikro.balken : ({ boden: -60, decke: 12, gut: -30, perfekt: -20, laut: -8,
                                                        zuLaut: 0, markeMin: -48, markeMax: -9, lautMax: 30 })
    readonly property var lage: da ? Mikro.lage : ({})
    readonly property var probe: da ? Mikro.probe : ({})
    readonly property var ergebnis: da ? Mikro.probeErgebnis : ({})
    readonly property var zuletzt: da ? Mikro.probeZuletzt : ({})
    readonly property var quittung: da ? Mikro.quittung : ({})
    readonly property var farben: ({ leise: "#9e9e9e", gut: "#7cb342", perfekt: "#2e7d32", laut: "#f9a825",
                                     zu_laut: "#c62828" })
    readonly property var handlungen: ["windows_ton", "windows_datenschutz", "standard_nehmen", "lautstaerke",
                                       "fluestermodus", "anderer_weg"]
    readonly property var urteile: ["perfekt", "gut", "zu_leise", "zu_laut", "stumm", "fluestern_unhoerbar"]

    // The texts come from the main bridge's catalogue; reading langRev makes
    // them follow a change of the interface language.
    readonly property bool texte: typeof Backend !== "undefined" && Backend !== null
                                  && typeof Backend.satz === "function"
    function satz(key) { return texte && Backend.langRev >= 0 ? Backend.satz(key) : key }
    function handlung(name) { return handlungen.indexOf(name) >= 0 ? satz("mikro.regler.handlung." + name) : "" }
    function urteil(name) { return urteile.indexOf(name) >= 0 ? satz("mikro.regler.urteil." + name) : "" }

    function anteil(db) {
        var a = (db - balken.boden) / (balken.decke - balken.boden)
        return Math.max(0, Math.min(1, a))
    }

    onVisibleChanged: if (da) Mikro.aktivSetzen(visible)
    Component.onCompleted: if (da) Mikro.aktivSetzen(visible)
    Component.onDestruction: if (da) Mikro.aktivSetzen(false)

    Flickable {
        anchors.fill: parent
        contentHeight: spalte.implicitHeight + 32
        clip: true

        Column {
            id: spalte
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Label {
                objectName: "mikroReglerTitel"
                text: seite.satz(seite.da ? "mikro.regler.titel" : "mikro.regler.nicht_da")
                font.pixelSize: 20
            }

            // The level bar: zones, held peak, current level and the mark.
            Item {
                id: balkenFlaeche
                width: parent.width
                height: 18
                Repeater {
                    model: [["leise", seite.balken.boden, seite.balken.gut], ["gut", seite.balken.gut, seite.balken.perfekt],
                            ["perfekt", seite.balken.perfekt, seite.balken.laut],
                            ["laut", seite.balken.laut, seite.balken.zuLaut],
                            ["zu_laut", seite.balken.zuLaut, seite.balken.decke]]
                    Rectangle {
                        required property var modelData
                        x: seite.anteil(modelData[1]) * balkenFlaeche.width
                        width: (seite.anteil(modelData[2]) - seite.anteil(modelData[1])) * balkenFlaeche.width
                        height: balkenFlaeche.height
                        color: seite.farben[modelData[0]]
                        opacity: 0.25
                    }
                }
                Rectangle {
                    width: seite.da ? seite.anteil(Mikro.pegelDb) * balkenFlaeche.width : 0
                    height: balkenFlaeche.height
                    color: seite.da ? seite.farben[Mikro.zone] || "#9e9e9e" : "#9e9e9e"
                }
                Rectangle {
                    visible: seite.da && Mikro.offen
                    x: seite.da ? seite.anteil(Mikro.spitzeDb) * balkenFlaeche.width : 0
                    width: 2
                    height: balkenFlaeche.height
                    color: "#212121"
                }
                Rectangle {
                    visible: seite.da && Mikro.eigeneEmpfindlichkeit
                    x: seite.da ? seite.anteil(Mikro.markeDb) * balkenFlaeche.width : 0
                    width: 3
                    height: balkenFlaeche.height + 6
                    y: -3
                    color: "#1565c0"
                }
            }

            Label {
                text: seite.da ? seite.satz("mikro.regler.raum").replace("{db}", Number(Mikro.rauschenDb).toFixed(0))
                                + (Mikro.stimme ? " · " + seite.satz("mikro.regler.stimme") : "") : ""
            }

            // The state line and its one action.
            Row {
                spacing: 8
                Label {
                    text: (seite.lage.geraet || "") + (seite.lage.code ? " (" + seite.lage.code + ")" : "")
                    color: seite.lage.ton === "schlimm" ? "#c62828" : seite.lage.ton === "acht" ? "#f9a825" : "#212121"
                }
                Button {
                    objectName: "mikroHandlung"
                    // A settings page of the system only where this build can open one.
                    visible: !!seite.lage.handlung && (seite.lage.handlung.indexOf("windows_") !== 0
                                                       || (seite.texte && Backend.systemSeitenDa === true))
                    text: seite.handlung(seite.lage.handlung)
                    onClicked: Mikro.handeln(seite.lage.handlung)
                }
            }

            // The inputs.
            ComboBox {
                width: Math.min(parent.width, 420)
                enabled: seite.da
                model: seite.da ? Mikro.geraete : []
                textRole: "name"
                displayText: {
                    if (!seite.da)
                        return ""
                    var liste = Mikro.geraete
                    for (var i = 0; i < liste.length; ++i) {
                        if (liste[i].schluessel === Mikro.gewaehlt)
                            return liste[i].name !== "" ? liste[i].name : seite.satz("mikro.regler.standard")
                    }
                    return seite.satz(Mikro.gewaehltDa ? "mikro.regler.standard" : "mikro.regler.fehlt")
                }
                onActivated: function(i) { Mikro.geraetWaehlen(Mikro.geraete[i].schluessel) }
            }

            // Own gain: the bar follows while dragging; saved on release.
            Row {
                spacing: 8
                Label { text: seite.satz("mikro.regler.verstaerkung") }
                Slider {
                    id: regler
                    enabled: seite.da
                    from: 0
                    to: seite.balken.lautMax
                    stepSize: 1
                    value: seite.da ? Mikro.lautstaerkeDb : 0
                    onMoved: Mikro.lautstaerkeZeigen(Math.round(value))
                    onPressedChanged: if (!pressed) Mikro.lautstaerkeSetzen(Math.round(value))
                }
                Label { text: (seite.da ? Mikro.lautstaerkeDb : 0) + " dB" }
            }

            Switch {
                text: seite.satz("mikro.regler.fluestern")
                enabled: seite.da
                checked: seite.da && Mikro.fluestern
                onToggled: Mikro.fluesternSetzen(checked)
            }
            Row {
                spacing: 8
                Switch {
                    text: seite.satz("mikro.regler.eigene")
                    enabled: seite.da
                    checked: seite.da && Mikro.eigeneEmpfindlichkeit
                    onToggled: Mikro.eigeneEmpfindlichkeitSetzen(checked)
                }
                Slider {
                    visible: seite.da && Mikro.eigeneEmpfindlichkeit
                    from: seite.balken.markeMin
                    to: seite.balken.markeMax
                    value: seite.da ? Mikro.markeDb : seite.balken.markeMin
                    onPressedChanged: if (!pressed) Mikro.markeSetzen(value)
                }
            }

            // The save notice with its undo.
            Row {
                spacing: 8
                visible: !!seite.quittung.text
                Label { text: seite.satz(seite.quittung.text === "zurueckgenommen" ? "mikro.regler.zurueckgenommen" : "mikro.regler.gespeichert") }
                Button {
                    visible: !!seite.quittung.kann
                    text: seite.satz("mikro.regler.rueckgaengig")
                    onClicked: Mikro.rueckgaengig()
                }
            }

            // The four-step test.
            Row {
                spacing: 8
                Button {
                    objectName: "mikroReglerTesten"
                    text: seite.satz(seite.probe.laeuft ? "mikro.regler.test_abbrechen" : "mikro.regler.testen")
                    enabled: seite.da
                    onClicked: seite.probe.laeuft ? Mikro.probeAbbrechen() : Mikro.probeStarten()
                }
                Label {
                    visible: !!seite.probe.laeuft
                    text: seite.probe.laeuft ? (seite.probe.schritt + 1) + "/4 " + seite.satz("mikro.regler.schritt." + seite.probe.schritt) : ""
                }
                Button {
                    visible: !!seite.probe.laeuft && seite.probe.phase === "angabe"
                    text: seite.satz("mikro.regler.start")
                    onClicked: Mikro.probeLos()
                }
                ProgressBar {
                    visible: !!seite.probe.laeuft && seite.probe.phase === "messen"
                    value: seite.probe.lauf || 0
                }
            }
            Column {
                visible: !!seite.ergebnis.urteil
                spacing: 6
                Label {
                    text: seite.urteil(seite.ergebnis.urteil) +
                          (seite.ergebnis.geaendert ? " · " + seite.satz("mikro.regler.geaendert").replace("{alt}", seite.ergebnis.altDb)
                                                                              .replace("{neu}", seite.ergebnis.neuDb) : "")
                }
                Label {
                    visible: !!seite.ergebnis.text
                    text: seite.ergebnis.text ? seite.satz("mikro.regler.verstanden").replace("{text}", seite.ergebnis.text) : ""
                }
                Row {
                    spacing: 8
                    Button {
                        visible: !!seite.ergebnis.anhoeren
                        text: seite.satz("mikro.regler.anhoeren")
                        onClicked: Mikro.probeAnhoeren()
                    }
                    Button {
                        visible: !!seite.ergebnis.geaendert
                        text: seite.satz("mikro.regler.alte")
                        onClicked: Mikro.probeZurueck()
                    }
                    Button {
                        text: seite.satz("mikro.regler.schliessen")
                        onClicked: Mikro.probeSchliessen()
                    }
                }
            }
            Label {
                visible: !!seite.zuletzt.zeit
                text: seite.zuletzt.zeit ? seite.satz("mikro.regler.zuletzt").replace("{zeit}", seite.zuletzt.zeit) +
                                           (seite.zuletzt.urteil ? " (" + (seite.urteil(seite.zuletzt.urteil) || seite.zuletzt.urteil) + ")" : "") : ""
            }

            // The checks of the main bridge: choice, sound check, threshold,
            // probes and the calibration card.
            Loader {
                width: parent.width
                active: typeof Backend !== "undefined" && Backend !== null
                sourceComponent: MikrofonPruefung {}
            }
        }
    }
}
