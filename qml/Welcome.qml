import QtQuick
import QtQuick.Window

// The welcome window: sign-in, legal terms, set-up and tutorial before the
// main window exists. A second root of the main window's engine.
Window {
    id: root
    width: 940
    height: 620
    minimumWidth: 860
    minimumHeight: 560
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Quorvel"

    // A non-empty hint shows the set-up steps with it.
    property string setupHint: ""

    Theme { id: theme }
    color: theme.bg

    MouseArea {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: theme.titlebar
        onPressed: root.startSystemMove()
    }

    // The quit button: the program goes on in the tray, or ends where no
    // tray icon could bring it back.
    Rectangle {
        id: zuKnopf
        objectName: "willkommenZu"
        z: 1
        width: 46
        height: theme.titlebar
        anchors { right: parent.right; top: parent.top }
        readonly property string name: root.brueckeDa && typeof Backend.satz === "function" ? Backend.satz("main.window.close") : "Beenden"
        color: zuMaus.containsMouse ? "#C42B1C" : "transparent"
        Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: 45; color: theme.text; antialiasing: true }
        Rectangle { anchors.centerIn: parent; width: 14; height: 1.2; rotation: -45; color: theme.text; antialiasing: true }
        signal geklickt()
        onGeklickt: root.rufe("welcomeCloseRequested")
        MouseArea { id: zuMaus; anchors.fill: parent; hoverEnabled: true; onClicked: zuKnopf.geklickt() }
        Accessible.role: Accessible.Button
        Accessible.name: zuKnopf.name
        Accessible.onPressAction: zuKnopf.geklickt()
    }

    readonly property bool brueckeDa: typeof Backend !== "undefined" && Backend !== null
    readonly property var rechtsstand: typeof LegalGate !== "undefined" && LegalGate !== null ? LegalGate.state : undefined
    readonly property bool de: !rechtsstand || rechtsstand.language === undefined || rechtsstand.language === "de"
    function t(deutsch, englisch) { return de ? deutsch : englisch }
    function rufe(name) { if (brueckeDa && typeof Backend[name] === "function") Backend[name]() }

    // Shown once is enough: a set-up left early is not forced at every start.
    onVisibleChanged: if (visible) rufe("markOnboarded")

    component Knopf: Rectangle {
        id: knopf
        property string text: ""
        property bool haupt: false
        signal geklickt()
        width: Math.max(140, schrift.implicitWidth + 32)
        height: 36
        radius: 8
        color: haupt ? theme.accent : theme.surface2
        border.color: theme.border
        Text { id: schrift; anchors.centerIn: parent; text: knopf.text; color: theme.text; font.pixelSize: 14 }
        MouseArea { anchors.fill: parent; onClicked: knopf.geklickt() }
        Accessible.role: Accessible.Button
        Accessible.name: knopf.text
        Accessible.onPressAction: knopf.geklickt()
    }

    // The welcome itself with its own finish, while no set-up is shown.
    Column {
        objectName: "willkommenInhalt"
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 18
        visible: !einrichtung.visible
        Text {
            width: parent.width
            text: root.t("Willkommen bei Quorvel", "Welcome to Quorvel")
            color: theme.text
            font.pixelSize: 24
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            visible: root.setupHint.length > 0
            text: root.setupHint
            color: theme.text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: root.t("Zum Diktieren meldest du dich an (oder fährst als Gast fort) und bestätigst die Nutzungsbedingungen.",
                         "To dictate, sign in (or continue as a guest) and accept the terms.")
            color: theme.textMuted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Knopf {
                objectName: "willkommenAnmelden"
                text: root.t("Anmelden", "Sign in")
                onGeklickt: root.rufe("loginRequested")
            }
            Knopf {
                objectName: "willkommenWeiter"
                haupt: true
                text: root.t("Weiter", "Continue")
                onGeklickt: root.rufe("onboardingFinish")
            }
        }
    }

    // The first-run set-up below the title bar while the bridge shows it;
    // its own finish closes the window. Sign-in and legal mask stand over it.
    Einrichtung {
        id: einrichtung
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom; topMargin: theme.titlebar }
        visible: root.brueckeDa && Backend.onboardingVisible === true
    }

    // The sign-in view, below the title bar while the bridge shows it.
    Anmeldung {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom; topMargin: theme.titlebar }
        programm: root.title
    }

    // The legal step stands over everything else until it is done. It is
    // built the first time the gate asks for it and kept from then on: a
    // welcome window the gate never covers holds none of it.
    Loader {
        objectName: "rechtsmaskePlatz"
        anchors.fill: parent
        z: 1000
        readonly property bool gefragt: typeof LegalGate !== "undefined" && LegalGate !== null
                                        && LegalGate.state !== undefined && LegalGate.state.visible === true
        active: gefragt || item !== null
        focus: gefragt
        sourceComponent: Component { Rechtsmaske {} }
    }
}
