#pragma once

#include <QImage>

// Drops a reference to an image on a background thread. Freeing the pixels of a large site
// map (8000 x 8000) takes longer than a frame, so the GUI thread hands the images it replaces
// to this instead of letting them go itself. Any thread; returns at once.
void releaseElsewhere(QImage image);
