import QtQuick

// "MsgPop1": the question of the view-model, answered Yes (6) or No (7).
Rectangle {
    id: popup
    width: 380
    height: 180
    radius: 4
    color: "#FF181818"
    border.color: "#FF6A6A6A"

    Glyph { x: 29; y: 19; width: 80; height: 80; kind: "ask"; color: "#FFFF7200" }
    Text {
        x: 131; y: 54; width: 219; height: 36.5
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 13
        text: vm.messageText
    }
    TextButton {
        objectName: "msgBtnYes"
        x: 177; y: 131; width: 80; height: 22
        text: qsTr("Yes")
        onClicked: vm.answerMessage(true)
    }
    TextButton {
        objectName: "msgBtnNo"
        x: 270; y: 131; width: 80; height: 22
        text: qsTr("No")
        onClicked: vm.answerMessage(false)
    }
}
