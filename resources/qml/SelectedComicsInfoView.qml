import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel

    required property var selectionInfo
    readonly property var covers: selectionInfo && selectionInfo.covers ? selectionInfo.covers : []

    function pagesText() {
        var total = selectionInfo.pageCount || 0;
        var unknown = selectionInfo.unknownPageCount || 0;
        if (total === 0)
            return qsTr("Unknown");
        if (unknown > 0)
            return qsTr("%1 (%2 unknown)").arg(total).arg(unknown);
        return String(total);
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
            coverSource: panel.covers.length > 0 ? panel.covers[0] : ""
            stackedCoverSources: panel.covers
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("%1 comics selected").arg(panel.selectionInfo.count || 0)
            color: infoTextColor
            font.family: "Arial"
            font.bold: true
            font.pixelSize: 21
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        InfoTable {
            Layout.fillWidth: true
            rows: {
                var list = [];
                var series = panel.selectionInfo.seriesCount || 0;
                if (series > 0)
                    list.push([qsTr("Series"), series === 1 ? panel.selectionInfo.seriesName : qsTr("%1 series").arg(series)]);
                list.push([qsTr("Read"), String(panel.selectionInfo.readCount || 0)]);
                list.push([qsTr("In progress"), String(panel.selectionInfo.inProgressCount || 0)]);
                list.push([qsTr("Unread"), String(panel.selectionInfo.unreadCount || 0)]);
                list.push([qsTr("Total pages"), panel.pagesText()]);
                list.push([qsTr("Total size"), String(panel.selectionInfo.size || "")]);
                return list;
            }
        }
    }
}
