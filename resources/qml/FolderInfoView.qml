import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel

    required property var folderInfo

    function dateText(seconds) {
        if (!seconds)
            return qsTr("Unknown");
        return new Date(Number(seconds) * 1000).toLocaleDateString(Qt.locale(), Locale.ShortFormat);
    }

    color: "transparent"
    height: column.height + 60

    ColumnLayout {
        id: column

        x: 30
        y: 30
        width: panel.width - 60
        spacing: 12

        FolderCover {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(220, column.width)
            Layout.preferredHeight: Layout.preferredWidth * 236 / 156
            coverSource: panel.folderInfo.cover ? panel.folderInfo.cover : ""
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: panel.folderInfo.name ? String(panel.folderInfo.name) : ""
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
            visible: text !== ""
            text: panel.folderInfo.path ? String(panel.folderInfo.path) : ""
            color: infoMetadataTextColor
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
        }

        InfoTable {
            Layout.fillWidth: true
            rows: [
                [qsTr("Items"), String(panel.folderInfo.itemCount !== undefined ? panel.folderInfo.itemCount : "")],
                [qsTr("Type"), String(panel.folderInfo.typeName || "")],
                [qsTr("Reading status"), panel.folderInfo.finished ? qsTr("Read") : qsTr("Unread")],
                [qsTr("Collection status"), panel.folderInfo.completed ? qsTr("Completed") : qsTr("In progress")],
                [qsTr("Added"), panel.dateText(panel.folderInfo.added)],
                [qsTr("Updated"), panel.dateText(panel.folderInfo.updated)]
            ]
        }
    }
}
