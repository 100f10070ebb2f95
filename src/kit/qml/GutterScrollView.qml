// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// A vertical scroll view that keeps `gutter` free on both sides of its one
// content item; the slim scroll bar lives in the right gutter. With
// `fillHeight` the content is at least as tall as the view, aligned to the top.
Flickable {
    id: view

    property real gutter: 0
    property bool fillHeight: false
    default property Item content
    property alias overlayScrollBar: bar.overlay
    readonly property alias scrollBar: bar

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: holder.height

    onContentChanged: {
        if (!content)
            return;
        content.parent = holder;
        content.x = 0;
        content.y = 0;
        content.width = Qt.binding(() => holder.width);
        content.height = Qt.binding(() => Math.max(content.implicitHeight, view.fillHeight ? view.height : 0));
    }

    Item {
        id: holder
        x: view.gutter
        width: Kit.gutterContentWidth(view.width, view.gutter)
        height: view.content ? view.content.height : 0
    }

    T.ScrollBar.vertical: SlimScrollBar {
        id: bar
        parent: view
        x: view.width - width
        y: 0
        height: view.height
    }
}
