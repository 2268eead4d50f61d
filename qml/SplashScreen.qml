// Placeholder of the document SplashScreen.
import QtQuick 2.15

Item {
}
