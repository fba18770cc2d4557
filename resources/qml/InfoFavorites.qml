import QtQuick
import QtQuick.Controls.impl

Item {
    id: favorites

    property bool active: false

    signal activeChangedByUser(bool active)

    width: 20
    height: 20

    ColorImage {
        anchors.centerIn: parent
        source: "info-favorites.svg"
        defaultColor: "#f0f"
        color: favorites.active ? favCheckedColor : favUncheckedColor
    }

    MouseArea {
        anchors.fill: parent
        onClicked: favorites.activeChangedByUser(!favorites.active)
    }
}
