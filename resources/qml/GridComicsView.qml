import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Qt.labs.qmlmodels
import Qt5Compat.GraphicalEffects
import com.zimbrel.ComicModel 1.0
import com.zimbrel.ComicInfo 1.0
import com.zimbrel.ComicDB 1.0
import com.zimbrel.GridContentModel 1.0

SplitView {
    id: main

    orientation: Qt.Horizontal

    handle: Rectangle {
        implicitWidth: 10
        color: infoBackgroundColor
        border.width: 0
    }

    Rectangle {
        id: gridPane

        SplitView.fillWidth: true
        SplitView.minimumWidth: coverWidth + 100
        clip: true
        color: backgroundColor

        Image {
            id: backgroundImg

            anchors.fill: parent
            source: backgroundImage
            fillMode: Image.PreserveAspectCrop
            smooth: true
            mipmap: true
            asynchronous: true
            cache: false
            visible: false
        }

        FastBlur {
            anchors.fill: backgroundImg
            source: backgroundImg
            radius: Math.max(2, backgroundBlurRadius)
            opacity: backgroundBlurOpacity
            visible: backgroundBlurVisible
        }

        Item {
            id: topScrollView

            objectName: "topScrollView"
            anchors.fill: parent

            function scrollToOrigin() {
                grid.contentX = grid.originX;
                grid.contentY = grid.originY;
            }

            function capturePosition() {
                var probeX = Math.max(1, grid.cellWidth / 2);
                var probeY = grid.contentY + 1;
                var row = grid.indexAt(probeX, probeY);
                if (row < 0)
                    return { "header": true, "viewRow": -1, "offset": grid.contentY - grid.originY,
                             "itemExtent": Math.max(1, -grid.originY) };
                var tile = grid.itemAtIndex(row);
                return { "header": false, "viewRow": row, "offset": tile ? grid.contentY - tile.y : 0,
                         "itemExtent": grid.cellHeight };
            }

            function restorePosition(viewRow, offset, oldItemExtent) {
                if (viewRow < 0) {
                    var extent = Math.max(1, -grid.originY);
                    var scaled = extent === oldItemExtent ? offset : offset * extent / Math.max(1, oldItemExtent);
                    grid.contentY = grid.originY + scaled;
                    return;
                }
                grid.positionViewAtIndex(viewRow, GridView.Beginning);
                var rowOffset = grid.cellHeight === oldItemExtent ? offset
                                                                  : offset * grid.cellHeight / Math.max(1, oldItemExtent);
                var maxY = Math.max(grid.originY, grid.contentHeight - grid.height + grid.originY);
                grid.contentY = Math.min(maxY, Math.max(grid.originY, grid.contentY + rowOffset));
            }

            GridView {
                id: grid

                objectName: "grid"
                property int columns: Math.max(1, Math.floor(width / cellCustomWidth))

                function calculateCellWidths(cWidth) {
                    var wholeCells = Math.max(1, Math.floor(width / cWidth));
                    var rest = width - cWidth * wholeCells;
                    cellWidth = cWidth + Math.floor(rest / wholeCells);
                    currentIndexHelper.setGridColumnCount(wholeCells);
                }

                // A click moves the current index without scrolling the grid.
                function setCurrentIndexFromPointer(row) {
                    var y = contentY;
                    currentIndex = row;
                    contentY = y;
                }

                function focusItemFromPointer(row) {
                    currentIndexHelper.focusItem(row);
                    setCurrentIndexFromPointer(row);
                }

                function firstVisibleSelectableRow() {
                    if (count === 0)
                        return -1;
                    var firstRow = Math.max(0, Math.floor((contentY - originY) / cellHeight));
                    var row = Math.min(firstRow * columns, count - 1);
                    return currentIndexHelper.nearestSelectableRow(row, 1);
                }

                anchors.fill: parent
                model: comicsList
                cellWidth: cellCustomWidth
                cellHeight: cellCustomHeight
                bottomMargin: 10
                pixelAligned: true
                currentIndex: -1
                cacheBuffer: 0
                focus: true
                highlightFollowsCurrentItem: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: false

                onWidthChanged: calculateCellWidths(cellCustomWidth)

                header: currentIndexHelper.rootFolder ? continueReadingHeader : bannerHeader

                move: Transition { NumberAnimation { properties: "x,y"; duration: 250 } }
                moveDisplaced: Transition { NumberAnimation { properties: "x,y"; duration: 250 } }
                displaced: Transition { NumberAnimation { properties: "x,y"; duration: 250 } }
                removeDisplaced: Transition { NumberAnimation { properties: "x,y"; duration: 250 } }
                remove: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 250 } }

                ScrollBar.vertical: ScrollBar {
                    visible: grid.contentHeight > grid.height
                    contentItem: Item {
                        implicitWidth: 12
                        implicitHeight: 26
                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 6
                            anchors.leftMargin: 3
                            anchors.rightMargin: 2
                            anchors.bottomMargin: 6
                            color: scrollbarColor
                            border.color: scrollbarBorderColor
                            border.width: 1
                            radius: 3.5
                        }
                    }
                }

                // Behind the tiles, also below the last row: a plain click clears everything.
                MouseArea {
                    parent: grid
                    anchors.fill: parent
                    z: -1
                    acceptedButtons: Qt.LeftButton
                    onClicked: function(mouse) {
                        if (mouse.modifiers !== Qt.NoModifier)
                            return;
                        comicsSelectionHelper.clear();
                        currentIndexHelper.clearFolderFocus();
                        grid.currentIndex = -1;
                        grid.forceActiveFocus();
                    }
                }

                WheelHandler {
                    id: gridWheel

                    target: null
                    onWheel: function(event) {
                        var position = gridWheel.point.position;
                        if (grid.headerItem && grid.headerItem.handlesWheelAt
                                && grid.headerItem.handlesWheelAt(grid.headerItem.mapFromItem(grid, position.x, position.y)))
                            return;
                        if (grid.contentHeight <= grid.height)
                            return;
                        grid.contentY = Math.min(grid.contentHeight - grid.height + grid.originY,
                                                 Math.max(grid.originY, grid.contentY - event.angleDelta.y));
                    }
                }

                Keys.onPressed: function(event) {
                    if (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) {
                        event.accepted = true;
                        return;
                    }
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        currentIndexHelper.activateItem(currentIndex);
                        event.accepted = true;
                        return;
                    }
                    var arrows = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down];
                    if (arrows.indexOf(event.key) < 0)
                        return;
                    event.accepted = true;
                    var row;
                    if (currentIndex === -1) {
                        row = firstVisibleSelectableRow();
                        if (row < 0)
                            return;
                    } else {
                        var direction = 1;
                        var step = Math.max(1, Math.floor(width / cellCustomWidth));
                        if (event.key === Qt.Key_Right) {
                            row = Math.min(currentIndex + 1, count - 1);
                        } else if (event.key === Qt.Key_Left) {
                            row = Math.max(0, currentIndex - 1);
                            direction = -1;
                        } else if (event.key === Qt.Key_Up) {
                            row = Math.max(0, currentIndex - step);
                            direction = -1;
                        } else {
                            row = Math.min(currentIndex + step, count - 1);
                        }
                        row = currentIndexHelper.nearestSelectableRow(row, direction);
                        currentIndex = -1;
                    }
                    comicsSelectionHelper.clear();
                    currentIndexHelper.focusItem(row);
                    currentIndex = row;
                }

                delegate: DelegateChooser {
                    role: "item_kind"

                    DelegateChoice {
                        roleValue: GridContentModel.FolderItem
                        FolderGridDelegate {
                            width: grid.cellWidth
                            height: grid.cellHeight
                            selected: currentIndexHelper.focusedFolderRow === index
                            onOpenRequested: currentIndexHelper.openFolder(index)
                            onFocusRequested: {
                                comicsSelectionHelper.clear();
                                grid.focusItemFromPointer(index);
                            }
                            onContextMenuRequested: function(localPosition) {
                                var point = interactionItem.mapToItem(gridPane, localPosition.x, localPosition.y);
                                contextMenuHelper.requestItemContextMenu(Qt.point(point.x, point.y), index);
                            }
                        }
                    }

                    DelegateChoice {
                        roleValue: GridContentModel.ComicItem
                        ComicGridDelegate {
                            width: grid.cellWidth
                            height: grid.cellHeight
                            currentViewIndex: grid.currentIndex
                            selectionHelper: comicsSelectionHelper
                            onActivateRequested: function(viewRow) { currentIndexHelper.activateItem(viewRow) }
                            onClearFolderFocusRequested: currentIndexHelper.clearFolderFocus()
                            onContextMenuRequested: function(localPosition) {
                                var point = interactionItem.mapToItem(gridPane, localPosition.x, localPosition.y);
                                contextMenuHelper.requestItemContextMenu(Qt.point(point.x, point.y), index);
                            }
                            onFocusViewRowRequested: function(viewRow) { grid.focusItemFromPointer(viewRow) }
                            onRateRequested: function(sourceRow, rating) { comicRatingHelper.rate(sourceRow, rating) }
                            onSelectRangeRequested: function(from, to) { currentIndexHelper.selectComicRange(from, to) }
                            onSetCurrentViewRowRequested: function(viewRow) { grid.setCurrentIndexFromPointer(viewRow) }
                            onSetCurrentComicRowRequested: function(sourceRow) {
                                grid.setCurrentIndexFromPointer(currentIndexHelper.viewRowForComicRow(sourceRow));
                            }
                            onStartDragRequested: dragManager.startDrag()
                        }
                    }

                    DelegateChoice {
                        roleValue: GridContentModel.SpacerItem
                        Item {
                            width: grid.cellWidth
                            height: grid.cellHeight
                        }
                    }
                }
            }

            Component {
                id: continueReadingHeader
                ContinueReadingGridHeader {
                    width: grid.width
                    contentModel: currentIndexHelper.rootContinueReadingModel
                    sectionVisible: currentIndexHelper.globalContinueReadingEnabled
                    onOpenRequested: function(row) { currentIndexHelper.openContinueReadingComic(row) }
                    onContextMenuRequested: function(row, position) {
                        var point = mapToItem(gridPane, position.x, position.y);
                        currentIndexHelper.requestContinueReadingComicContextMenu(Qt.point(point.x, point.y), row);
                    }
                }
            }

            Component {
                id: bannerHeader

                Item {
                    id: banner

                    function handlesWheelAt(position) {
                        if (!currentIndexHelper.currentComicBannerVisible || !synopsisArea.visible)
                            return false;
                        var local = synopsisArea.mapFromItem(banner, position.x, position.y);
                        return synopsisArea.contains(local) && synopsisArea.contentHeight > synopsisArea.height;
                    }

                    width: grid.width
                    height: currentIndexHelper.currentComicBannerVisible ? 270 : 20

                    Rectangle {
                        id: bannerPanel

                        visible: currentIndexHelper.currentComicBannerVisible
                        width: gridPane.width
                        height: 250
                        color: currentComicBackgroundColor

                        Image {
                            id: bannerCover

                            anchors.fill: parent
                            anchors.margins: 15
                            horizontalAlignment: Image.AlignLeft
                            fillMode: Image.PreserveAspectFit
                            // Decoded at the height drawn, not the cover file's.
                            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                            smooth: true
                            mipmap: true
                            asynchronous: true
                            cache: false
                            source: bannerPanel.visible && currentComicInfo ? comicsList.comicCoverUrlForHash(currentComicInfo.hash) : ""
                        }

                        DropShadow {
                            anchors.fill: bannerCover
                            source: bannerCover
                            visible: showDropShadow
                            color: currentComicCoverShadowColor
                            radius: 8
                            samples: 17
                        }

                        Column {
                            id: bannerDetails

                            x: 15 + bannerCover.paintedWidth + 15
                            width: bannerPanel.width - x
                            spacing: 9

                            Text {
                                textFormat: Text.PlainText
                                width: parent.width - 20
                                topPadding: 7
                                text: currentComic ? currentComic.getTitleIncludingNumber() : ""
                                color: infoTextColor
                                font.family: "Arial"
                                font.bold: true
                                font.pixelSize: 21
                                wrapMode: Text.WordWrap
                            }

                            Flow {
                                width: parent.width - 20
                                spacing: 0

                                Repeater {
                                    model: {
                                        var info = currentComicInfo;
                                        if (!info)
                                            return [];
                                        var entries = [];
                                        if (info.volume)
                                            entries.push(String(info.volume));
                                        if (info.number)
                                            entries.push(info.count ? info.number + "/" + info.count : String(info.number));
                                        var arc = info.getStoryArcInfoString();
                                        if (arc)
                                            entries.push(arc);
                                        var alternate = info.getAlternateSeriesString();
                                        if (alternate)
                                            entries.push(alternate);
                                        if (info.seriesGroup)
                                            entries.push(String(info.seriesGroup));
                                        if (info.genere)
                                            entries.push(String(info.genere));
                                        if (info.date)
                                            entries.push(String(info.date));
                                        if (info.numPages)
                                            entries.push(info.numPages + " " + qsTr("pages"));
                                        return entries;
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        required property string modelData
                                        rightPadding: 20
                                        text: modelData
                                        color: infoMetadataTextColor
                                        font.family: "Arial"
                                        font.pixelSize: 14
                                    }
                                }

                                Text {
                                    textFormat: Text.PlainText
                                    property string issueUrl: currentComicInfo ? richTextHelper.comicVineIssueUrl(currentComicInfo.comicVineID) : ""
                                    visible: issueUrl !== ""
                                    rightPadding: 20
                                    text: qsTr("Show in Comic Vine")
                                    color: themeLinkColor
                                    font.family: "Arial"
                                    font.pixelSize: 14
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: richTextHelper.openLink(parent.issueUrl)
                                    }
                                }
                            }

                            Flickable {
                                id: synopsisArea

                                property string synopsis: currentComicInfo ? richTextHelper.safeSynopsis(currentComicInfo.synopsis) : ""

                                visible: synopsis !== ""
                                width: Math.min(960, parent.width - 30)
                                height: Math.min(synopsisText.height + 11, bannerPanel.height * 0.32)
                                contentHeight: synopsisText.height + 11
                                clip: true
                                flickableDirection: Flickable.VerticalFlick
                                boundsBehavior: Flickable.StopAtBounds

                                ScrollBar.vertical: ScrollBar { }

                                Text {
                                    id: synopsisText

                                    y: 6
                                    width: synopsisArea.width
                                    textFormat: Text.RichText
                                    text: "<html><head><style>a { color: " + themeLinkColorStr
                                          + "; text-decoration: none; }</style></head><body>" + synopsisArea.synopsis + "</body></html>"
                                    color: infoTextColor
                                    font.family: "Arial"
                                    font.pixelSize: 14
                                    wrapMode: Text.WordWrap
                                    onLinkActivated: function(link) { richTextHelper.openLink(link) }
                                }

                                MouseArea {
                                    width: synopsisArea.width
                                    height: synopsisArea.contentHeight
                                    acceptedButtons: Qt.NoButton
                                    onWheel: function(wheel) {
                                        synopsisArea.contentY = Math.min(synopsisArea.contentHeight - synopsisArea.height,
                                                                         Math.max(0, synopsisArea.contentY - wheel.angleDelta.y));
                                    }
                                }
                            }
                        }

                        Button {
                            id: readButton

                            x: bannerDetails.x
                            y: bannerCover.y + bannerCover.height - height - 15
                            implicitWidth: 100
                            implicitHeight: 30
                            text: qsTr("Read")
                            onClicked: comicOpener.triggerOpenCurrentComic()

                            background: Rectangle {
                                radius: height / 2
                                color: buttonColor
                                border.color: buttonColor
                                border.width: readButton.activeFocus ? 2 : 1
                            }
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: readButton.text
                                renderType: Text.NativeRendering
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.family: "Arial"
                                font.pointSize: 12
                                font.bold: true
                                color: buttonTextColor
                            }
                        }

                        DropShadow {
                            anchors.fill: readButton
                            source: readButton
                            visible: showDropShadow && !readButton.pressed
                            color: buttonShadowColor
                            radius: 8
                            samples: 17
                            z: -1
                        }
                    }
                }
            }
        }

        DropArea {
            anchors.fill: parent

            function tileAt(x, y) {
                var point = grid.mapFromItem(gridPane, x, y);
                var row = grid.indexAt(point.x + grid.contentX, point.y + grid.contentY);
                return row;
            }

            onEntered: function(drag) {
                if (drag.hasUrls) {
                    drag.accepted = dropManager.canDropImage(drag.urls) || dropManager.canDropUrls(drag.urls, drag.action);
                } else {
                    drag.accepted = dropManager.canDropFormats(drag.formats);
                }
            }

            onDropped: function(drop) {
                if (drop.hasUrls && dropManager.canDropImage(drop.urls)) {
                    var row = tileAt(drop.x, drop.y);
                    var tile = row >= 0 ? grid.itemAtIndex(row) : null;
                    if (tile && tile.interactionItem) {
                        var local = tile.interactionItem.mapFromItem(gridPane, drop.x, drop.y);
                        if (tile.interactionItem.contains(local)) {
                            dropManager.droppedImageAt(drop.urls, row);
                            drop.accept();
                        }
                    }
                } else if (drop.hasUrls && dropManager.canDropUrls(drop.urls, drop.action)) {
                    dropManager.droppedFiles(drop.urls, drop.action);
                    drop.accept();
                } else if (dropManager.canDropFormats(drop.formats)) {
                    var destination = grid.count;
                    var point = grid.mapFromItem(gridPane, drop.x, drop.y);
                    var contentPoint = Qt.point(point.x + grid.contentX, point.y + grid.contentY);
                    var target = grid.indexAt(contentPoint.x, contentPoint.y);
                    if (target >= 0) {
                        var item = grid.itemAtIndex(target);
                        destination = item && contentPoint.x - item.x < grid.cellWidth / 2 ? target : target + 1;
                    }
                    dropManager.droppedComicsForResortingAt("", destination);
                    drop.accept();
                }
            }
        }
    }

    Rectangle {
        id: infoContainer

        objectName: "infoContainer"
        SplitView.preferredWidth: 350
        SplitView.minimumWidth: 350
        SplitView.maximumWidth: 960
        color: infoBackgroundColor
        visible: showInfo

        // The view restores the stored width by writing "width"; keep the split view in step.
        onWidthChanged: {
            var bounded = Math.max(350, Math.min(960, width));
            if (SplitView.preferredWidth !== bounded)
                SplitView.preferredWidth = bounded;
        }

        Flickable {
            id: infoFlickable

            anchors.fill: parent
            contentHeight: infoLoader.height
            contentWidth: width
            clip: true
            interactive: false
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                visible: infoFlickable.contentHeight > infoFlickable.height
                contentItem: Item {
                    implicitWidth: 12
                    implicitHeight: 26
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 6
                        anchors.leftMargin: 5
                        anchors.rightMargin: 4
                        anchors.bottomMargin: 6
                        color: infoScrollbarColor
                        radius: 2
                    }
                }
            }

            WheelHandler {
                target: null
                onWheel: function(event) {
                    if (infoFlickable.contentHeight <= infoFlickable.height)
                        return;
                    infoFlickable.contentY = Math.min(infoFlickable.contentHeight - infoFlickable.height,
                                                      Math.max(infoFlickable.originY, infoFlickable.contentY - event.angleDelta.y));
                }
            }

            Loader {
                id: infoLoader

                width: infoFlickable.width
                sourceComponent: {
                    if (currentIndexHelper.focusedFolderRow >= 0)
                        return focusedFolderInfoComponent;
                    if (currentIndexHelper.selectedComicCount > 1)
                        return selectedComicsInfoComponent;
                    if (currentIndexHelper.hasComicSelection)
                        return comicInfoComponent;
                    var location = currentIndexHelper.currentLocationInfo;
                    if (location.kind === "folder")
                        return locationFolderInfoComponent;
                    if (location.kind === "library")
                        return libraryInfoComponent;
                    if (location.name)
                        return listInfoComponent;
                    return emptyInfoComponent;
                }
            }
        }

        Component {
            id: focusedFolderInfoComponent
            FolderInfoView { folderInfo: currentIndexHelper.focusedFolderInfo }
        }
        Component {
            id: selectedComicsInfoComponent
            SelectedComicsInfoView { selectionInfo: currentIndexHelper.selectedComicsInfo }
        }
        Component {
            id: comicInfoComponent
            ComicInfoView { }
        }
        Component {
            id: locationFolderInfoComponent
            FolderInfoView { folderInfo: currentIndexHelper.currentLocationInfo }
        }
        Component {
            id: libraryInfoComponent
            LibraryInfoView { libraryInfo: currentIndexHelper.currentLocationInfo }
        }
        Component {
            id: listInfoComponent
            ListInfoView { listInfo: currentIndexHelper.currentLocationInfo }
        }
        Component {
            id: emptyInfoComponent
            EmptyInfoView { }
        }
    }
}
