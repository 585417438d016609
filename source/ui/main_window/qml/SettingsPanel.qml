import QtQuick

// The settings panel "Setting": it shares its layer with the player panel.
Rectangle {
    id: panel
    signal back()

    width: 378
    height: 115
    color: "#FF000000"

    WindowDrag { anchors.fill: parent }

    component Label: Text {
        color: "#FFFFFFFF"
        font.family: uiFont
        font.pixelSize: 12
        verticalAlignment: Text.AlignVCenter
    }

    // The first page as it has always been; the second one holds the desktop lyrics' settings.
    property bool secondPage: false
    onVisibleChanged: if (!visible) secondPage = false

    Item {
        anchors.fill: parent
        visible: !panel.secondPage
        Label { x: 7; y: 12; width: 73; height: 15; text: qsTr("播放模式：") }
        DropBox {
            id: playModeBox
            objectName: "playModeBox"
            x: 81; y: 10; width: 65; height: 21
            items: [qsTr("普通"), qsTr("循环"), qsTr("单曲循环")]
            currentIndex: vm.playMode
            onChosen: (index) => vm.setPlayMode(index)
        }
        Label { x: 193; y: 12; width: 69; height: 15; text: qsTr("音效模式：") }
        DropBox {
            id: presetBox
            x: 269; y: 10; width: 92; height: 21
            items: vm.presetNames
            currentIndex: vm.presetIndex
            onChosen: (index) => vm.setPreset(index)
        }
        TextButton {
            x: 11; y: 42; width: 69; height: 22
            text: qsTr("歌词路径")
            onClicked: vm.chooseLyricsFolder()
        }
        PathBox { x: 83; y: 42; width: 95; height: 22; text: vm.lyricFolder }
        TextButton {
            x: 189; y: 42; width: 69; height: 22
            text: qsTr("歌曲路径")
            onClicked: vm.chooseMusicFolder()
        }
        PathBox { x: 269; y: 42; width: 92; height: 22; text: vm.musicFolder }
        TickBox {
            x: 11; y: 74; width: 85; height: 19
            text: qsTr("显示歌词")
            checked: vm.showLyrics
            onClicked: vm.toggleDesktopLyrics()
        }
        TickBox {
            x: 95; y: 74; width: 120; height: 19
            text: qsTr("开机自动运行")
            checked: vm.autoRun
            onClicked: vm.toggleAutoRun()
        }
    }
    Item {
        anchors.fill: parent
        visible: panel.secondPage

        Label { x: 7; y: 12; width: 73; height: 15; text: qsTr("歌词来源：") }
        DropBox {
            id: lyricsForBox
            objectName: "lyricsForBox"
            x: 81; y: 10; width: 280; height: 21
            items: vm.lyricsForNames
            currentIndex: vm.lyricsForIndex
            onOpening: vm.refreshLyricsFor()
            onChosen: (index) => vm.setLyricsFor(index)
        }
        TickBox {
            x: 11; y: 42; width: 150; height: 19
            text: qsTr("暂停时隐藏歌词")
            checked: vm.hideLyricsWhenPaused
            onClicked: vm.toggleHideLyricsWhenPaused()
        }
        TickBox {
            x: 189; y: 42; width: 150; height: 19
            text: qsTr("锁定桌面歌词")
            checked: vm.lyricsLocked
            onClicked: vm.toggleLyricsLock()
        }
    }
    TextButton {
        id: pageButton
        objectName: "pageButton"
        x: 216; y: 83; width: 24; height: 22
        text: panel.secondPage ? "«" : "»"
        onClicked: panel.secondPage = !panel.secondPage
    }
    TextButton {
        id: saveButton
        objectName: "saveButton"
        x: 246; y: 83; width: 52; height: 22
        text: qsTr("保存")
        onClicked: { vm.saveSettings(); panel.back() }
    }
    TextButton {
        id: backButton
        x: 305; y: 83; width: 56; height: 22
        text: qsTr("返回")
        onClicked: panel.back()
    }
    // "保存" is the default button, "返回" the cancel button.
    Keys.onReturnPressed: saveButton.clicked()
    Keys.onEnterPressed: saveButton.clicked()
    Keys.onEscapePressed: backButton.clicked()
}
