import QtQuick

// The dark palette of the design tokens; the pages take their colours here.
QtObject {
    readonly property color bg: "#0A0B10"
    readonly property color surface: "#0F1117"
    readonly property color surface2: "#13161E"
    readonly property color border: "#1E222C"
    readonly property color text: "#EDF0F5"
    readonly property color textMuted: "#9AA1AC"
    readonly property color accent: "#1B4DFF"
    readonly property int titlebar: 44
    readonly property int edge: 6
    readonly property int corner: 10
}
