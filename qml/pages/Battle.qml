import QtQuick
import QtQuick.Controls

// The battle page: the running duel against one opponent with both word
// counts and the time left, the search for an opponent by display name, the
// challenges in both directions, and the two switches of the duel. While the
// page is open the bridge fetches on every visit and action instead of on
// its timer.
Item {
    id: seite
    objectName: "battle"

    readonly property bool da: typeof Backend !== "undefined" && Backend !== null
                               && typeof Backend.battleSeiteOffen === "function"
    readonly property string rechtsstand: da ? Backend.battleRechtsstand : ""
    readonly property string fehler: da ? Backend.battleFehler : ""
    readonly property var lauf: da ? Backend.battleLauf : null
    readonly property string gegner: da ? Backend.battleGegnerName : ""
    readonly property var treffer: da && Array.isArray(Backend.battleSuchTreffer) ? Backend.battleSuchTreffer : []
    readonly property var anfragenEin: da && Array.isArray(Backend.battleAnfragenEin) ? Backend.battleAnfragenEin : []
    readonly property var anfragenAus: da && Array.isArray(Backend.battleAnfragenAus) ? Backend.battleAnfragenAus : []
    property string dauer: "woche"

    function t(key) { return da ? Backend.tr(key) : key }
    function tv(key, werte) { return da ? Backend.trv(key, werte) : key }
    function name(eintrag) { return eintrag ? String(eintrag.h || eintrag.handle || "") : "" }

    Component.onCompleted: if (da) { Backend.battleSeiteOffen(true); Backend.battleHolen(false) }
    Component.onDestruction: if (da) Backend.battleSeiteOffen(false)

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: spalte.implicitHeight
        clip: true

        Column {
            id: spalte
            width: parent.width
            spacing: 10

            Label { text: seite.t("battle.title"); font.pixelSize: 22; font.bold: true }

            // The legal state closes every battle path until it is accepted.
            Label {
                objectName: "battleRecht"
                visible: seite.rechtsstand !== ""
                text: seite.t("battle.legal")
                wrapMode: Text.WordWrap
                width: parent.width
            }
            Label {
                objectName: "battleFehlerZeile"
                visible: seite.fehler !== ""
                text: seite.fehler
                color: "#c62828"
                wrapMode: Text.WordWrap
                width: parent.width
            }

            Column {
                visible: seite.rechtsstand === ""
                width: parent.width
                spacing: 10

                // -- The running duel.
                Label {
                    visible: seite.gegner === ""
                    text: seite.t("battle.none")
                }
                Row {
                    objectName: "battleDuell"
                    visible: seite.gegner !== ""
                    spacing: 24
                    Column {
                        Label { text: seite.t("lb.you"); font.bold: true }
                        Label {
                            objectName: "battleMeine"
                            text: seite.tv("hist.words", { n: seite.da ? Backend.battleMeineWoerter : 0 })
                        }
                    }
                    Column {
                        Label { objectName: "battleGegner"; text: seite.gegner; font.bold: true }
                        Label { text: seite.tv("hist.words", { n: seite.da ? Backend.battleGegnerWoerter : 0 }) }
                    }
                    Label {
                        visible: seite.da && Backend.battleRestSekunden > 0
                        text: seite.tv("battle.rest", { stunden: seite.da ? Math.ceil(Backend.battleRestSekunden / 3600) : 0 })
                        color: "#9AA1AC"
                    }
                }
                Button {
                    objectName: "battleAufgeben"
                    visible: seite.lauf !== null && seite.lauf !== undefined
                    text: seite.t("battle.giveup")
                    onClicked: Backend.battleAufgeben()
                }

                // -- Challenges for the user and the user's own open ones.
                Label { visible: seite.anfragenEin.length > 0; text: seite.t("battle.incoming"); font.bold: true }
                Repeater {
                    model: seite.anfragenEin
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 8
                        Label { anchors.verticalCenter: parent.verticalCenter; text: seite.name(modelData) }
                        Button {
                            objectName: "annehmen_" + index
                            text: seite.t("battle.accept")
                            onClicked: Backend.battleAntwort(String(modelData.id), true)
                        }
                        Button {
                            text: seite.t("battle.decline")
                            onClicked: Backend.battleAntwort(String(modelData.id), false)
                        }
                    }
                }
                Label { visible: seite.anfragenAus.length > 0; text: seite.t("battle.outgoing"); font.bold: true }
                Repeater {
                    model: seite.anfragenAus
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        Label { anchors.verticalCenter: parent.verticalCenter; text: seite.name(modelData) }
                        Button {
                            text: seite.t("battle.withdraw")
                            onClicked: Backend.battleZurueck(String(modelData.id))
                        }
                    }
                }

                // -- The search for an opponent.
                Label { text: seite.t("battle.search"); font.bold: true }
                Row {
                    spacing: 8
                    TextField {
                        id: suche
                        objectName: "battleSuchfeld"
                        width: 260
                        placeholderText: seite.t("battle.search")
                        onTextEdited: Backend.battleSuche(text, false)
                        onAccepted: Backend.battleSuche(text, true)
                    }
                    BusyIndicator {
                        visible: seite.da && Backend.battleSuchLaeuft === true
                        running: visible
                        height: suche.height
                        width: height
                    }
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: ["24h", "woche", "monat"]
                        delegate: RadioButton {
                            required property string modelData
                            objectName: "dauer_" + modelData
                            text: seite.t("battle.dauer." + modelData)
                            checked: seite.dauer === modelData
                            onToggled: if (checked) seite.dauer = modelData
                        }
                    }
                }
                Repeater {
                    model: seite.treffer
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 8
                        Label { anchors.verticalCenter: parent.verticalCenter; text: seite.name(modelData) }
                        Button {
                            objectName: "herausfordern_" + index
                            text: seite.t("battle.challenge")
                            onClicked: Backend.battleAnfrage(seite.name(modelData), seite.dauer)
                        }
                    }
                }

                CheckBox {
                    objectName: "battleFindbarSchalter"
                    text: seite.t("battle.findable")
                    checked: seite.da && Backend.battleFindbar === true
                    onToggled: Backend.setzeBattleFindbar(checked)
                }
                CheckBox {
                    objectName: "battleUebersichtSchalter"
                    text: seite.t("battle.on_home")
                    checked: seite.da && Backend.battleInUebersicht === true
                    onToggled: Backend.setzeBattleInUebersicht(checked)
                }
            }
        }
    }
}
