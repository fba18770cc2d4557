import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: folderCover

    required property url coverSource
    property var stackedCoverSources: []
    property bool selected: false
    property bool showRecentIndicator: false
    property bool showFinishedMark: false
    property real cornerRadius: 10

    // A folder without a first comic names a cover file without a name; show no picture.
    function usable(source) {
        var text = String(source);
        return text !== "" && !text.endsWith("/.jpg");
    }

    component RoundedCover: Item {
        id: roundedCover

        property url source
        property color outline
        property real imageOpacity: 1
        property color placeholder: "transparent"
        property bool showImage: true

        Rectangle {
            anchors.fill: parent
            radius: folderCover.cornerRadius
            color: roundedCover.placeholder
            visible: !roundedCover.showImage
        }

        Image {
            id: picture

            anchors.fill: parent
            anchors.margins: 1
            source: roundedCover.showImage && folderCover.usable(roundedCover.source) ? roundedCover.source : ""
            fillMode: Image.PreserveAspectCrop
            // Decoded at the size drawn: a cover file is several times larger, and every tile holds its own.
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
            smooth: true
            mipmap: true
            asynchronous: true
            cache: true
            visible: false
        }

        Rectangle {
            id: mask

            anchors.fill: picture
            radius: folderCover.cornerRadius
            visible: false
        }

        ThresholdMask {
            anchors.fill: picture
            source: picture
            maskSource: mask
            threshold: 0.5
            spread: 1.0
            opacity: roundedCover.imageOpacity
            visible: roundedCover.showImage
        }

        Rectangle {
            anchors.fill: parent
            radius: folderCover.cornerRadius
            color: "transparent"
            border.width: 1
            border.color: roundedCover.outline
        }
    }

    RoundedCover {
        anchors.fill: parent
        rotation: -4
        antialiasing: true
        showImage: folderCover.stackedCoverSources.length > 2
        source: showImage ? folderCover.stackedCoverSources[2] : ""
        imageOpacity: 0.5
        placeholder: placeholderFolder1Color
        outline: placeholderFolder1BorderColor
    }

    RoundedCover {
        anchors.fill: parent
        rotation: 3
        antialiasing: true
        showImage: folderCover.stackedCoverSources.length > 1
        source: showImage ? folderCover.stackedCoverSources[1] : ""
        imageOpacity: 0.75
        placeholder: placeholderFolder2Color
        outline: placeholderFolder2BorderColor
    }

    RoundedCover {
        anchors.fill: parent
        source: folderCover.coverSource
        outline: folderCoverBorderColor
    }

    Rectangle {
        visible: folderCover.showRecentIndicator
        x: 10
        y: 10
        width: 10
        height: 10
        radius: 5
        color: newItemColor
    }

    Image {
        visible: folderCover.showFinishedMark
        x: parent.width - width - 9
        y: 9
        width: 23
        height: 23
        source: "tick.svg"
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: folderCover.cornerRadius + 3
        color: "transparent"
        border.width: 3
        border.color: cellSelectedBorderColor
        opacity: folderCover.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
