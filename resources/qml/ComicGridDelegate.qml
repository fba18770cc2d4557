import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl

Item {
    id: cell

    required property int index
    required property int source_index
    required property var number
    required property var title
    required property var num_pages
    required property bool read_column
    required property var current_page
    required property var rating
    required property var has_been_opened
    required property var cover_path
    required property var added_date
    required property var show_recent
    required property var recent_range
    required property int currentViewIndex
    required property var selectionHelper

    readonly property alias interactionItem: tile
    readonly property bool selected: selectionHelper.selectionRevision >= 0 && selectionHelper.isSelectedIndex(source_index)
    readonly property bool recent: show_recent === true && (Date.now() / 1000 - Number(added_date)) < Number(recent_range)
    property bool dragFlag: false

    signal activateRequested(int viewRow)
    signal clearFolderFocusRequested()
    signal contextMenuRequested(point localPosition)
    signal focusViewRowRequested(int viewRow)
    signal rateRequested(int sourceRow, int rating)
    signal selectRangeRequested(int from, int to)
    signal setCurrentViewRowRequested(int viewRow)
    signal setCurrentComicRowRequested(int sourceRow)
    signal startDragRequested()

    scale: mouseArea.containsMouse ? 1.025 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }

    BorderImage {
        anchors.fill: tile
        anchors.margins: -10
        source: "prerendered_cover_shadow.png"
        border { left: 10; top: 10; right: 10; bottom: 10 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
        visible: showDropShadow
    }

    Rectangle {
        anchors.fill: tile
        anchors.margins: -2
        color: "transparent"
        border.width: 3
        border.color: cellSelectedBorderColor
        radius: 2
        opacity: cell.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    Rectangle {
        id: tile

        width: itemWidth
        height: itemHeight
        anchors.horizontalCenter: parent.horizontalCenter
        color: cell.selected ? cellSelectedColor : cellColor

        Drag.active: mouseArea.drag.active
        Drag.hotSpot.x: 32
        Drag.hotSpot.y: 32
        Drag.dragType: Drag.Automatic
        Drag.proposedAction: Qt.CopyAction
        Drag.onActiveChanged: {
            cell.dragFlag = !cell.dragFlag;
            if (cell.dragFlag)
                cell.startDragRequested();
        }

        MouseArea {
            id: mouseArea

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true
            drag.target: tile
            drag.minimumX: 0
            drag.maximumX: 0
            drag.minimumY: 0
            drag.maximumY: 0

            onPressed: function(mouse) {
                var current = cell.currentViewIndex;
                cell.clearFolderFocusRequested();
                if (mouse.modifiers & Qt.ShiftModifier) {
                    if (cell.index < current)
                        cell.selectRangeRequested(cell.index, current);
                    else if (cell.index > current)
                        cell.selectRangeRequested(current, cell.index);
                    cell.setCurrentViewRowRequested(cell.index);
                    return;
                }
                if (mouse.button === Qt.RightButton) {
                    if (!cell.selected)
                        cell.focusViewRowRequested(cell.index);
                    cell.contextMenuRequested(Qt.point(mouse.x, mouse.y));
                    mouse.accepted = false;
                    return;
                }
                if (mouse.modifiers & Qt.ControlModifier) {
                    if (cell.selected) {
                        if (cell.selectionHelper.numItemsSelected() > 1) {
                            cell.selectionHelper.deselectIndex(cell.source_index);
                            if (current === cell.index)
                                cell.setCurrentComicRowRequested(cell.selectionHelper.lastSelectedIndex());
                        }
                    } else {
                        cell.selectionHelper.selectIndex(cell.source_index);
                        cell.setCurrentViewRowRequested(cell.index);
                    }
                    return;
                }
                if (!cell.selected)
                    cell.focusViewRowRequested(cell.index);
                cell.setCurrentViewRowRequested(cell.index);
            }

            onReleased: function(mouse) {
                if (mouse.button === Qt.LeftButton && !(mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
                        && cell.selected)
                    cell.focusViewRowRequested(cell.index);
            }

            onDoubleClicked: {
                cell.selectionHelper.selectOnly(cell.source_index);
                cell.setCurrentViewRowRequested(cell.index);
                cell.activateRequested(cell.index);
            }
        }

        Image {
            id: cover

            width: coverWidth
            height: coverHeight
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            source: cell.cover_path
            fillMode: Image.PreserveAspectCrop
            // Decoded at the size drawn: a cover file is several times larger, and every tile holds its own.
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
            smooth: true
            mipmap: true
            asynchronous: true
            cache: false
        }

        Rectangle {
            anchors.fill: cover
            color: "transparent"
            border.width: 1
            border.color: comicCoverBorderColor
        }

        Rectangle {
            visible: cell.recent
            x: cover.x + 5
            y: cover.y + 5
            width: 10
            height: 10
            radius: 5
            color: newItemColor
        }

        Image {
            x: cover.x + cover.width - width - 9
            y: cover.y + 9
            width: 23
            height: 23
            visible: show_marks && (cell.read_column || cell.has_been_opened === true)
            source: cell.read_column ? "tick.svg" : "reading.svg"
        }

        Text {
            textFormat: Text.PlainText
            anchors.top: cover.bottom
            anchors.topMargin: 4
            anchors.left: parent.left
            anchors.leftMargin: 4
            width: itemWidth - 8
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            clip: true
            text: cell.title === undefined || cell.title === null ? "" : String(cell.title)
            color: itemTitleColor
            font.pointSize: fontSize
            font.family: fontFamily
            font.letterSpacing: fontSpacing
        }

        Row {
            objectName: "comicTileNumber"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            anchors.left: parent.left
            anchors.leftMargin: 4
            visible: cell.number !== undefined && cell.number !== null && cell.number !== ""

            Text {
                textFormat: Text.PlainText
                text: "#"
                color: itemDetailsColor
                font.pointSize: fontSize
                font.family: fontFamily
                font.letterSpacing: fontSpacing
                font.bold: true
            }

            Text {
                textFormat: Text.PlainText
                objectName: "comicTileNumberText"
                text: parent.visible ? String(cell.number) : ""
                color: itemDetailsColor
                font.pointSize: fontSize
                font.family: fontFamily
                font.letterSpacing: fontSpacing
            }
        }

        ColorImage {
            id: pageIcon

            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            anchors.right: parent.right
            anchors.rightMargin: 4
            width: 8
            height: 10
            source: "page.svg"
            defaultColor: "#f0f"
            color: itemDetailsColor
        }

        Text {
            textFormat: Text.PlainText
            id: pagesText

            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            anchors.right: pageIcon.left
            anchors.rightMargin: 4
            text: cell.has_been_opened === true ? cell.current_page + "/" + cell.num_pages
                                                : (cell.num_pages === undefined || cell.num_pages === null ? "" : String(cell.num_pages))
            color: itemDetailsColor
            font.pointSize: fontSize
            font.family: fontFamily
            font.letterSpacing: fontSpacing
        }

        ColorImage {
            id: starIcon

            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6.5
            anchors.right: pageIcon.left
            anchors.rightMargin: Math.floor(pagesText.width) + 12
            width: 11
            height: 11
            source: "star.svg"
            defaultColor: "#f0f"
            color: itemDetailsColor

            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onPressed: {
                    cell.selectionHelper.selectOnly(cell.source_index);
                    cell.setCurrentViewRowRequested(cell.index);
                    ratingMenuLoader.active = true;
                    (ratingMenuLoader.item as Menu).popup();
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            anchors.right: starIcon.left
            anchors.rightMargin: 2
            text: Number(cell.rating) > 0 ? String(cell.rating) : "-"
            color: itemDetailsColor
        }
    }

    Loader {
        id: ratingMenuLoader

        active: false
        sourceComponent: Menu {
            id: ratingMenu

            width: resetText.advanceWidth + 12 + leftPadding + rightPadding

            Repeater {
                model: 5
                MenuItem {
                    required property int index
                    text: String(index + 1)
                    height: 30
                    padding: 6
                    onTriggered: cell.rateRequested(cell.source_index, index + 1)
                }
            }
            MenuSeparator { }
            MenuItem {
                id: resetItem
                text: qsTranslate("LibraryWindowActions", "Reset rating")
                height: 30
                padding: 6
                onTriggered: cell.rateRequested(cell.source_index, 0)
            }
            TextMetrics {
                id: resetText
                text: resetItem.text
                font: resetItem.font
            }
        }
    }
}
