import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects

Rectangle {
    id: flowView

    property real backgroundBlurRadius: 100
    property real backgroundBlurOpacity: 0.25
    property bool backgroundBlurVisible: true
    property real additionalBottomSpace: 0
    property int verticalPadding: 12
    property int itemsSpacing: 17

    signal currentCoverChanged(int index)

    color: backgroundBlurOverlayColor

    Image {
        id: backgroundImg

        width: flowView.width
        height: flowView.height + flowView.additionalBottomSpace
        source: backgroundImage
        fillMode: Image.PreserveAspectCrop
        smooth: true
        mipmap: true
        asynchronous: true
        cache: false
        visible: false
    }

    FastBlur {
        anchors.fill: backgroundImg
        source: backgroundImg
        radius: Math.max(2, flowView.backgroundBlurRadius)
        opacity: flowView.backgroundBlurOpacity
        visible: flowView.backgroundBlurVisible
    }

    ListView {
        id: list

        objectName: "list"

        function restoreCurrentIndex(index) {
            var duration = highlightMoveDuration;
            highlightMoveDuration = 0;
            currentIndex = index;
            positionViewAtIndex(index, ListView.SnapPosition);
            Qt.callLater(function() { list.highlightMoveDuration = duration; });
        }

        anchors.fill: parent
        anchors.leftMargin: Math.floor(flowView.verticalPadding * 1.1)
        orientation: ListView.Horizontal
        pixelAligned: true
        spacing: flowView.itemsSpacing
        model: comicsList
        focus: true
        snapMode: ListView.SnapToItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: 50
        highlightMoveDuration: 250
        keyNavigationEnabled: false
        currentIndex: -1

        onCurrentIndexChanged: {
            if (currentIndex !== -1)
                flowView.currentCoverChanged(currentIndex);
        }

        WheelHandler {
            target: null
            onWheel: function(event) {
                if (list.moving || list.flicking || event.angleDelta.y === 0)
                    return;
                if (event.angleDelta.y < 0)
                    list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1);
                else
                    list.currentIndex = Math.max(0, list.currentIndex - 1);
            }
        }

        Keys.onPressed: function(event) {
            if (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
                return;
            if (event.key === Qt.Key_Right || event.key === Qt.Key_Down) {
                list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1);
                event.accepted = true;
            } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Up) {
                list.currentIndex = Math.max(0, list.currentIndex - 1);
                event.accepted = true;
            }
        }

        delegate: Item {
            id: coverItem

            required property int index
            required property var cover_path
            required property bool read_column
            required property var has_been_opened

            width: Math.floor((list.height - flowView.verticalPadding * 2) * 0.65)
            height: list.height - flowView.verticalPadding * 2
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            scale: coverMouse.containsMouse ? 1.025 : 1
            Behavior on scale { NumberAnimation { duration: 90 } }

            BusyIndicator {
                anchors.centerIn: parent
                width: parent.width / 2
                height: width
                running: coverImage.status === Image.Loading
            }

            BorderImage {
                anchors.fill: coverImage
                anchors.margins: -6
                source: "prerendered_cover_shadow.png"
                border { left: 10; top: 10; right: 10; bottom: 10 }
                horizontalTileMode: BorderImage.Stretch
                verticalTileMode: BorderImage.Stretch
                visible: showDropShadow
            }

            Image {
                id: coverImage

                anchors.fill: parent
                source: coverItem.cover_path
                fillMode: Image.PreserveAspectCrop
                // Decoded at the size drawn: a cover file is several times larger, and every tile holds its own.
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                smooth: true
                mipmap: true
                asynchronous: true
                cache: false
            }

            Image {
                x: parent.width - width - 9
                y: 9
                width: 23
                height: 23
                visible: show_marks && (coverItem.read_column || coverItem.has_been_opened === true)
                source: coverItem.read_column ? "tick.svg" : "reading.svg"
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: comicCoverBorderColor
            }

            MouseArea {
                id: coverMouse

                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                hoverEnabled: true
                onReleased: function(mouse) {
                    list.currentIndex = coverItem.index;
                    if (mouse.button === Qt.RightButton) {
                        var point = mapToItem(list, mouse.x, mouse.y);
                        contextMenuHelper.requestedContextMenu(Qt.point(point.x, point.y));
                    }
                }
                onDoubleClicked: {
                    list.currentIndex = coverItem.index;
                    currentIndexHelper.selectedItem(coverItem.index);
                }
            }
        }
    }
}
