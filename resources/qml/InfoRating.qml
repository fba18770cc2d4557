import QtQuick
import QtQuick.Controls.impl

Row {
    id: ratingRow

    property int rating: 0
    property int hovered: 0

    signal ratingChangedByUser(int rating)

    Repeater {
        model: 5

        Item {
            id: star

            required property int index

            width: 25
            height: 20

            ColorImage {
                anchors.centerIn: parent
                source: "info-rating.svg"
                defaultColor: "#f0f"
                color: star.index < (ratingRow.hovered > 0 ? ratingRow.hovered : ratingRow.rating)
                       ? ratingSelectedColor : ratingUnselectedColor
            }

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: ratingRow.hovered = star.index + 1
                onExited: ratingRow.hovered = 0
                onClicked: ratingRow.ratingChangedByUser(ratingRow.hovered)
            }
        }
    }
}
