import QtQuick
import QtQuick.Layouts

Rectangle {
    id: infoView

    readonly property bool compact: width <= 650
    readonly property var info: comicInfo ? comicInfo : null
    readonly property color metadataColor: infoMetadataTextColor

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value);
    }

    function listOf(name) {
        return info ? info[name]() : [];
    }

    color: "transparent"
    height: content.height + 2 * 27

    component MetadataText: Text {
        textFormat: Text.PlainText
        rightPadding: 20
        color: infoMetadataTextColor
        font.family: "Arial"
        font.pixelSize: 14
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        topPadding: 25
        bottomPadding: 5
        color: infoTextColor
        font.family: "Arial"
        font.bold: true
        font.pixelSize: 18
    }

    component EntryText: Text {
        textFormat: Text.PlainText
        color: infoTextColor
        font.family: "Arial"
        font.pixelSize: 15
    }

    component ReadTick: InfoTick {
        read: infoView.info ? infoView.info.read : false
        onReadChangedByUser: function(read) {
            if (!infoView.info)
                return;
            infoView.info.read = read;
            comicInfoHelper.setRead(comic_info_index, read);
        }
    }

    component FavoriteHeart: InfoFavorites {
        active: infoView.info ? infoView.info.isFavorite : false
        onActiveChangedByUser: function(active) {
            if (!infoView.info)
                return;
            if (active)
                comicInfoHelper.addToFavorites(comic_info_index);
            else
                comicInfoHelper.removeFromFavorites(comic_info_index);
            infoView.info.isFavorite = active;
        }
    }

    component Stars: InfoRating {
        rating: infoView.info ? infoView.info.rating : 0
        onRatingChangedByUser: function(rating) {
            if (!infoView.info)
                return;
            infoView.info.rating = rating;
            comicInfoHelper.rate(comic_info_index, rating);
        }
    }

    Item {
        id: tickColumn

        visible: !infoView.compact
        width: 61
        height: 24
        y: 27

        ReadTick {
            x: 27
            y: 5
        }
    }

    Column {
        id: content

        x: infoView.compact ? 30 : tickColumn.width
        y: infoView.compact ? 18 : 27
        width: Math.min(960, infoView.width - x)
        spacing: 0

        RowLayout {
            visible: infoView.compact
            width: parent.width

            ReadTick { }
            Item { Layout.fillWidth: true }
            FavoriteHeart { }
            Stars { Layout.rightMargin: 30 }
        }

        RowLayout {
            width: parent.width

            Text {
                textFormat: Text.PlainText
                id: title

                objectName: "comicInfoTitle"
                Layout.fillWidth: true
                Layout.topMargin: infoView.compact ? 18 : 0
                text: comic ? comic.getInfoTitle() : ""
                color: infoTextColor
                font.family: "Arial"
                font.bold: true
                font.pixelSize: infoView.compact ? 18 : 21
                wrapMode: Text.WordWrap
            }

            FavoriteHeart {
                visible: !infoView.compact
                Layout.rightMargin: 17
            }

            Stars {
                visible: !infoView.compact
                Layout.rightMargin: 30
            }
        }

        Flow {
            width: parent.width
            topPadding: 9

            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.textOf(infoView.info.volume) : ""
            }
            MetadataText {
                visible: text !== ""
                text: {
                    if (!infoView.info || infoView.textOf(infoView.info.number) === "")
                        return "";
                    var count = infoView.textOf(infoView.info.count);
                    return count === "" ? infoView.textOf(infoView.info.number) : infoView.info.number + "/" + count;
                }
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.info.getStoryArcInfoString() : ""
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.info.getAlternateSeriesString() : ""
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.textOf(infoView.info.seriesGroup) : ""
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.textOf(infoView.info.genere) : ""
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info ? infoView.textOf(infoView.info.date) : ""
            }
            MetadataText {
                visible: text !== ""
                text: infoView.info && infoView.textOf(infoView.info.numPages) !== ""
                      ? infoView.info.numPages + " " + qsTr("pages") : ""
            }
            MetadataText {
                id: comicVineLink

                property string issueUrl: infoView.info ? richTextHelper.comicVineIssueUrl(infoView.info.comicVineID) : ""

                visible: issueUrl !== ""
                text: qsTr("Show in Comic Vine")
                color: themeLinkColor

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: richTextHelper.openLink(comicVineLink.issueUrl)
                }
            }
        }

        Text {
            id: synopsis

            property string safeText: infoView.info ? richTextHelper.safeSynopsis(infoView.info.synopsis) : ""

            objectName: "comicInfoSynopsis"
            visible: safeText !== ""
            width: parent.width - 30
            topPadding: 22
            bottomPadding: 5
            textFormat: Text.RichText
            text: "<html><head><style>a { color: " + themeLinkColorStr + "; text-decoration: none; }</style></head><body>"
                  + safeText + "</body></html>"
            color: infoTextColor
            font.family: "Arial"
            font.pixelSize: 15
            horizontalAlignment: Text.AlignJustify
            wrapMode: Text.WordWrap
            onLinkActivated: function(link) { richTextHelper.openLink(link) }
        }

        Repeater {
            model: [
                { "title": qsTr("Characters"), "entries": infoView.listOf("getCharacters") },
                { "title": qsTr("Main character or team"),
                  "entries": infoView.info && infoView.textOf(infoView.info.mainCharacterOrTeam) !== ""
                             ? [infoView.textOf(infoView.info.mainCharacterOrTeam)] : [] },
                { "title": qsTr("Teams"), "entries": infoView.listOf("getTeams") },
                { "title": qsTr("Locations"), "entries": infoView.listOf("getLocations") }
            ]

            Column {
                id: section

                required property var modelData

                width: content.width
                visible: modelData.entries.length > 0

                SectionTitle { text: section.modelData.title }

                Flow {
                    width: parent.width
                    spacing: 20
                    Repeater {
                        model: section.modelData.entries
                        EntryText {
                            required property string modelData
                            text: modelData
                        }
                    }
                }
            }
        }

        Column {
            id: authors

            readonly property var people: {
                var found = [];
                var roles = [["getWriters", qsTr("writer")], ["getPencillers", qsTr("penciller")],
                             ["getInkers", qsTr("inker")], ["getColorists", qsTr("colorist")],
                             ["getLetterers", qsTr("letterer")], ["getCoverArtists", qsTr("cover artist")],
                             ["getEditors", qsTr("editor")], ["getImprint", qsTr("imprint")]];
                for (var i = 0; i < roles.length; ++i) {
                    var names = infoView.listOf(roles[i][0]);
                    for (var j = 0; j < names.length; ++j)
                        found[found.length] = { "name": names[j], "role": roles[i][1] };
                }
                return found;
            }

            width: content.width
            visible: people.length > 0

            SectionTitle { text: qsTr("Authors") }

            Flow {
                width: parent.width
                spacing: 20
                Repeater {
                    model: authors.people
                    Column {
                        required property var modelData
                        EntryText { text: parent.modelData.name }
                        Text {
                            textFormat: Text.PlainText
                            text: parent.modelData.role
                            color: infoMetadataTextColor
                            font.family: "Arial"
                            font.pixelSize: 13
                            font.italic: true
                        }
                    }
                }
            }
        }

        Column {
            id: publishing

            readonly property var colorWord: {
                if (!infoView.info || infoView.info.color === undefined || infoView.info.color === null
                        || infoView.textOf(infoView.info.color) === "")
                    return "";
                return infoView.info.color ? qsTr("color") : qsTr("b/w");
            }
            readonly property var entries: {
                if (!infoView.info)
                    return [];
                var list = [];
                var publisher = infoView.textOf(infoView.info.publisher);
                var format = infoView.textOf(infoView.info.format);
                var age = infoView.textOf(infoView.info.ageRating);
                if (publisher !== "")
                    list.push(publisher);
                if (format !== "")
                    list.push(format);
                var type = infoView.info.getTypeString();
                if (type !== "")
                    list.push(type);
                if (colorWord !== "")
                    list.push(colorWord);
                var language = infoView.textOf(infoView.info.languageISO);
                if (language !== "")
                    list.push(language);
                if (age !== "")
                    list.push(age);
                return list;
            }
            readonly property bool hasTitle: infoView.info !== null
                && (infoView.textOf(infoView.info.publisher) !== "" || infoView.textOf(infoView.info.format) !== ""
                    || colorWord !== "" || infoView.textOf(infoView.info.ageRating) !== "")

            width: content.width

            SectionTitle {
                visible: publishing.hasTitle
                text: qsTr("Publisher")
            }

            Flow {
                width: parent.width
                spacing: 20
                Repeater {
                    model: publishing.entries
                    EntryText {
                        required property string modelData
                        text: modelData
                    }
                }
            }
        }
    }
}
