import QtQuick
import QtQuick.Layouts

// Label and value pairs of the grid's information panels.
GridLayout {
    id: table

    property var rows: []

    columns: 2
    columnSpacing: 18
    rowSpacing: 9

    Repeater {
        model: table.rows.length * 2

        Text {
            textFormat: Text.PlainText
            required property int index
            readonly property bool isLabel: index % 2 === 0

            Layout.fillWidth: !isLabel
            text: String(table.rows[Math.floor(index / 2)][isLabel ? 0 : 1])
            color: isLabel ? infoMetadataTextColor : infoTextColor
            font.family: fontFamily
            font.pointSize: fontSize + 1
            wrapMode: isLabel ? Text.NoWrap : Text.WordWrap
        }
    }
}
