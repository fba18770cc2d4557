import QtQuick
import QtQuick.Controls.impl

Item {
    id: tick

    property bool read: false

    signal readChangedByUser(bool read)

    implicitWidth: 24
    implicitHeight: 24

    ColorImage {
        anchors.centerIn: parent
        source: "info-tick.svg"
        defaultColor: "#f0f"
        color: tick.read ? readTickCheckedColor : readTickUncheckedColor
    }

    MouseArea {
        anchors.fill: parent
        onClicked: tick.readChangedByUser(!tick.read)
    }
}
