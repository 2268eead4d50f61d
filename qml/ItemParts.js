// The parts that an item of the map shows only now and then (the selection marker and the
// manipulator of the selected goal pose or station, the symbol of a parking or charging place,
// a removed station's explosion) are made when shown and go when hidden, from components the
// map view keeps for all items. A site has thousands of goal poses and stations: a part held
// by every item, even a Loader that makes it when shown, costs every item memory and makes
// every run of the engine's garbage collector longer, which visits each object of the scene.
.pragma library

// The part, made from the component for the owner when it is to be shown and there is none,
// or gone when it is not. The owner is the part's object parent, so that the part goes with it
// and can be found among its children; `properties` may give it another visual parent (a layer
// of the map view). A part that goes is hidden at once and deleted later, as a Loader does.
function shown(part, show, component, owner, properties) {
    if (show) {
        if (!part && component)
            part = component.createObject(owner, properties)
        return part
    }
    if (part) {
        part.visible = false
        part.destroy()
    }
    return null
}
