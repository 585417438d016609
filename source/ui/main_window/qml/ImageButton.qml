import QtQuick

// An image button: the picture centred with a 2-pixel margin, a hint on hover, a hand
// cursor. Fading buttons rest at restOpacity, show fully under the mouse and fall back
// to half once the mouse has left.
Item {
    id: button
    property alias glyph: picture.kind
    property real imageSize: Math.min(width, height)
    property string hint
    property bool fades: false
    property real restOpacity: 1
    property bool touched: false
    readonly property bool hovered: area.containsMouse
    signal clicked()

    opacity: !fades ? 1 : hovered ? 1 : touched ? 0.5 : restOpacity
    Behavior on opacity {
        enabled: button.fades
        NumberAnimation { duration: 200 }
    }

    Glyph {
        id: picture
        anchors.centerIn: parent
        width: Math.min(button.imageSize, button.width - 4, button.height - 4)
        height: width
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        onContainsMouseChanged: {
            if (containsMouse) {
                win.requestHint(button.hint)
            } else {
                button.touched = true
                win.cancelHint()
            }
        }
    }
}
