import QtQuick

// The main window's scene: transparent but for the player layer "MainBox" and, above
// it, the playlist layer "ListBox".
Item {
    id: root
    width: 1008
    height: 768

    readonly property bool flipping: flipToSettings.running || flipBack.running
    property alias mainBox: mainBox
    property alias listBox: listBox
    property alias player: player
    property alias playlist: playlist

    // What takes the mouse: the panels as they stand, the pop-up while it is open.
    // Everything else of the window lets clicks through to the windows below.
    readonly property var shapeRects: shapeOf(listBox.visible, listBox.x, listBox.y, listBox.width,
                                              listBox.height, mainBox.rotateY, mainBox.positionZ,
                                              mainBox.settingsShown, vm.messageOpen)

    function shapeOf(listVisible, lx, ly, lw, lh, angle, depth, settingsShown, messageOpen) {
        const rects = []
        if (listVisible)
            rects.push([lx, ly, lw, lh])
        if (angle === 0 && depth === 0) {
            rects.push([mainBox.x, mainBox.y, mainBox.width, mainBox.height])
            if (!settingsShown)  // previousButton stands outside the panel; it is round
                rects.push([mainBox.x + 406, mainBox.y + 55, 30, 30, "round"])
        } else {
            // Turning: the near edge grows in perspective, previousButton swings along.
            rects.push([mainBox.x - 60, mainBox.y - 25, mainBox.width + 120, mainBox.height + 50])
        }
        if (messageOpen)
            rects.push([deletePopup.x, deletePopup.y, deletePopup.width, deletePopup.height])
        return rects
    }

    // Hides or shows the playlist; not while the pop-up is open.
    function togglePlaylist() {
        if (vm.messageOpen)
            return
        const showing = listBox.visible && !listHide.running
        listHide.stop()
        listShow.stop()
        if (showing)
            listHide.start()
        else
            listShow.start()
    }
    function showSettings() {
        if (!flipping && !mainBox.settingsShown)
            flipToSettings.start()
    }
    function showPlayer() {
        if (!flipping && mainBox.settingsShown)
            flipBack.start()
    }

    // ---- the playlist layer ----------------------------------------------------------
    Item {
        id: listBox
        readonly property real centreX: 504
        readonly property real centreY: 303.5
        readonly property bool busy: listHide.running || listShow.running
        x: centreX - width / 2
        y: centreY - height / 2
        width: 380
        height: 423
        clip: true

        PlaylistPanel {
            id: playlist
            anchors.centerIn: parent
        }
    }

    SequentialAnimation {
        id: listHide
        ParallelAnimation {
            NumberAnimation { target: listBox; property: "width"; to: 338.4; duration: 300 }
            NumberAnimation { target: listBox; property: "height"; to: 304; duration: 300; easing.type: Easing.InBack }
        }
        NumberAnimation { target: listBox; property: "opacity"; to: 0.2; duration: 500 }
        PropertyAction { target: listBox; property: "visible"; value: false }
    }
    SequentialAnimation {
        id: listShow
        PropertyAction { target: listBox; property: "width"; value: 5 }
        PropertyAction { target: listBox; property: "height"; value: 5 }
        PropertyAction { target: listBox; property: "opacity"; value: 1 }
        PropertyAction { target: listBox; property: "visible"; value: true }
        NumberAnimation { target: listBox; property: "height"; to: 423; duration: 500; easing.type: Easing.OutBack }
        NumberAnimation { target: listBox; property: "width"; to: 380; duration: 500; easing.type: Easing.OutBack }
    }

    // ---- the player layer ------------------------------------------------------------
    Item {
        id: mainBox
        // The layer's place in depth and its turn about the vertical axis, in degrees.
        property real positionZ: 0
        property real rotateY: 0
        property bool settingsShown: false

        x: 314
        y: 515
        width: 380
        height: 115
        transform: [
            Rotation {
                origin.x: mainBox.width / 2
                origin.y: mainBox.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: mainBox.rotateY
            },
            Scale {
                // Farther away looks smaller, as through the scene's camera.
                origin.x: mainBox.width / 2
                origin.y: mainBox.height / 2
                xScale: 1000 / (1000 + mainBox.positionZ)
                yScale: xScale
            }
        ]

        Item {
            id: content
            anchors.fill: parent
            opacity: 0
            NumberAnimation on opacity { to: 1; duration: 1000 }

            PlayerPanel {
                id: player
                visible: !mainBox.settingsShown
                onPlaylistToggle: root.togglePlaylist()
                onSettingsFlip: root.showSettings()
            }
            SettingsPanel {
                id: setting
                objectName: "setting"
                x: 2
                visible: mainBox.settingsShown
                onBack: root.showPlayer()
            }
        }
    }

    // The flip swaps the panels when the layer stands edge-on.
    SequentialAnimation {
        id: flipToSettings
        ParallelAnimation {
            NumberAnimation { target: mainBox; property: "positionZ"; to: 300; duration: 300 }
            NumberAnimation { target: mainBox; property: "rotateY"; to: 90; duration: 300 }
        }
        PropertyAction { target: mainBox; property: "settingsShown"; value: true }
        PropertyAction { target: mainBox; property: "rotateY"; value: 270 }
        ParallelAnimation {
            NumberAnimation { target: mainBox; property: "positionZ"; to: 0; duration: 300 }
            NumberAnimation { target: mainBox; property: "rotateY"; to: 360; duration: 300 }
        }
        // A full turn is no turn: the way back starts from 0.
        PropertyAction { target: mainBox; property: "rotateY"; value: 0 }
        ScriptAction { script: setting.forceActiveFocus() }
    }
    SequentialAnimation {
        id: flipBack
        ParallelAnimation {
            NumberAnimation { target: mainBox; property: "positionZ"; to: 300; duration: 300 }
            NumberAnimation { target: mainBox; property: "rotateY"; to: -90; duration: 300 }
        }
        PropertyAction { target: mainBox; property: "settingsShown"; value: false }
        PropertyAction { target: mainBox; property: "rotateY"; value: 90 }
        ParallelAnimation {
            NumberAnimation { target: mainBox; property: "positionZ"; to: 0; duration: 300 }
            NumberAnimation { target: mainBox; property: "rotateY"; to: 0; duration: 300 }
        }
        ScriptAction { script: root.forceActiveFocus() }
    }

    // ---- the message pop-up, modal to the window -------------------------------------
    MouseArea {
        anchors.fill: parent
        visible: vm.messageOpen
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }
    MessagePopup {
        id: deletePopup
        objectName: "deletePopup"
        x: listBox.centreX - width / 2
        y: listBox.centreY - 423 / 2
        visible: vm.messageOpen
        focus: visible
        Keys.onEscapePressed: vm.answerMessage(false)
    }

    // ---- what a desktop user expects beyond the panels --------------------------------
    DropArea {
        anchors.fill: parent
        enabled: !vm.messageOpen
        onEntered: (drag) => drag.accepted = drag.hasUrls
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            vm.addPaths(win.localPaths(drop.urls))
            drop.acceptProposedAction()
        }
    }
    Shortcut {
        sequence: "Space"
        enabled: !vm.messageOpen
        onActivated: vm.togglePlay()
    }
    Shortcut {
        sequence: "Ctrl+O"
        enabled: !vm.messageOpen
        onActivated: vm.addFilesFromDialog()
    }
    Shortcut {
        sequences: [StandardKey.Delete]
        enabled: !vm.messageOpen && playlist.selectedRow >= 0
        onActivated: vm.deleteRow(playlist.selectedRow)
    }
}
