import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel

    required property var listInfo

    function plural(count, one, many) {
        return count === 1 ? one : many.arg(count);
    }

    color: "transparent"
    height: column.height + 60

    ColumnLayout {
        id: column

        x: 30
        y: 30
        width: panel.width - 60
        spacing: 12

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 110
            Layout.maximumHeight: 95
            fillMode: Image.PreserveAspectFit
            visible: source != ""
            source: panel.listInfo.icon ? panel.listInfo.icon : ""
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: panel.listInfo.name ? String(panel.listInfo.name) : ""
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
            text: panel.plural(panel.listInfo.itemCount || 0, qsTr("1 comic"), qsTr("%1 comics"))
            color: infoMetadataTextColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: (panel.listInfo.recentDays || 0) > 0
            text: panel.plural(panel.listInfo.recentDays || 0, qsTr("Last day"), qsTr("Last %1 days"))
            color: infoMetadataTextColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: (panel.listInfo.sublistCount || 0) > 0
            text: panel.plural(panel.listInfo.sublistCount || 0, qsTr("1 sublist"), qsTr("%1 sublists"))
            color: infoMetadataTextColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
