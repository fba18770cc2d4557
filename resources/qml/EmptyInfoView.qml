import QtQuick

Rectangle {
    color: "transparent"
    height: 240

    Column {
        x: 30
        y: 30
        width: parent.width - 60
        spacing: 8

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("Nothing selected")
            color: infoTextColor
            font.family: "Arial"
            font.bold: true
            font.pixelSize: 21
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("Select a comic or folder to see its information.")
            color: infoMetadataTextColor
            font.family: "Arial"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
