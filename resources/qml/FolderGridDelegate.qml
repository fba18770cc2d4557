import QtQuick

Item {
    id: cell

    required property int index
    required property var title
    required property var cover_path
    required property var added_date
    required property var updated
    required property var recent_range
    required property var show_recent
    required property var is_finished
    property bool selected: false

    readonly property alias interactionItem: tile
    readonly property bool recent: show_recent === true
        && ((Date.now() / 1000 - Number(added_date)) < Number(recent_range)
            || (Date.now() / 1000 - Number(updated)) < Number(recent_range))

    signal openRequested()
    signal contextMenuRequested(point localPosition)
    signal focusRequested()

    scale: mouseArea.containsMouse ? 1.025 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }

    Rectangle {
        id: tile

        width: itemWidth
        height: itemHeight
        anchors.horizontalCenter: parent.horizontalCenter
        color: "transparent"

        FolderCover {
            id: cover

            width: coverWidth
            height: coverHeight
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            coverSource: cell.cover_path === undefined ? "" : cell.cover_path
            selected: cell.selected
            showFinishedMark: cell.is_finished === true && show_marks
            showRecentIndicator: cell.recent
        }

        Text {
            textFormat: Text.PlainText
            z: 1
            anchors.top: cover.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.leftMargin: 4
            width: itemWidth - 8
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            text: cell.title === undefined || cell.title === null ? "" : String(cell.title)
            color: itemTitleColor
            font.pointSize: fontSize
            font.family: fontFamily
            font.letterSpacing: fontSpacing
        }

        MouseArea {
            id: mouseArea

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true
            onPressed: function(mouse) {
                cell.focusRequested();
                if (mouse.button === Qt.RightButton) {
                    cell.contextMenuRequested(Qt.point(mouse.x, mouse.y));
                    mouse.accepted = false;
                }
            }
            onDoubleClicked: cell.openRequested()
        }
    }
}
