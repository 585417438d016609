import QtQuick

// A check box: a small square with a tick, its text beside it. Clicking asks; the tick
// shows what the view-model says.
Item {
    id: box
    property alias text: label.text
    property bool checked: false
    signal clicked()

    Rectangle {
        id: square
        width: 13
        height: 13
        anchors.verticalCenter: parent.verticalCenter
        color: "#FF202020"
        border.color: "#FF9A9A9A"
        Glyph {
            anchors.fill: parent
            anchors.margins: 1
            kind: "tick"
            color: "#FF00FF00"
            visible: box.checked
        }
    }
    Text {
        id: label
        anchors.left: square.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.clicked()
    }
}
