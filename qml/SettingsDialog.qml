// Placeholder of the document SettingsDialog.
import QtQuick 2.15

Item {
}
