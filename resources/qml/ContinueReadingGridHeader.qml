import QtQuick

Rectangle {
    id: header

    required property var contentModel
    required property bool sectionVisible

    signal openRequested(int index)
    signal contextMenuRequested(int index, point position)

    function handlesWheelAt(position) {
        if (!band.visible)
            return false;
        var local = list.mapFromItem(header, position.x, position.y);
        return list.contains(local) && list.contentWidth > list.width;
    }

    color: "transparent"
    height: band.visible ? 430 : 20

    Rectangle {
        id: band

        visible: header.sectionVisible && list.count > 0
        width: header.width
        height: 410
        color: continueReadingBackgroundColor

        Text {
            textFormat: Text.PlainText
            id: heading

            x: 25
            y: 15
            text: qsTr("Continue Reading...")
            color: continueReadingTextColor
            font.pointSize: 18
            font.weight: Font.DemiBold
        }

        ListView {
            id: list

            anchors.top: heading.bottom
            anchors.topMargin: 15
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.left: parent.left
            anchors.leftMargin: 25
            anchors.right: parent.right
            anchors.rightMargin: 20
            orientation: ListView.Horizontal
            pixelAligned: true
            spacing: 20
            clip: true
            interactive: false
            model: header.contentModel

            delegate: Item {
                id: item

                required property int index
                required property var cover_path
                required property var readable_title

                height: list.height - 40
                width: Math.floor((list.height - 40) * 0.65)
                scale: itemMouse.containsMouse ? 1.025 : 1
                Behavior on scale { NumberAnimation { duration: 90 } }

                Image {
                    id: cover

                    anchors.fill: parent
                    source: item.cover_path
                    fillMode: Image.PreserveAspectCrop
                    // Decoded at the size drawn: a cover file is several times larger, and every tile holds its own.
                    sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                    sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                    smooth: true
                    mipmap: true
                    asynchronous: true
                    cache: true
                }

                Rectangle {
                    anchors.fill: cover
                    color: "transparent"
                    border.width: 1
                    border.color: comicCoverBorderColor
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.top: cover.bottom
                    anchors.topMargin: 4
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    maximumLineCount: 2
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    text: item.readable_title === undefined || item.readable_title === null ? "" : String(item.readable_title)
                    color: itemTitleColor
                    font.pointSize: fontSize
                    font.family: fontFamily
                    font.letterSpacing: fontSpacing
                }

                MouseArea {
                    id: itemMouse

                    anchors.fill: cover
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    hoverEnabled: true
                    onDoubleClicked: {
                        list.currentIndex = item.index;
                        header.openRequested(item.index);
                    }
                    onReleased: function(mouse) {
                        list.currentIndex = item.index;
                        if (mouse.button === Qt.RightButton) {
                            var point = cover.mapToItem(header, mouse.x, mouse.y);
                            header.contextMenuRequested(item.index, Qt.point(point.x, point.y));
                        }
                    }
                }
            }

            WheelHandler {
                target: null
                enabled: list.contentWidth > list.width
                onWheel: function(event) {
                    list.contentX = Math.min(list.contentWidth - list.width - 25,
                                             Math.max(list.originX, list.contentX - event.angleDelta.y));
                }
            }
        }
    }
}
