import QtQuick

// A drop-down box: the chosen item and an arrow; the list drops as a menu of its own
// window, below the box.
Rectangle {
    id: box
    property var items: []
    property int currentIndex: -1
    signal chosen(int index)
    signal opening()  // before the list drops: its items may be brought up to date

    color: "#FF202020"
    border.color: area.containsMouse ? "#FFBCBCBC" : "#FF6A6A6A"
    radius: 2

    Text {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
        text: box.currentIndex >= 0 && box.currentIndex < box.items.length ? box.items[box.currentIndex] : ""
    }
    Glyph {
        width: 10
        height: 10
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        kind: "menu"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            box.opening()
            const below = box.mapToGlobal(0, box.height)
            win.popupChoices(box.items, box.currentIndex, below.x, below.y, box.width,
                             function(index) { box.chosen(index) })
        }
    }
}
