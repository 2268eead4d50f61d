// Touches every type the console registers, and the root-context properties.
import QtQuick 2.15
import ambrix.appsettings 1.0
import ambrix.debugobject 1.0
import ambrix.debugobjects 1.0
import ambrix.goalpose 1.0
import ambrix.goalposecontainer 1.0
import ambrix.help 1.0
import ambrix.jobcontainer 1.0
import ambrix.log 1.0
import ambrix.mapprovidernotifier 1.0
import ambrix.masterrestclient 1.0
import ambrix.myambrix4 1.0
import ambrix.mycom 1.0
import ambrix.navarea 1.0
import ambrix.navareacontainer 1.0
import ambrix.navareapoint 1.0
import ambrix.navmappainter 1.0
import ambrix.path 1.0
import ambrix.pathnetwork 1.0
import ambrix.pathnode 1.0
import ambrix.pathstatus 1.0
import ambrix.pathstatusdata 1.0
import ambrix.pose 1.0
import ambrix.robotcontainer 1.0
import ambrix.robotdata 1.0
import ambrix.station 1.0
import ambrix.stationscontainer 1.0
import ambrix.utils 1.0

Item {
    id: root

    readonly property string version: AmbrixVersion
    readonly property bool splash: ShowSplashScreen
    readonly property var singletons: ({
        "Utils": Utils, "MyCom": MyCom, "MasterRestClient": MasterRestClient, "MyAmbrix4": MyAmbrix4,
        "RobotContainer": RobotContainer, "JobContainer": JobContainer,
        "MapProviderNotifier": MapProviderNotifier, "NavMapPainter": NavMapPainter,
        "NavAreaContainer": NavAreaContainer, "GoalPoseContainer": GoalPoseContainer,
        "StationsContainer": StationsContainer, "PathStatus": PathStatus, "PathNetwork": PathNetwork,
        "DebugObjects": DebugObjects, "Log": Log, "AppSettings": AppSettings, "Help": Help
    })
    // The uncreatable types, as property types and through their enumerations.
    property RobotData robot: RobotContainer.findRobot(-1)
    readonly property int busy: RobotData.SmartRobotState_Busy
    property PathStatusData pathStatusData: null
    property DebugObject drawing: null
    property NavAreaPoint areaCorner: null
    property NavArea area: null
    property GoalPose goalPose: GoalPoseContainer.findGoalPose(-1)
    property Station station: StationsContainer.findStation(-1)
    property PathNode pathNode: null
    property ZELPath path: null
    readonly property int slam: MyAmbrix4.LocalizationMode_Slam
    readonly property int navigationMap: MapProviderNotifier.NavigationMap
    readonly property real mapWidth: MapProviderNotifier.width(MapProviderNotifier.LocalisationMap)
    property Pose pose: Pose {
        x: 1.5
        y: -2
        phi: 90
    }
    readonly property real poseX: pose.x

    width: 100
    height: 100

    Image {
        objectName: "defaultMap"
        source: "image://MapProvider/localisationMap"
        cache: false
    }
    Image {
        objectName: "noCamera"
        source: "image://CameraImageProvider/x"
        cache: false
    }
}
