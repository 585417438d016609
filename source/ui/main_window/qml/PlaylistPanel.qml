import QtQuick

// The playlist panel "rctList": header, the list, or the hint of an empty list.
Rectangle {
    id: panel
    // The row last touched by the mouse: the one a double click, its delete button and
    // the Delete key act on.
    property alias selectedRow: playlistView.selectedRow
    property alias list: playlistView

    width: 380
    height: 423
    color: "#FF000000"

    WindowDrag { anchors.fill: parent }

    Item {
        id: listHeader
        width: 380; height: 50

        Text {
            x: 0; y: 0; width: 102; height: 50
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "#FFFF7200"
            font.family: uiFont
            font.pixelSize: 16
            font.bold: true
            text: qsTr("歌曲列表")
        }
        Text {
            id: clearListButton
            x: 108; y: 13; width: 76; height: 24.5
            verticalAlignment: Text.AlignVCenter
            color: "#FFFFFFFF"
            font.family: uiFont
            font.pixelSize: 12
            font.bold: true
            text: qsTr("清空列表")
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: vm.clearList()
            }
        }
        ImageButton {
            x: 250; y: 15; width: 20; height: 20
            glyph: "add"
            hint: qsTr("添加歌曲")
            onClicked: vm.addFilesFromDialog()
        }
    }

    ListView {
        id: playlistView
        objectName: "playlistView"
        property int selectedRow: -1

        y: 50; width: 380; height: 373
        clip: true
        visible: !vm.listEmpty
        model: vm.playlist
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true

        delegate: Item {
            id: row
            required property int index
            required property int lno
            required property string caption
            required property int marker
            required property int itemHeight
            readonly property bool marked: marker === 1

            width: ListView.view.width
            height: itemHeight

            Text {
                x: 0; width: 30; height: row.height
                topPadding: 5
                leftPadding: 2
                verticalAlignment: Text.AlignVCenter
                color: row.marked ? "#FFF7FD7B" : "#FFFFFFFF"
                font.family: uiFont
                font.pixelSize: 12
                text: row.lno
            }
            Text {
                x: 30; width: row.width - 60; height: row.height
                topPadding: 5
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: row.marked ? "#FFF7FD7B" : "#FFBCB9B9"
                font.family: uiFont
                font.pixelSize: 12
                font.bold: row.marked
                text: row.caption
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onContainsMouseChanged: {
                    if (containsMouse) {
                        playlistView.selectedRow = row.index
                        win.requestHint(row.caption)
                    } else {
                        win.cancelHint()
                    }
                }
                onPressed: playlistView.selectedRow = row.index
                onDoubleClicked: vm.playRow(row.index)
            }
            // "rowDeleteButton": the delete button, on the selected row only.
            ImageButton {
                objectName: "rowDeleteButton"
                x: row.width - 30 + 5; y: (row.height - 20) / 2 + 2; width: 20; height: 20
                visible: row.index === playlistView.selectedRow
                glyph: "delete"
                hint: qsTr("删除")
                onClicked: vm.deleteRow(row.index)
            }
        }

        // The controller removes a deleted row at once; here it fades out over 0.4 s and
        // the rows below close up after it.
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 400 }
        }
        displaced: Transition {
            SequentialAnimation {
                PauseAnimation { duration: 400 }
                NumberAnimation { properties: "y"; duration: 150 }
            }
        }

        Connections {
            target: vm.playlist
            function onRowsRemoved() { playlistView.selectedRow = -1 }
            function onModelReset() { playlistView.selectedRow = -1 }
        }
    }

    // "addFilesHint": what an empty list shows instead.
    Item {
        id: addFilesHint
        y: 50; width: 380; height: 373
        visible: vm.listEmpty

        Glyph { x: 22; y: 18; width: 80; height: 80; kind: "note"; color: "#FF7A7A7A" }
        Text {
            x: 120; y: 33; width: 246; height: 50
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: "#FFFFFFFF"
            font.family: uiFont
            font.pixelSize: 14
            font.bold: true
            text: qsTr("您当前还未添加任何歌曲")
        }
        Text {
            objectName: "addHint"
            x: 22; y: 119; width: 344; height: 27.5
            verticalAlignment: Text.AlignVCenter
            color: "#FF00FF00"
            font.family: uiFont
            font.pixelSize: 12
            font.bold: true
            text: qsTr("点击这里添加歌曲到列表")
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: vm.addFilesFromDialog()
            }
        }
    }
}
