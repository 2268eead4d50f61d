// A text drawing. The drawing names the properties it sets; only those the drawings model
// allows for texts are applied (TextDebugObject::textProperties), and the text stays plain,
// so a peer can set nothing else on the scene.
import QtQuick 2.15
import "Constants.js" as Global

Text {
    id: debugVisText
    objectName: "debugVisText"

    property var debugTextData: null

    color: "blue"
    opacity: 1
    textFormat: Text.PlainText

    function update() {
        var d = debugTextData
        if (!d)
            return
        z = d.z
        var properties = d.textProperties
        for (var key in properties) {
            var parts = key.split(".")
            var target = debugVisText
            for (var i = 0; i < parts.length - 1 && target; ++i)
                target = target[parts[i]]
            var last = parts[parts.length - 1]
            if (target && last in target)
                target[last] = properties[key]
        }
        // "x" and "y" are metres on the map; a drawing without them lies at 0.
        x = Global.m2px(properties.x !== undefined ? properties.x : 0)
        y = Global.m2py(properties.y !== undefined ? properties.y : 0)
    }

    Component.onCompleted: update()
    Connections {
        target: debugVisText.debugTextData
        function onDataChanged() { debugVisText.update() }
        function onRemoved() { debugVisText.destroy() }
    }
}
