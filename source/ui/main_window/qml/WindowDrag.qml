import QtQuick

// A free part of a panel: pressing and moving drags the window.
MouseArea {
    property bool following: false
    onPressed: following = !win.startMove()
    onPositionChanged: if (following) win.dragMove()
    onReleased: following = false
}
