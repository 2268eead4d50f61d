#pragma once

#include "api2/smartnavigationplanner.h"
#include "srcs/base/logging.h"
#include "srcs/robots/navigationplanpoint.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class PeerImageDecoder;
class RobotCom;

// A robot's navigation plan and cost map. The plan is read at once; the cost map is composed
// from the images its document carries (a cost map, and masks that make its pixels
// transparent), decoded away from the GUI thread one document at a time. A document that
// arrives while another is decoding waits, and a newer one takes the waiting one's place.
// A robot sends the same images again and again with a new placement, so a document whose
// images equal those of the last one composed is answered from that one's result.
// Results leave through the owning RobotCom's signals.
class VeldoSmartNavigationPlanner : public QObject, public zel::veldo::api2::SmartNavigationPlanner
{
    Q_OBJECT

public:
    // The decoder is a child: it goes after the base component has been unbound, so no
    // document arrives while it waits for the image it is decoding.
    VeldoSmartNavigationPlanner(const zel::veldo::api2::ComId &id, RobotCom *owner);

    void smartNavigationPlannerEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                     const unsigned int dataSize) override;
    void smartNavigationCostMapEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                     const unsigned int dataSize) override;

    // The cost map as composed so far, and the placement of the latest document.
    QImage costMap() const { return m_costMap; }
    QVariantMap costMapParameters() const { return m_parameters; }
    // True while no document is being decoded or waiting.
    bool isIdle() const;

    // Applies a one-bit mask (rows read as one bit per pixel, the most significant bit
    // leftmost) to a cost map of the same size: a set bit makes the pixel transparent.
    // False, and nothing changed, when the sizes differ.
    static bool applyMask(QImage &costMap, const QImage &mask);

private:
    void onImagesDecoded(const QVector<QImage> &images, const QVariant &document);

    RobotCom *m_owner;
    PeerImageDecoder *m_decoder;
    QImage m_costMap;
    QVariantMap m_parameters;
    // The last document composed from its own images alone (its first image the cost map,
    // every image decoded): its payload, its image list and the images it emitted, in order.
    QByteArray m_composedPayload;
    QVariantList m_composedElements;
    QVector<QImage> m_composedResults;
    bool m_hasComposed = false;
    RepeatedWarning m_badRange;
};
