import QtQuick
import QtQuick.Controls

// The two recognisers to choose from, as the bridge's model question
// describes them (`frage`: aktuell, empfehlung, brimo_moeglich). Brimo can
// only be chosen where it is possible; the recommended one says so. The
// buttons don't check themselves: `gewaehlt` asks the bridge, and the new
// question it answers with shows the choice.
Column {
    id: wahl
    property var frage: ({})
    // The object names are `praefix` + "pelko" / "brimo".
    property string praefix: "modell_"
    property string empfohlen: ""
    signal gewaehlt(string modell)

    spacing: 10
    Repeater {
        model: ["pelko", "brimo"]
        delegate: RadioButton {
            required property string modelData
            objectName: wahl.praefix + modelData
            checkable: false
            enabled: modelData === "pelko" || wahl.frage.brimo_moeglich === true
            text: (modelData === "pelko" ? "Pelko" : "Brimo")
                  + (wahl.frage.empfehlung === modelData ? " · " + wahl.empfohlen : "")
            checked: (wahl.frage.aktuell || "pelko") === modelData
            onClicked: wahl.gewaehlt(modelData)
        }
    }
}
