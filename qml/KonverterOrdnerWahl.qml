import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The folder picker of the watched-folder settings: the places on one side,
// the open folder with its path, folders and media on the other. Folders are
// read off the interface thread by the bridge `Konverter`; only the newest
// listing is shown, so a slow drive never holds the picker.
Rectangle {
    id: wahl
    objectName: "ordnerWahl"
    color: "#12141B"
    radius: 12
    border.color: "#1E222C"
    implicitWidth: 640
    implicitHeight: 420

    // The folder to open first; empty: the bridge's start folder.
    property string anfang: ""
    property string filter: ""
    property var orte: []
    property var inhalt: ({ pfad: "", eltern: "", teile: [], eintraege: [], fehler: "", fehlerCode: "", begrenzt: false, gesamt: 0 })
    property string kennung: ""
    readonly property bool laedt: kennung !== ""

    // The folder the user took.
    signal gewaehlt(string pfad)

    readonly property color schrift: "#EDF0F5"
    readonly property color leise: "#9AA1AC"
    readonly property color rot: "#FF5C5C"
    readonly property color wahlGrund: "#1E2533"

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
    function ortName(o) {
        if (o.art === "ort" && o.schluessel) return t("konv.ort." + o.schluessel)
        if (o.art === "laufwerk") return o.name && o.name.length > 0 ? o.name + " (" + o.laufwerk + ")" : o.laufwerk
        return o.name
    }
    function oeffnen(pfad) {
        if (!da) return
        kennung = Konverter.ordnerAnfordern(pfad, filter)
    }

    Component.onCompleted: {
        if (!da) return
        orte = Konverter.schnellOrte()
        oeffnen(anfang.length > 0 ? anfang : Konverter.startOrdner())
    }

    Connections {
        target: wahl.da ? Konverter : null
        function onOrdnerGeladen(kennung, inhalt) {
            if (kennung !== wahl.kennung) return
            wahl.inhalt = inhalt
            wahl.kennung = ""
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        ColumnLayout {
            Layout.preferredWidth: 180
            Layout.fillHeight: true
            spacing: 4
            Text {
                text: wahl.t("konv.waehler.orte")
                color: wahl.leise
                font.pixelSize: 12
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
            }
            ListView {
                id: ortListe
                objectName: "ortListe"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: wahl.orte
                delegate: ItemDelegate {
                    objectName: "ortEintrag"
                    required property var modelData
                    width: ortListe.width
                    height: 30
                    highlighted: modelData.pfad === wahl.inhalt.pfad
                    contentItem: Text {
                        objectName: "ortName"
                        text: wahl.ortName(modelData)
                        color: wahl.schrift
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                    }
                    onClicked: wahl.oeffnen(modelData.pfad)
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "hochKnopf"
                    text: wahl.t("konv.waehler.hoch")
                    enabled: wahl.inhalt.eltern !== ""
                    onClicked: wahl.oeffnen(wahl.inhalt.eltern)
                }
                Text {
                    objectName: "ordnerName"
                    Layout.fillWidth: true
                    text: wahl.inhalt.teile.length > 0 ? wahl.inhalt.teile[wahl.inhalt.teile.length - 1].name : ""
                    color: wahl.schrift
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideMiddle
                    horizontalAlignment: Text.AlignLeft
                }
            }
            // The breadcrumb: each level opens its folder.
            ListView {
                id: pfadTeile
                objectName: "pfadTeile"
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                orientation: ListView.Horizontal
                spacing: 6
                clip: true
                model: wahl.inhalt.teile
                // The deepest level stays in view.
                onCountChanged: positionViewAtEnd()
                delegate: Text {
                    objectName: "pfadTeil"
                    required property var modelData
                    required property int index
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    text: (index > 0 ? "› " : "") + modelData.name
                    color: teilMaus.hovered ? wahl.schrift : wahl.leise
                    font.pixelSize: 12
                    HoverHandler { id: teilMaus }
                    TapHandler { onTapped: wahl.oeffnen(modelData.pfad) }
                }
            }

            // Names holding the search text, in any case; the same folder read again.
            TextField {
                id: suche
                objectName: "sucheFeld"
                Layout.fillWidth: true
                placeholderText: wahl.t("konv.waehler.suchen")
                text: wahl.filter
                onTextEdited: {
                    wahl.filter = text
                    if (wahl.inhalt.pfad !== "") wahl.oeffnen(wahl.inhalt.pfad)
                }
            }

            Text {
                objectName: "ordnerFehler"
                Layout.fillWidth: true
                visible: wahl.inhalt.fehler !== ""
                text: wahl.inhalt.fehlerCode !== "" ? wahl.t("konv.waehler.fehler." + wahl.inhalt.fehlerCode) : ""
                color: wahl.rot
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "ordnerLeer"
                Layout.fillWidth: true
                visible: !wahl.laedt && wahl.inhalt.fehler === "" && wahl.inhalt.pfad !== "" && wahl.inhalt.eintraege.length === 0
                text: wahl.t("konv.waehler.leer")
                color: wahl.leise
                font.pixelSize: 13
                horizontalAlignment: Text.AlignLeft
            }

            ListView {
                id: eintragListe
                objectName: "eintragListe"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: wahl.inhalt.eintraege
                delegate: ItemDelegate {
                    objectName: "eintrag"
                    required property var modelData
                    width: eintragListe.width
                    height: 30
                    enabled: modelData.istOrdner
                    contentItem: RowLayout {
                        Text {
                            objectName: "eintragName"
                            Layout.fillWidth: true
                            text: (modelData.istOrdner ? "▸ " : "") + modelData.name
                            color: modelData.istOrdner ? wahl.schrift : wahl.leise
                            font.pixelSize: 13
                            elide: Text.ElideMiddle
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            text: modelData.groesseText
                            color: wahl.leise
                            font.pixelSize: 12
                        }
                    }
                    onClicked: wahl.oeffnen(modelData.pfad)
                }
            }

            Text {
                objectName: "begrenztText"
                Layout.fillWidth: true
                visible: wahl.inhalt.begrenzt === true
                text: wahl.tv("konv.waehler.begrenzt", { n: wahl.inhalt.eintraege.length })
                color: wahl.leise
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
            }

            Button {
                objectName: "waehlenKnopf"
                Layout.alignment: Qt.AlignRight
                text: wahl.t("konv.waehler.waehlen")
                enabled: !wahl.laedt && wahl.inhalt.pfad !== "" && wahl.inhalt.fehler === ""
                onClicked: wahl.gewaehlt(wahl.inhalt.pfad)
            }
        }
    }
}
