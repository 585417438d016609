import QtQuick

// The player panel "Main": title, transport buttons, volume and the progress bar.
Rectangle {
    id: panel
    signal playlistToggle()
    signal settingsFlip()
    property alias playButton: playButton
    property alias menuButton: menuButton
    property alias progressBar: progressBar

    width: 380
    height: 115
    color: "#FF000000"

    WindowDrag { anchors.fill: parent }

    Text {
        id: titleLine
        x: 3; y: 98; width: 375; height: 17
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
        font.bold: true
        text: vm.title === "" ? qsTr("Vemro 不一样的音乐体验") : vm.title
    }

    // The progress bar shows only while the mouse is over it; a press seeks.
    Item {
        id: progressBar
        x: 0; y: 98; width: 380; height: 17
        opacity: barArea.containsMouse ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }

        Rectangle {
            anchors.fill: parent
            color: "#FF262626"
        }
        Rectangle {
            height: parent.height
            width: vm.lengthMs > 0 ? parent.width * Math.min(1, vm.positionMs / vm.lengthMs) : 0
            color: "#FFFF7200"
        }
        MouseArea {
            id: barArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: (mouse) => {
                if (vm.lengthMs > 0)
                    vm.seek(Math.round(Math.max(0, Math.min(1, mouse.x / width)) * vm.lengthMs))
            }
        }
    }

    ImageButton {
        id: playButton
        x: 17; y: 19; width: 65; height: 65; imageSize: 65
        glyph: vm.playing ? "pause" : "play"
        hint: qsTr("播放")
        fades: true; restOpacity: 0.5
        onClicked: vm.togglePlay()
    }
    ImageButton {
        id: nextButton
        x: 96; y: 31; width: 40; height: 40; imageSize: 40
        glyph: "next"
        hint: qsTr("下一曲")
        fades: true; restOpacity: 0.5
        onClicked: vm.playNext()
    }
    ImageButton {
        id: previousButton
        objectName: "previousButton"
        x: 406; y: 55; width: 30; height: 30; imageSize: 20
        glyph: "last"
        hint: qsTr("上一曲")
        fades: true
        onClicked: vm.playPrevious()
    }
    ImageButton {
        id: closeButton
        x: 354; y: 3; width: 20; height: 20; imageSize: 15
        glyph: "close"
        hint: qsTr("关闭")
        onClicked: vm.quit()
    }
    ImageButton {
        id: listToggleButton
        objectName: "listToggleButton"
        x: 298; y: 3; width: 20; height: 20; imageSize: 15
        glyph: "min"
        hint: qsTr("播放列表")
        onClicked: panel.playlistToggle()
    }
    ImageButton {
        id: menuButton
        x: 327; y: 3; width: 20; height: 20; imageSize: 15
        glyph: "menu"
        hint: qsTr("菜单")
        onClicked: {
            const corner = menuButton.mapToGlobal(0, menuButton.height)
            win.showMenu(corner.x, corner.y)
        }
    }
    ImageButton {
        id: settingsButton
        objectName: "settingsButton"
        x: 344; y: 55; width: 30; height: 30; imageSize: 20
        glyph: "settings"
        hint: qsTr("设置")
        fades: true
        onClicked: panel.settingsFlip()
    }

    // volumeSlider: the volume, 0 to 100, reported while it is dragged.
    Item {
        id: volumeSlider
        x: 160; y: 43; width: 79; height: 16.5
        readonly property real handleX: vm.volume / 100 * (width - 9)

        Rectangle {
            x: 4; width: parent.width - 8; height: 3
            anchors.verticalCenter: parent.verticalCenter
            color: "#FF5A5A5A"
        }
        Rectangle {
            x: 4; width: volumeSlider.handleX; height: 3
            anchors.verticalCenter: parent.verticalCenter
            color: "#FFFFFFFF"
        }
        Rectangle {
            x: volumeSlider.handleX; width: 9; height: 9; radius: 4.5
            anchors.verticalCenter: parent.verticalCenter
            color: "#FFFFFFFF"
        }
        MouseArea {
            anchors.fill: parent
            function follow(mouse) {
                vm.setVolume(Math.round(Math.max(0, Math.min(1, (mouse.x - 4.5) / (width - 9))) * 100))
            }
            onPressed: (mouse) => follow(mouse)
            onPositionChanged: (mouse) => follow(mouse)
            onWheel: (wheel) => vm.setVolume(vm.volume + (wheel.angleDelta.y > 0 ? 5 : -5))
        }
    }
}
