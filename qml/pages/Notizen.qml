import QtQuick
import ".."

// The voice-notes dashboard as a page of the main window.
NotizenPage {}
