import QtQuick

// A read-only text box showing a folder; the hint shows it whole.
Rectangle {
    id: box
    property string text

    color: "#FF202020"
    border.color: "#FF6A6A6A"
    Text {
        anchors.fill: parent
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
        text: box.text
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onContainsMouseChanged: containsMouse ? win.requestHint(box.text) : win.cancelHint()
    }
}
