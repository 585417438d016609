import QtQuick

// A flat text button of the panels.
Rectangle {
    id: button
    property alias text: label.text
    signal clicked()

    radius: 3
    color: area.pressed ? "#FF5A5A5A" : area.containsMouse ? "#FF464646" : "#FF2E2E2E"
    border.color: "#FF7A7A7A"

    Text {
        id: label
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
