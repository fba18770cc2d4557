import QtQuick
import QtQuick.Controls.Basic
import com.zimbrel.ComicModel 1.0
import com.zimbrel.ComicInfo 1.0
import com.zimbrel.ComicDB 1.0

Rectangle {
    id: main

    color: "transparent"
    anchors.margins: 0

    FlowView {
        id: flow

        objectName: "flow"
        width: parent.width
        height: 256
        additionalBottomSpace: indicator.height
    }

    Image {
        width: parent.width
        anchors.top: parent.top
        fillMode: Image.TileHorizontally
        source: topShadow
    }

    Row {
        y: 250
        width: parent.width

        Image {
            id: indicator
            source: infoIndicator
        }

        Image {
            width: parent.width - indicator.width
            fillMode: Image.TileHorizontally
            source: infoShadow
        }
    }

    Rectangle {
        id: infoArea

        y: flow.height + flow.additionalBottomSpace - 6
        width: parent.width
        height: parent.height - y
        clip: true
        color: infoBackgroundColor

        Flickable {
            id: infoFlickable

            anchors.fill: parent
            contentWidth: width
            contentHeight: comicInfoView.height
            interactive: false
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                visible: infoFlickable.contentHeight > infoFlickable.height
                contentItem: Item {
                    implicitWidth: 12
                    implicitHeight: 26
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 6
                        anchors.bottomMargin: 6
                        anchors.leftMargin: 5
                        anchors.rightMargin: 4
                        radius: 2
                        color: infoScrollbarColor
                    }
                }
            }

            WheelHandler {
                target: null
                onWheel: function(event) {
                    if (infoFlickable.contentHeight <= infoFlickable.height)
                        return;
                    infoFlickable.contentY = Math.min(infoFlickable.contentHeight - infoFlickable.height,
                                                      Math.max(infoFlickable.originY, infoFlickable.contentY - event.angleDelta.y));
                }
            }

            ComicInfoView {
                id: comicInfoView
                width: infoArea.width - 14
            }
        }
    }

    DropArea {
        anchors.fill: parent

        onEntered: function(drag) {
            if (drag.hasUrls)
                drag.accepted = dropManager.canDropImage(drag.urls) || dropManager.canDropUrls(drag.urls, drag.action);
            else
                drag.accepted = false;
        }

        onDropped: function(drop) {
            if (!drop.hasUrls)
                return;
            if (dropManager.canDropImage(drop.urls)) {
                dropManager.droppedImage(drop.urls);
                drop.accept();
            } else if (dropManager.canDropUrls(drop.urls, drop.action)) {
                dropManager.droppedFiles(drop.urls, drop.action);
                drop.accept();
            }
        }
    }
}
