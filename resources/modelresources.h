#pragma once

// Makes the images and the font that the build generates and embeds (":/defaultmap",
// ":/noCameraImageAvailabe", ":/fonts/DejaVuSans.ttf") readable. They live in a static
// library, whose resources are registered only when asked for. Calling it again does nothing.
void initModelResources();
