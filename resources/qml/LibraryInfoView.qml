import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel

    required property var libraryInfo

    color: "transparent"
    height: column.height + 60

    ColumnLayout {
        id: column

        x: 30
        y: 30
        width: panel.width - 60
        spacing: 12

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: panel.libraryInfo.name ? String(panel.libraryInfo.name) : ""
            color: infoTextColor
            font.family: "Arial"
            font.bold: true
            font.pixelSize: 21
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("Library info")
            color: infoMetadataTextColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            textFormat: Text.PlainText
            id: pathText

            Layout.fillWidth: true
            text: panel.libraryInfo.path ? String(panel.libraryInfo.path) : ""
            color: themeLinkColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            font.underline: pathMouse.containsMouse
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere

            MouseArea {
                id: pathMouse

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: currentIndexHelper.requestOpenLibraryFolder()
            }
        }

        InfoTable {
            Layout.fillWidth: true
            rowSpacing: 12
            rows: [
                [qsTr("Number of folders"), String(panel.libraryInfo.folderCount !== undefined ? panel.libraryInfo.folderCount : "")],
                [qsTr("Number of comics"), String(panel.libraryInfo.comicCount !== undefined ? panel.libraryInfo.comicCount : "")],
                [qsTr("Number of read comics"), String(panel.libraryInfo.readComicCount !== undefined ? panel.libraryInfo.readComicCount : "")]
            ]
        }
    }
}
