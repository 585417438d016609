import QtQuick
import QtQuick.Shapes

// The window's pictures, drawn on a 20 × 20 grid and scaled: crisp at any pixel ratio.
Item {
    id: glyph
    property string kind
    property color color: "#FFFFFFFF"

    readonly property var drawings: ({
        // ring, then a triangle
        "play": { stroke: "M10 1.5 A8.5 8.5 0 1 1 9.99 1.5 Z", fill: "M8 6 L14.5 10 L8 14 Z" },
        "pause": { stroke: "M10 1.5 A8.5 8.5 0 1 1 9.99 1.5 Z", fill: "M7.2 6 H9.1 V14 H7.2 Z M10.9 6 H12.8 V14 H10.9 Z" },
        "next": { stroke: "M10 1.5 A8.5 8.5 0 1 1 9.99 1.5 Z", fill: "M6.5 6.5 L11.5 10 L6.5 13.5 Z M12 6.5 H13.7 V13.5 H12 Z" },
        "last": { stroke: "M10 1.5 A8.5 8.5 0 1 1 9.99 1.5 Z", fill: "M13.5 6.5 L8.5 10 L13.5 13.5 Z M6.3 6.5 H8 V13.5 H6.3 Z" },
        "close": { stroke: "M5 5 L15 15 M15 5 L5 15", fill: "" },
        "min": { stroke: "M4 14 H16", fill: "" },
        "menu": { stroke: "", fill: "M4.5 7 H15.5 L10 13.5 Z" },
        "settings": { stroke: "M3 3.5 H17 V13 H9.5 L5.5 16.5 V13 H3 Z", fill: "" },
        "delete": { stroke: "M10 2 A8 8 0 1 1 9.99 2 Z M7 7 L13 13 M13 7 L7 13", fill: "" },
        "add": { stroke: "M10 3.5 V16.5 M3.5 10 H16.5", fill: "" },
        "note": { stroke: "M8 15 V4 L16 2 V13", fill: "M3 15 A2.5 2 0 1 0 8 15 A2.5 2 0 1 0 3 15 Z M11 13 A2.5 2 0 1 0 16 13 A2.5 2 0 1 0 11 13 Z" },
        "ask": { stroke: "M10 1.5 A8.5 8.5 0 1 1 9.99 1.5 Z M7.4 7.6 A2.6 2.6 0 1 1 10 10.2 V12", fill: "M9.1 13.6 H10.9 V15.4 H9.1 Z" },
        "tick": { stroke: "M4.5 10.5 L8.5 14.5 L15.5 5.5", fill: "" }
    })
    readonly property var drawing: drawings[kind] || { stroke: "", fill: "" }

    Shape {
        width: 20
        height: 20
        antialiasing: true
        transform: Scale { xScale: glyph.width / 20; yScale: glyph.height / 20 }

        ShapePath {
            strokeColor: glyph.drawing.stroke ? glyph.color : "transparent"
            strokeWidth: 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.drawing.stroke }
        }
        ShapePath {
            strokeColor: "transparent"
            fillColor: glyph.drawing.fill ? glyph.color : "transparent"
            PathSvg { path: glyph.drawing.fill }
        }
    }
}
